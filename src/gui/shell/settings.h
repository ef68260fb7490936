#pragma once
// What the desktop program keeps in its settings file, as one value, and the
// one table of the file's keys that both reading and writing go through.
// The keys are the control names of the program's first settings files;
// they stay, so every settings file written so far keeps its meaning.
#include <optional>
#include <string>

#include "common/types.h"

namespace tandrel {

struct TSettings {
    // Compare directories.
    std::string LeftCompareDirectory, RightCompareDirectory;
    std::string CompareFilter = "*.*";
    // Duplicates: the last search, the smallest size in the settings' unit,
    // and the searches whose results are kept.
    std::string DuplicatesPathList;
    int DuplicatesMinSize = 5;
    TStringList DuplicateSessions;
    // Pending check-ins.
    std::string EditorFilename;
    std::string CheckInsPath, CheckInsExtensions, CheckInsExcludeFilter, CheckInsIncludeFilter, CheckInsProgram;
    // Multi-rename.
    std::string RenameFilter, RenameDirectory;
    // The disk views.
    std::string TreemapDirectory, DirectoryToAnalyze, SnapshotsDirectory;
    std::string LastTreeMapTab = "0";  // "1": the tree of folder sizes
    std::string CompareVolumes1, CompareVolumes2;
    // The search results panel's place; a part the file lacks keeps the panel's own.
    std::optional<int> SearchResultsLeft, SearchResultsTop, SearchResultsWidth, SearchResultsHeight;
    bool CloseOnSelect = false;
    TStringList DestinationHistory;
    int FolderColors = 0;
    bool ShowDynamicMenu = false, ShowExtraDirectoryStatisticsColumns = false, AutoUpdateTreemap = true,
         IncludeFreeSpace = true, MonitorChanges = false, HardLinksOnce = false;
    std::string ComparisonProgram = "meld";
};

// Every key the lines hold is read into settings; a key they lack keeps the
// value settings had.
void ReadSettings(const TStringList& lines, TSettings& settings);
// Every key in the table's order, as sections of the settings file.
TStringList WriteSettings(const TSettings& settings);

}  // namespace tandrel
