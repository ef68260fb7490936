/*
 * Saves and restores chosen widget values of a top-level window as sections of a settings file,
 * and keeps the window's geometry in a separate session file. Each PropertiesList entry
 * "component.Property" names a child widget by object name and a property. ApplyValues and
 * CollectValues look the widget up and convert through ReadProperty and WriteProperty, which
 * dispatch on the widget's class. TBrenixProject filters its owner's events: the first Show, in
 * single-project mode, loads the values and geometry, and Close saves only the geometry.
 * SaveProjectX writes the values and refuses when the file could not be read at load;
 * IsProjectChanged compares a fresh write with the stored file.
 */
#include "gui/app/settings_store.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSpinBox>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "common/app_folders.h"
#include "common/compare.h"
#include "common/date_time.h"
#include "common/files.h"
#include "common/messages.h"
#include "common/paths.h"
#include "common/split.h"
#include "common/strings.h"
#include "common/text_file.h"
#include "gui/widgets/radio_group.h"
#include "platform/file_system.h"
#include "platform/text_collate.h"

namespace tandrel {

namespace {

// The property names an entry may use; each one is read and written only for the control classes
// that ReadProperty and WriteProperty accept.
enum class Property { Text, ItemIndex, Checked, Items, Lines, Date, Value, Left, Top, Width, Height, Columns };

// Linear, case-sensitive lookup: "Checked" matches, but "checked" yields nothing, and the entry is
// then reported as an unknown property.
std::optional<Property> PropertyNamed(std::string_view name) {
    static constexpr std::pair<std::string_view, Property> kNames[] = {
        {"Text", Property::Text},   {"ItemIndex", Property::ItemIndex}, {"Checked", Property::Checked},
        {"Items", Property::Items}, {"Lines", Property::Lines},         {"Date", Property::Date},
        {"Value", Property::Value}, {"Left", Property::Left},           {"Top", Property::Top},
        {"Width", Property::Width}, {"Height", Property::Height},       {"Columns", Property::Columns},
    };
    for (const auto& [text, property] : kNames)
        if (text == name) return property;
    return std::nullopt;
}

// "component.Property" split in its two parts; nothing for blank or malformed entries.
struct Entry {
    // text is the whole trimmed entry, which also serves as the section name in the file;
    // component and property are its two halves.
    std::string text, component, property;
};
// For example, " cbMonitorChanges.Checked " gives component "cbMonitorChanges" and property
// "Checked", while "a.b.c" splits into three parts and is rejected.
std::optional<Entry> ParseEntry(const std::string& entry) {
    std::string text = Trim(entry);
    if (text.empty()) return std::nullopt;
    std::vector<std::string> parts = SplitString(text, ".", false);
    if (parts.size() != 2 || parts[0].empty() || parts[1].empty()) return std::nullopt;
    return Entry{text, parts[0], parts[1]};
}

// Configuration problems, such as unknown components or properties, are shown as information
// messages and do not stop processing.
void Report(const std::string& text) { GetMessages().ShowMessage(MessageKind::Info, text); }

// The explicit length lets a string_view without a terminating null convert correctly.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string S(const QString& text) { return text.toStdString(); }

// Splits stored text into lines with TextToLines; FromLines below is its inverse and joins with
// CRLF.
QStringList ToLines(std::string_view value) {
    QStringList result;
    for (const auto& line : TextToLines(value)) result << Q(line);
    return result;
}
std::string FromLines(const QStringList& lines) { return S(lines.join(QStringLiteral("\r\n"))); }

// Returns fallback for text that is not a whole number or lies outside the 32-bit range; for
// example, "3000000000" gives fallback.
int ToInt(std::string_view text, int fallback) {
    std::int64_t value = 0;
    if (!TryStrToInt64(text, value) || value < INT32_MIN || value > INT32_MAX) return fallback;
    return static_cast<int>(value);
}

// Returns 0 for anything unparsable. "1,5" becomes "1.5" and gives 1.5. "1.234,5" keeps its comma
// because a point is present, so from_chars stops early and the result is 0.
double ToDouble(std::string_view value) {
    std::string text = Trim(value);
    // A comma stands for the point in files written under a comma locale.
    if (text.find('.') == std::string::npos) text = ReplaceAll(text, ",", ".");
    // from_chars does not accept a leading plus sign, so it is stripped first.
    if (!text.empty() && text.front() == '+') text.erase(0, 1);
    double result = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    // "nan" and "inf" parse, but the finiteness test turns them into 0.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(result)) return 0;
    return result;
}

// Fixed notation with five decimals, so 42 becomes "42.00000". 400 characters is enough for any
// finite double written this way.
std::string FormatValue(double value) {
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 5);
    return error == std::errc() ? std::string(buffer, end) : std::string("0.00000");
}

// An empty string when the date cannot be encoded; milliseconds are kept in the text.
std::string FormatDate(const QDateTime& value) {
    const QDate d = value.date();
    const QTime t = value.time();
    TDateTime result = 0;
    if (!TryEncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec(), result)) return {};
    return FormatDateTimeMs(result);
}

// Milliseconds of "...hh:nn:ss.zzz" (the date reader stops at the seconds).
int Milliseconds(std::string_view text) {
    // The dot must sit three characters after a colon. For "12:30:45.7" the digit 7 is padded to
    // 700, "…45.1234" gives 123, and text without a fraction gives 0.
    const std::size_t dot = text.rfind('.');
    if (dot == std::string_view::npos || dot < 3 || text[dot - 3] != ':') return 0;
    int result = 0, digits = 0;
    for (std::size_t i = dot + 1; i < text.size() && digits < 3 && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
        result = result * 10 + (text[i] - '0');
    for (; digits < 3; ++digits) result *= 10;
    return result;
}

QDateTime ParseDate(std::string_view value) {
    const std::string text = Trim(value);
    TDateTime parsed = 0;
    // Text that cannot be parsed restores today's date at midnight.
    if (!TryParseIsoDateTime(text, parsed)) return QDateTime(QDate::currentDate(), QTime(0, 0));
    platform::CalendarFields f = DecodeDateTime(parsed);
    // The milliseconds come from the raw text, because the parsed value carries only whole
    // seconds.
    f.millisecond = Milliseconds(text);
    return QDateTime(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second, f.millisecond));
}

// Tree views expose header(), tables horizontalHeader(). Any other class yields nothing, so
// Columns is unsupported for it.
QHeaderView* ColumnsHeader(QObject* component) {
    if (auto* tree = qobject_cast<QTreeView*>(component)) return tree->header();
    if (auto* table = qobject_cast<QTableView*>(component)) return table->horizontalHeader();
    return nullptr;
}

// A list-view row: "<checked>1<caption>Name<FF>sub item<FF>sub item".
std::string ListViewLine(const QTreeWidgetItem* item) {
    // Only column 0's check state is stored; all columns' texts follow.
    std::string line = "<checked>";
    line += item->checkState(0) == Qt::Checked ? "1" : "0";
    line += "<caption>" + S(item->text(0));
    for (int column = 1; column < item->columnCount(); ++column) line += "<FF>" + S(item->text(column));
    return line;
}

QTreeWidgetItem* ListViewItem(const std::string& line) {
    // The new item belongs to the caller; WriteProperty passes it straight to addTopLevelItem.
    auto* item = new QTreeWidgetItem;
    bool checked = false;
    const std::size_t caption = line.find("<caption>");
    if (caption != std::string::npos) {
        std::string flag = line.substr(0, caption);
        // Both markers, "<checked>" and "<caption>", are nine characters long, hence the 9 here
        // and below. "<checked>1<caption>Docs<FF>12 MB" gives a checked row with the texts "Docs"
        // and "12 MB".
        if (StartsWith(flag, "<checked>")) flag.erase(0, 9);
        checked = Trim(flag) == "1";
        std::vector<std::string> texts = SplitString(std::string_view(line).substr(caption + 9), "<FF>", false);
        for (std::size_t column = 0; column < texts.size(); ++column)
            item->setText(static_cast<int>(column), Q(texts[column]));
        // A line with nothing after "<caption>" still gives the row an empty first column.
        if (texts.empty()) item->setText(0, QString());
    } else {
        // Older rows: caption#checked#flag; the third flag is not used any more.
        std::vector<std::string> fields = SplitString(line, "#", false);
        // For example, "Docs#1#0" gives caption "Docs", checked.
        item->setText(0, Q(fields.empty() ? std::string() : fields[0]));
        checked = fields.size() > 1 && Trim(fields[1]) == "1";
    }
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// The value of one property, or nothing when the control has no such value.
std::optional<std::string> ReadProperty(QObject* component, Property property) {
    // Null for non-widgets, so the geometry properties are unsupported for plain QObjects.
    auto* widget = qobject_cast<QWidget*>(component);
    // ApplyValues also calls this only to test support, so a non-empty optional means "this class
    // has this property". Text values are escaped; numbers, dates and widths are not.
    switch (property) {
        case Property::Text:
            if (auto* edit = qobject_cast<QLineEdit*>(component)) return Escape(S(edit->text()));
            if (auto* combo = qobject_cast<QComboBox*>(component)) return Escape(S(combo->currentText()));
            if (auto* memo = qobject_cast<QPlainTextEdit*>(component)) return Escape(S(memo->toPlainText()));
            if (auto* memo = qobject_cast<QTextEdit*>(component)) return Escape(S(memo->toPlainText()));
            return std::nullopt;
        case Property::ItemIndex:
            if (auto* combo = qobject_cast<QComboBox*>(component)) return std::to_string(combo->currentIndex());
            if (auto* list = qobject_cast<QListWidget*>(component)) return std::to_string(list->currentRow());
            if (auto* group = qobject_cast<TRadioGroup*>(component)) return std::to_string(group->itemIndex());
            return std::nullopt;
        case Property::Checked:
            // QAbstractButton covers check boxes, radio buttons and checkable push buttons alike.
            if (auto* button = qobject_cast<QAbstractButton*>(component)) return button->isChecked() ? "1" : "0";
            return std::nullopt;
        case Property::Items:
            if (auto* combo = qobject_cast<QComboBox*>(component)) {
                QStringList items;
                for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
                return Escape(FromLines(items));
            }
            if (auto* list = qobject_cast<QListWidget*>(component)) {
                QStringList items;
                for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
                return Escape(FromLines(items));
            }
            // Only top-level rows are saved; child rows are dropped.
            if (auto* view = qobject_cast<QTreeWidget*>(component)) {
                TStringList lines;
                for (int i = 0; i < view->topLevelItemCount(); ++i)
                    lines.push_back(ListViewLine(view->topLevelItem(i)));
                return Escape(LinesToText(lines));
            }
            return std::nullopt;
        case Property::Lines:
            if (auto* memo = qobject_cast<QPlainTextEdit*>(component)) return Escape(S(memo->toPlainText()));
            if (auto* memo = qobject_cast<QTextEdit*>(component)) return Escape(S(memo->toPlainText()));
            return std::nullopt;
        case Property::Date:
            if (auto* edit = qobject_cast<QDateTimeEdit*>(component)) return FormatDate(edit->dateTime());
            return std::nullopt;
        case Property::Value:
            if (auto* spin = qobject_cast<QSpinBox*>(component)) return FormatValue(spin->value());
            if (auto* spin = qobject_cast<QDoubleSpinBox*>(component)) return FormatValue(spin->value());
            return std::nullopt;
        case Property::Left:
            if (widget) return std::to_string(widget->geometry().x());
            return std::nullopt;
        case Property::Top:
            if (widget) return std::to_string(widget->geometry().y());
            return std::nullopt;
        case Property::Width:
            if (widget) return std::to_string(widget->geometry().width());
            return std::nullopt;
        case Property::Height:
            if (widget) return std::to_string(widget->geometry().height());
            return std::nullopt;
        case Property::Columns:
            // The widths of all sections, comma-separated, such as "200,80,120".
            if (QHeaderView* header = ColumnsHeader(component)) {
                std::string widths;
                for (int i = 0; i < header->count(); ++i) {
                    if (i > 0) widths += ",";
                    widths += std::to_string(header->sectionSize(i));
                }
                return widths;
            }
            return std::nullopt;
    }
    // Reached only when property holds a value outside the enum.
    return std::nullopt;
}

// moveLeft and moveTop keep the size, while setWidth and setHeight keep the top-left corner. Other
// properties return without touching the widget.
void SetGeometryPart(QWidget* widget, Property property, int value) {
    QRect bounds = widget->geometry();
    switch (property) {
        case Property::Left:
            bounds.moveLeft(value);
            break;
        case Property::Top:
            bounds.moveTop(value);
            break;
        case Property::Width:
            bounds.setWidth(value);
            break;
        case Property::Height:
            bounds.setHeight(value);
            break;
        default:
            return;
    }
    widget->setGeometry(bounds);
}

// The lines of a memo control (plain or rich text edit); false for another control.
bool WriteMemoText(QObject* component, const std::string& value) {
    // Stored CRLF lines are split and rejoined with '\n' for the editor.
    const QString text = ToLines(value).join('\n');
    if (auto* memo = qobject_cast<QPlainTextEdit*>(component)) {
        memo->setPlainText(text);
        return true;
    }
    if (auto* memo = qobject_cast<QTextEdit*>(component)) {
        memo->setPlainText(text);
        return true;
    }
    return false;
}

// Applies one unescaped value; false when the control has no such value.
bool WriteProperty(QObject* component, Property property, const std::string& value) {
    // The value arrives already unescaped by ApplyValues.
    auto* widget = qobject_cast<QWidget*>(component);
    switch (property) {
        case Property::Text:
            if (auto* edit = qobject_cast<QLineEdit*>(component)) {
                edit->setText(Q(value));
                return true;
            }
            if (auto* combo = qobject_cast<QComboBox*>(component)) {
                combo->setCurrentText(Q(value));
                return true;
            }
            // Any other class falls through to the memo writer, so Text and Lines write memos the
            // same way.
            return WriteMemoText(component, value);
        case Property::ItemIndex: {
            // Unparsable text gives -1. For combo boxes and lists, an index out of range also
            // becomes -1, which means no selection.
            const int index = ToInt(value, -1);
            if (auto* combo = qobject_cast<QComboBox*>(component)) {
                combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
                return true;
            }
            if (auto* list = qobject_cast<QListWidget*>(component)) {
                list->setCurrentRow(index >= 0 && index < list->count() ? index : -1);
                return true;
            }
            if (auto* group = qobject_cast<TRadioGroup*>(component)) {
                group->setItemIndex(index);
                return true;
            }
            return false;
        }
        case Property::Checked:
            if (auto* button = qobject_cast<QAbstractButton*>(component)) {
                // Restoring a value is not a click: the control's handlers stay quiet.
                const QSignalBlocker quiet(button);
                // Only the exact text "1" checks the button; anything else unchecks it.
                button->setChecked(value == "1");
                return true;
            }
            return false;
        case Property::Items:
            if (auto* combo = qobject_cast<QComboBox*>(component)) {
                // The current text is kept across the rebuild. Signals stay blocked so that
                // clearing and refilling do not report selection changes.
                const QString current = combo->currentText();
                const QSignalBlocker quiet(combo);
                combo->clear();
                combo->addItems(ToLines(value));
                // An editable combo keeps its typed text; a fixed one reselects the same text only
                // if the new items contain it.
                if (combo->isEditable())
                    combo->setEditText(current);
                else if (const int found = combo->findText(current); found >= 0)
                    combo->setCurrentIndex(found);
                return true;
            }
            if (auto* list = qobject_cast<QListWidget*>(component)) {
                list->clear();
                list->addItems(ToLines(value));
                return true;
            }
            if (auto* view = qobject_cast<QTreeWidget*>(component)) {
                view->clear();
                // Each stored line becomes one top-level row; the view takes ownership of the
                // item.
                for (const auto& line : TextToLines(value)) view->addTopLevelItem(ListViewItem(line));
                return true;
            }
            return false;
        case Property::Lines:
            return WriteMemoText(component, value);
        case Property::Date:
            if (auto* edit = qobject_cast<QDateTimeEdit*>(component)) {
                edit->setDateTime(ParseDate(value));
                return true;
            }
            return false;
        case Property::Value:
            if (auto* spin = qobject_cast<QSpinBox*>(component)) {
                const double number = ToDouble(value);
                // The value is clamped to the int range and then rounded: "7.6" gives 8, and
                // "1e10" gives INT32_MAX. The spin box then clamps to its own range.
                spin->setValue(number >= INT32_MAX   ? INT32_MAX
                               : number <= INT32_MIN ? INT32_MIN
                                                     : static_cast<int>(std::lround(number)));
                return true;
            }
            if (auto* spin = qobject_cast<QDoubleSpinBox*>(component)) {
                spin->setValue(ToDouble(value));
                return true;
            }
            return false;
        case Property::Left:
        case Property::Top:
        case Property::Width:
        case Property::Height:
            if (!widget) return false;
            // Malformed text becomes 0, so for example a broken Left entry moves the widget to x
            // 0.
            SetGeometryPart(widget, property, ToInt(value, 0));
            return true;
        case Property::Columns:
            if (QHeaderView* header = ColumnsHeader(component)) {
                std::vector<std::string> widths = SplitString(value, ",", true);
                // Extra widths beyond the header's sections are ignored. Zero or unparsable widths
                // leave their section at its current size.
                for (std::size_t i = 0; i < widths.size() && static_cast<int>(i) < header->count(); ++i)
                    if (const int width = ToInt(widths[i], 0); width > 0)
                        header->resizeSection(static_cast<int>(i), width);
                return true;
            }
            return false;
    }
    return false;
}

// Falls back from the window's screen to the primary screen, and then to a fixed 800×600 rectangle
// when there is no screen at all.
QRect WorkArea(const QWidget* window) {
    QScreen* screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

GeometryRect ToGeometry(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// "Projects|*.ini" -> "Projects (*.ini)" for the file dialog.
QString DialogFilter(const std::string& filter) {
    // Parts pair up as description and pattern, and an unpaired trailing part is dropped.
    // "A|*.a|B|*.b" gives "A (*.a);;B (*.b)".
    std::vector<std::string> parts = SplitString(filter, "|", true);
    QStringList filters;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) filters << Q(parts[i] + " (" + parts[i + 1] + ")");
    return filters.join(QStringLiteral(";;"));
}

}  // namespace

TBrenixProject::TBrenixProject(QWidget* owner, const std::string& exeFileName) : QObject(owner), owner_(owner) {
    // An empty name falls back to the running executable's own file name. The file names are
    // resolved before the owner check, so they exist even for an unusable owner.
    names_ = SettingsFileNamesFor(exeFileName.empty() ? ExtractFileName(platform::ExecutablePath()) : exeFileName);
    settingsFn_ = AppSettingsFile(names_.settings);
    sessionFn_ = AppSettingsFile(names_.session);
    // With no window as owner, owner_ stays null: Active is not set here, no event filter is
    // installed, and lookups find no components.
    if (!owner_ || !owner_->isWindow()) {
        Report("project: self.Owner is not TForm");
        owner_ = nullptr;
        return;
    }
    AlignFileNameCase(sessionFn_);
    // Runs after sessionFn_ is set, since the merge writes into the session file.
    MergeLegacyGeometry();
    Active = true;
    Modified = false;
    // The filter sees the owner's Show and Close events; see eventFilter.
    owner_->installEventFilter(this);
}

void TBrenixProject::SetProjectExtension(const std::string& extension) {
    // Ensures a leading dot: "ini" becomes ".ini", and empty stays empty.
    projectExtension_ = extension.empty() || extension.front() == '.' ? extension : "." + extension;
}

std::string TBrenixProject::Filter() const {
    // A filter_ that already holds '|' is used as is. Otherwise "Projects" with ".ini" gives
    // "Projects|*..ini", and the replace collapses it to "Projects|*.ini".
    if (Contains(filter_, "|")) return filter_;
    return ReplaceAll(filter_ + "|*." + projectExtension_, "..", ".");
}

void TBrenixProject::MergeLegacyGeometry() {
    const std::string legacy = AppSettingsFile(names_.legacyGeometry);
    if (!platform::FileExists(legacy)) return;
    try {
        TStringList legacyLines = ReadFromFile(legacy);
        // The merged file holds the section header, the non-blank legacy lines, then the whole
        // existing session file, so the legacy section comes first.
        TStringList merged;
        auto firstLine = std::find_if(legacyLines.begin(), legacyLines.end(),
                                      [](const std::string& line) { return !Trim(line).empty(); });
        // A legacy file that already starts with the section needs no second header.
        if (firstLine == legacyLines.end() || *firstLine != SectionHeader(kFormGeometrySection))
            merged.push_back(SectionHeader(kFormGeometrySection));
        for (auto& line : legacyLines)
            if (!Trim(line).empty()) merged.push_back(std::move(line));
        for (auto& line : ReadFromFile(sessionFn_)) merged.push_back(std::move(line));
        // The legacy file goes only once its content is safe in the session file.
        if (SaveSettingsLines(merged, sessionFn_))
            platform::DeleteFile(legacy);
        else
            GetMessages().ShowMessage(MessageKind::Error, "Saving to " + sessionFn_ + " FAILED");
    } catch (const std::exception& error) {
        // A read or write error is shown, and the legacy file then stays for the next start.
        GetMessages().ShowMessage(MessageKind::Error, error.what());
    }
}

void TBrenixProject::SetupSingleProject() {
    // Runs at most once; a second call is only reported.
    if (setSingleProjectInitialized_) {
        Report("setSingleProjectInitialized");
        return;
    }
    setSingleProjectInitialized_ = true;
    SingleProjectMode = true;
    AlignFileNameCase(settingsFn_);
    // The values load before the geometry.
    OpenProject(settingsFn_);
    FormSize_Load();
}

void TBrenixProject::OpenProject(const std::string& fileName) {
    std::string path = fileName;
    // A name without an extension gets projectExtension_, and the path is then resolved through
    // AppSettingsFile.
    if (ExtractFileExt(path).empty()) path += projectExtension_;
    path = AppSettingsFile(path);
    ProjectFn = path;
    ProjectName = ChangeFileExt(ExtractFileName(path), "");
    // The file time is recorded before reading, so ProjectModifiedExternally compares against the
    // load.
    LastLoadedFileDt = FileModificationTime(path);

    TStringList lines;
    const SettingsRead state = LoadSettingsLines(path, lines);
    // Remembered so that SaveProjectX will not overwrite a file whose values never loaded.
    unreadableAtLoad_ = state == SettingsRead::Unreadable;
    // Renames are applied before the values, so entries under old names still reach their
    // controls.
    ApplyLegacyRenames(lines);
    ApplyValues(lines);
    // Cleared after the values are written into the controls, which count as loaded and not as
    // user edits.
    Modified = false;

    // Defaults run only for a missing file, after ApplyValues found nothing to apply.
    if (state == SettingsRead::Missing && OnSetProjectDefaultValues) OnSetProjectDefaultValues();
    if (!ProjectName.empty() && OnProjectLoad) OnProjectLoad();
}

void TBrenixProject::ApplyValues(const TStringList& lines) {
    for (const auto& raw : PropertiesList) {
        std::optional<Entry> entry = ParseEntry(raw);
        if (!entry) continue;
        QObject* component = owner_ ? owner_->findChild<QObject*>(Q(entry->component)) : nullptr;
        if (!component) {
            Report("Component " + entry->component + " not found");
            continue;
        }
        std::optional<Property> property = PropertyNamed(entry->property);
        if (!property) {
            Report("Unknown property: " + entry->property);
            continue;
        }
        // The read serves only as a probe: a class that cannot report the property is reported and
        // left untouched.
        if (!ReadProperty(component, *property)) {
            Report("Unknown class for object " + entry->component);
            continue;
        }
        // An entry the file does not hold keeps the control's own value; the
        // test is on the header line, so a value that merely mentions the
        // entry cannot blank it.
        if (!HasSection(lines, entry->text)) continue;
        WriteProperty(component, *property, Unescape(ReadSection(lines, entry->text)));
    }
}

// report is false for the silent comparison in IsProjectChanged.
TStringList TBrenixProject::CollectValues(bool report) {
    TStringList lines;
    for (const auto& raw : PropertiesList) {
        std::optional<Entry> entry = ParseEntry(raw);
        if (!entry) continue;
        QObject* component = owner_ ? owner_->findChild<QObject*>(Q(entry->component)) : nullptr;
        if (!component) {
            if (report) Report("Component " + entry->component + " not found");
            continue;
        }
        std::optional<Property> property = PropertyNamed(entry->property);
        if (!property) {
            if (report) Report("Unknown property: " + entry->property);
            continue;
        }
        // Left out rather than written empty: an empty section would blank
        // the control at the next load.
        std::optional<std::string> value = ReadProperty(component, *property);
        if (!value) {
            if (report) Report("Unknown class for object " + entry->component);
            continue;
        }
        AppendSection(lines, entry->text, *value);
    }
    return lines;
}

bool TBrenixProject::AskProjectFile() {
    // The save dialog starts in the settings folder, with filters built from Filter().
    const QString chosen =
        QFileDialog::getSaveFileName(owner_, QString(), Q(AppSettingsFolder()), DialogFilter(Filter()));
    // A cancelled dialog leaves ProjectFn and ProjectName unchanged.
    if (chosen.isEmpty()) return false;
    std::string path = S(chosen);
    if (ExtractFileExt(path).empty()) path += projectExtension_;
    ProjectFn = AppSettingsFile(path);
    ProjectName = ChangeFileExt(ExtractFileName(ProjectFn), "");
    return true;
}

// The order matters. It checks Active, then gets a file name (asking if needed), then applies the
// unreadable-file guard, and only after that runs the before-save callback and collects the
// values.
bool TBrenixProject::SaveProjectX() {
    if (!Active) return false;
    if (ProjectFn.empty() && !AskProjectFile()) return false;
    if (unreadableAtLoad_ && platform::FileExists(ProjectFn)) {
        GetMessages().ShowMessage(MessageKind::Error,
                                  "The settings were not saved: " + ProjectFn +
                                      " could not be read when the settings were loaded, and saving now would "
                                      "replace the values it holds.");
        return false;
    }
    if (OnProjectBeforeSave) OnProjectBeforeSave();
    const TStringList lines = CollectValues(true);
    const bool written = SaveSettingsLines(lines, ProjectFn);
    // Updated even when saving fails, so the program's own write is not later taken for an outside
    // change.
    LastLoadedFileDt = FileModificationTime(ProjectFn);
    // A zero-length file counts as a failed save even if the writer reported success.
    if (!written || FileSizeOf(ProjectFn) == 0) {
        GetMessages().ShowMessage(MessageKind::Error, "Saving to " + ProjectFn + " FAILED");
        return false;
    }
    Modified = false;
    unreadableAtLoad_ = false;
    if (OnProjectSave) OnProjectSave();
    return true;
}

bool TBrenixProject::ReloadProject() {
    if (ProjectFn.empty() || !platform::FileExists(ProjectFn)) {
        // A missing file also resets the recorded time, so a later external check starts from
        // zero.
        LastLoadedFileDt = 0;
        return false;
    }
    OpenProject(ProjectFn);
    return true;
}

bool TBrenixProject::IsProjectChanged() {
    // A project without a name, or a path containing "empty.ini", never counts as changed.
    if (ProjectName.empty() || Contains(platform::LowerCase(ProjectFn), "empty.ini")) return false;
    // A missing file or an edit flagged through Modified counts as a change without any
    // comparison.
    if (!platform::FileExists(ProjectFn) || Modified) return true;
    // The values go through the same writer and reader as the file itself.
    const std::string current =
        AddTimestampToFileName(DataFile("intermediate-" + std::to_string(QCoreApplication::applicationPid()) + ".ini"));
    const bool written = SaveSettingsLines(CollectValues(false), current);
    TStringList currentLines;
    if (written) LoadTextFile(currentLines, current);
    DeleteFileIfExists(current);
    // If the temporary write fails, the project is reported unchanged rather than prompting.
    if (!written) return false;
    TStringList storedLines;
    LoadSettingsLines(ProjectFn, storedLines);
    return !SameSettingsContent(storedLines, currentLines);
}

bool TBrenixProject::ProjectModifiedExternally() const {
    if (ProjectFn.empty() || !platform::FileExists(ProjectFn)) return false;
    // Any difference from the time recorded at load or at the last save counts as an outside
    // change.
    return !SameFileTime(FileModificationTime(ProjectFn), LastLoadedFileDt);
}

void TBrenixProject::FormSize_Load() {
    // Does nothing without an owner or when SaveFormSize is off.
    if (!owner_ || !SaveFormSize) return;
    TStringList lines;
    LoadSettingsLines(sessionFn_, lines);
    const std::string section = ReadSection(lines, kFormGeometrySection);
    // With no stored geometry, the window fills its screen's work area without being maximised.
    if (section.empty()) {
        owner_->setGeometry(WorkArea(owner_));
        return;
    }
    const TStringList sectionLines = TextToLines(section);
    // Only the first line of the section is decoded.
    const StoredGeometry stored = DecodeGeometryLine(sectionLines.front());
    if (stored.maximized) {
        QRect area = WorkArea(owner_);
        // Back on the screen it was maximised on, when that screen is still there.
        if (stored.hasPosition && stored.width && stored.height) {
            const QRect bounds(stored.left, stored.top, *stored.width, *stored.height);
            if (QScreen* screen = QGuiApplication::screenAt(bounds.center())) area = screen->availableGeometry();
        }
        owner_->setGeometry(area);
        // The window is sized to the work area first, so un-maximising later returns to that area.
        owner_->setWindowState((owner_->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        owner_->update();
        return;
    }
    // Any maximised or minimised state is cleared before the saved bounds are applied. A missing
    // width or height keeps the current size.
    owner_->setWindowState(owner_->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    QRect bounds = owner_->geometry();
    bounds.moveTo(stored.left, stored.top);
    if (stored.width) bounds.setWidth(*stored.width);
    if (stored.height) bounds.setHeight(*stored.height);
    owner_->setGeometry(bounds);
}

void TBrenixProject::FormSize_Save() {
    if (!owner_) return;
    const std::optional<std::string> line =
        EncodeGeometryLine(ToGeometry(owner_->geometry()), owner_->isMaximized(), ToGeometry(WorkArea(owner_)));
    // Nothing is written when the current geometry cannot be encoded.
    if (!line) return;
    try {
        // A session file that cannot be read is left alone rather than
        // replaced by one holding only the geometry.
        TStringList lines = ReadFromFile(sessionFn_);
        WriteSection(lines, kFormGeometrySection, *line);
        if (!SaveSettingsLines(lines, sessionFn_))
            GetMessages().ShowMessage(MessageKind::Error, "Saving to " + sessionFn_ + " FAILED");
    } catch (const std::exception& error) {
        GetMessages().ShowMessage(MessageKind::Error, error.what());
    }
}

bool TBrenixProject::eventFilter(QObject* watched, QEvent* event) {
    // Events for other objects pass through untouched. Because this always returns false, the
    // window handles every event itself as well.
    if (watched != owner_ || !owner_) return false;
    try {
        // formInitialized_ limits loading to the first Show; later shows, such as restoring from
        // minimised, load nothing.
        if (event->type() == QEvent::Show && !formInitialized_) {
            // Before the window's own show handling, which expects the values in place.
            formInitialized_ = true;
            if (SingleProjectMode) SetupSingleProject();
        } else if (event->type() == QEvent::Close) {
            // The geometry only: values are saved when the user closes the
            // settings panel, never on the way out. A window closed before it
            // was ever shown has no geometry worth keeping.
            if (Active && SaveFormSize && formInitialized_) FormSize_Save();
        }
    } catch (const std::exception& error) {
        GetMessages().ShowMessage(MessageKind::Error, error.what());
    }
    return false;
}

}  // namespace tandrel
