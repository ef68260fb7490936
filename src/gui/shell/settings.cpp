/*
 * Reads and writes the settings as named sections of a text file, using one fixed table that ties
 * each section name to a spelling and a member of TSettings. ReadSettings walks the table and
 * fills only the members whose section is present, so members with no section keep the values they
 * had. WriteSettings walks the same table and appends the sections in table order. It skips an
 * unset coordinate. Reading is lenient: a malformed number becomes a default value rather than an
 * error.
 */
#include "gui/shell/settings.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <variant>

#include "common/strings.h"
#include "common/text_file.h"
#include "gui/shell/settings_file.h"

namespace tandrel {

namespace {

// How a value is spelled in the file; the spellings are those of the
// controls the keys were first named after.
enum class Format {
    Text,        // escaped lines
    Checked,     // "1" or "0"
    Index,       // a list position, -1 for none
    Number,      // fixed with five decimals
    Lines,       // escaped lines, one item each
    Coordinate,  // pixels
};

using Field = std::variant<std::string TSettings::*, bool TSettings::*, int TSettings::*, TStringList TSettings::*,
                           std::optional<int> TSettings::*>;

// The format picks both the parse and the print, so field must hold the matching pointer
// alternative (an int member for Index and Number); otherwise std::get throws
// std::bad_variant_access.
struct Key {
    std::string_view name;
    Format format;
    Field field;
};

// In file order.
const Key kKeys[] = {
    {"edLeftCompareDirectory.Text", Format::Text, &TSettings::LeftCompareDirectory},
    {"edRightCompareDirectory.Text", Format::Text, &TSettings::RightCompareDirectory},
    {"edDuplicatesPathList.Text", Format::Text, &TSettings::DuplicatesPathList},
    {"edDuplicatesMinSize.Value", Format::Number, &TSettings::DuplicatesMinSize},
    {"edCompareFilter.Text", Format::Text, &TSettings::CompareFilter},
    {"edEditorFilename.Text", Format::Text, &TSettings::EditorFilename},
    {"edRenameFilter.Text", Format::Text, &TSettings::RenameFilter},
    {"edRenameDirectory.Text", Format::Text, &TSettings::RenameDirectory},
    {"edBrenixRCSPath.Text", Format::Text, &TSettings::CheckInsPath},
    {"edBrenixRCS_Extensions.Text", Format::Text, &TSettings::CheckInsExtensions},
    {"edBrenixRCSFilter_exclude.Text", Format::Text, &TSettings::CheckInsExcludeFilter},
    {"edBrenixRCSFilter_include.Text", Format::Text, &TSettings::CheckInsIncludeFilter},
    {"edBrenixRCSProgram.Text", Format::Text, &TSettings::CheckInsProgram},
    {"edTreemapDirectory.Text", Format::Text, &TSettings::TreemapDirectory},
    {"edDirectoryToAnalyze.Text", Format::Text, &TSettings::DirectoryToAnalyze},
    {"edSnapshotsDirectory.Text", Format::Text, &TSettings::SnapshotsDirectory},
    {"edCompareVolumes1.Text", Format::Text, &TSettings::CompareVolumes1},
    {"edCompareVolumes2.Text", Format::Text, &TSettings::CompareVolumes2},
    {"edLastTreeMapTab.Text", Format::Text, &TSettings::LastTreeMapTab},
    {"panelSearchResults.Left", Format::Coordinate, &TSettings::SearchResultsLeft},
    {"panelSearchResults.Top", Format::Coordinate, &TSettings::SearchResultsTop},
    {"panelSearchResults.Width", Format::Coordinate, &TSettings::SearchResultsWidth},
    {"panelSearchResults.Height", Format::Coordinate, &TSettings::SearchResultsHeight},
    {"lbHistory.Items", Format::Lines, &TSettings::DestinationHistory},
    {"rgFolderColors.ItemIndex", Format::Index, &TSettings::FolderColors},
    {"cbCloseOnSelect.Checked", Format::Checked, &TSettings::CloseOnSelect},
    {"cbShowDynamicMenu.Checked", Format::Checked, &TSettings::ShowDynamicMenu},
    {"cbShowExtraDirectoryStatisticsColumns.Checked", Format::Checked, &TSettings::ShowExtraDirectoryStatisticsColumns},
    {"lbDuplicateSessions.Items", Format::Lines, &TSettings::DuplicateSessions},
    {"cbAutoUpdateTreemap.Checked", Format::Checked, &TSettings::AutoUpdateTreemap},
    {"cbIncludeFreeSpace.Checked", Format::Checked, &TSettings::IncludeFreeSpace},
    {"edWinMergePath.Text", Format::Text, &TSettings::ComparisonProgram},
    {"cbMonitorChanges.Checked", Format::Checked, &TSettings::MonitorChanges},
    {"cbHardLinksOnce.Checked", Format::Checked, &TSettings::HardLinksOnce},
};

// Parses through 64 bits so that values outside the int range are caught and answered with the
// fallback. For example, "3000000000" fits in 64 bits but exceeds INT32_MAX, so the fallback comes
// back instead of a wrapped value.
int ToInt(std::string_view text, int fallback) {
    std::int64_t value = 0;
    if (!TryStrToInt64(text, value) || value < INT32_MIN || value > INT32_MAX) return fallback;
    return static_cast<int>(value);
}

// Gives 0 for anything from_chars does not consume whole, and for infinities and NaN. For example,
// " 12,5 " is trimmed to "12,5", has no point, becomes "12.5" and parses to 12.5. "1,234.5" keeps
// its comma, stops the parse early and gives 0.
double ToDouble(std::string_view value) {
    std::string text = Trim(value);
    // A comma stands for the point in files written under a comma locale.
    if (text.find('.') == std::string::npos) text = ReplaceAll(text, ",", ".");
    // from_chars rejects a leading plus sign, so it is dropped here.
    if (!text.empty() && text.front() == '+') text.erase(0, 1);
    double result = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(result)) return 0;
    return result;
}

// Clamps before rounding so that a double beyond the int range cannot overflow the conversion;
// lround takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int RoundedToInt(double number) {
    return number >= INT32_MAX ? INT32_MAX : number <= INT32_MIN ? INT32_MIN : static_cast<int>(std::lround(number));
}

std::string FormatNumber(double value) {
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 5);
    return error == std::errc() ? std::string(buffer, end) : std::string("0.00000");
}

// Puts a CRLF between items but none after the last: an empty list gives an empty string and a
// single item gives itself.
std::string JoinLines(const TStringList& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += lines[i];
    }
    return text;
}

// value arrives already unescaped.
void Read(const Key& key, const std::string& value, TSettings& settings) {
    switch (key.format) {
        case Format::Text:
            settings.*std::get<std::string TSettings::*>(key.field) = value;
            break;
        case Format::Checked:
            // Only exactly "1" counts as checked; "true" or an empty value gives false.
            settings.*std::get<bool TSettings::*>(key.field) = value == "1";
            break;
        case Format::Index:
            settings.*std::get<int TSettings::*>(key.field) = ToInt(value, -1);
            break;
        case Format::Number:
            settings.*std::get<int TSettings::*>(key.field) = RoundedToInt(ToDouble(value));
            break;
        case Format::Lines:
            settings.*std::get<TStringList TSettings::*>(key.field) = TextToLines(value);
            break;
        case Format::Coordinate:
            // A malformed coordinate still sets the optional, to 0, so it is written out on the
            // next save.
            settings.*std::get<std::optional<int> TSettings::*>(key.field) = ToInt(value, 0);
            break;
    }
}

// Nothing for a value the settings do not hold.
std::optional<std::string> Write(const Key& key, const TSettings& settings) {
    switch (key.format) {
        case Format::Text:
            return Escape(settings.*std::get<std::string TSettings::*>(key.field));
        case Format::Checked:
            return settings.*std::get<bool TSettings::*>(key.field) ? "1" : "0";
        case Format::Index:
            return std::to_string(settings.*std::get<int TSettings::*>(key.field));
        case Format::Number:
            return FormatNumber(settings.*std::get<int TSettings::*>(key.field));
        case Format::Lines:
            return Escape(JoinLines(settings.*std::get<TStringList TSettings::*>(key.field)));
        case Format::Coordinate:
            // An unset coordinate writes no section, so the next read leaves that member as it
            // was.
            if (const std::optional<int> value = settings.*std::get<std::optional<int> TSettings::*>(key.field))
                return std::to_string(*value);
            return std::nullopt;
    }
    // Reached only for a format value outside the enumerators; keeps every path returning.
    return std::nullopt;
}

}  // namespace

// A key missing from the file leaves its member untouched, so the defaults set in settings survive
// a file that lacks some keys.
void ReadSettings(const TStringList& lines, TSettings& settings) {
    for (const Key& key : kKeys)
        // The test is on the header line, so a value that merely mentions
        // a key cannot blank it.
        if (HasSection(lines, key.name)) Read(key, Unescape(ReadSection(lines, key.name)), settings);
}

// Sections come out in table order; Text and Lines values go through Escape here and through
// Unescape in ReadSettings, and a Lines value is then split again by TextToLines.
TStringList WriteSettings(const TSettings& settings) {
    TStringList lines;
    for (const Key& key : kKeys)
        if (std::optional<std::string> value = Write(key, settings)) AppendSection(lines, key.name, *value);
    return lines;
}

}  // namespace tandrel
