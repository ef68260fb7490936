/*
 * Tests the report layer that turns a merged snapshot comparison into filtered row lists, per-kind
 * totals, total texts and a side-by-side overview. A shared fixture builds two small trees in
 * memory, sorts both file lists, then merges folders and files in that order. Each test then calls
 * FilterFileRows or FilterFolderRows with a set of show switches and filter words. Row lists hold
 * indexes into MergedFiles or MergedFolders, and the helpers map them back to sorted names or
 * paths so the checks do not depend on row order.
 */
#include "compare/snapshot_compare_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/date_time.h"
#include "support/comparison_sides.h"
#include "support/recording_messages.h"

namespace tandrel {
namespace {

// Base time for every file below; TDateTime counts days, so kT0 + 1 is one day later, as the
// overview ages confirm.
const TDateTime kT0 = EncodeDateTime(2021, 3, 4, 5, 6, 7, 0);

class SnapshotReportTest : public ::testing::Test {
protected:
    // One case of each kind: keep.txt is identical and tmpfile.txt updated (100 bytes left, 40
    // right). deleted.bin and added.bin exist on one side only. old.dat in the left-only "gone"
    // pairs with new.dat in the right-only "new" as a move, since size and time match. The root's
    // sizes and counts also differ: /r shrinks from 300 to 150 bytes and from 4 to 3 directories,
    // which the overview test reads back.
    void SetUp() override {
        TDirectoryEntry* l = left.Folder(nullptr, "/r", 300);
        TDirectoryEntry* r = right.Folder(nullptr, "/r", 150);
        l->TotalDirs = 4;
        l->TotalFiles = 5;
        r->TotalDirs = 3;
        r->TotalFiles = 5;
        TDirectoryEntry* gone = left.Folder(l, "gone", 100);
        left.Folder(l, "same", 50);
        right.Folder(r, "same", 50);
        left.Folder(l, "grow", 10);
        right.Folder(r, "grow", 30);
        left.Folder(l, "empty-left", 0);
        TDirectoryEntry* added = right.Folder(r, "new", 20);

        left.File(l, "keep.txt", 10, kT0);
        right.File(r, "keep.txt", 10, kT0);
        left.File(l, "tmpfile.txt", 100, kT0 + 1);
        right.File(r, "tmpfile.txt", 40, kT0 + 2);
        left.File(l, "deleted.bin", 7, kT0 + 3);
        right.File(r, "added.bin", 9, kT0 + 4);
        left.File(gone, "old.dat", 55, kT0 + 5);
        right.File(added, "new.dat", 55, kT0 + 5);

        // Both file lists are sorted before the merges, the same order the compare run announces.
        c.SortLeftFiles();
        c.SortRightFiles();
        c.MergeFolders();
        c.MergeFiles();
    }

    // Maps row indexes to file names and sorts them, so checks compare sets rather than row order.
    std::vector<std::string> FileNames(const std::vector<int>& rows) {
        std::vector<std::string> names;
        for (int p : rows) names.push_back(c.MergedFiles[static_cast<std::size_t>(p)]->FileName);
        std::sort(names.begin(), names.end());
        return names;
    }
    // Same as FileNames for folder rows, by full path.
    std::vector<std::string> FolderPaths(const std::vector<int>& rows) {
        std::vector<std::string> paths;
        for (int p : rows) paths.push_back(c.MergedFolders[static_cast<std::size_t>(p)]->Path);
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    TSnapshotComparison c;
    // left and right write their folders and files straight into c's input lists.
    testing::ComparisonSide left{c.LeftFolders, c.LeftFiles};
    testing::ComparisonSide right{c.RightFolders, c.RightFiles};
    testing::RecordingMessages messages;
};

using Names = std::vector<std::string>;

TEST_F(SnapshotReportTest, FileRowsByKindWithTotals) {
    // Default switches hide identical rows, so keep.txt is absent from the mixed list, while the
    // move appears there by both halves.
    TFileRowLists rows = FilterFileRows(c, TComparisonShow{}, "");
    EXPECT_EQ((Names{"added.bin", "deleted.bin", "new.dat", "old.dat", "tmpfile.txt"}), FileNames(rows.all));
    EXPECT_EQ((Names{"added.bin"}), FileNames(rows.added));
    EXPECT_EQ((Names{"deleted.bin"}), FileNames(rows.deleted));
    EXPECT_EQ((Names{"tmpfile.txt"}), FileNames(rows.updated));
    EXPECT_EQ((Names{"new.dat"}), FileNames(rows.moved)) << "a move is listed once, by its new location";

    // Each total uses the size of the side that holds the file: the right size for added and
    // moved, the left for deleted.
    EXPECT_EQ("Total files: 1, total size: 9b", FileTotalsText(rows.addedTotals.count, rows.addedTotals.sizeRight));
    EXPECT_EQ("Total files: 1, total size: 7b", FileTotalsText(rows.deletedTotals.count, rows.deletedTotals.sizeLeft));
    EXPECT_EQ("Total files: 1, total size: 55b", FileTotalsText(rows.movedTotals.count, rows.movedTotals.sizeRight));
    // The difference is right minus left, 40 - 100 = -60b, and the percent is taken against the
    // left size: -60 / 100 = -60.00%.
    EXPECT_EQ("Total files: 1, total size (left): 100b, total size (right): 40b, difference: -60b, -60.00%",
              UpdatedTotalsText(rows.updatedTotals));
    // With a left size of zero no percent is printed, and 2048 bytes prints as 2.00KB.
    EXPECT_EQ("Total files: 0, total size (left): 0b, total size (right): 2.00KB, difference: 2.00KB",
              UpdatedTotalsText(TFileTotals{0, 0, 2048}));
}

TEST_F(SnapshotReportTest, ShowSwitchesAndFilterWords) {
    // Hiding added and showing identical swaps added.bin for keep.txt in the mixed list.
    TComparisonShow show;
    show.added = false;
    show.identical = true;
    TFileRowLists rows = FilterFileRows(c, show, "");
    EXPECT_EQ((Names{"deleted.bin", "keep.txt", "new.dat", "old.dat", "tmpfile.txt"}), FileNames(rows.all));
    // The boxes choose the mixed list's rows; each kind's tab keeps its kind.
    const TFileRowLists every = FilterFileRows(c, TComparisonShow{}, "");
    EXPECT_FALSE(every.added.empty());
    EXPECT_EQ(rows.added, every.added);
    EXPECT_EQ(rows.addedTotals.count, every.addedTotals.count);
    // With every kind switched off the mixed list is empty, yet each per-kind list, and the folder
    // added list, equals its default.
    TComparisonShow none;
    none.added = none.deleted = none.updated = none.moved = false;
    rows = FilterFileRows(c, none, "");
    EXPECT_TRUE(rows.all.empty());
    for (auto list : {&TFileRowLists::added, &TFileRowLists::deleted, &TFileRowLists::updated, &TFileRowLists::moved})
        EXPECT_EQ(rows.*list, every.*list);
    EXPECT_EQ(FilterFolderRows(c, none, "").added, FilterFolderRows(c, TComparisonShow{}, "").added);
    EXPECT_TRUE(FilterFolderRows(c, none, "").all.empty());

    // A leading minus drops rows that match the word; the uppercase word still drops tmpfile.txt,
    // so matching ignores case here, and the updated totals follow the filtered list.
    rows = FilterFileRows(c, TComparisonShow{}, "-TMP");
    EXPECT_TRUE(rows.updated.empty());
    EXPECT_EQ(0, rows.updatedTotals.count);
    // A move matches by either of its names.
    EXPECT_EQ((Names{"new.dat", "old.dat"}), FileNames(FilterFileRows(c, TComparisonShow{}, "old.dat").all));
    // Only the folder added on the right has "new" in its path.
    EXPECT_EQ((Names{"/r/new"}), FolderPaths(FilterFolderRows(c, TComparisonShow{}, "new").all));
}

// Split over threads, the lists and totals are those of one pass, in row order.
TEST_F(SnapshotReportTest, FilterSplitOverThreadsGivesTheSameLists) {
    // Each word set keeps some rows, checked first, so equal lists cannot pass by both being
    // empty.
    for (const char* words : {"-TMP", ".dat", "r new"}) {
        const TFileRowLists one = FilterFileRows(c, TComparisonShow{}, words);
        const TFileRowLists split = FilterFileRows(c, TComparisonShow{}, words, 2);
        SCOPED_TRACE(words);
        EXPECT_FALSE(one.all.empty());
        EXPECT_EQ(one.all, split.all);
        EXPECT_EQ(one.added, split.added);
        EXPECT_EQ(one.deleted, split.deleted);
        EXPECT_EQ(one.updated, split.updated);
        EXPECT_EQ(one.moved, split.moved);
        // Totals are compared field by field for all four kinds.
        for (auto totals : {&TFileRowLists::addedTotals, &TFileRowLists::deletedTotals, &TFileRowLists::updatedTotals,
                            &TFileRowLists::movedTotals}) {
            EXPECT_EQ((one.*totals).count, (split.*totals).count);
            EXPECT_EQ((one.*totals).sizeLeft, (split.*totals).sizeLeft);
            EXPECT_EQ((one.*totals).sizeRight, (split.*totals).sizeRight);
        }
    }
}

TEST_F(SnapshotReportTest, FolderRowsByKind) {
    TFolderRowLists rows = FilterFolderRows(c, TComparisonShow{}, "");
    // /r counts as updated because its size went from 300 to 150, and grow because it went from 10
    // to 30.
    EXPECT_EQ((Names{"/r/new"}), FolderPaths(rows.added));
    EXPECT_EQ((Names{"/r/gone"}), FolderPaths(rows.deleted));
    EXPECT_EQ((Names{"/r", "/r/grow"}), FolderPaths(rows.updated));
    // "same" is identical (hidden by default); "empty-left" is of no kind.
    EXPECT_EQ((Names{"/r", "/r/gone", "/r/grow", "/r/new"}), FolderPaths(rows.all));
    TComparisonShow all;
    all.identical = true;
    // Showing identical adds only "same"; empty-left stays out.
    EXPECT_EQ((Names{"/r", "/r/gone", "/r/grow", "/r/new", "/r/same"}), FolderPaths(FilterFolderRows(c, all, "").all));
}

// A move of folders is listed as a move of files is: once in its own list,
// by its new place, and with both halves in the mixed list.
TEST(SnapshotReportMovedFolders, ListedOnceByItsNewPlaceWithTotals) {
    // movedir (2048 bytes) sits directly under /r on the left and under photos on the right, so it
    // is a folder move, while photos itself grows from 10 to 2058.
    TSnapshotComparison c;
    testing::ComparisonSide left{c.LeftFolders, c.LeftFiles};
    testing::ComparisonSide right{c.RightFolders, c.RightFiles};
    testing::RecordingMessages messages;
    TDirectoryEntry* l = left.Folder(nullptr, "/r", 2058);
    left.Folder(l, "movedir", 2048);
    left.Folder(l, "photos", 10);
    TDirectoryEntry* r = right.Folder(nullptr, "/r", 2058);
    TDirectoryEntry* photos = right.Folder(r, "photos", 2058);
    right.Folder(photos, "movedir", 2048);
    c.MergeFolders();

    const TFolderRowLists rows = FilterFolderRows(c, TComparisonShow{}, "");
    ASSERT_EQ(rows.moved.size(), 1u);
    // The moved list's single row is the half at the new path, and both halves classify as Moved
    // through ReferenceFolder.
    const TMergedFolderEntry& moved = *c.MergedFolders[static_cast<std::size_t>(rows.moved[0])];
    EXPECT_EQ(moved.Path, "/r/photos/movedir");
    EXPECT_EQ(ClassifyFolderRow(moved), TFolderRowKind::Moved);
    EXPECT_EQ(ClassifyFolderRow(*moved.ReferenceFolder), TFolderRowKind::Moved);
    // The moved total uses the right size: 2048 bytes, printed as 2.00KB.
    EXPECT_EQ("Total folders: 1, total size: 2.00KB",
              FolderTotalsText(rows.movedTotals.count, rows.movedTotals.sizeRight));
    EXPECT_TRUE(rows.added.empty());
    EXPECT_TRUE(rows.deleted.empty());
    // The mixed list holds the old half, photos and the new half, in row order.
    EXPECT_EQ((std::vector<std::string>{"/r/movedir", "/r/photos", "/r/photos/movedir"}), [&] {
        std::vector<std::string> paths;
        for (int p : rows.all) paths.push_back(c.MergedFolders[static_cast<std::size_t>(p)]->Path);
        return paths;
    }());

    // The box hides both halves from the mixed list only.
    TComparisonShow noMoves;
    noMoves.moved = false;
    const TFolderRowLists hidden = FilterFolderRows(c, noMoves, "");
    EXPECT_EQ(hidden.moved, rows.moved);
    EXPECT_EQ(hidden.movedTotals.count, 1);
    EXPECT_EQ(hidden.all.size(), 1u);  // photos, which grew
    // Either path finds the move.
    for (const char* words : {"/r/movedir", "photos/movedir"}) {
        SCOPED_TRACE(words);
        EXPECT_EQ(FilterFolderRows(c, TComparisonShow{}, words).moved, rows.moved);
    }
    // A leading minus on the moved folder's name drops the move.
    EXPECT_TRUE(FilterFolderRows(c, TComparisonShow{}, "-movedir").moved.empty());
}

TEST_F(SnapshotReportTest, OverviewOfBothSides) {
    // The arguments are the left snapshot time, the right snapshot time and the current time, so
    // the ages are 3 and 1 days and their difference is 2 days.
    auto rows = BuildComparisonOverview(c, kT0, kT0 + 2, kT0 + 3);
    ASSERT_EQ(6u, rows.size());
    auto text = [](const TComparisonOverviewRow& r) {
        return r.description + "|" + r.left + "|" + r.right + "|" + r.difference + "|" + r.percent;
    };
    EXPECT_EQ("Date of snapshot|2021-03-04 05:06:07.000|2021-03-06 05:06:07.000||", text(rows[0]));
    EXPECT_EQ("Age of snapshot|3d|1d|2d|", text(rows[1]));
    EXPECT_EQ("Path:|/r|/r||", text(rows[2]));
    // Differences and percents are against the left: 150 - 300 = -150, or -50.00%; 3 - 4
    // directories is -25.00%; equal file counts print +0 and 0.00%.
    EXPECT_EQ("Total size:|300|150|-150|-50.00%", text(rows[3]));
    EXPECT_EQ("Directories:|4|3|-1|-25.00%", text(rows[4]));
    EXPECT_EQ("Files:|5|5|+0|0.00%", text(rows[5]));

    // With no folders loaded, the size row keeps its label and leaves every value blank.
    TSnapshotComparison empty;
    rows = BuildComparisonOverview(empty, kT0, kT0, kT0);
    EXPECT_EQ("Total size:||||", text(rows[3]));
}

}  // namespace
}  // namespace tandrel
