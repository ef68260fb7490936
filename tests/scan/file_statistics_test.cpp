/*
 * Tests the file-statistics filter that picks file nodes out of a scanned treemap by name words,
 * folder words, size and date, and the date-menu helper that fills a date range. One test scans
 * real sparse files to check the default lower size limit and the largest-first sort. The
 * FilterByHand fixture builds a small node tree by hand with fixed sizes and dates, so each filter
 * setting traces to an exact list in the tree's order. Another test checks that the "created" date
 * kind reads the birth time kept on disk rather than the modification date.
 */
#include "scan/file_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "platform/file_system.h"
#include "scan/disk_dates.h"
#include "scan/disk_scanner.h"
#include "scan/statistics_comparators.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::TempDir;

// 1048576 = 1024 × 1024 bytes.
constexpr std::int64_t MB = 1048576;

// Node names in row order, so tests compare order as well as content.
std::vector<std::string> Names(const std::vector<TDiskTreeMapEntry*>& rows) {
    std::vector<std::string> names;
    for (const TDiskTreeMapEntry* node : rows) names.push_back(node->Name);
    return names;
}

// Sparse files around the default lower limit of 5 MB.
TEST(FileStatistics, DefaultFilterListsFilesOfAtLeastFiveMegabytesLargestFirst) {
    TempDir tree;
    const std::pair<const char*, std::int64_t> files[] = {
        {"exact.iso", 5 * MB},   {"below.iso", 5 * MB - 1},   {"media/big.mkv", 9 * MB},
        {"media/small.txt", 10}, {"deep/er/six.bin", 6 * MB},
    };
    // resize_file grows each empty file to its size without writing the data.
    for (const auto& [name, size] : files) std::filesystem::resize_file(tree.WriteFile(name, ""), size);
    ScanModel model;
    model.ResetTreemap(tree.path(), false);
    model.ResetDirectoryEntries();
    ScanDirectoryToTreemap(model, tree.path(), model.Root(), nullptr, platform::FindRecord{});

    // The default input has a 5 MB lower limit: exact.iso at 5 MB passes, below.iso one byte short
    // and small.txt do not.
    std::vector<TDiskTreeMapEntry*> rows = FilterFiles(model, TFileFilterInput{});
    // Sorted by column 2's key with false as the last argument, the rows come largest first: 9, 6
    // and 5 MB.
    SortFileNodes(rows, FileAnalysisKeyOfColumn(2), false);
    EXPECT_EQ(Names(rows), (std::vector<std::string>{"big.mkv", "six.bin", "exact.iso"}));

    // The free-space node is a file of the scan only while it is in the tree.
    model.FreeSpaceEntry->SizeTotal = 50 * MB;
    // At 50 MB the free-space node is large enough, but it is not yet among the root's children,
    // so still 3 rows.
    EXPECT_EQ(FilterFiles(model, TFileFilterInput{}).size(), 3u);
    model.Root()->ChildrenEntries.push_back(model.FreeSpaceEntry);
    // Once linked into the root's children it is found, first in list order.
    EXPECT_EQ(Names(FilterFiles(model, TFileFilterInput{})).at(0), "Free Space");
}

// root /r: a/ (report.pdf, old report.doc), b/Reports/ (x.txt), c.txt
class FilterByHand : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty path, then a chosen root name, so folder words match against "/r/...".
        model.ResetTreemap("", false);
        root = model.Root();
        root->Name = "/r";
        TDiskTreeMapEntry* a = Add(root, "a", EntryType_Directory);
        TDiskTreeMapEntry* reports = Add(Add(root, "b", EntryType_Directory), "Reports", EntryType_Directory);
        // Dates sit around midnight on March 10: report.pdf late on the 10th, old report.doc just
        // after on the 11th, x.txt at the 10th's start, c.txt at the 9th's end.
        Add(a, "report.pdf", EntryType_File, 2048, EncodeDateTime(2024, 3, 10, 23, 59, 0, 0));
        Add(a, "old report.doc", EntryType_File, 1024, EncodeDateTime(2024, 3, 11, 0, 0, 1, 0));
        Add(reports, "x.txt", EntryType_File, 1023, EncodeDateTime(2024, 3, 10, 0, 0, 0, 0));
        Add(root, "c.txt", EntryType_File, 0, EncodeDateTime(2024, 3, 9, 23, 59, 59, 0));
    }
    // Links both ways, parent pointer and child list, as the scan does.
    TDiskTreeMapEntry* Add(TDiskTreeMapEntry* parent, const char* name, TEntryType type, std::int64_t size = 0,
                           TDateTime date = 0) {
        TDiskTreeMapEntry* node = model.DiskTreeMapEntries.Add();
        node->Name = name;
        node->EntryType = type;
        node->SizeTotal = size;
        node->DateM = date;
        node->ParentNodeIdx = parent;
        parent->ChildrenEntries.push_back(node);
        return node;
    }
    // SizeFrom 0 lifts the default lower limit, which would drop every file of this small tree.
    static TFileFilterInput NoLimits() {
        TFileFilterInput input;
        input.SizeFrom = 0;
        return input;
    }
    ScanModel model;
    TDiskTreeMapEntry* root = nullptr;
};

TEST_F(FilterByHand, KeywordsSizesAndDatesSelectFilesInListOrder) {
    struct Case {
        const char* what;
        TFileFilterInput input;
        std::vector<std::string> names;
    };
    // Applies one change to a fresh copy of NoLimits.
    auto with = [](auto change) {
        TFileFilterInput input = NoLimits();
        change(input);
        return input;
    };
    const TDateTime march10 = EncodeDateTime(2024, 3, 10, 9, 30, 0, 0);  // the picker's time is ignored
    // Words ignore case and "-" excludes; a mask must match the whole name; "before" and "after"
    // take whole days, so March 10 with "before" keeps everything up to that day's end.
    const Case cases[] = {
        {"no limits", NoLimits(), {"report.pdf", "old report.doc", "x.txt", "c.txt"}},
        {"name words", with([](auto& i) { i.NameWords = "REPORT -old"; }), {"report.pdf"}},
        {"quoted phrase", with([](auto& i) { i.NameWords = "\"old report\""; }), {"old report.doc"}},
        {"wildcards: any mask", with([](auto& i) { i.NameWords = "*.pdf *.TXT"; }), {"report.pdf", "x.txt", "c.txt"}},
        {"wildcards: ? and an excluded mask", with([](auto& i) { i.NameWords = "?.txt -c*"; }), {"x.txt"}},
        {"wildcards with a word", with([](auto& i) { i.NameWords = "old *.doc"; }), {"old report.doc"}},
        {"a mask takes the whole name", with([](auto& i) { i.NameWords = "*.pd"; }), {}},
        {"folder words on the parent's path", with([](auto& i) { i.FolderWords = "reports"; }), {"x.txt"}},
        {"folder words exclude", with([](auto& i) { i.FolderWords = "/r -/a"; }), {"x.txt", "c.txt"}},
        {"at least 1 kb",
         with([](auto& i) {
             // 1 Kb is 1024 bytes: 2048 and 1024 pass, 1023 and 0 do not.
             i.SizeFrom = 1;
             i.ByteUnit = "Kb";
         }),
         {"report.pdf", "old report.doc"}},
        {"at most 1024 bytes",
         with([](auto& i) {
             // The upper limit is inclusive, so 1024 passes and 2048 does not.
             i.SizeTo = 1024;
             i.ByteUnit = "bytes";
         }),
         {"old report.doc", "x.txt", "c.txt"}},
        {"before: the whole day", with([&](auto& i) { i.Before = march10; }), {"report.pdf", "x.txt", "c.txt"}},
        {"after: from the day's start",
         with([&](auto& i) { i.After = march10; }),
         {"report.pdf", "old report.doc", "x.txt"}},
        {"after and before: one day", with([&](auto& i) { i.After = i.Before = march10; }), {"report.pdf", "x.txt"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Names(FilterFiles(model, c.input)), c.names) << c.what;
}

TEST_F(FilterByHand, UnknownByteUnitRaisesItsMessage) {
    TFileFilterInput input;
    input.ByteUnit = "TB";
    try {
        // "TB" is not among the units, so the filter throws before looking at any node.
        FilterFiles(model, input);
        FAIL() << "no error";
    } catch (const TandrelError& e) {
        EXPECT_STREQ(e.what(), "Unknown byte unit: TB");
    }
    // Unit names match ignoring case.
    EXPECT_EQ(ByteUnitFactor("GB"), 1073741824);
    EXPECT_EQ(ByteUnitFactor("mb"), 1048576);
    // A huge limit saturates instead of wrapping round to a negative one.
    input.ByteUnit = "GB";
    // 2^40 GB is 2^70 bytes, beyond int64; MinSize stays positive, so no file passes.
    input.SizeFrom = std::int64_t{1} << 40;
    EXPECT_GT(PrepareFileFilter(input).MinSize, 0);
    EXPECT_TRUE(FilterFiles(model, input).empty());
}

// A file written now but dated back: "modified" sees the old date, "created"
// the birth time the disk keeps.
TEST(FileStatistics, CreatedTestsTheBirthTimeOnDisk) {
    TempDir tree;
    const std::string old = tree.WriteFile("old.txt", "o");
    tree.WriteFile("new.txt", "n");
    const TDateTime past = EncodeDateTime(2020, 1, 1, 12, 0, 0, 0);
    ASSERT_TRUE(platform::SetLastWriteTime(old, LocalDateTimeToFileTime(past)));
    // A creation date not later than the set date means the birth time was not kept, so the test
    // cannot run.
    if (CreationDateOf(old) <= past + 1) GTEST_SKIP() << "this file system keeps no birth time";
    ScanModel model;
    model.ResetTreemap(tree.path(), false);
    model.ResetDirectoryEntries();
    ScanDirectoryToTreemap(model, tree.path(), model.Root(), nullptr, platform::FindRecord{});

    TFileFilterInput input;
    input.SizeFrom = 0;
    // TDateTime counts days, so After is two days past the date set on old.txt.
    input.After = past + 2;
    // old.txt's modification date is 2020, before After; only new.txt passes.
    std::vector<std::string> modified = Names(FilterFiles(model, input));
    EXPECT_EQ(modified, std::vector<std::string>{"new.txt"});
    // Both files were born now, after After, so both pass.
    input.DateKind = TFileDateKind::Created;
    std::vector<std::string> created = Names(FilterFiles(model, input));
    std::sort(created.begin(), created.end());
    EXPECT_EQ(created, (std::vector<std::string>{"new.txt", "old.txt"}));
}

TEST(FileStatisticsDateMenu, LastDaysSetsAfterAndUnticksBefore) {
    ASSERT_EQ(DateMenuItems().size(), 7u);
    EXPECT_EQ(DateMenuItems().front().Caption, "Last day");
    EXPECT_EQ(DateMenuItems().back().Days, 30);
    // Three days back from March 10, 14:30: After is March 7 at midnight, Before March 10 at
    // midnight, with only After ticked.
    const TDateMenuChoice choice = LastDaysChoice(3, EncodeDateTime(2024, 3, 10, 14, 30, 0, 0));
    EXPECT_EQ(choice.After, EncodeDateTime(2024, 3, 7, 0, 0, 0, 0));
    EXPECT_EQ(choice.Before, EncodeDateTime(2024, 3, 10, 0, 0, 0, 0));
    EXPECT_TRUE(choice.AfterTicked);
    EXPECT_FALSE(choice.BeforeTicked);
}

}  // namespace
}  // namespace tandrel
