/*
 * Tests that applying reported disk changes (adds, modifications, removals, renames) to a scanned
 * tree leaves the same nodes, sizes, dates and folder records as a fresh scan of the disk. Each
 * test builds a small folder tree in a temporary directory, scans it into a model, changes files
 * on disk, then feeds the matching changes through ApplyDiskChange, ExpandAddedFolders or
 * ApplyDiskChangeBatch with the model's treemap lock held. Helpers turn a model into maps keyed by
 * path (node size and date, folder record totals, child order), so that whole trees compare with
 * one EXPECT_EQ. The fixture's stop token is never cancelled; one test passes a cancelled one to
 * check that walks stop.
 */
#include "scan/tree_edits.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "platform/file_system.h"
#include "scan/disk_scanner.h"
#include "scan/scan_model.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::TempDir;

// Resets the treemap, the folder records and the snapshot lines before scanning, so a second call
// on the same model starts from nothing rather than adding to the earlier tree.
void Scan(ScanModel& model, const std::string& path) {
    std::lock_guard lock(model.csTreemap);
    model.ResetTreemap(path, false);
    model.ResetDirectoryEntries();
    model.SnapshotLines.Clear();
    ScanDirectoryToTreemap(model, path, model.Root(), nullptr, platform::FindRecord{});
}

// Every live node by path with its size (a folder's total) and date: what the map shows.
std::map<std::string, std::string> Image(ScanModel& model) {
    std::map<std::string, std::string> image;
    std::lock_guard lock(model.csTreemap);
    model.DiskTreeMapEntries.ForEach([&](TDiskTreeMapEntry& node) {
        // Removed nodes stay in the container as husks; they and the free-space entry are skipped
        // so only nodes standing for items on disk are compared.
        if (IsRemovedNode(&node) || &node == model.FreeSpaceEntry) return;
        // Size and date are joined into one string, so a single map comparison checks both at
        // once.
        image[NodeFullPath(&node)] = std::to_string(node.SizeTotal) + " " + std::to_string(node.DateM);
    });
    return image;
}

// Every folder record (and "[files]" record) by path with its totals, counts
// and level: what the tree size, the folder statistics and the overview show.
std::map<std::string, std::string> Records(ScanModel& model) {
    std::map<std::string, std::string> records;
    std::lock_guard lock(model.csTreemap);
    model.DirectoryEntries.ForEach([&](TDirectoryEntry& r) {
        std::string& line = records[r.CalcPath()];
        // The line is empty only on the first visit to a path; a second record with the same path
        // finds it filled and fails here.
        EXPECT_TRUE(line.empty()) << "one record per path: " << r.CalcPath();
        // Seven values in a fixed order, each followed by a space, so any differing total, count
        // or level makes the strings differ.
        for (std::int64_t value : {r.TotalSize, r.RootSize, std::int64_t{r.TotalDirs}, std::int64_t{r.RootDirs},
                                   std::int64_t{r.TotalFiles}, std::int64_t{r.RootFiles}, std::int64_t{r.Level}})
            line += std::to_string(value) + " ";
    });
    return records;
}

class TreeEditsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The three files add up to 100 + 2000 + 30 = 2130 bytes under the root; every test starts
        // from this scanned tree.
        dir.WriteFile("a/one.txt", std::string(100, 'x'));
        dir.WriteFile("a/deep/two.bin", std::string(2000, 'y'));
        dir.WriteFile("b/three.txt", std::string(30, 'z'));
        Scan(model, dir.path());
    }
    bool Apply(TFileOperation operation, const std::string& path, const std::string& newPath = {}) {
        std::lock_guard lock(model.csTreemap);
        // The lock is taken per call, so each change is applied under it; newPath is left empty
        // except for renames.
        return ApplyDiskChange(running, model, {operation, path, newPath});
    }
    // The tree after the edits equals a fresh scan of the disk, dates
    // included, and so do the folder records made again from it.
    void ExpectSameAsAFreshScan() {
        ScanModel fresh;
        Scan(fresh, dir.path());
        EXPECT_EQ(Image(model), Image(fresh));
        // The folder records are built again from the edited tree before comparing, since the
        // edits are checked against records a scan would make.
        RebuildFolderRecords(model);
        EXPECT_EQ(Records(model), Records(fresh));
    }

    TempDir dir;
    ScanModel model;
    TStopToken running;  // nobody stops it
};

TEST_F(TreeEditsTest, AddedFilesAndFoldersGrowEveryAncestorAndCarryTheirDates) {
    dir.WriteFile("a/new/inner/four.dat", std::string(500, 'n'));
    dir.WriteFile("five.txt", "12345");
    // A fixed, non-zero time on disk lets the date check below and the fresh-scan comparison see a
    // date read from the file system.
    ASSERT_TRUE(platform::SetLastWriteTime(dir.Path("five.txt"), platform::FileTimeFromUnix(1'200'000'000, 0)));
    dir.MakeFolder("empty");
    EXPECT_TRUE(Apply(TFileOperation::foAdded, dir.Path("a/new/inner/four.dat")));
    EXPECT_TRUE(Apply(TFileOperation::foAdded, dir.Path("five.txt")));
    // An empty folder is a folder of the tree, as a scan counts it; a second report changes nothing.
    EXPECT_TRUE(Apply(TFileOperation::foAdded, dir.Path("empty")));
    // The folder already has a node, so the repeated report returns false.
    EXPECT_FALSE(Apply(TFileOperation::foAdded, dir.Path("empty")));
    ExpectSameAsAFreshScan();
    std::lock_guard lock(model.csTreemap);
    EXPECT_NE(NodeLookup(model, dir.Path("five.txt"))->DateM, 0) << "dated from the file system, not the zero date";
}

TEST_F(TreeEditsTest, AGrownFileGrowsItsAncestorsAndAnUnchangedOneChangesNothing) {
    dir.WriteFile("a/deep/two.bin", std::string(2000 + 1048576, 'y'));
    EXPECT_TRUE(Apply(TFileOperation::foModified, dir.Path("a/deep/two.bin")));
    EXPECT_TRUE(Apply(TFileOperation::foModified, dir.Path("a/one.txt")));
    ExpectSameAsAFreshScan();
    std::lock_guard lock(model.csTreemap);
    // 100 + 2000 + 1048576 + 30: only two.bin grew, by 1048576 bytes.
    EXPECT_EQ(model.Root()->SizeTotal, 2130 + 1048576);
}

TEST_F(TreeEditsTest, ARemovedFolderLeavesWithEverythingBelowAndOnlyWhenItIsGone) {
    // A removal is refused while the folder still exists on disk.
    EXPECT_FALSE(Apply(TFileOperation::foRemoved, dir.Path("a"))) << "still on disk";
    TDiskTreeMapEntry* deep = nullptr;
    {
        std::lock_guard lock(model.csTreemap);
        // The pointer is kept past the lock so it can be checked after the folder's removal.
        deep = NodeLookup(model, dir.Path("a/deep"));
        ASSERT_NE(deep, nullptr);
    }
    // Files go first and each folder is removed after its contents, bottom up.
    platform::DeleteFile(dir.Path("a/one.txt"));
    platform::DeleteFile(dir.Path("a/deep/two.bin"));
    platform::RemoveFolder(dir.Path("a/deep"));
    platform::RemoveFolder(dir.Path("a"));
    // The trailing slash still names the folder "a".
    EXPECT_TRUE(Apply(TFileOperation::foRemoved, dir.Path("a") + "/"));
    EXPECT_TRUE(IsRemovedNode(deep)) << "a pointer still held sees a husk, never freed memory";
    EXPECT_FALSE(Apply(TFileOperation::foRemoved, dir.Path("a"))) << "no node left";
    ExpectSameAsAFreshScan();
}

// A rename keeps the node and its date; into another folder of the tree the
// node moves there with its sizes, over an item the rename replaced; out of
// the tree it leaves.
TEST_F(TreeEditsTest, ARenameMovesTheNodeWhereTheItemWent) {
    TDiskTreeMapEntry* one = nullptr;
    {
        std::lock_guard lock(model.csTreemap);
        one = NodeLookup(model, dir.Path("a/one.txt"));
    }
    ASSERT_EQ(std::rename(dir.Path("a/one.txt").c_str(), dir.Path("a/uno.txt").c_str()), 0);
    EXPECT_TRUE(Apply(TFileOperation::foRenamed, dir.Path("a/one.txt"), dir.Path("a/uno.txt")));
    ExpectSameAsAFreshScan();
    // taken.txt gets its own node first, so the next rename lands on a path the tree already
    // holds.
    dir.WriteFile("a/deep/taken.txt", std::string(9, 't'));
    EXPECT_TRUE(Apply(TFileOperation::foAdded, dir.Path("a/deep/taken.txt")));
    ASSERT_EQ(std::rename(dir.Path("a/uno.txt").c_str(), dir.Path("a/deep/taken.txt").c_str()), 0);
    EXPECT_TRUE(Apply(TFileOperation::foRenamed, dir.Path("a/uno.txt"), dir.Path("a/deep/taken.txt")));
    // Moving the whole folder carries taken.txt from a to b with it.
    ASSERT_EQ(std::rename(dir.Path("a/deep").c_str(), dir.Path("b/deep").c_str()), 0);
    EXPECT_TRUE(Apply(TFileOperation::foRenamed, dir.Path("a/deep"), dir.Path("b/deep")));
    ExpectSameAsAFreshScan();
    {
        std::lock_guard lock(model.csTreemap);
        // one.txt was renamed to uno.txt, moved over taken.txt, then carried along with its
        // folder; the pointer taken at the start still finds it.
        EXPECT_EQ(NodeLookup(model, dir.Path("b/deep/taken.txt")), one) << "the same node, moved twice";
    }
    TempDir outside;
    ASSERT_EQ(std::rename(dir.Path("b/three.txt").c_str(), outside.Path("three.txt").c_str()), 0);
    // The new path lies outside the tree, so the node leaves it.
    EXPECT_TRUE(Apply(TFileOperation::foRenamed, dir.Path("b/three.txt"), outside.Path("three.txt")));
    ExpectSameAsAFreshScan();
}

TEST_F(TreeEditsTest, AFolderThatArrivedAddsEveryFileBelowItButNotThroughLinks) {
    TempDir outside;
    outside.WriteFile("big.bin", std::string(4000, 'o'));
    dir.WriteFile("copied/x.txt", "xx");
    dir.WriteFile("copied/deeper/y.txt", "yyy");
    // The link points at a folder outside the tree; the expected list shows it is neither walked
    // nor listed itself.
    ASSERT_EQ(symlink(outside.path().c_str(), dir.Path("copied/elsewhere").c_str()), 0);
    std::lock_guard lock(model.csTreemap);
    // The added folder expands to itself plus each folder and file below it; the removal passes
    // through unchanged; the outside folder is passed on without a walk.
    const std::vector<TDiskChange> changes =
        ExpandAddedFolders(running, model, {{TFileOperation::foAdded, dir.Path("copied"), {}},
                                            {TFileOperation::foRemoved, dir.Path("b/three.txt"), {}},
                                            {TFileOperation::foAdded, outside.path(), {}}});
    std::vector<std::string> paths;
    for (const TDiskChange& change : changes) paths.push_back(change.path);
    // Both lists are sorted, so the check does not depend on the order the walk returns.
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> expected{dir.Path("b/three.txt"),   dir.Path("copied"),
                                      dir.Path("copied/deeper"), dir.Path("copied/deeper/y.txt"),
                                      dir.Path("copied/x.txt"),  outside.path()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(paths, expected) << "a folder outside the tree is passed on, not walked";
    for (const TDiskChange& change : changes) ApplyDiskChange(running, model, change);
    EXPECT_EQ(NodeLookup(model, dir.Path("copied/deeper/y.txt"))->SizeTotal, 3);
    // 2 + 3 bytes; the 4000-byte file behind the link is not counted.
    EXPECT_EQ(FolderLookup(model, dir.Path("copied"))->SizeTotal, 5);
}

// A stop ends the walk of a folder that arrived; changes that need no walk pass.
TEST_F(TreeEditsTest, AStopEndsTheWalkOfAFolderThatArrived) {
    dir.WriteFile("copied/x.txt", "xx");
    dir.WriteFile("copied/deeper/y.txt", "yyy");
    platform::DeleteFile(dir.Path("b/three.txt"));
    const std::vector<TDiskChange> changes = {{TFileOperation::foAdded, dir.Path("copied"), {}},
                                              {TFileOperation::foRemoved, dir.Path("b/three.txt"), {}}};
    TStopToken stopped;
    // Cancelled before any call, so every walk ends at once.
    stopped.CancelOperation = true;
    std::lock_guard lock(model.csTreemap);
    const std::vector<TDiskChange> expanded = ExpandAddedFolders(stopped, model, changes);
    // The stopped walk drops even the added folder's own entry; only the removal, which needs no
    // walk, remains.
    ASSERT_EQ(expanded.size(), 1u);
    EXPECT_EQ(expanded[0].path, dir.Path("b/three.txt"));
    // The batch still returns true because the removal applies; "copied" gets no node.
    EXPECT_TRUE(ApplyDiskChangeBatch(stopped, model, changes));
    EXPECT_EQ(FolderLookup(model, dir.Path("copied")), nullptr);
    EXPECT_EQ(NodeLookup(model, dir.Path("b/three.txt")), nullptr);
}

TEST_F(TreeEditsTest, PathsOutsideTheTreeAndLookalikesChangeNothing) {
    TempDir other;
    other.WriteFile("x.txt", "x");
    const auto before = Image(model);
    std::lock_guard lock(model.csTreemap);
    EXPECT_FALSE(ApplyDiskChange(running, model, {TFileOperation::foAdded, other.Path("x.txt"), {}}));
    // The path shares the tree's prefix but names a sibling folder outside it.
    EXPECT_EQ(FolderLookup(model, dir.path() + "x"), nullptr);
    EXPECT_EQ(FolderLookup(model, dir.Path("A/DEEP")), nullptr) << "names are case-sensitive";
    EXPECT_EQ(FolderLookup(model, dir.Path("a/DEEP")), nullptr);
    EXPECT_EQ(NodeLookup(model, dir.Path("a/missing")), nullptr);
    EXPECT_EQ(Image(model), before);
}

// "README" and "readme" are two files: a change to one never lands on the
// other, whether changes come one by one or as a batch.
TEST_F(TreeEditsTest, NamesDifferingOnlyInCaseAreEditedApart) {
    // Both passes use the same fixture; each pass rescans at the start, so the removals below undo
    // the lowercase "sub" the previous pass created.
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batch" : "one by one");
        dir.WriteFile("c/README", std::string(10, 'r'));
        dir.WriteFile("c/readme", std::string(20, 'r'));
        dir.WriteFile("c/Sub/x", "x");
        platform::DeleteFile(dir.Path("c/sub/y"));
        platform::RemoveFolder(dir.Path("c/sub"));
        Scan(model, dir.path());
        dir.WriteFile("c/readme", std::string(25, 'r'));
        ASSERT_EQ(0, std::remove(dir.Path("c/README").c_str()));
        // "sub" differs from "Sub" only in case, so this is a new folder beside it.
        dir.WriteFile("c/sub/y", "yy");
        const std::vector<TDiskChange> changes = {{TFileOperation::foModified, dir.Path("c/readme"), {}},
                                                  {TFileOperation::foRemoved, dir.Path("c/README"), {}},
                                                  {TFileOperation::foAdded, dir.Path("c/sub/y"), {}}};
        if (batch) {
            std::lock_guard lock(model.csTreemap);
            EXPECT_TRUE(ApplyDiskChangeBatch(running, model, changes));
        } else {
            for (const TDiskChange& change : changes) EXPECT_TRUE(Apply(change.operation, change.path));
        }
        ExpectSameAsAFreshScan();
        EXPECT_EQ(NodeLookup(model, dir.Path("c/readme"))->SizeTotal, 25);
        // Sub keeps its single byte: the two-byte file landed in "sub".
        EXPECT_EQ(FolderLookup(model, dir.Path("c/Sub"))->SizeTotal, 1);
    }
}

// Each folder's children in order, by name: the order the map lays them out in.
std::map<std::string, std::vector<std::string>> ChildOrder(ScanModel& model) {
    std::map<std::string, std::vector<std::string>> order;
    std::lock_guard lock(model.csTreemap);
    model.DiskTreeMapEntries.ForEach([&](TDiskTreeMapEntry& node) {
        // Only non-file nodes are listed, since they alone carry children.
        if (IsRemovedNode(&node) || node.EntryType == EntryType_File) return;
        auto& names = order[NodeFullPath(&node)];
        // Names are taken in stored order, so a batch that lays children out differently fails the
        // comparison.
        for (const TDiskTreeMapEntry* child : node.ChildrenEntries) names.push_back(child->Name);
    });
    return order;
}

TEST_F(TreeEditsTest, ABatchEndsInTheSameTreeAsItsChangesOneByOne) {
    // A second model from the same scan takes the changes one at a time, for comparison with the
    // batch.
    ScanModel oneByOne;
    Scan(oneByOne, dir.path());
    // Many files in one folder, some grown, some removed, a rename, a moved
    // folder, and reports already out of date.
    std::vector<TDiskChange> changes;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "bulk/f" + std::to_string(i) + ".dat";
        // Sizes vary from 1 to 500 bytes: i = 0 gives 1, i = 1 gives 38, i = 14 gives 1 + 518 %
        // 500 = 19.
        dir.WriteFile(name, std::string(static_cast<std::size_t>(1 + (i * 37) % 500), 'b'));
        changes.push_back({TFileOperation::foAdded, dir.Path(name), {}});
    }
    // Every third file, 100 in all, is deleted on disk and reported removed.
    for (int i = 0; i < 300; i += 3) {
        platform::DeleteFile(dir.Path("bulk/f" + std::to_string(i) + ".dat"));
        changes.push_back({TFileOperation::foRemoved, dir.Path("bulk/f" + std::to_string(i) + ".dat"), {}});
    }
    dir.WriteFile("a/one.txt", std::string(4000, 'x'));
    changes.push_back({TFileOperation::foModified, dir.Path("a/one.txt"), {}});
    // A rename is followed by a modification reported under the new name, so order within the
    // batch matters.
    ASSERT_EQ(std::rename(dir.Path("b/three.txt").c_str(), dir.Path("b/Three-renamed.txt").c_str()), 0);
    changes.push_back({TFileOperation::foRenamed, dir.Path("b/three.txt"), dir.Path("b/Three-renamed.txt")});
    dir.WriteFile("b/Three-renamed.txt", std::string(70, 'z'));
    changes.push_back({TFileOperation::foModified, dir.Path("b/Three-renamed.txt"), {}});
    ASSERT_EQ(std::rename(dir.Path("a/deep").c_str(), dir.Path("a/deeper").c_str()), 0);
    changes.push_back({TFileOperation::foRenamed, dir.Path("a/deep"), dir.Path("a/deeper")});
    dir.WriteFile("a/deeper/late.txt", "late");
    changes.push_back({TFileOperation::foAdded, dir.Path("a/deeper/late.txt"), {}});
    // These two reports contradict the disk when applied and must change nothing.
    changes.push_back({TFileOperation::foRemoved, dir.Path("a/one.txt"), {}});  // still there: dropped
    changes.push_back({TFileOperation::foAdded, dir.Path("bulk/f0.dat"), {}});  // gone again: dropped

    {
        std::lock_guard lock(oneByOne.csTreemap);
        // The one-by-one path expands added folders first, as the new "bulk" folder needs, then
        // applies each change; the batch takes the raw list.
        for (const TDiskChange& change : ExpandAddedFolders(running, oneByOne, changes))
            ApplyDiskChange(running, oneByOne, change);
    }
    {
        std::lock_guard lock(model.csTreemap);
        EXPECT_TRUE(ApplyDiskChangeBatch(running, model, changes));
    }
    EXPECT_EQ(Image(model), Image(oneByOne));
    EXPECT_EQ(ChildOrder(model), ChildOrder(oneByOne));
    ExpectSameAsAFreshScan();
    std::lock_guard lock(model.csTreemap);
    // A batch whose only change touches nothing in the tree returns false.
    EXPECT_FALSE(ApplyDiskChangeBatch(running, model, {{TFileOperation::foRemoved, dir.Path("nothing/here"), {}}}));
}

}  // namespace
}  // namespace tandrel
