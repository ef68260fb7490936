/*
 * Runs the folder comparison worker TThreadCompareX on a temporary left and right tree and checks
 * the verdict each left file gets: identical, loose copy, size differs, right missing or
 * unreadable. SetUp writes the trees. Run lists the left side with ScanFiles and hands raw
 * pointers to the fixture's owned entries to a new worker built on the shared ScanModel and a
 * TCompareCache kept under the temp folder, so a second Run in one test can be answered from that
 * cache. Other tests feed the worker while a scan is still listing, check TThreadListFolderPair
 * for right-only rows, and compare symbolic links by their targets.
 */
#include "compare/dir_compare_thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>

#include "compare/file_content_compare.h"
#include "compare/folder_pair_listing.h"
#include "platform/file_system.h"
#include "scan/scan_thread_x.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::TempDir;

class DirCompareThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One block plus five bytes makes the .bin files reach past the first kCompareBlockSize
        // block, so sub/loose.bin, changed only in its last byte, can be told apart only by
        // reading beyond the first block.
        const std::string big(kCompareBlockSize + 5, 'x');
        std::string bigChanged = big;
        bigChanged.back() = 'y';
        Pair("same.txt", "hello", "hello");
        Pair("sub/deeper/same.bin", big, big);
        Pair("sub/loose.bin", big, bigChanged);
        Pair("sizes.txt", "short", "longer");
        Pair("empty", "", "");
        dir.WriteFile("left/only-left.txt", "alone");
        // right/folder-not-file is a folder where the left has a file; the cases below expect that
        // pair to count as a missing right file.
        dir.MakeFolder("right/folder-not-file");
        dir.WriteFile("left/folder-not-file", "x");
        // Both copies of locked/file are equal; a test that denies access below right/locked turns
        // this pair into an unreadable one.
        dir.WriteFile("left/locked/file", "data");
        dir.WriteFile("right/locked/file", "data");
    }
    // Clearing the deny hook with an empty path after each test keeps a denial set by one test
    // from reaching the next.
    void TearDown() override { platform::test_hooks::DenyAccessBelow(""); }

    void Pair(const std::string& relative, const std::string& left, const std::string& right) {
        dir.WriteFile("left/" + relative, left);
        dir.WriteFile("right/" + relative, right);
    }

    // Lists the left tree as the comparison view does and runs the worker.
    void Run() {
        TStopToken listing;  // the listing's own: a cancel set for the comparison stays
        // The entries are owned by the fixture so StatusOf can still read them after the worker
        // object is gone.
        entries = MakeCompareEntries(ScanFiles(listing, dir.Path("left"), true, "", ""));
        std::vector<TFileEntryCompare*> list;
        for (auto& e : entries) list.push_back(e.get());
        // The worker is rebuilt on each Run, but it gets the fixture's model and cache, so a
        // cancel flag and stored verdicts carry across runs.
        TThreadCompareX thread(model, cache);
        // The left root has no trailing slash and the right root has one; RightFileOf is checked
        // below to accept both forms.
        thread.Init(list, dir.Path("left"), dir.Path("right/"));
        thread.Start();
        // After WaitFor the worker must have cleared its running flag and its current-file
        // pointer.
        thread.WaitFor();
        EXPECT_FALSE(thread.threadRunning);
        EXPECT_EQ(nullptr, thread.fileCurrent.load());
    }

    // An entry is found by joining Path and FileName, which matches the full left path because
    // Path keeps its trailing separator. A name that is not listed fails the test and returns
    // FC_EMPTY.
    TFileCompareResult StatusOf(const std::string& relative) const {
        for (const auto& e : entries) {
            if (e->Path + e->FileName == dir.Path("left/" + relative)) return e->Status();
        }
        ADD_FAILURE() << relative << " not listed";
        return FC_EMPTY;
    }

    TempDir dir;
    ScanModel model;
    // The cache files sit under the temp folder, so each test starts with an empty cache and
    // leaves nothing behind.
    TCompareCache cache{dir.Path("cache/identical.ini"), dir.Path("cache/loose.ini")};
    TFileEntryCompareList entries;
};

TEST_F(DirCompareThreadTest, EveryLeftFileGetsItsVerdict) {
    // Only the right copy becomes unreadable; the left copy is still listed and compared.
    platform::test_hooks::DenyAccessBelow(dir.Path("right/locked"));
    Run();
    const struct {
        const char* file;
        TFileCompareResult want;
    } cases[] = {
        {"same.txt", FC_IDENTICAL},
        {"sub/deeper/same.bin", FC_IDENTICAL},
        {"sub/loose.bin", FC_LOOSE_COPY},
        {"sizes.txt", FC_SIZE_DIFFERENT},
        {"empty", FC_IDENTICAL},
        {"only-left.txt", FC_RIGHT_MISSING},
        {"folder-not-file", FC_RIGHT_MISSING},
        {"locked/file", FC_ACCESS_VIOLATION},
    };
    // Eight cases against eight listed left files means every entry is checked, the one-sided and
    // folder-clash rows included.
    ASSERT_EQ(std::size(cases), entries.size());
    for (const auto& c : cases) EXPECT_EQ(c.want, StatusOf(c.file)) << c.file;
    // The final progress line counts all eight entries and names the last entry of the list.
    EXPECT_EQ("Comparing file 8 of 8: " + entries.back()->FileName + "\r\n", model.ProgressText.GetText());
    // Verdicts read from content are remembered; an unreadable pair is not.
    EXPECT_EQ(3, cache.IdenticalCount());
    // The 3 identical pairs are same.txt, sub/deeper/same.bin and empty; the 1 different pair is
    // sub/loose.bin. sizes.txt, only-left.txt and folder-not-file add nothing to either count.
    EXPECT_EQ(1, cache.DifferentCount());
}

TEST_F(DirCompareThreadTest, SecondRunIsAnsweredFromTheCache) {
    // The first run reads the contents and stores the verdicts in the fixture's cache.
    Run();
    // Unreadable content now; the unchanged pairs still get their verdicts.
    platform::test_hooks::DenyAccessBelow(dir.Path("right/sub"));
    Run();
    // Both sub pairs are now unreadable, so these verdicts can only come from the cache, whose
    // keys still match the unchanged names and times.
    EXPECT_EQ(FC_IDENTICAL, StatusOf("sub/deeper/same.bin"));
    EXPECT_EQ(FC_LOOSE_COPY, StatusOf("sub/loose.bin"));
}

TEST_F(DirCompareThreadTest, CancelLeavesTheRemainingEntriesUncompared) {
    // The listing in Run uses its own stop token, so every entry is still listed; only the worker
    // sees the cancel.
    model.CancelOperation = true;
    Run();
    for (const auto& e : entries) EXPECT_EQ(FC_EMPTY, e->Status()) << e->FileName;
}

TEST_F(DirCompareThreadTest, ComparesWhileTheListingGoesOn) {
    // The listing hands over each folder's files as it moves on; the worker
    // waits for more until the feed is closed.
    TThreadCompareX thread(model, cache);
    // The worker starts with no entries; all of them reach it through Feed.
    thread.Init({}, dir.Path("left"), dir.Path("right"));
    // The feed is opened before Start so that an empty starting list does not end the worker.
    thread.OpenFeed();
    thread.Start();
    TThreadScanX scan(model);
    scan.Init(dir.Path("left"), true, "", "", 0, 0, {});
    // The callback gets the scan's whole file list and the index of the first new file; only files
    // from that index on are wrapped and handed over.
    scan.OnFilesListed = [&](const TFileTypeList& files, std::size_t from) {
        std::vector<TFileEntryCompare*> batch;
        for (std::size_t i = from; i < files.size(); ++i) {
            entries.push_back(MakeCompareEntry(*files[i]));
            batch.push_back(entries.back().get());
        }
        thread.Feed(batch);
    };
    scan.Start();
    scan.WaitFor();
    EXPECT_TRUE(thread.threadRunning) << "still waiting for the feed";
    // Only after CloseFeed can WaitFor return, because an open feed keeps the worker waiting for
    // more.
    thread.CloseFeed();
    thread.WaitFor();
    EXPECT_FALSE(thread.threadRunning);
    ASSERT_EQ(8u, entries.size());
    // The worker's own list has grown, batch by batch, to all eight fed entries.
    ASSERT_EQ(8u, thread.fileIdxToCompareAr.size());
    EXPECT_EQ(FC_LOOSE_COPY, StatusOf("sub/loose.bin"));
    EXPECT_EQ(FC_RIGHT_MISSING, StatusOf("only-left.txt"));
    for (const auto& e : entries) EXPECT_NE(FC_EMPTY, e->Status()) << e->FileName;
}

TEST_F(DirCompareThreadTest, TheListingAddsTheRightOnlyFilesAfterTheLeftOnes) {
    // 2048 bytes keeps these right-side files above the 1024-byte minimum size given to the
    // listing below.
    const std::string kilobytes(2048, 'r');
    dir.WriteFile("right/rightonly.txt", kilobytes);
    dir.WriteFile("right/rightonlydir/g.txt", kilobytes);
    // A folder where the left has a file.
    ASSERT_TRUE(platform::DeleteFile(dir.Path("right/sizes.txt")));
    dir.WriteFile("right/sizes.txt/inside.txt", kilobytes);
    // Not right-only: the left twin is there, only left out by the filter,
    // or a link whose target is missing.
    dir.WriteFile("left/small.txt", "s");
    dir.WriteFile("right/small.txt", std::string(2048, 's'));
    ASSERT_EQ(0, symlink("nowhere", dir.Path("left/dangling").c_str()));
    dir.WriteFile("right/dangling", std::string(2048, 'd'));

    TThreadListFolderPair listing(model);
    // Both roots end in a slash here. In rows, the left rows come first and leftCount marks where
    // they end.
    listing.Init(dir.Path("left/"), dir.Path("right/"),
                 {.recursive = true, .include = "", .exclude = "", .minSize = 1024});
    std::size_t handed = 0;
    // Every left batch is counted, and the sum must equal leftCount, so each left row was handed
    // on.
    listing.OnLeftListed = [&](const std::vector<TFileEntryCompare*>& rows) { handed += rows.size(); };
    listing.Start();
    listing.WaitFor();
    ASSERT_FALSE(listing.Failed()) << listing.ErrorText();
    ASSERT_EQ(handed, listing.leftCount);
    std::set<std::string> rightOnly;
    for (std::size_t i = 0; i < listing.rows.size(); ++i) {
        const TFileEntryCompare& row = *listing.rows[i];
        // An index at or past leftCount must be a right-only row, and no row before it may be one.
        EXPECT_EQ(i >= listing.leftCount, row.RightOnly) << row.FileName;
        if (!row.RightOnly) continue;
        EXPECT_EQ(FC_LEFT_MISSING, row.Status());
        // A right-only row holds the right-side folder in Path, so Path plus FileName is the right
        // file's full name.
        rightOnly.insert(row.Path + row.FileName);
    }
    // The minimum size drops small.txt and dangling on the left, yet the
    // bigger right twins are not right-only.
    EXPECT_EQ((std::set<std::string>{dir.Path("right/rightonly.txt"), dir.Path("right/rightonlydir/g.txt"),
                                     dir.Path("right/sizes.txt/inside.txt")}),
              rightOnly);

    // The comparison leaves them alone; both sides' names are at hand.
    std::vector<TFileEntryCompare*> all;
    for (auto& row : listing.rows) all.push_back(row.get());
    TThreadCompareX thread(model, cache);
    // All rows go to the worker, right-only rows included, and it must leave those at
    // FC_LEFT_MISSING.
    thread.Init(all, dir.Path("left/"), dir.Path("right/"));
    thread.Start();
    thread.WaitFor();
    const auto found = std::find_if(listing.rows.begin(), listing.rows.end(),
                                    [](const auto& row) { return row->FileName == "g.txt"; });
    ASSERT_NE(listing.rows.end(), found);
    const TFileEntryCompare& g = **found;
    EXPECT_EQ(FC_LEFT_MISSING, g.Status());
    // For a right-only row, RightFileOf gives the real file and LeftFileOf gives the path it would
    // have under the left root; both come from the same relative folder.
    EXPECT_EQ(dir.Path("right/rightonlydir/g.txt"), RightFileOf(g, dir.Path("left/"), dir.Path("right/")));
    EXPECT_EQ(dir.Path("left/rightonlydir/g.txt"), LeftFileOf(g, dir.Path("left/"), dir.Path("right/")));
}

TEST_F(DirCompareThreadTest, ACancelledListingSkipsTheRightSide) {
    dir.WriteFile("right/rightonly.txt", "r");
    // The cancel is set before the listing starts, so no row may be right-only and rightonly.txt
    // is never listed.
    model.CancelOperation = true;
    TThreadListFolderPair listing(model);
    listing.Init(dir.Path("left/"), dir.Path("right/"), {});
    listing.Start();
    listing.WaitFor();
    for (const auto& row : listing.rows) EXPECT_FALSE(row->RightOnly) << row->FileName;
}

// Links are compared as diff -r and cmp compare them, by the files they point
// to; a link whose target is missing stands for its target text (diff -rq
// only reports those as errors).
class DirCompareLinksTest : public DirCompareThreadTest {
protected:
    // This SetUp replaces the base one, so only these link cases exist and Run lists exactly ten
    // entries. t/hello and t/world have the same length and t/longer does not, which decides
    // between FC_LOOSE_COPY and FC_SIZE_DIFFERENT.
    void SetUp() override {
        dir.WriteFile("t/hello", "hello\n");
        dir.WriteFile("t/world", "world\n");
        dir.WriteFile("t/longer", "longer text\n");
        dir.MakeFolder("left");
        dir.MakeFolder("right");
        // Targets are relative to the link's folder, so ../t/hello reaches t/hello from both left/
        // and right/.
        Links("same", "../t/hello", "../t/hello");
        Links("other-target", "../t/hello", "../t/world");
        Links("other-size", "../t/hello", "../t/longer");
        Links("dangling-same", "nowhere", "nowhere");
        // nowhere1 and nowhere2 have the same length, so these dangling texts differ in content
        // only; nowhere-at-all in the next pair is longer.
        Links("dangling-other", "nowhere1", "nowhere2");
        Links("dangling-longer", "nowhere", "nowhere-at-all");
        Link("left/dangling-vs-file", "nowhere");
        dir.WriteFile("right/dangling-vs-file", "hello\n");
        Link("left/link-vs-file", "../t/hello");
        dir.WriteFile("right/link-vs-file", "hello\n");
        dir.WriteFile("left/file-vs-link", "hello\n");
        Link("right/file-vs-link", "../t/hello");
        dir.WriteFile("left/file-vs-dangling", "hello\n");
        Link("right/file-vs-dangling", "nowhere");
    }
    void Link(const std::string& relative, const std::string& target) {
        ASSERT_EQ(0, symlink(target.c_str(), dir.Path(relative).c_str())) << relative;
    }
    void Links(const std::string& name, const std::string& left, const std::string& right) {
        Link("left/" + name, left);
        Link("right/" + name, right);
    }
};

TEST_F(DirCompareLinksTest, LinksAreComparedByWhatTheyPointTo) {
    const struct {
        const char* file;
        TFileCompareResult want;
    } cases[] = {
        {"same", FC_IDENTICAL},             // diff -rq: nothing
        {"other-target", FC_LOOSE_COPY},    // diff -rq: differ
        {"other-size", FC_SIZE_DIFFERENT},  // diff -rq: differ
        {"link-vs-file", FC_IDENTICAL},     // diff -rq: nothing
        {"file-vs-link", FC_IDENTICAL},     // diff -rq: nothing
        {"dangling-same", FC_IDENTICAL},    // the same target text
        {"dangling-other", FC_LOOSE_COPY},  // texts of one length
        {"dangling-longer", FC_SIZE_DIFFERENT},
        {"dangling-vs-file", FC_SIZE_DIFFERENT},
        {"file-vs-dangling", FC_SIZE_DIFFERENT},
    };
    for (int run = 0; run < 2; ++run) {  // the second run from the cache
        // Run lists the left tree again each time, so the second pass builds new entries and gets
        // its verdicts through the cache.
        Run();
        ASSERT_EQ(std::size(cases), entries.size());
        for (const auto& c : cases) EXPECT_EQ(c.want, StatusOf(c.file)) << c.file << " run " << run;
    }
    // A target that changes is seen, though the link itself did not change.
    dir.WriteFile("t/world", "hello\n");
    // A fixed past time makes t/world's modification time differ from the one its first write had,
    // so the stored verdict for other-target no longer matches.
    ASSERT_TRUE(platform::SetLastWriteTime(dir.Path("t/world"), platform::FileTimeFromUnix(1600000000, 0)));
    Run();
    EXPECT_EQ(FC_IDENTICAL, StatusOf("other-target"));
}

// RightFileOf removes the left root from Path and joins the rest under the right root, with or
// without trailing slashes: /l/a/b/ with roots /l and /r gives /r/a/b/f.txt.
TEST(RightFileOf, JoinsTheRelativeFolderUnderTheRightRoot) {
    TFileEntryCompare e;
    e.FileName = "f.txt";
    e.Path = "/l/a/b/";
    EXPECT_EQ("/r/a/b/f.txt", RightFileOf(e, "/l", "/r"));
    EXPECT_EQ("/r/a/b/f.txt", RightFileOf(e, "/l/", "/r/"));
    e.Path = "/l/";
    // A file directly under the left root has an empty relative folder and lands directly under
    // the right root.
    EXPECT_EQ("/r/f.txt", RightFileOf(e, "/l", "/r"));
}

}  // namespace
}  // namespace tandrel
