/*
 * Keeps one TSettings value and, for each bound control, two closures: one that copies the stored
 * value into the control and one that copies the control into the stored value. Each bind also
 * connects the control's change signal, so values_ follows the user's edits between ToControls and
 * FromControls. Line edits are also listed by member pointer, so SetText can reach every edit
 * showing a value. When a control is destroyed, its entries are removed from both lists.
 */
#include "gui/shell/settings_binding.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSpinBox>
#include <QWidget>

#include "gui/widgets/radio_group.h"

namespace tandrel {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void TSettingsBinding::Add(QObject* control, std::function<void()> toControl, std::function<void()> fromControl) {
    // Reading the control at bind time is what gives a setting the control's default until a file
    // is read.
    fromControl();
    bindings_.push_back({control, std::move(toControl), std::move(fromControl)});
    // A control that goes first takes its binding with it.
    connect(control, &QObject::destroyed, this, [this, control] {
        std::erase_if(bindings_, [control](const Binding& binding) { return binding.control == control; });
        std::erase_if(edits_, [control](const auto& edit) { return edit.second == control; });
    });
}

void TSettingsBinding::Bind(QLineEdit* edit, std::string TSettings::*value) {
    Add(
        edit, [this, edit, value] { edit->setText(Q(values_.*value)); },
        [this, edit, value] { values_.*value = edit->text().toStdString(); });
    // setText in ToControls also fires this, but it only writes back the text just stored, so the
    // value does not change.
    connect(edit, &QLineEdit::textChanged, this, [this, value](const QString& text) { values_.*value = text.toStdString(); });
    // Several edits may share one member; SetText updates them all.
    edits_.emplace_back(value, edit);
}

void TSettingsBinding::SetText(std::string TSettings::*value, const std::string& text) {
    // Stored first, so each edit's textChanged writes back the same text.
    values_.*value = text;
    for (const auto& [bound, edit] : edits_)
        if (bound == value) edit->setText(Q(text));
}

void TSettingsBinding::Bind(QAbstractButton* box, bool TSettings::*value) {
    Add(
        box,
        [this, box, value] {
            // Blocking also silences the toggled connection below, which is harmless because
            // values_ already holds the new state.
            const QSignalBlocker quiet(box);
            box->setChecked(values_.*value);
        },
        [this, box, value] { values_.*value = box->isChecked(); });
    connect(box, &QAbstractButton::toggled, this, [this, value](bool checked) { values_.*value = checked; });
}

void TSettingsBinding::Bind(QSpinBox* spin, int TSettings::*value) {
    // The spin box keeps a stored number within its range.
    Add(
        spin,
        [this, spin, value] {
            spin->setValue(values_.*value);
            // setValue clamps to the range and emits nothing when the shown number does not
            // change. For example, a stored 500 on a box already at its maximum of 100 emits no
            // signal. Reading the box back stores 100.
            values_.*value = spin->value();
        },
        [this, spin, value] { values_.*value = spin->value(); });
    connect(spin, &QSpinBox::valueChanged, this, [this, value](int number) { values_.*value = number; });
}

void TSettingsBinding::Bind(TRadioGroup* group, int TSettings::*value) {
    Add(
        group, [this, group, value] { group->setItemIndex(values_.*value); },
        [this, group, value] { values_.*value = group->itemIndex(); });
    connect(group, &TRadioGroup::itemIndexChanged, this, [this, value](int index) { values_.*value = index; });
}

void TSettingsBinding::Bind(QListWidget* list, TStringList TSettings::*value) {
    Add(
        list,
        [this, list, value] {
            // Cleared first, so repeated ToControls calls do not add the items twice.
            list->clear();
            // No change signal is connected for lists, so values_ picks up the user's list edits
            // only in FromControls.
            for (const std::string& item : values_.*value) list->addItem(Q(item));
        },
        [this, list, value] {
            TStringList items;
            for (int i = 0; i < list->count(); ++i) items.push_back(list->item(i)->text().toStdString());
            values_.*value = std::move(items);
        });
}

void TSettingsBinding::Bind(QWidget* panel, Place place) {
    Add(
        panel,
        [this, panel, place] {
            QRect bounds = panel->geometry();
            // moveLeft and moveTop keep the size, and setWidth and setHeight keep the corner, so
            // each stored part is applied on its own.
            if (const auto left = values_.*place.left) bounds.moveLeft(*left);
            if (const auto top = values_.*place.top) bounds.moveTop(*top);
            if (const auto width = values_.*place.width) bounds.setWidth(*width);
            if (const auto height = values_.*place.height) bounds.setHeight(*height);
            panel->setGeometry(bounds);
        },
        [this, panel, place] {
            const QRect bounds = panel->geometry();
            // All four parts become set here, so after a write the file holds the whole place.
            values_.*place.left = bounds.x();
            values_.*place.top = bounds.y();
            values_.*place.width = bounds.width();
            values_.*place.height = bounds.height();
        });
}

void TSettingsBinding::ToControls() {
    for (const Binding& binding : bindings_) binding.toControl();
    // Sent only once every control holds its value.
    emit Restored();
}

void TSettingsBinding::FromControls() {
    for (const Binding& binding : bindings_) binding.fromControl();
}

}  // namespace tandrel
