/*
 * Tests the directory walk that fills a ScanModel with a treemap node tree, per-folder records and
 * snapshot lines, and its flat-list form that fills file and folder stores instead. Treemap tests
 * go through DiskScannerTest::Scan, which resets the model's tree, records and snapshot lines
 * before each walk, so one fixture can scan several times. Test hooks steer the walk from outside:
 * a folder-visit hook runs as each folder is entered (to cancel, throw, block or read progress), a
 * deny hook makes a folder unreadable, and a pause-step hook shortens pauses. Fixed trees with
 * known byte counts let every count and sum be checked as an exact number.
 */
#include "scan/disk_scanner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "scan/filtered_scan.h"
#include "scan/folder_walk.h"
#include "scan/folder_records.h"
#include "scan/scan_test_helpers.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::ChildNamed;
using testing::RecordNamed;
using testing::TakeBodyLines;
using testing::TempDir;

// root: a.txt (10), beta/ (y 20, sub/ z 5), Alpha/ (x.bin 100), gamma/ (empty)
struct FixtureTree {
    TempDir dir;
    // The tree holds 4 files of 10 + 20 + 5 + 100 = 135 bytes and 4 folders below the root (Alpha,
    // beta, beta/sub, gamma); the tests below check these numbers exactly.
    FixtureTree() {
        dir.WriteFile("a.txt", std::string(10, 'a'));
        dir.WriteFile("beta/y", std::string(20, 'y'));
        dir.WriteFile("beta/sub/z", std::string(5, 'z'));
        dir.WriteFile("Alpha/x.bin", std::string(100, 'x'));
        // gamma needs MakeFolder because no file is written into it; the other folders come from
        // the file paths written below them.
        dir.MakeFolder("gamma");
    }
};

class DiskScannerTest : public ::testing::Test {
protected:
    // Puts both hooks back to their idle values, an empty hook and an empty path, so a cancel,
    // throw or denied folder set by one test never reaches the next; gtest runs this even after a
    // failed ASSERT.
    void TearDown() override {
        test_hooks::SetFolderVisitHook({});
        platform::test_hooks::DenyAccessBelow("");
    }
    // Resets the tree root to the path, the folder records and the snapshot lines, then walks, so
    // each call starts from an empty model. With a hard-link set, a file's bytes count once across
    // its names; null counts them per name.
    TDirectoryStats Scan(const std::string& path, HardLinkSet* hardLinks = nullptr) {
        model.ResetTreemap(path, false);
        model.ResetDirectoryEntries();
        model.SnapshotLines.Clear();
        return ScanDirectoryToTreemap(model, path, model.Root(), nullptr, platform::FindRecord{}, hardLinks);
    }
    // Shared by Scan and the test body; gtest builds a fresh fixture, and with it a fresh model,
    // for every test.
    ScanModel model;
};

TEST_F(DiskScannerTest, FinishedScanHoldsTheModelInvariantsAndCounts) {
    FixtureTree tree;
    TDirectoryStats stats = Scan(tree.dir.path());
    model.LastScanStats = stats;
    testing::ExpectFinishedModelInvariants(model);

    EXPECT_EQ(stats.FilesCount, 4);
    // Counts only what lies below the root: the root folder itself is not one of the four.
    EXPECT_EQ(stats.DirectoriesCount, 4);
    EXPECT_EQ(stats.Size, 135);
    // Record 0 is the root's record; the walk creates it first.
    TDirectoryEntry* root = model.DirectoryEntries[0];
    EXPECT_EQ(root->FolderName, tree.dir.path());
    EXPECT_EQ(root->TotalSize, stats.Size);
    EXPECT_EQ(root->TotalFiles, stats.FilesCount);
    EXPECT_EQ(root->TotalDirs, stats.DirectoriesCount);
    // Root counts cover direct children only: a.txt, and Alpha, beta and gamma.
    EXPECT_EQ(root->RootFiles, 1);
    EXPECT_EQ(root->RootDirs, 3);
    EXPECT_EQ(model.Root()->Name, tree.dir.path());

    TDiskTreeMapEntry* beta = ChildNamed(model.Root(), "beta");
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(beta->EntryType, EntryType_Directory);
    // SizeTotal includes the subfolder (y 20 + sub/z 5 = 25), SizeRoot only the folder's own files
    // (20).
    EXPECT_EQ(beta->SizeTotal, 25);
    EXPECT_EQ(beta->SizeRoot(), 20);
    EXPECT_EQ(GetNodeFullPath(model, ChildNamed(beta, "sub")), tree.dir.Path("beta/sub"));
    TDiskTreeMapEntry* y = ChildNamed(beta, "y");
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->DateM, FileModificationTime(tree.dir.Path("beta/y")));

    TDirectoryEntry* sub = RecordNamed(model, "sub");
    ASSERT_NE(sub, nullptr);
    // Levels count from the root at 0: beta is 1, sub is 2.
    EXPECT_EQ(sub->Level, 2);
    EXPECT_EQ(sub->CalcPath(), tree.dir.Path("beta/sub"));
    // Every file added anywhere below counted once on the way up.
    EXPECT_EQ(root->_ModifiedCount, 4);
    // beta's 2 are its own y and sub's z.
    EXPECT_EQ(RecordNamed(model, "beta")->_ModifiedCount, 2);
    // Every folder record was queued for the statistics view, in walk order.
    ASSERT_EQ(model.NewDirectoryEntries.size(), 5u);
    // The root is queued first; the other four are the four subfolders in walk order.
    EXPECT_EQ(model.NewDirectoryEntries[0], root);

    // Without a view to take them, the same scan queues nothing.
    model.QueueNewDirectoryEntries = false;
    const TDirectoryStats again = Scan(tree.dir.path());
    EXPECT_EQ(again.DirectoriesCount, stats.DirectoriesCount);
    // Ten records are one scan's worth, five folders and their "[files]" records, so nothing of
    // the first scan is left over.
    EXPECT_EQ(model.DirectoryEntries.Count(), 10);
    EXPECT_TRUE(model.NewDirectoryEntries.empty());
}

TEST_F(DiskScannerTest, FolderOfManyFilesAddsEveryFileOnceUpTheTree) {
    // More files than one hold of the model lock takes, and a count that
    // leaves a part batch at the end.
    TempDir dir;
    std::int64_t size = 0;
    // Sizes run i % 7, from 0 to 6 bytes, so some files are empty; size adds the same values the
    // scan must report.
    for (int i = 1; i <= 601; ++i) {
        dir.WriteFile("deep/many/f" + std::to_string(i), std::string(static_cast<std::size_t>(i % 7), 'x'));
        size += i % 7;
    }
    dir.WriteFile("top.txt", "abc");
    TDirectoryStats stats = Scan(dir.path());
    model.LastScanStats = stats;
    testing::ExpectFinishedModelInvariants(model);
    // 601 files in deep/many plus top.txt.
    EXPECT_EQ(stats.FilesCount, 602);
    EXPECT_EQ(stats.Size, size + 3);
    EXPECT_EQ(model.Root()->SizeTotal, size + 3);
    EXPECT_EQ(model.DirectoryEntries[0]->_ModifiedCount, 602);
    // deep holds nothing but many's 601 files; top.txt belongs to the root alone.
    EXPECT_EQ(RecordNamed(model, "deep")->_ModifiedCount, 601);
    EXPECT_EQ(RecordNamed(model, "many")->RootFiles, 601);
    EXPECT_EQ(RecordNamed(model, "many")->RootSize, size);
}

TEST_F(DiskScannerTest, LinesComeInPreOrderWithSubfoldersSortedByName) {
    FixtureTree tree;
    Scan(tree.dir.path() + "/");  // a trailing "/" makes no difference
    const std::string r = tree.dir.path() + "/";
    // Nine lines, one per folder and one per file; each folder line is followed by its own files,
    // then by its subfolders' lines.
    std::vector<std::string> lines = TakeBodyLines(model);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "|" + r);  // the root: no times
    EXPECT_EQ(lines[1].substr(0, 9), "a.txt|10|");
    // Folder lines start with "|" and the full path ending in "/"; Alpha comes before beta.
    EXPECT_EQ(lines[2].substr(0, r.size() + 8), "|" + r + "Alpha/|");
    EXPECT_EQ(lines[3].substr(0, 10), "x.bin|100|");
    EXPECT_EQ(lines[4].substr(0, r.size() + 7), "|" + r + "beta/|");
    EXPECT_EQ(lines[5].substr(0, 5), "y|20|");
    EXPECT_EQ(lines[6].substr(0, r.size() + 11), "|" + r + "beta/sub/|");
    EXPECT_EQ(lines[7].substr(0, 4), "z|5|");
    EXPECT_EQ(lines[8].substr(0, r.size() + 8), "|" + r + "gamma/|");
    // A subfolder's line carries its times and the folder attribute.
    EXPECT_EQ(lines[2].substr(lines[2].size() - 3), "|16");
    EXPECT_EQ(model.Root()->Name, tree.dir.path());
}

TEST_F(DiskScannerTest, EmptyFolderGivesOneRecordAndOneEmptyFilesRecord) {
    TempDir dir;
    TDirectoryStats stats = Scan(dir.path());
    // Files, folders and bytes are all zero here, so their sum is zero.
    EXPECT_EQ(stats.FilesCount + stats.DirectoriesCount + stats.Size, 0);
    EXPECT_TRUE(model.Root()->ChildrenEntries.empty());
    EXPECT_EQ(model.Root()->SizeTotal, 0);
    // Even an empty folder gets its "[files]" record, holding zero files.
    ASSERT_EQ(model.DirectoryEntries.Count(), 2);
    EXPECT_EQ(model.DirectoryEntries[1]->FolderName, "[files]");
    EXPECT_EQ(model.DirectoryEntries[1]->TotalFiles, 0);
    testing::ExpectFinishedModelInvariants(model);
}

TEST_F(DiskScannerTest, LinksCountAsEntriesOfTheirOwnSizeAndAreNeverFollowed) {
    TempDir target, dir;
    target.WriteFile("inside.txt", "12345");
    // One link points at a folder, the other (next line) at a file; both are symbolic.
    ASSERT_EQ(symlink(target.path().c_str(), dir.Path("linked").c_str()), 0);
    ASSERT_EQ(symlink(target.Path("inside.txt").c_str(), dir.Path("filelink").c_str()), 0);
    TDirectoryStats stats = Scan(dir.path());
    // As du and find: each link is one entry weighing its own size (the
    // length of what it points to), and the folder behind it is not walked.
    EXPECT_EQ(stats.DirectoriesCount, 0);
    EXPECT_EQ(model.DirectoryEntries[0]->RootDirs, 0);
    EXPECT_EQ(stats.FilesCount, 2);
    // A link's size is the length of its target path, so the two links weigh the two path lengths
    // together.
    const std::int64_t linkSizes =
        static_cast<std::int64_t>(target.path().size() + target.Path("inside.txt").size());
    EXPECT_EQ(stats.Size, linkSizes);
    for (const char* name : {"linked", "filelink"}) {
        TDiskTreeMapEntry* link = ChildNamed(model.Root(), name);
        ASSERT_NE(link, nullptr) << name;
        EXPECT_EQ(link->EntryType, EntryType_File) << name;
        EXPECT_TRUE(link->ChildrenEntries.empty()) << name;
    }
    std::vector<std::string> lines = TakeBodyLines(model);
    ASSERT_EQ(lines.size(), 3u);
    // lines[0] is the root; "filelink" sorts before "linked", and nothing from the target folder
    // appears.
    EXPECT_EQ(lines[1].substr(0, 9), "filelink|");
    EXPECT_EQ(lines[2].substr(0, 7), "linked|");
    testing::ExpectFinishedModelInvariants(model);
}

TEST_F(DiskScannerTest, UnreadableFolderKeepsNodeRecordAndLineWithZeroCounts) {
    FixtureTree tree;
    // The walk cannot read beta; TearDown lifts the hook.
    platform::test_hooks::DenyAccessBelow(tree.dir.Path("beta"));
    TDirectoryStats stats = Scan(tree.dir.path());
    // Files are a.txt and x.bin; folders are Alpha, beta and gamma, beta counted though unread and
    // sub never seen.
    EXPECT_EQ(stats.FilesCount, 2);
    EXPECT_EQ(stats.DirectoriesCount, 3);
    TDiskTreeMapEntry* beta = ChildNamed(model.Root(), "beta");
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(beta->SizeTotal, 0);
    EXPECT_TRUE(beta->ChildrenEntries.empty());
    TDirectoryEntry* record = RecordNamed(model, "beta");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->TotalFiles + record->TotalDirs + record->TotalSize, 0);
    // Its line is there, with the next folder's line right after it.
    std::vector<std::string> lines = TakeBodyLines(model);
    // Root, a.txt, Alpha/, x.bin, beta/ and gamma/: no y, no sub.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4].rfind("|" + tree.dir.Path("beta/|"), 0), 0u);
    EXPECT_EQ(lines[5].rfind("|" + tree.dir.Path("gamma/|"), 0), 0u);
    testing::ExpectFinishedModelInvariants(model);
}

TEST_F(DiskScannerTest, CancelInADeepFolderLeavesAPartialModelWithMatchingCounts) {
    FixtureTree tree;
    const std::string deep = tree.dir.Path("beta/sub");
    // Sets the cancel flag as the walk enters beta/sub, before any of sub's files are read.
    test_hooks::SetFolderVisitHook([&](const std::string& path) {
        if (path == deep) model.CancelOperation = true;
    });
    TDirectoryStats stats = Scan(tree.dir.path());

    // Alpha was finished before; root, beta and sub were cut short, and
    // each folder entered is completed with what was found in it.
    for (const char* name : {"sub", "beta"}) ASSERT_NE(RecordNamed(model, name), nullptr);
    int filesRecords = 0, fileNodes = 0;
    model.DirectoryEntries.ForEach([&](TDirectoryEntry& r) {
        if (r.FolderName == "[files]") ++filesRecords;
    });
    // One "[files]" record for each folder entered: root, Alpha, beta and sub; gamma is never
    // reached.
    EXPECT_EQ(filesRecords, 4);
    const TDirectoryEntry& root = *model.DirectoryEntries[0];
    EXPECT_EQ(root.TotalDirs, 3);  // Alpha, beta and sub: the folders entered
    // Alpha and beta; gamma is not reached.
    EXPECT_EQ(root.RootDirs, 2);
    // a.txt, x.bin and y; z in sub is never read.
    EXPECT_EQ(root.TotalFiles, 3);
    EXPECT_EQ(RecordNamed(model, "beta")->TotalDirs, 1);
    EXPECT_EQ(RecordNamed(model, "beta")->TotalSize, 20);
    EXPECT_EQ(ChildNamed(model.Root(), "gamma"), nullptr);
    EXPECT_TRUE(ChildNamed(ChildNamed(model.Root(), "beta"), "sub")->ChildrenEntries.empty());
    // The counts cover exactly what was scanned: the nodes and the lines.
    model.DiskTreeMapEntries.ForEach([&](TDiskTreeMapEntry& n) {
        // The free-space entry is a file node that no scanned file made, so it is left out of the
        // count.
        if (n.EntryType == EntryType_File && &n != model.FreeSpaceEntry) ++fileNodes;
    });
    EXPECT_EQ(stats.FilesCount, fileNodes);
    EXPECT_EQ(stats.FilesCount, 3);
    EXPECT_EQ(stats.DirectoriesCount, 3);
    // 130 = a.txt 10 + x.bin 100 + y 20.
    EXPECT_EQ(stats.Size, 130);
    EXPECT_EQ(model.Root()->SizeTotal, 130);
    EXPECT_EQ(model.DirectoryEntries[0]->TotalSize, 130);  // the live sums
    // Root, a.txt, Alpha/, x.bin, beta/, y and beta/sub/: sub's line is written, z is not.
    EXPECT_EQ(TakeBodyLines(model).size(), 7u);
}

TEST_F(DiskScannerTest, CancelBeforeTheStartCreatesNothing) {
    FixtureTree tree;
    model.ResetTreemap(tree.dir.path(), false);
    model.ResetDirectoryEntries();
    // Set before the call, so the walk stops before it creates even the root's record.
    model.CancelOperation = true;
    TDirectoryStats stats = ScanDirectoryToTreemap(model, tree.dir.path(), model.Root(), nullptr, {});
    EXPECT_EQ(stats.FilesCount, 0);
    EXPECT_TRUE(model.DirectoryEntries.Empty());
}

TEST_F(DiskScannerTest, ProgressTextNamesTheFolderBeingVisited) {
    FixtureTree tree;
    std::vector<std::string> seen;
    test_hooks::SetFolderVisitHook([&](const std::string&) { seen.push_back(model.ProgressText.GetStrings(0)); });
    Scan(tree.dir.path());
    // Five visits, one per folder: root, Alpha, beta, beta/sub, gamma.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], ">" + tree.dir.path());
    EXPECT_EQ(seen[1], ">" + tree.dir.Path("Alpha"));
    EXPECT_EQ(seen[3], ">" + tree.dir.Path("beta/sub"));
}

TEST_F(DiskScannerTest, ExceptionInTheWalkLeavesNoLockHeld) {
    FixtureTree tree;
    test_hooks::SetFolderVisitHook([&](const std::string& path) {
        // Throws from inside the walk as it enters beta.
        if (path == tree.dir.Path("beta")) throw std::runtime_error("boom");
    });
    EXPECT_THROW(Scan(tree.dir.path()), std::runtime_error);
    // The lock is tried from another thread because a recursive mutex still held by this thread
    // would be taken again here and hide a lock left held.
    std::thread other([&] {
        std::unique_lock<std::recursive_mutex> lock(model.csTreemap, std::try_to_lock);
        EXPECT_TRUE(lock.owns_lock());
    });
    other.join();
}

TEST_F(DiskScannerTest, ListsFormFillsFlatListsInWalkOrder) {
    FixtureTree tree;
    TOwningStore<TFileEntry> files;
    TOwningStore<TDirectoryEntry> folders;
    TDirectoryStats stats = ScanDirectoryToLists(model, tree.dir.path(), files, folders, nullptr);
    EXPECT_EQ(stats.FilesCount, 4);
    EXPECT_EQ(stats.DirectoriesCount, 4);
    EXPECT_EQ(stats.Size, 135);
    // Five records, one per folder; this form makes no "[files]" records.
    ASSERT_EQ(folders.Count(), 5);
    const std::vector<std::string> expected = {tree.dir.path(), tree.dir.Path("Alpha"), tree.dir.Path("beta"),
                                               tree.dir.Path("beta/sub"), tree.dir.Path("gamma")};
    for (int i = 0; i < folders.Count(); ++i) {
        EXPECT_EQ(folders[i]->CalcPath(), expected[i]);
        // Idx numbers the records from 1 in walk order.
        EXPECT_EQ(folders[i]->Idx, i + 1);
        EXPECT_TRUE(folders[i]->ChildrenEntries.empty());
    }
    EXPECT_EQ(folders[3]->Level, 2);
    // beta's 25 includes sub's z; RootDirs 1 is sub.
    EXPECT_EQ(folders[2]->TotalSize, 25);
    EXPECT_EQ(folders[2]->RootDirs, 1);
    ASSERT_EQ(files.Count(), 4);
    files.ForEach([&](TFileEntry& f) {
        ASSERT_NE(f.OwnerFolder, nullptr);
        if (f.FileName == "z") {
            EXPECT_EQ(f.OwnerFolder->CalcPath(), tree.dir.Path("beta/sub"));
            EXPECT_EQ(f.Size, 5);
            EXPECT_EQ(f.DateM, FileModificationTime(tree.dir.Path("beta/sub/z")));
        }
    });
    // The depth is back at 0 after the walk, and the model's own records are untouched.
    EXPECT_EQ(model.ListScanDepth, 0);
    EXPECT_TRUE(model.DirectoryEntries.Empty());
}

TEST_F(DiskScannerTest, PauseHoldsTheWalkUntilResumed) {
    test_hooks::SetPauseStepMs(5);
    FixtureTree tree;
    model.ResetTreemap(tree.dir.path(), false);
    model.ResetDirectoryEntries();
    // Set before the worker starts, so the walk pauses at its first check of the flag.
    model.PauseOperation = true;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        ScanDirectoryToTreemap(model, tree.dir.path(), model.Root(), nullptr, {});
        done = true;
    });
    // Checked once the walk sleeps in its pause, not after a guessed time.
    while (model.PausedWorkers() == 0 && !done) std::this_thread::yield();
    ASSERT_GT(model.PausedWorkers(), 0);
    {
        // Locks the tree while the worker is paused, so the counts are read without a race.
        std::lock_guard<std::recursive_mutex> lock(model.csTreemap);
        EXPECT_EQ(model.DiskTreeMapEntries.Count(), 2);  // root and free space only
        EXPECT_EQ(model.DirectoryEntries.Count(), 1);
    }
    model.PauseOperation = false;
    worker.join();
    // After resuming, the walk finishes with all 4 files.
    EXPECT_EQ(model.DirectoryEntries[0]->TotalFiles, 4);
    test_hooks::SetPauseStepMs(0);
}

TEST_F(DiskScannerTest, ClosingEndsAWalkBlockedEnteringAFolderWithPartialCounts) {
    FixtureTree tree;
    // The walk blocks as it enters beta until the window is closed.
    std::mutex mutex;
    std::condition_variable changed;
    bool blocked = false;
    test_hooks::SetFolderVisitHook([&](const std::string& path) {
        if (path != tree.dir.Path("beta")) return;
        std::unique_lock<std::mutex> lock(mutex);
        blocked = true;
        changed.notify_all();
        // Blocks the walk inside beta's visit until AppClosing is set.
        changed.wait(lock, [&] { return model.AppClosing.load(); });
    });
    model.ResetTreemap(tree.dir.path(), false);
    model.ResetDirectoryEntries();
    TDirectoryStats stats;
    std::thread worker([&] { stats = ScanDirectoryToTreemap(model, tree.dir.path(), model.Root(), nullptr, {}); });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Waits until the hook reports it is blocked before closing, so the close lands mid-walk
        // and not before it starts.
        changed.wait(lock, [&] { return blocked; });
        model.AppClosing = true;
        changed.notify_all();
    }
    worker.join();
    // a.txt and Alpha were walked; nothing of beta's files, sub or gamma.
    EXPECT_EQ(stats.FilesCount, 2);
    // 110 = a.txt 10 + x.bin 100.
    EXPECT_EQ(stats.Size, 110);
    EXPECT_LT(stats.FilesCount, 4);
    EXPECT_EQ(model.Root()->SizeTotal, 110);
    EXPECT_EQ(ChildNamed(model.Root(), "gamma"), nullptr);
    EXPECT_TRUE(ChildNamed(model.Root(), "beta")->ChildrenEntries.empty());
}

// The same tree walked into the tree, into flat lists and into the filtered
// file list: the same folders, the same files, the same counts.
TEST_F(DiskScannerTest, EverySinkReceivesTheSameTree) {
    FixtureTree tree;
    // Adds a 7-byte file two levels down: 5 files, 5 folders, 135 + 7 = 142 bytes.
    tree.dir.WriteFile("beta/sub/deeper/w", std::string(7, 'w'));
    using File = std::tuple<std::string, std::int64_t, TDateTime>;  // full path, size, time
    const TDirectoryStats treeStats = Scan(tree.dir.path());
    std::vector<std::string> treeFolders;
    // "[files]" records are skipped so only folder records remain, for comparison with the list
    // form.
    for (int i = 0; i < model.DirectoryEntries.Count(); ++i)
        if (model.DirectoryEntries[i]->FolderName != "[files]")
            treeFolders.push_back(model.DirectoryEntries[i]->CalcPath());
    std::map<std::string, File> treeFiles;
    model.DiskTreeMapEntries.ForEach([&](TDiskTreeMapEntry& n) {
        if (n.EntryType != EntryType_File || &n == model.FreeSpaceEntry) return;
        std::string path = n.Name;
        // Builds the full path by prefixing each parent's name up to the root, whose Name is the
        // scanned path.
        for (const TDiskTreeMapEntry* p = n.ParentNodeIdx; p; p = p->ParentNodeIdx) path = p->Name.str() + "/" + path;
        treeFiles[path] = File{path, n.SizeRoot(), n.DateM};
    });

    TOwningStore<TFileEntry> files;
    TOwningStore<TDirectoryEntry> folders;
    const TDirectoryStats listStats = ScanDirectoryToLists(model, tree.dir.path(), files, folders, nullptr);
    std::vector<std::string> listFolders;
    for (int i = 0; i < folders.Count(); ++i) listFolders.push_back(folders[i]->CalcPath());
    std::map<std::string, File> listFiles;
    files.ForEach([&](TFileEntry& f) {
        const std::string path = f.OwnerFolder->CalcPath() + "/" + f.FileName;
        listFiles[path] = File{path, f.Size, f.DateM};
    });

    EXPECT_EQ(treeStats.FilesCount, 5);
    EXPECT_EQ(treeStats.DirectoriesCount, 5);
    EXPECT_EQ(treeStats.Size, 142);
    EXPECT_EQ(listStats.FilesCount, treeStats.FilesCount);
    EXPECT_EQ(listStats.DirectoriesCount, treeStats.DirectoriesCount);
    EXPECT_EQ(listStats.Size, treeStats.Size);
    EXPECT_EQ(listFolders, treeFolders);  // the same walk order
    // The root and its five folders below.
    EXPECT_EQ(treeFolders.size(), 6u);
    // The maps compare full path, size and time file by file.
    EXPECT_EQ(listFiles, treeFiles);

    TStopToken stop;
    // TScan walks with a stop token; recursive, with no include or exclude masks.
    TScan filtered(stop);
    filtered.paths = tree.dir.path();
    filtered.flagRecursive = true;
    filtered.Scan();
    std::map<std::string, std::int64_t> filteredFiles, expectedFiles;
    for (const auto& f : filtered.tempFilesAr) filteredFiles[f->FullFileName()] = f->Size;
    // Only paths and sizes are compared with the filtered scan's list.
    for (const auto& [path, file] : treeFiles) expectedFiles[path] = std::get<1>(file);
    EXPECT_EQ(filteredFiles, expectedFiles);
    EXPECT_EQ(filtered.rootStatistics.FilesCount, treeStats.FilesCount);
    EXPECT_EQ(filtered.rootStatistics.DirectoriesCount, treeStats.DirectoriesCount);
    EXPECT_EQ(filtered.rootStatistics.Size, treeStats.Size);
}

// tree: a/data (1000) with a second name b/alias; c/shared (300) whose other
// name lies outside the tree; single (7).
TEST_F(DiskScannerTest, HardLinksAddTheirBytesOnceOnlyWhenAsked) {
    TempDir tree, outside;
    tree.WriteFile("a/data", std::string(1000, 'd'));
    tree.MakeFolder("b");
    // link makes b/alias a second name of the same file as a/data.
    ASSERT_EQ(link(tree.Path("a/data").c_str(), tree.Path("b/alias").c_str()), 0);
    outside.WriteFile("outside", std::string(300, 's'));
    tree.MakeFolder("c");
    ASSERT_EQ(link(outside.Path("outside").c_str(), tree.Path("c/shared").c_str()), 0);
    tree.WriteFile("single", std::string(7, '1'));

    struct Case {
        bool once;
        std::int64_t total, aliasWeight;
    };
    // Per name: 1000 + 1000 + 300 + 7 = 2307; once: the alias adds nothing, 1307, and b weighs 0.
    for (const Case& c : {Case{false, 2307, 1000}, Case{true, 1307, 0}}) {
        SCOPED_TRACE(c.once ? "counted once" : "counted per name");
        HardLinkSet links;
        // A set passed in makes later sightings of the same file weigh nothing; null counts each
        // name.
        const TDirectoryStats stats = Scan(tree.path(), c.once ? &links : nullptr);
        model.LastScanStats = stats;
        EXPECT_EQ(stats.FilesCount, 4);
        EXPECT_EQ(stats.Size, c.total);
        EXPECT_EQ(model.Root()->SizeTotal, c.total);
        EXPECT_EQ(model.DirectoryEntries[0]->TotalSize, c.total);
        // The first name met keeps the bytes, the later one weighs nothing;
        // the file whose other name is outside counts at its one sighting.
        EXPECT_EQ(ChildNamed(ChildNamed(model.Root(), "a"), "data")->SizeTotal, 1000);
        TDiskTreeMapEntry* b = ChildNamed(model.Root(), "b");
        EXPECT_EQ(b->SizeTotal, c.aliasWeight);
        EXPECT_EQ(ChildNamed(b, "alias")->SizeTotal, c.aliasWeight);
        EXPECT_EQ(RecordNamed(model, "b")->TotalSize, c.aliasWeight);
        EXPECT_EQ(ChildNamed(model.Root(), "c")->SizeTotal, 300);
        testing::ExpectFinishedModelInvariants(model);
        // The snapshot lists every name with its own size either way.
        int aliasLines = 0;
        for (const std::string& line : TakeBodyLines(model)) aliasLines += line.starts_with("alias|1000|");
        EXPECT_EQ(aliasLines, 1);
    }
}

TEST_F(DiskScannerTest, OneLinkSetSpansTheRootsOfOneScan) {
    TempDir first, second;
    first.WriteFile("f", std::string(500, 'f'));
    // g in the second folder is another name of f in the first.
    ASSERT_EQ(link(first.Path("f").c_str(), second.Path("g").c_str()), 0);
    HardLinkSet links;
    EXPECT_EQ(Scan(first.path(), &links).Size, 500);
    // The same set carries over, so g, already seen as f, weighs 0.
    EXPECT_EQ(Scan(second.path(), &links).Size, 0);
    EXPECT_EQ(model.Root()->SizeTotal, 0);
    HardLinkSet fresh;  // another scan counts it again
    EXPECT_EQ(Scan(second.path(), &fresh).Size, 500);
}

}  // namespace
}  // namespace tandrel
