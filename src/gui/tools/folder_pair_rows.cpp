/*
 * Supplies the cell texts and sorting for the duplicates lists and the folder-pair list.
 * TFolderPairRows keeps only the folder pairs that pass a threshold, gives bounds-checked access
 * to them, and formats a cell by its column caption. SortBy reorders the stored rows: path columns
 * go ascending by locale collation, number columns descending. DuplicateCellText formats a cell of
 * a duplicate file entry in the same caption-driven way.
 */
#include "gui/tools/folder_pair_rows.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "common/date_time.h"
#include "common/format_numbers.h"
#include "platform/text_collate.h"

namespace tandrel {

namespace {

// Rounds to a whole number with no percent sign: 66.6 gives "67".
std::string Percent(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
    return text;
}

// The number a column sorts by; nothing for the path columns and unknown ones.
std::optional<double> PairNumber(const FileGroupStats& s, std::string_view caption) {
    // The byte sizes are converted to double, so sizes and counts share one return type for the
    // comparison in SortBy.
    if (caption == "Size1") return static_cast<double>(s.Size1);
    if (caption == "Files1") return s.Files1;
    if (caption == "Size2") return static_cast<double>(s.Size2);
    if (caption == "Files2") return s.Files2;
    if (caption == "Ident S") return static_cast<double>(s.IdentSize);
    if (caption == "Ident F") return s.IdentFiles;
    if (caption == "s1") return s.S1;
    if (caption == "s2") return s.S2;
    if (caption == "f1") return s.F1;
    if (caption == "f2") return s.F2;
    return std::nullopt;
}

}  // namespace

// Unknown captions give an empty cell, and a zero modification date shows as blank. The group
// number is supplied by the caller because the entry does not carry it.
std::string DuplicateCellText(const TFileEntryDuplicates& entry, std::string_view caption, int groupId) {
    if (caption == "Filename") return std::string(entry.FileName());
    if (caption == "Path") return std::string(entry.Path());
    if (caption == "Size") return FormatCount(static_cast<double>(entry.Size));
    if (caption == "Date") return entry.DateM == 0 ? std::string() : FormatDateTimeSec(entry.DateM);
    if (caption == "Group") return std::to_string(groupId);
    return {};
}

// Replaces all rows, even when none pass. A pair is kept when any one of its four ratios reaches
// the threshold. With a threshold of 50, a pair with s1=30, s2=10, f1=55 and f2=20 is kept because
// of f1. The input vector is taken by value, so its kept elements are moved.
void TFolderPairRows::Take(std::vector<FileGroupStats> pairs, float threshold) {
    rows_.clear();
    for (FileGroupStats& s : pairs)
        if (s.S1 >= threshold || s.S2 >= threshold || s.F1 >= threshold || s.F2 >= threshold)
            rows_.push_back(std::move(s));
}

// Returns null for any index outside 0 to Count()-1, including -1, so callers can pass a missing
// selection straight in.
const FileGroupStats* TFolderPairRows::Row(int row) const {
    return row >= 0 && row < Count() ? &rows_[static_cast<std::size_t>(row)] : nullptr;
}

std::string TFolderPairRows::CellText(int row, std::string_view caption) const {
    const FileGroupStats* s = Row(row);
    if (!s) return {};
    if (caption == "Path1") return s->Path1;
    if (caption == "Path2") return s->Path2;
    if (caption == "Size1") return FormatBytes(s->Size1);
    if (caption == "Files1") return FormatCount(s->Files1);
    if (caption == "Size2") return FormatBytes(s->Size2);
    if (caption == "Files2") return FormatCount(s->Files2);
    if (caption == "Ident S") return FormatBytes(s->IdentSize);
    if (caption == "Ident F") return FormatCount(s->IdentFiles);
    if (caption == "s1") return Percent(s->S1);
    if (caption == "s2") return Percent(s->S2);
    if (caption == "f1") return Percent(s->F1);
    if (caption == "f2") return Percent(s->F2);
    return {};
}

// Returns false and leaves the order unchanged for a caption it cannot sort by. Both sorts are
// stable, so rows with equal keys keep their previous order. For example, sorting by Path1 and
// then by Files1 leaves pairs with the same file count in path order.
bool TFolderPairRows::SortBy(std::string_view caption) {
    if (caption == "Path1" || caption == "Path2") {
        const bool first = caption == "Path1";
        std::stable_sort(rows_.begin(), rows_.end(), [first](const FileGroupStats& a, const FileGroupStats& b) {
            return platform::CollateCompare(first ? a.Path1 : a.Path2, first ? b.Path1 : b.Path2) < 0;
        });
        return true;
    }
    // A default-constructed row is used only to learn whether the caption is numeric. Once that
    // passes, the dereferences in the comparator below cannot hit an empty optional.
    if (!PairNumber(FileGroupStats{}, caption)) return false;
    std::stable_sort(rows_.begin(), rows_.end(), [caption](const FileGroupStats& a, const FileGroupStats& b) {
        // Larger values sort first.
        return *PairNumber(a, caption) > *PairNumber(b, caption);
    });
    return true;
}

}  // namespace tandrel
