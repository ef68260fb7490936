#pragma once
// What the duplicates page's lists show, without widgets: the texts of a
// file's cells, and the folder pairs with their texts and order. The page's
// lists draw from here; tests read it directly.
#include <string>
#include <string_view>
#include <vector>

#include "compare/duplicate_finder.h"

namespace tandrel {

// One cell of the file lists by column caption ("Filename", "Path", "Size",
// "Date", "Group"); empty for another caption.
std::string DuplicateCellText(const TFileEntryDuplicates& entry, std::string_view caption, int groupId);

// The folder pairs that share duplicates, one row each.
class TFolderPairRows {
public:
    // Keeps the pairs with any of their four shares at or above threshold, in their order.
    void Take(std::vector<FileGroupStats> pairs, float threshold);
    void Clear() { rows_.clear(); }
    int Count() const { return static_cast<int>(rows_.size()); }
    // Null outside the rows.
    const FileGroupStats* Row(int row) const;
    const std::vector<FileGroupStats>& Rows() const { return rows_; }
    // By column caption ("Path1", "Size1", "s1", ...); empty outside the rows and columns.
    std::string CellText(int row, std::string_view caption) const;
    // Paths in collation order, every other column largest first, always in
    // the column's own direction; false, with the order kept, for another caption.
    bool SortBy(std::string_view caption);

private:
    std::vector<FileGroupStats> rows_;
};

}  // namespace tandrel
