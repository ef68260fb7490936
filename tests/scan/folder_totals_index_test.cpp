/*
 * Tests the per-folder totals index that is derived from a snapshot file, the reader that loads
 * one folder's slice of it, and folder history across several snapshots. The helpers write
 * snapshots whose bodies hold "|folder/" lines, each followed by that folder's "name|size|..."
 * file lines. The first load builds the index from the snapshot and stores it in the file named by
 * FolderIndexFileOf; later loads read that file. An index that is damaged or belongs to an older
 * snapshot is rebuilt. FolderHistory gathers every snapshot of one root found in a folder and
 * turns them into points over time and growth per child folder.
 */
#include "scan/folder_totals_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/date_time.h"
#include "common/text_file.h"
#include "platform/file_system.h"
#include "scan/folder_history.h"
#include "scan/scan_model.h"
#include "scan/snapshot_file.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::RecordingMessages;
using testing::TempDir;

// A snapshot of root taken at created, with the body lines given.
std::string WriteSnapshot(const TempDir& dir, const std::string& name, const std::string& root,
                          const std::string& created, TStringList body) {
    // The "|files.v2|" marker line goes ahead of the given lines, and the header built from root,
    // creation time and name is passed to SaveExtendedVolume as text.
    body.insert(body.begin(), "|files.v2|");
    const std::string file = dir.Path(name);
    EXPECT_TRUE(SaveExtendedVolume(body, file, LinesToText(BuildSnapshotHeader(root, created, name, {}))));
    return file;
}

std::string File(const std::string& name, std::int64_t size) {
    // Only the size field matters to these tests; the two timestamps and the trailing field are
    // the same on every line.
    return name + "|" + std::to_string(size) + "|2024-01-01 00:00:00.000|2024-01-01 00:00:00.000|32";
}

// /d/ holds x (10 bytes), a/ with y (100) and a/b/ with z (1000), and c/ empty.
TStringList Body() { return {"|/d/", File("x", 10), "|/d/a/", File("y", 100), "|/d/a/b/", File("z", 1000), "|/d/c/"}; }

// Keeps just the path and the three counts, with a defaulted == so whole vectors can be compared
// in one assertion.
struct Row {
    std::string path;
    std::int64_t size, files, folders;
    bool operator==(const Row&) const = default;
};

std::vector<Row> Rows(const TFolderTotalsIndex& index) {
    std::vector<Row> rows;
    for (const TFolderTotals& f : index.folders) rows.push_back({f.path, f.size, f.files, f.folders});
    return rows;
}

// Totals include every descendant. /d/ has 10 + 100 + 1000 = 1110 bytes in 3 files and 3 folders
// (a, a/b, c). /d/a/ has 1100 bytes in 2 files and 1 folder.
const std::vector<Row> kExpected = {
    {"/d/", 1110, 3, 3}, {"/d/a/", 1100, 2, 1}, {"/d/a/b/", 1000, 1, 0}, {"/d/c/", 0, 0, 0}};

class FolderTotalsIndexTest : public ::testing::Test {
protected:
    TempDir dir;
    ScanModel model;
    RecordingMessages messages;
};

TEST_F(FolderTotalsIndexTest, BuiltOnceThenReadAndAnsweringLookups) {
    const std::string snapshot = WriteSnapshot(dir, "s.snapshot", "/d", "2024-05-06 07:08:09.010", Body());
    TFolderTotalsIndex index;
    std::string error;
    TIndexSource source{};
    // There is no index file yet, so the first load reports Built and writes the index file next
    // to the snapshot.
    ASSERT_TRUE(LoadFolderTotalsIndex(model, snapshot, index, error, &source)) << error;
    EXPECT_EQ(source, TIndexSource::Built);
    EXPECT_EQ(Rows(index), kExpected);
    EXPECT_TRUE(platform::FileExists(FolderIndexFileOf(snapshot)));

    TFolderTotalsIndex again;
    ASSERT_TRUE(LoadFolderTotalsIndex(model, snapshot, again, error, &source));
    EXPECT_EQ(source, TIndexSource::Read);
    EXPECT_EQ(Rows(again), kExpected);

    // Find also accepts a path without its trailing slash; an unknown path gives nullptr.
    ASSERT_NE(again.Find("/d/a"), nullptr);
    EXPECT_EQ(again.Find("/d/a")->size, 1100);
    EXPECT_EQ(again.Find("/d/nope/"), nullptr);
    std::vector<std::string> children;
    // ChildrenOf lists only direct children, so /d/a/b/ is not among them.
    for (const TFolderTotals* child : again.ChildrenOf("/d")) children.push_back(child->path);
    EXPECT_EQ(children, (std::vector<std::string>{"/d/a/", "/d/c/"}));

    // A history reads one folder and its children, never the other paths.
    TFolderIndexReader reader;
    TFolderSlice slice;
    // This load reports Read because the index file already exists; the source argument can be
    // left out, as the next call does.
    ASSERT_TRUE(reader.LoadSlice(model, snapshot, "/d", slice, error, &source));
    EXPECT_EQ(source, TIndexSource::Read);
    ASSERT_TRUE(slice.found);
    EXPECT_EQ(slice.folder.size, 1110);
    children.clear();
    for (const TFolderTotals& child : slice.children) children.push_back(child.path);
    EXPECT_EQ(children, (std::vector<std::string>{"/d/a/", "/d/c/"}));
    ASSERT_TRUE(reader.LoadSlice(model, snapshot, "/d/a/b/", slice, error));
    EXPECT_TRUE(slice.found);
    EXPECT_TRUE(slice.children.empty());
    // A folder that is absent is still a successful load, with found set to false.
    ASSERT_TRUE(reader.LoadSlice(model, snapshot, "/d/nope", slice, error));
    EXPECT_FALSE(slice.found);
}

// A file line the load would skip (no size, a bad or negative one) adds
// nothing to the index either.
TEST_F(FolderTotalsIndexTest, TheLinesALoadSkipsAreSkippedToo) {
    // The lines with a negative size, no size and a size that is not a number are dropped. " pad |
    // 3 |" is kept with its spaces ignored, so the folder totals 10 + 3 = 13 bytes in 2 files.
    const std::string snapshot =
        WriteSnapshot(dir, "s.snapshot", "/d", "2024-05-06 07:08:09.010",
                      {"|/d/", File("x", 10), File("neg", -4), "nosize", "bad|12a|", " pad | 3 |"});
    TFolderTotalsIndex index;
    std::string error;
    ASSERT_TRUE(LoadFolderTotalsIndex(model, snapshot, index, error)) << error;
    EXPECT_EQ(Rows(index), (std::vector<Row>{{"/d/", 13, 2, 0}}));
}

// Whatever is wrong with the index file, the answer is the snapshot's.
TEST_F(FolderTotalsIndexTest, ADamagedOrStaleIndexIsRebuiltNeverTrusted) {
    const std::string snapshot = WriteSnapshot(dir, "s.snapshot", "/d", "2024-05-06 07:08:09.010", Body());
    const std::string indexFile = FolderIndexFileOf(snapshot);
    TFolderTotalsIndex index;
    std::string error;
    ASSERT_TRUE(LoadFolderTotalsIndex(model, snapshot, index, error));
    std::string good;
    ASSERT_TRUE(platform::ReadFileBytes(indexFile, good));

    const struct {
        const char* what;
        std::string bytes;
    } damaged[] = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() - 3)},
        {"a flipped byte in the records",
         good.substr(0, good.size() - 5) + char(good[good.size() - 5] ^ 0x55) + good.substr(good.size() - 4)},
        {"another version", good.substr(0, 8) + char(9) + good.substr(9)},
        {"garbage", std::string(200, 'x')},
    };
    for (const auto& c : damaged) {
        ASSERT_TRUE(platform::WriteFileBytes(indexFile, c.bytes));
        TIndexSource source{};
        ASSERT_TRUE(LoadFolderTotalsIndex(model, snapshot, index, error, &source)) << c.what;
        EXPECT_EQ(source, TIndexSource::Built) << c.what;
        EXPECT_EQ(Rows(index), kExpected) << c.what;
        // A slice checks the whole file as well.
        ASSERT_TRUE(platform::WriteFileBytes(indexFile, c.bytes));
        TFolderSlice slice;
        ASSERT_TRUE(TFolderIndexReader().LoadSlice(model, snapshot, "/d/a", slice, error, &source)) << c.what;
        EXPECT_EQ(source, TIndexSource::Built) << c.what;
        EXPECT_EQ(slice.folder.size, 1100) << c.what;
    }

    // The snapshot replaced by a later scan: the old index no longer matches.
    ASSERT_TRUE(LoadFolderTotalsIndex(model, snapshot, index, error));
    // Same file name, a later creation time and a new body. The old index no longer matches, and
    // the result shows the new 99999-byte total.
    WriteSnapshot(dir, "s.snapshot", "/d", "2024-05-07 07:08:09.010", {"|/d/", File("x", 99999)});
    TIndexSource source{};
    ASSERT_TRUE(LoadFolderTotalsIndex(model, snapshot, index, error, &source));
    EXPECT_EQ(source, TIndexSource::Built);
    EXPECT_EQ(Rows(index), (std::vector<Row>{{"/d/", 99999, 1, 0}}));
}

TEST_F(FolderTotalsIndexTest, ADamagedSnapshotGivesNoIndex) {
    const std::string snapshot = dir.WriteFile("bad.snapshot", std::string(300, '\x01'));
    TFolderTotalsIndex index;
    std::string error;
    // A snapshot that cannot be read fails the load with an error message, and no index file is
    // left behind.
    EXPECT_FALSE(LoadFolderTotalsIndex(model, snapshot, index, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(platform::FileExists(FolderIndexFileOf(snapshot)));
}

TEST_F(FolderTotalsIndexTest, HistoryOfAFolderOverTheSnapshotsOfItsRoot) {
    WriteSnapshot(dir, "1.snapshot", "/d", "2024-01-01 10:00:00.000", Body());
    WriteSnapshot(
        dir, "2.snapshot", "/d", "2024-02-01 10:00:00.000",
        {"|/d/", File("x", 10), "|/d/a/", File("y", 100), "|/d/a/b/", File("z", 5000), "|/d/c/", File("w", 7)});
    WriteSnapshot(dir, "3.snapshot", "/d", "2024-03-01 10:00:00.000",
                  {"|/d/", "|/d/a/", File("y", 100), "|/d/c/", File("w", 7), "|/d/e/", File("v", 300)});
    // Another root, and a damaged snapshot: left out, each with a reason.
    WriteSnapshot(dir, "other.snapshot", "/elsewhere", "2024-02-15 10:00:00.000", {"|/elsewhere/", File("q", 1)});
    dir.WriteFile("broken.snapshot", std::string(300, '\x01'));

    // An empty range applies no date filter, so all three snapshots of /d appear as points.
    TFolderHistory history = FolderHistory(model, dir.path(), "/d", {});
    std::vector<std::pair<std::string, std::int64_t>> points;
    for (const THistoryPoint& p : history.points) points.emplace_back(p.snapshotFile, p.totals.size);
    EXPECT_EQ(points,
              (std::vector<std::pair<std::string, std::int64_t>>{
                  {dir.Path("1.snapshot"), 1110}, {dir.Path("2.snapshot"), 5117}, {dir.Path("3.snapshot"), 407}}));
    EXPECT_EQ(history.points[1].totals.files, 4);
    EXPECT_EQ(history.points[2].totals.folders, 3);
    // From the first to the last: e/ appeared, c/ grew, a/ lost b/.
    std::vector<std::pair<std::string, std::int64_t>> growth;
    // Growth runs from the first snapshot to the last for each direct child: e/ 0 to 300, c/ 0 to
    // 7, a/ 1100 to 100 gives -1000. The expected order runs from largest growth to smallest.
    for (const TFolderGrowth& g : history.growth) growth.emplace_back(g.path, g.Growth());
    EXPECT_EQ(growth,
              (std::vector<std::pair<std::string, std::int64_t>>{{"/d/e/", 300}, {"/d/c/", 7}, {"/d/a/", -1000}}));
    // The snapshot of /elsewhere and the broken file are both listed as skipped.
    ASSERT_EQ(history.skipped.size(), 2u);

    // A folder below the root, and a range of dates.
    history = FolderHistory(model, dir.path(), "/d/a/b", {});
    EXPECT_EQ(history.points.size(), 2u) << "b/ is gone from the last snapshot";
    // The range from 15 January to 2 February contains only snapshot 2. With a single point there
    // is nothing to compare, so growth is empty.
    THistoryRange february;
    february.from = EncodeDateTime(2024, 1, 15, 0, 0, 0, 0);
    february.until = EncodeDateTime(2024, 2, 2, 0, 0, 0, 0);
    history = FolderHistory(model, dir.path(), "/d", february);
    ASSERT_EQ(history.points.size(), 1u);
    EXPECT_EQ(history.points[0].totals.size, 5117);
    EXPECT_TRUE(history.growth.empty());
}

}  // namespace
}  // namespace tandrel
