#pragma once
// The window's settings and the controls that show them. A page binds its
// own controls to the values it keeps; a value no control shows is read and
// written directly. Bound controls and values follow each other as the user
// edits, so Values() is always current.
#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/types.h"
#include "gui/shell/settings.h"

class QAbstractButton;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QWidget;

namespace tandrel {

class TRadioGroup;

class TSettingsBinding : public QObject {
    Q_OBJECT

public:
    // The four parts of a panel's place.
    struct Place {
        std::optional<int> TSettings::*left;
        std::optional<int> TSettings::*top;
        std::optional<int> TSettings::*width;
        std::optional<int> TSettings::*height;
    };

    explicit TSettingsBinding(QObject* parent = nullptr) : QObject(parent) {}

    TSettings& Values() { return values_; }
    const TSettings& Values() const { return values_; }

    // Bound before the settings are read: until then the control's own value
    // is the setting's value.
    void Bind(QLineEdit* edit, std::string TSettings::*value);
    void Bind(QAbstractButton* box, bool TSettings::*value);
    void Bind(QSpinBox* spin, int TSettings::*value);
    void Bind(TRadioGroup* group, int TSettings::*value);
    void Bind(QListWidget* list, TStringList TSettings::*value);
    void Bind(QWidget* panel, Place place);

    // Values into every bound control (after a read, or after code changed
    // Values() directly); a restored box is not a click, so its handlers stay quiet.
    void ToControls();
    // Every bound control into Values() (before a write).
    void FromControls();
    // A text value set by code, shown at once by the edits bound to it.
    void SetText(std::string TSettings::*value, const std::string& text);

signals:
    // After ToControls, for the views that take a value rather than bind it.
    void Restored();

private:
    void Add(QObject* control, std::function<void()> toControl, std::function<void()> fromControl);

    struct Binding {
        QObject* control;
        std::function<void()> toControl, fromControl;
    };
    TSettings values_;
    std::vector<Binding> bindings_;
    std::vector<std::pair<std::string TSettings::*, QLineEdit*>> edits_;
};

}  // namespace tandrel
