/*
 * Unit tests for ScanModel tree nodes, directory records, free-space handling, pausing, file info
 * and TOwningStore. Most tests build a SmallTree by hand. Its entries come from
 * DiskTreeMapEntries.Add and are linked both ways through ParentNodeIdx and ChildrenEntries. Sizes
 * are set directly, so no scan runs. The ordering and size-propagation rules are then checked on
 * that fixed tree.
 */
#include "scan/scan_model.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::RecordingMessages;
using testing::TempDir;

// A small tree: root "/r" with folder "d" (files f1 3 bytes, f2 5 bytes) and file "g" 7 bytes.
struct SmallTree {
    ScanModel model;
    TDiskTreeMapEntry *root, *d, *f1, *f2, *g;
    // ResetTreemap with an empty path gives a root to hang the hand-made entries on.
    SmallTree() {
        model.ResetTreemap("", false);
        root = model.Root();
        root->Name = "/r";
        d = Add(root, "d", EntryType_Directory, 0);
        f1 = Add(d, "f1", EntryType_File, 3);
        f2 = Add(d, "f2", EntryType_File, 5);
        g = Add(root, "g", EntryType_File, 7);
        // Add does not sum sizes, so the totals are set here: d = 3 + 5 = 8, root = 8 + 7 = 15.
        d->SizeTotal = 8;
        root->SizeTotal = 15;
    }
    // Links the child both ways but neither updates the parent's sizes nor sorts or marks
    // anything; callers do that themselves.
    TDiskTreeMapEntry* Add(TDiskTreeMapEntry* parent, const std::string& name, TEntryType type, std::int64_t size) {
        TDiskTreeMapEntry* n = model.DiskTreeMapEntries.Add();
        n->Name = name;
        n->EntryType = type;
        n->SizeTotal = size;
        n->ParentNodeIdx = parent;
        parent->ChildrenEntries.push_back(n);
        return n;
    }
};

// The range is inclusive and clamped to the child list. For d's children (3 and 5 bytes): (0,1)
// gives 8, (1,1) gives 5, first past last gives 0, and (-5,99) clamps to (0,1) and gives 8.
TEST(ScanModelTest, ChildrenBytesSizeSumsAnInclusiveRange) {
    SmallTree t;
    EXPECT_EQ(t.d->GetChildrenBytesSize(0, 1), 8);
    EXPECT_EQ(t.d->GetChildrenBytesSize(1, 1), 5);
    EXPECT_EQ(t.d->GetChildrenBytesSize(3, 2), 0);
    EXPECT_EQ(t.root->GetChildrenBytesSize(0, 1), t.root->SizeTotal);
    EXPECT_EQ(t.d->GetChildrenBytesSize(-5, 99), 8);  // clamped, never read past the list
}

TEST(ScanModelTest, ChildrenOrderIsSizeDescendingThenNameDescendingIgnoringCase) {
    SmallTree t;
    TDiskTreeMapEntry* a = t.Add(t.d, "A.txt", EntryType_File, 4);
    TDiskTreeMapEntry* b = t.Add(t.d, "b.txt", EntryType_File, 4);
    // SmallTree never sets _Modified, so the sort is skipped and f1 stays first.
    t.d->SortDiskTreeMapChildren();  // not modified: nothing happens
    EXPECT_EQ(t.d->ChildrenEntries[0], t.f1);
    t.d->_Modified = true;
    t.d->SortDiskTreeMapChildren();
    // Size descending puts f2 (5) first and f1 (3) last. The two 4-byte files tie, and names
    // compared case-insensitively in descending order put b.txt before A.txt.
    EXPECT_EQ(t.d->ChildrenEntries, (std::vector<TDiskTreeMapEntry*>{t.f2, b, a, t.f1}));
    EXPECT_TRUE(t.d->_Modified);
    EXPECT_LT(CompareTreeMapChildren(b, a), 0);
    EXPECT_EQ(CompareTreeMapChildren(a, a), 0);
}

// Random children with sizes 0 to 3 and clashing names. After sorting, every neighbouring pair
// must be in CompareTreeMapChildren order, and no child may be lost or doubled. Odd rounds start
// already size-sorted.
TEST(ScanModelTest, SortedChildrenFollowTheChildrenOrderWhateverTheStartingOrder) {
    // Few sizes, so most pairs tie and the names decide; names that differ
    // by case, accents and digits only.
    const char* const names[] = {"a", "B", "b2", "B10", "é", "e", "Z", "z_1", "10", "9", "résumé", "Resume"};
    // A fixed seed makes a failing round repeat exactly.
    std::mt19937 rng(3);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        SmallTree t;
        for (int i = 0; i < 60; ++i) {
            t.Add(t.d, std::string(names[rng() % std::size(names)]) + std::to_string(rng() % 3), EntryType_File,
                  static_cast<std::int64_t>(rng() % 4));
        }
        if (round % 2) {
            // Already in size order, as after most scan slices.
            std::stable_sort(t.d->ChildrenEntries.begin(), t.d->ChildrenEntries.end(),
                             [](auto* a, auto* b) { return a->SizeTotal > b->SizeTotal; });
        }
        std::vector<TDiskTreeMapEntry*> before = t.d->ChildrenEntries;
        t.d->_Modified = true;
        t.d->SortDiskTreeMapChildren();
        const auto& after = t.d->ChildrenEntries;
        for (std::size_t i = 1; i < after.size(); ++i) {
            EXPECT_LE(CompareTreeMapChildren(after[i - 1], after[i]), 0)
                << after[i - 1]->Name << " / " << after[i]->Name;
        }
        // Sorting both pointer lists by address compares them as sets, whatever their order.
        std::sort(before.begin(), before.end());
        std::vector<TDiskTreeMapEntry*> sortedAfter = after;
        std::sort(sortedAfter.begin(), sortedAfter.end());
        EXPECT_EQ(before, sortedAfter);  // the same children, none lost or doubled
    }
}

// 5 << 30 is 5 GiB, well past 32 bits. Each ancestor's SizeTotal gets the delta. Only d's
// own-files size (SizeRoot) changes, because the root's own file is still g at 7. A negative delta
// undoes it. The ancestors are re-sorted and marked modified, while the node itself is not.
TEST(ScanModelTest, IncreaseSizeOfParentsAppliesLargeDeltasToEveryAncestor) {
    SmallTree t;
    const std::int64_t big = 5LL << 30;
    t.f1->SizeTotal = 3 + big;
    t.f1->IncreaseSizeOfParents(big);
    EXPECT_EQ(t.d->SizeTotal, 8 + big);
    EXPECT_EQ(t.d->SizeRoot(), 8 + big);
    EXPECT_EQ(t.root->SizeTotal, 15 + big);
    EXPECT_EQ(t.root->SizeRoot(), 7);  // only the direct parent's own bytes change
    EXPECT_EQ(t.root->ChildrenEntries[0], t.d);
    // f1 at 3 + 5 GiB now outranks f2 at 5, so the re-sort moved it first.
    EXPECT_EQ(t.d->ChildrenEntries[0], t.f1);  // re-sorted
    t.f1->SizeTotal = 3;
    t.f1->IncreaseSizeOfParents(-big);
    EXPECT_EQ(t.d->SizeTotal, 8);
    EXPECT_EQ(t.root->SizeTotal, 15);
    EXPECT_TRUE(t.root->_Modified && t.d->_Modified);
    EXPECT_FALSE(t.f1->_Modified);
}

// Names are joined with "/". A null node gives an empty path. A root named "/" is not doubled. A
// node whose name ends in the separator still gets joined, but one exact error message is shown.
TEST(ScanModelTest, FullPathJoinsNamesAndOnlyTheRootMayEndInTheSeparator) {
    RecordingMessages messages;
    SmallTree t;
    EXPECT_EQ(GetNodeFullPath(t.model, nullptr), "");
    EXPECT_EQ(GetNodeFullPath(t.model, t.root), "/r");
    EXPECT_EQ(GetNodeFullPath(t.model, t.f2), "/r/d/f2");
    t.root->Name = "/";
    EXPECT_EQ(GetNodeFullPath(t.model, t.root), "/");
    EXPECT_EQ(GetNodeFullPath(t.model, t.f2), "/d/f2");
    EXPECT_TRUE(messages.shown.empty());
    t.f2->Name = "x/";
    EXPECT_EQ(GetNodeFullPath(t.model, t.f2), "/d/x/");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], "error GetNodeFullPath 1: result <> removetrailingbackslash(result)");
}

// CalcPath joins FolderName up the ParentIdx chain without doubling a "/" root. A record with no
// parent counts as 100%, an empty parent gives 0 instead of dividing by zero, and 300 of 400 gives
// 75.
TEST(ScanModelTest, RecordPathPercentAndChildrenOrder) {
    struct Case {
        const char* root;
        const char* expected;
    };
    for (const Case& c : {Case{"/", "/a/b"}, Case{"/mnt/data", "/mnt/data/a/b"}}) {
        TDirectoryEntry root, a, b;
        root.FolderName = c.root;
        a.FolderName = "a";
        a.ParentIdx = &root;
        b.FolderName = "b";
        b.ParentIdx = &a;
        EXPECT_EQ(b.CalcPath(), c.expected);
        EXPECT_EQ(root.CalcPath(), c.root);
    }
    TDirectoryEntry parent, big, small;
    big.ParentIdx = small.ParentIdx = &parent;
    EXPECT_EQ(parent.PercentOfParent(), 100.0f);  // the root is all of itself
    EXPECT_EQ(big.PercentOfParent(), 0.0f);  // empty parent
    parent.TotalSize = 400;
    big.TotalSize = 300;
    small.TotalSize = 100;
    EXPECT_FLOAT_EQ(big.PercentOfParent(), 75.0f);
    parent.ChildrenEntries = {&small, &big};
    SortDirectoryChildren(parent);
    EXPECT_EQ(parent.ChildrenEntries[0], &big);
}

// For a folder that is not a mount point, the free-space entry is still made as entry 1 pointing
// at the root, but it is not added to the root's children, so the root stays at 0 bytes. Free
// space is read before and after to bracket the value, with 64 MiB of slack either way.
TEST(ScanModelTest, ResetCreatesRootAndFreeSpaceNodeAndClearsRecords) {
    ScanModel model;
    TempDir dir;
    model.DirectoryEntries.Add();
    model.NewDirectoryEntries.push_back(model.DirectoryEntries[0]);
    model.ScanDepth = 3;
    const std::int64_t freeBefore = platform::GetDiskFreeBytes(dir.path());
    model.ResetTreemap(dir.path(), true);  // a plain folder: free space not offered
    const std::int64_t freeAfter = platform::GetDiskFreeBytes(dir.path());
    model.ResetDirectoryEntries();
    ASSERT_EQ(model.DiskTreeMapEntries.Count(), 2);
    TDiskTreeMapEntry* root = model.Root();
    EXPECT_EQ(root->EntryType, EntryType_Root);
    EXPECT_NE(root->_BoxInfo, nullptr);
    EXPECT_TRUE(root->ChildrenEntries.empty());
    EXPECT_EQ(root->SizeTotal, 0);
    ASSERT_EQ(model.FreeSpaceEntry, model.DiskTreeMapEntries[1]);
    EXPECT_EQ(model.FreeSpaceEntry->Name, "Free Space");
    EXPECT_EQ(model.FreeSpaceEntry->EntryType, EntryType_File);
    EXPECT_EQ(model.FreeSpaceEntry->ParentNodeIdx, root);
    // Tests running beside this one change the free space meanwhile.
    EXPECT_GE(model.FreeSpaceEntry->SizeTotal, std::min(freeBefore, freeAfter) - (64 << 20));
    EXPECT_LE(model.FreeSpaceEntry->SizeTotal, std::max(freeBefore, freeAfter) + (64 << 20));
    EXPECT_TRUE(model.DirectoryEntries.Empty());
    EXPECT_TRUE(model.NewDirectoryEntries.empty());
    EXPECT_EQ(model.ScanDepth, 0);
}

TEST(ScanModelTest, FreeSpaceOfAMountPointIsIncludedAndExcludedOnce) {
    // The spaces around "/" show the path is trimmed before the mount-point check.
    ASSERT_TRUE(ScanModel::CanIncludeFreeSpace(" / "));
    EXPECT_FALSE(ScanModel::CanIncludeFreeSpace(TempDir().path()));
    ScanModel model;
    model.ResetTreemap("/", true);
    TDiskTreeMapEntry* root = model.Root();
    const std::int64_t free = model.FreeSpaceEntry->SizeTotal;
    // At a mount point the root starts with free space as its only child, counted in both its
    // total and its own size.
    ASSERT_EQ(root->ChildrenEntries, std::vector<TDiskTreeMapEntry*>{model.FreeSpaceEntry});
    EXPECT_EQ(root->SizeTotal, free);
    EXPECT_EQ(root->SizeRoot(), free);

    model.ExcludeFreeSpace();
    model.ExcludeFreeSpace();  // a second exclude must not subtract again
    EXPECT_TRUE(root->ChildrenEntries.empty());
    EXPECT_EQ(root->SizeTotal, 0);
    // Including twice must add the free space only once.
    model.IncludeFreeSpace();
    model.IncludeFreeSpace();
    EXPECT_EQ(root->ChildrenEntries.size(), 1u);
    EXPECT_EQ(root->SizeTotal, free);
    EXPECT_EQ(root->SizeRoot(), free);
}

// WaitWhilePaused returns true at once when not paused. While paused it sleeps in 2 ms steps until
// the flag clears; a 50 ms resume with 10 ms of slack gives the 40 ms bound. It returns false when
// the application starts closing during the pause.
TEST(ScanModelTest, WaitWhilePausedSleepsUntilResumedOrStopped) {
    test_hooks::SetPauseStepMs(2);
    ScanModel model;
    EXPECT_TRUE(model.WaitWhilePaused());
    model.PauseOperation = true;
    std::thread resume([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        model.PauseOperation = false;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(model.WaitWhilePaused());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    resume.join();

    model.PauseOperation = true;
    std::thread cancel([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        model.AppClosing = true;
    });
    EXPECT_FALSE(model.WaitWhilePaused());
    cancel.join();
    test_hooks::SetPauseStepMs(0);
}

// Only this program's own executable reports the build version. Any other file gets "debug
// build:0" with empty description and comments, and a missing file gets all three empty.
TEST(ScanModelTest, FileInfoKnowsOnlyThisProgramsVersion) {
    EXPECT_EQ(AppVersionText(), "0.1.0 build:1");
    TFileInfo self = GetFileInfo(platform::ExecutablePath());
    EXPECT_EQ(self.Version, AppVersionText());
    TempDir dir;
    TFileInfo other = GetFileInfo(dir.WriteFile("x.txt", "x"));
    EXPECT_EQ(other.Version, "debug build:0");
    EXPECT_EQ(other.Description, "");
    EXPECT_EQ(other.Comments, "");
    TFileInfo missing = GetFileInfo(dir.Path("missing"));
    EXPECT_EQ(missing.Version + missing.Description + missing.Comments, "");
}

// 10000 items span several chunks. Each pointer must still hold its own values after all are
// added, so items never move. The long names are too long for the short-string buffer, so Clear
// has heap memory to free. The second round checks that Add after Clear hands out blank items
// again.
TEST(OwningStoreTest, ItemsKeepTheirPlaceAcrossChunksAndClearEndsThem) {
    TOwningStore<TDirectoryEntry> store;
    std::vector<TDirectoryEntry*> items;
    for (int round = 0; round < 2; ++round) {
        items.clear();
        for (int i = 0; i < 10000; ++i) {
            TDirectoryEntry* item = store.Add();
            EXPECT_EQ(item->TotalSize, 0);
            ASSERT_TRUE(item->FolderName.empty());
            item->FolderName = "a folder name too long for the short string buffer " + std::to_string(i);
            item->TotalSize = i;
            items.push_back(item);
        }
        ASSERT_EQ(store.Count(), 10000);
        for (int i = 0; i < 10000; ++i) {
            ASSERT_EQ(store[i], items[i]);
            ASSERT_EQ(items[i]->TotalSize, i);
            ASSERT_TRUE(items[i]->FolderName.ends_with(" " + std::to_string(i)));
        }
        store.Clear();  // the strings are freed (the leak checker of the sanitizer build sees it)
        EXPECT_TRUE(store.Empty());
    }
}

// CurrentModel must return the same object on every call.
TEST(ScanModelTest, CurrentModelIsOneInstance) { EXPECT_EQ(&CurrentModel(), &CurrentModel()); }

}  // namespace
}  // namespace tandrel
