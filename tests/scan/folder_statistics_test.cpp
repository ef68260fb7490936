/*
 * Tests how folder statistics rows are picked from a scanned model and how they are written out as
 * CSV. The fixture writes a small tree to disk and scans it into a ScanModel, so each test starts
 * from the same directory entries. One test checks which rows FolderStatisticsRows returns for
 * each level threshold. The others check the bytes ExportFolderStatistics writes, how a single
 * line is quoted, and the empty name returned when the output folder cannot be made.
 */
#include "scan/folder_statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/date_time.h"
#include "scan/disk_scanner.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::TempDir;

// root: top.txt (3), big/ (a.bin 100, b.bin 20), docs/ (sub/ n.txt 7)
class FolderStatisticsTest : public ::testing::Test {
protected:
    // Sizes chosen so totals are easy to check: the root holds 3 + 100 + 20 + 7 = 130 bytes, the
    // figure on the export's first line.
    void SetUp() override {
        tree.WriteFile("top.txt", "abc");
        tree.WriteFile("big/a.bin", std::string(100, 'a'));
        tree.WriteFile("big/b.bin", std::string(20, 'b'));
        tree.WriteFile("docs/sub/n.txt", std::string(7, 'n'));
        model.ResetTreemap(tree.path(), false);
        model.ResetDirectoryEntries();
        ScanDirectoryToTreemap(model, tree.path(), model.Root(), nullptr, platform::FindRecord{});
    }
    // Shows each row as its path relative to the tree plus its level, so the root reads " 0".
    std::vector<std::string> RowTexts(const std::vector<int>& rows) {
        std::vector<std::string> texts;
        for (int row : rows) {
            const TDirectoryEntry* r = model.DirectoryEntries[row];
            texts.push_back(r->CalcPath().substr(tree.path().size()) + " " + std::to_string(r->Level));
        }
        return texts;
    }
    TempDir tree;
    ScanModel model;
};

TEST_F(FolderStatisticsTest, ThresholdListsRecordsDownToItsLevelInListOrder) {
    struct Case {
        double threshold;
        std::vector<std::string> rows;
    };
    // Threshold 0 gives only the root, 1.9 gives the same rows as 1, and a negative threshold
    // gives none; each folder's "[files]" row comes after its subfolders.
    const Case cases[] = {
        {0, {" 0"}},
        {1, {" 0", "/big 1", "/docs 1", "/[files] 1"}},
        {1.9, {" 0", "/big 1", "/docs 1", "/[files] 1"}},  // truncated
        {2, {" 0", "/big 1", "/big/[files] 2", "/docs 1", "/docs/sub 2", "/docs/[files] 2", "/[files] 1"}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RowTexts(FolderStatisticsRows(model, c.threshold)), c.rows) << c.threshold;
    }
}

TEST_F(FolderStatisticsTest, ExportWritesHeaderAndOneLinePerRowInRowOrder) {
    std::vector<const TDirectoryEntry*> rows;
    for (int row : FolderStatisticsRows(model, 1)) rows.push_back(model.DirectoryEntries[row]);
    // Swapped so docs comes before big; the expected text keeps this order, which shows the export
    // follows the vector it is given.
    std::swap(rows[1], rows[2]);  // the rows' present order, not the list's
    TempDir out;
    const TDateTime at = EncodeDateTime(2024, 3, 10, 23, 59, 1, 7);
    const std::string file = ExportFolderStatistics(rows, out.path(), at);
    // The name is built from the timestamp: 2024-03-10 23:59:01.007 gives 20240310_235901_007.
    EXPECT_EQ(file, out.Path("treeoutput_20240310_235901_007.csv"));

    const std::string p = tree.path();
    // Worked root line: total size 130, root size 3, total dirs 3 (big, docs, docs/sub), root dirs
    // 2, empty Date column, full path, total files 4, root files 1, level 0. Each level adds two
    // spaces before "+", and every line ends in CRLF.
    const std::string expected =
        "\xEF\xBB\xBF"
        "path:String:4000,total_size: integer,root_size: integer,total_dirs: integer,root_dirs: integer,"
        "Date:Date,full_path:String:4000,total_files: integer,root_files: integer,level: integer\r\n"
        "+" +
        p + ",130,3,3,2,," + p +
        ",4,1,0\r\n"
        "  +" +
        p + "/docs,7,0,1,1,," + p +
        "/docs,1,0,1\r\n"
        "  +" +
        p + "/big,120,120,0,0,," + p +
        "/big,2,2,1\r\n"
        "  +" +
        p + "/[files],3,3,0,0,," + p + "/[files],1,1,1\r\n";
    EXPECT_EQ(testing::ReadBytes(file), expected);
}

TEST(FolderStatisticsExport, PathsThatWouldSplitTheLineAreQuoted) {
    TDirectoryEntry root, child;
    root.FolderName = "/data";
    child.FolderName = "a,\"b\"";
    child.ParentIdx = &root;
    child.Level = 1;
    child.TotalSize = child.RootSize = 5;
    child.TotalFiles = child.RootFiles = 1;
    // A comma in a field means the whole field is wrapped in quotes and its inner quotes are
    // doubled; the indent stays inside the quotes, and both path columns get the same treatment.
    EXPECT_EQ(FolderStatisticsExportLine(child), "\"  +/data/a,\"\"b\"\"\",5,5,0,0,,\"/data/a,\"\"b\"\"\",1,1,1");
    EXPECT_EQ(FolderStatisticsExportLine(root), "+/data,0,0,0,0,,/data,0,0,0");
}

TEST(FolderStatisticsExport, UnwritableFolderGivesNoFileName) {
    TempDir out;
    const std::string blocker = out.WriteFile("blocker", "x");
    // A regular file stands where a folder is needed, so the output folder cannot be created and
    // no file name comes back.
    EXPECT_EQ(ExportFolderStatistics({}, blocker + "/inside", 45361.5), "");
}

}  // namespace
}  // namespace tandrel
