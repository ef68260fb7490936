/*
 * Checks TFolderPairRows: Take keeps only folder pairs whose shares meet a threshold, SortBy
 * reorders the rows by a named column with its own direction, and CellText and Row give formatted
 * cells and rows, with empty or null results out of range.
 */
#include "gui/tools/folder_pair_rows.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// Builds one pair's stats; Files1 is fixed at 3 and the other fields are left at their defaults.
FileGroupStats Pair(const std::string& a, const std::string& b, std::int64_t size1, float s1, float f2) {
    FileGroupStats s;
    s.Path1 = a;
    s.Path2 = b;
    s.Size1 = size1;
    s.Files1 = 3;
    s.S1 = s1;
    s.F2 = f2;
    return s;
}

std::vector<std::string> Column(const TFolderPairRows& rows, std::string_view caption) {
    std::vector<std::string> texts;
    for (int row = 0; row < rows.Count(); ++row) texts.push_back(rows.CellText(row, caption));
    return texts;
}

TEST(FolderPairRows, KeepsPairsAtTheThresholdAndSortsEachColumnItsOwnWay) {
    TFolderPairRows rows;
    // At threshold 50 only /a/ stays: its s1 is 90, while /b/ has 40 and 10 and /c/ has 10 and
    // 49.6.
    rows.Take({Pair("/b/", "/x/", 2048, 40, 10), Pair("/a/", "/y/", 10, 90, 0), Pair("/c/", "/z/", 99, 10, 49.6f)},
              50);
    // f2 49.6 is below 50 by itself: that pair goes.
    EXPECT_EQ(Column(rows, "Path1"), (std::vector<std::string>{"/a/"}));

    // At threshold 10 each pair has a share of 10 or more, so all three stay.
    rows.Take({Pair("/b/", "/x/", 2048, 40, 10), Pair("/a/", "/y/", 10, 90, 0), Pair("/c/", "/z/", 99, 10, 49.6f)},
              10);
    ASSERT_EQ(rows.Count(), 3);
    EXPECT_TRUE(rows.SortBy("Path1"));
    EXPECT_EQ(Column(rows, "Path1"), (std::vector<std::string>{"/a/", "/b/", "/c/"}));
    EXPECT_TRUE(rows.SortBy("Size1"));
    // Size1 sorts descending: 2048 for /b/, 99 for /c/, 10 for /a/.
    EXPECT_EQ(Column(rows, "Path1"), (std::vector<std::string>{"/b/", "/c/", "/a/"})) << "largest first";
    EXPECT_TRUE(rows.SortBy("s1"));
    EXPECT_EQ(Column(rows, "s1"), (std::vector<std::string>{"90", "40", "10"}));
    // After the s1 sort row 2 is /c/, whose f2 of 49.6 is shown rounded to 50.
    EXPECT_EQ(rows.CellText(2, "f2"), "50") << "shares are shown rounded";
    EXPECT_FALSE(rows.SortBy("Colour"));
    EXPECT_EQ(Column(rows, "s1"), (std::vector<std::string>{"90", "40", "10"})) << "an unknown column keeps the order";
    EXPECT_EQ(rows.CellText(0, "Files1"), "3");
    // Row 3 is past the end and gives an empty cell; Row(-1) gives null.
    EXPECT_EQ(rows.CellText(3, "Path1"), "");
    EXPECT_EQ(rows.Row(-1), nullptr);
}

}  // namespace
}  // namespace tandrel
