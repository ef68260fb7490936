/*
 * Turns a filled TSnapshotComparison into what the user reads: an overview table of the two roots,
 * lists of merged row positions per kind, totals texts and full file paths. Folder rows get their
 * kind from the sides present, their sizes and ReferenceFolder; file rows get it from Status. File
 * filtering cuts the rows into ranges, filters each range with FilterFileRowRange through
 * RunInParts, and joins the parts in order, so every list stays in ascending row order.
 * MergeFolders and MergeFiles must have run first, since everything here reads the merged lists.
 */
#include "compare/snapshot_compare_report.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#include "common/date_time.h"
#include "common/files.h"
#include "common/format_numbers.h"
#include "common/paths.h"
#include "common/run_in_parts.h"
#include "common/split.h"
#include "common/strings.h"
#include "common/text_filter.h"
#include "platform/file_system.h"
#include "platform/text_collate.h"
#include "scan/scan_overview.h"

namespace tandrel {

namespace {

// The first folder of a side's list stands as its root; an empty list, as in an empty snapshot,
// gives null, and the overview then leaves that side's cells empty.
const TDirectoryEntry* RootOf(TOwningStore<TDirectoryEntry>& folders) { return folders.Empty() ? nullptr : folders[0]; }

std::string Count(double value) { return FormatCount(value); }

// The row of one root total; cells stay empty for a side without a root.
TComparisonOverviewRow TotalRow(const char* description, const TDirectoryEntry* left, const TDirectoryEntry* right,
                                double (*total)(const TDirectoryEntry&)) {
    // The cells are description, left, right, difference, percent. Difference and percent need
    // both roots: with 100 on the left and 150 on the right, the difference is formatted from +50
    // and the percent from 150 against 100.
    TComparisonOverviewRow row{description, "", "", "", ""};
    if (left) row.left = Count(total(*left));
    if (right) row.right = Count(total(*right));
    if (left && right) {
        row.difference = FormatCountSigned(total(*right) - total(*left));
        row.percent = FormatPercentChange(2, total(*right), total(*left));
    }
    return row;
}

// The filter text is lowered once here and split at spaces into words, so matching below works on
// lowered text only.
TextFilter FilterOf(std::string_view filterText) {
    return PrepareTextFilter(SplitList(platform::LowerCase(filterText), " "));
}

// An absent side's folder path is "", and this keeps the result "" instead of a bare file name.
std::string JoinFile(const std::string& folder, const std::string& name) {
    if (folder.empty()) return {};
    return PathJoin(folder, name);
}

}  // namespace

// A path that is an existing directory is a live side, dated now; any other path is taken as a
// snapshot file.
TDateTime ComparisonSideDate(const std::string& path, TDateTime now) {
    return platform::DirectoryExists(path) ? now : FileModificationTime(path);
}

std::vector<TComparisonOverviewRow> BuildComparisonOverview(TSnapshotComparison& comparison, TDateTime leftDate,
                                                            TDateTime rightDate, TDateTime now) {
    const TDirectoryEntry* left = RootOf(comparison.LeftFolders);
    const TDirectoryEntry* right = RootOf(comparison.RightFolders);
    std::vector<TComparisonOverviewRow> rows;
    rows.push_back({"Date of snapshot", FormatDateTimeMs(leftDate), FormatDateTimeMs(rightDate), "", ""});
    // The age row's difference is the span from the left date to the right date.
    rows.push_back({"Age of snapshot", SnapshotAgeText(leftDate, now), SnapshotAgeText(rightDate, now),
                    FormatDuration(rightDate - leftDate), ""});
    rows.push_back({"Path:", left ? left->CalcPath() : "", right ? right->CalcPath() : "", "", ""});
    rows.push_back(TotalRow("Total size:", left, right,
                            [](const TDirectoryEntry& d) { return static_cast<double>(d.TotalSize); }));
    rows.push_back(TotalRow("Directories:", left, right,
                            [](const TDirectoryEntry& d) { return static_cast<double>(d.TotalDirs); }));
    rows.push_back(
        TotalRow("Files:", left, right, [](const TDirectoryEntry& d) { return static_cast<double>(d.TotalFiles); }));
    return rows;
}

// ReferenceFolder is tested first, so a paired one-sided row is Moved whatever its sizes.
// Two-sided rows compare sizes only, not dates. A one-sided row needs a non-zero size to be New or
// Deleted: a new folder with SizeRight 0 is None and is never listed.
TFolderRowKind ClassifyFolderRow(const TMergedFolderEntry& row) {
    if (row.ReferenceFolder) return TFolderRowKind::Moved;
    if (row.DirLeft && row.DirRight)
        return row.SizeLeft == row.SizeRight ? TFolderRowKind::Identical : TFolderRowKind::Updated;
    if (!row.DirLeft && row.SizeLeft == 0 && row.SizeRight > 0) return TFolderRowKind::New;
    if (!row.DirRight && row.SizeLeft > 0 && row.SizeRight == 0) return TFolderRowKind::Deleted;
    return TFolderRowKind::None;
}

TFolderRowLists FilterFolderRows(TSnapshotComparison& comparison, const TComparisonShow& show,
                                 std::string_view filterText) {
    const TextFilter filter = FilterOf(filterText);
    TFolderRowLists lists;
    const int count = comparison.MergedFolders.Count();
    for (int p = 0; p < count; ++p) {
        const TMergedFolderEntry& row = *comparison.MergedFolders[static_cast<std::size_t>(p)];
        const TFolderRowKind kind = ClassifyFolderRow(row);
        // The show boxes choose the rows of the mixed list only; each kind's
        // own tab lists its kind whatever the boxes say.
        const bool shown =
            (kind == TFolderRowKind::Identical && show.identical) || (kind == TFolderRowKind::New && show.added) ||
            (kind == TFolderRowKind::Deleted && show.deleted) || (kind == TFolderRowKind::Updated && show.updated) ||
            (kind == TFolderRowKind::Moved && show.moved);
        // Hidden rows still go to their own kind's list, so only two kinds can be dropped here:
        // identical rows, which have no list of their own, and the old-location half of a move,
        // which appears in all alone.
        if (!shown && (kind == TFolderRowKind::Identical || (kind == TFolderRowKind::Moved && row.DirLeft))) continue;
        if (!filter.MatchesEverything()) {
            std::string text = row.Path;
            // The move's other half's path joins the searched text, so a word matching either
            // location keeps both halves.
            if (row.ReferenceFolder) text += ' ' + row.ReferenceFolder->Path;
            if (!MatchesTextFilter(filter, text)) continue;
        }
        if (shown) lists.all.push_back(p);
        if (kind == TFolderRowKind::New) lists.added.push_back(p);
        if (kind == TFolderRowKind::Deleted) lists.deleted.push_back(p);
        if (kind == TFolderRowKind::Updated) lists.updated.push_back(p);
        // Only the new-location half enters moved and its totals, so each move counts once, with
        // the right size.
        if (kind == TFolderRowKind::Moved && row.DirRight) {
            lists.moved.push_back(p);
            ++lists.movedTotals.count;
            lists.movedTotals.sizeRight += row.SizeRight;
        }
    }
    return lists;
}

namespace {

// The rows [begin, end) that pass the boxes and the filter.
TFileRowLists FilterFileRowRange(TSnapshotComparison& comparison, const TComparisonShow& show, const TextFilter& filter,
                                 int begin, int end) {
    TFileRowLists lists;
    // The rows of one folder pair mostly come together: the pair's two paths
    // are searched once per run of rows, and each folder's path is built and
    // lowered once.
    std::unordered_map<const TDirectoryEntry*, std::string> loweredPaths;
    // try_emplace caches one lowered path per folder pointer; a null folder, an absent side, keeps
    // the empty string it was given.
    auto LoweredPathOf = [&](const TDirectoryEntry* folder) -> const std::string& {
        auto [slot, added] = loweredPaths.try_emplace(folder);
        if (added && folder) AppendLowerCase(slot->second, folder->CalcPath());
        return slot->second;
    };
    PrefixedTextFilter matcher(filter);
    std::string lowered;
    const TDirectoryEntry* leftFolder = nullptr;
    const TDirectoryEntry* rightFolder = nullptr;
    bool pathsSet = false;
    for (int p = begin; p < end; ++p) {
        const TMergedFileEntry& row = *comparison.MergedFiles[static_cast<std::size_t>(p)];
        // The show boxes choose the rows of the mixed list only; each kind's
        // own tab lists its kind whatever the boxes say.
        const bool shown =
            (row.Status == MergedFile_Identical && show.identical) || (row.Status == MergedFile_New && show.added) ||
            (row.Status == MergedFile_Deleted && show.deleted) || (row.Status == MergedFile_Moved && show.moved) ||
            (row.Status == MergedFile_Updated && show.updated);
        if (!shown && (row.Status == MergedFile_Identical || (row.Status == MergedFile_Moved && row.FileLeft)))
            continue;
        if (!filter.MatchesEverything()) {
            const TDirectoryEntry* left = row.FileLeft ? row.FileLeft->OwnerFolder : nullptr;
            const TDirectoryEntry* right = row.FileRight ? row.FileRight->OwnerFolder : nullptr;
            // The prefix, lowered left path, space, lowered right path, space, is rebuilt only
            // when the owner folder pair changes from the previous row, so a run of rows in one
            // folder pair reuses it.
            if (!pathsSet || left != leftFolder || right != rightFolder) {
                leftFolder = left, rightFolder = right, pathsSet = true;
                lowered.clear();
                lowered += LoweredPathOf(left);
                lowered += ' ';
                lowered += LoweredPathOf(right);
                lowered += ' ';
                matcher.SetPrefix(lowered);
            }
            // Each row adds only its lowered name, and for a move the other half's name, after the
            // shared prefix; the words are matched against prefix plus suffix.
            std::string& suffix = matcher.NewSuffix();
            AppendLowerCase(suffix, row.FileName);
            suffix += ' ';
            if (row.Status == MergedFile_Moved && row.ReferenceFile)
                AppendLowerCase(suffix, row.ReferenceFile->FileName);
            if (!matcher.MatchesSuffix()) continue;
        }
        // Identical rows that get here are shown and so enter all only; the switch gives them no
        // list.
        if (shown) lists.all.push_back(p);
        switch (row.Status) {
            case MergedFile_New:
                lists.added.push_back(p);
                ++lists.addedTotals.count;
                lists.addedTotals.sizeRight += row.SizeRight;
                break;
            case MergedFile_Deleted:
                lists.deleted.push_back(p);
                ++lists.deletedTotals.count;
                lists.deletedTotals.sizeLeft += row.SizeLeft;
                break;
            case MergedFile_Updated:
                lists.updated.push_back(p);
                ++lists.updatedTotals.count;
                lists.updatedTotals.sizeLeft += row.SizeLeft;
                lists.updatedTotals.sizeRight += row.SizeRight;
                break;
            case MergedFile_Moved:
                // The old-location half of a move has a left file and is left out, so a move is
                // counted once.
                if (!row.FileLeft) {
                    lists.moved.push_back(p);
                    ++lists.movedTotals.count;
                    lists.movedTotals.sizeRight += row.SizeRight;
                }
                break;
            default:
                break;
        }
    }
    return lists;
}

void AddTotals(TFileTotals& to, const TFileTotals& from) {
    to.count += from.count;
    to.sizeLeft += from.sizeLeft;
    to.sizeRight += from.sizeRight;
}

void AppendRows(std::vector<int>& to, const std::vector<int>& from) { to.insert(to.end(), from.begin(), from.end()); }

}  // namespace

TFileRowLists FilterFileRows(TSnapshotComparison& comparison, const TComparisonShow& show, std::string_view filterText,
                             int rowsPerPart) {
    const TextFilter filter = FilterOf(filterText);
    const int count = comparison.MergedFiles.Count();
    // A word filter over a million rows is split over the cores; the parts
    // only read the comparison, and are joined in row order.
    const std::size_t perPart =
        filter.MatchesEverything() ? SIZE_MAX : static_cast<std::size_t>(std::max(1, rowsPerPart));
    std::vector<TFileRowLists> results =
        RunInParts(static_cast<std::size_t>(std::max(0, count)), perPart, [&](std::size_t begin, std::size_t end) {
            return FilterFileRowRange(comparison, show, filter, static_cast<int>(begin), static_cast<int>(end));
        });
    TFileRowLists lists = std::move(results[0]);
    // Parts come back in range order, so appending them keeps every list ascending; totals of all
    // parts are summed.
    for (std::size_t part = 1; part < results.size(); ++part) {
        const TFileRowLists& more = results[part];
        AppendRows(lists.all, more.all);
        AppendRows(lists.added, more.added);
        AppendRows(lists.deleted, more.deleted);
        AppendRows(lists.updated, more.updated);
        AppendRows(lists.moved, more.moved);
        AddTotals(lists.addedTotals, more.addedTotals);
        AddTotals(lists.deletedTotals, more.deletedTotals);
        AddTotals(lists.updatedTotals, more.updatedTotals);
        AddTotals(lists.movedTotals, more.movedTotals);
    }
    return lists;
}

std::string FileTotalsText(int count, std::int64_t size) {
    return "Total files: " + FormatCount(count) + ", total size: " + FormatBytes(size);
}

std::string FolderTotalsText(int count, std::int64_t size) {
    return "Total folders: " + FormatCount(count) + ", total size: " + FormatBytes(size);
}

std::string UpdatedTotalsText(const TFileTotals& totals) {
    // The sign of the difference is written separately and FormatBytes gets its magnitude: left
    // 2048 and right 1024 give a difference of -1024, written as "-" followed by
    // FormatBytes(1024).
    const std::int64_t difference = totals.sizeRight - totals.sizeLeft;
    std::string text = "Total files: " + FormatCount(totals.count) +
                       ", total size (left): " + FormatBytes(totals.sizeLeft) +
                       ", total size (right): " + FormatBytes(totals.sizeRight) +
                       ", difference: " + (difference < 0 ? "-" : "") + FormatBytes(std::llabs(difference));
    // Without a left size there is no base for a percent, so that part is left out.
    if (totals.sizeLeft != 0)
        text +=
            ", " + FormatPercentChange(2, static_cast<double>(totals.sizeRight), static_cast<double>(totals.sizeLeft));
    return text;
}

// A row without a left file gives "", as does a left file whose folder path is "".
std::string LeftFilePath(const TMergedFileEntry& row) {
    return row.FileLeft ? JoinFile(row.GetFileParentPath_Left(), row.FileLeft->FileName) : "";
}

std::string RightFilePath(const TMergedFileEntry& row) {
    return row.FileRight ? JoinFile(row.GetFileParentPath_Right(), row.FileRight->FileName) : "";
}

}  // namespace tandrel
