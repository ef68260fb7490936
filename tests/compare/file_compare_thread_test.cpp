/*
 * Tests TThreadCompareFile, which compares two files on its own thread after Init and Start, and
 * reports through compareStatus, cacheHit, its byte counters, the exceptionCp checkpoint string
 * and its progress text. The fixture's Run helper follows the same Init, Start, WaitFor order for
 * every case and replaces the previous thread object, so a reference it returned is valid only
 * until the next Run. The cache's two ini files live in the test's temp folder, and TearDown lifts
 * any access denial so a locked folder cannot leak into the next test.
 */
#include "compare/file_compare_thread.h"

#include <gtest/gtest.h>

#include <string>

#include "compare/file_content_compare.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::TempDir;

class FileCompareThreadTest : public ::testing::Test {
protected:
    // Clearing the denial with an empty path keeps a folder locked by one test from making files
    // unreadable in the next.
    void TearDown() override { platform::test_hooks::DenyAccessBelow(""); }

    // Runs the thread the way the duplicate finder does and returns it finished.
    TThreadCompareFile& Run(const std::string& a, const std::string& b, bool useCache) {
        // Each Run destroys the previous thread, so a reference from an earlier Run must not be
        // used after the next call.
        thread = std::make_unique<TThreadCompareFile>(model, cache);
        thread->Init(a, b, useCache);
        thread->Start();
        // WaitFor comes before the threadRunning check; reading it earlier could still see the
        // thread running.
        thread->WaitFor();
        EXPECT_FALSE(thread->threadRunning);
        return *thread;
    }

    TempDir dir;
    ScanModel model;
    TCompareCache cache{dir.Path("cache/identical.ini"), dir.Path("cache/loose.ini")};
    std::unique_ptr<TThreadCompareFile> thread;
};

TEST_F(FileCompareThreadTest, ReadsTheFilesWithoutCache) {
    // One block plus 3 bytes puts the changed last byte in a short second block, so both the
    // full-block and partial-block reads are exercised.
    const std::string big(kCompareBlockSize + 3, 'q');
    std::string changed = big;
    changed.back() = 'r';
    const struct {
        const char* name;
        std::string a, b;
        TFileCompareResult want;
    } cases[] = {
        {"two empty files", "", "", FC_IDENTICAL},
        {"last byte differs", big, changed, FC_LOOSE_COPY},
        {"equal", big, big, FC_IDENTICAL},
        {"sizes differ", "ab", "abc", FC_SIZE_DIFFERENT},
    };
    for (const auto& c : cases) {
        // The cache is empty here, so even with useCache true every verdict comes from reading the
        // files and cacheHit stays false.
        TThreadCompareFile& t = Run(dir.WriteFile("a", c.a), dir.WriteFile("b", c.b), true);
        EXPECT_EQ(c.want, t.compareStatus.load()) << c.name;
        EXPECT_FALSE(t.cacheHit) << c.name;
    }
    // The thread only reports its verdict; it stores nothing in the cache itself, so both counts
    // are still 0 after four comparisons.
    EXPECT_EQ(0, cache.IdenticalCount() + cache.DifferentCount()) << "the caller records verdicts";

    TThreadCompareFile& t = Run(dir.WriteFile("a", big), dir.WriteFile("b", big), false);
    EXPECT_EQ(big.size(), t.totalBytesRead.load());
    EXPECT_EQ(big.size(), t.fileSize.load());
    // The progress text shows two decimals, so the 3 bytes past the block do not show and both
    // sides read 4.00MB.
    EXPECT_EQ("processed 4.00MB of 4.00MB\r\n", t.Progress().GetText());
}

TEST_F(FileCompareThreadTest, MissingAndUnreadableFiles) {
    const std::string a = dir.WriteFile("a", "same");
    const std::string locked = dir.WriteFile("locked/b", "same");
    EXPECT_EQ(FC_FILE_MISSING, Run(a, dir.Path("missing"), true).compareStatus.load());
    // A missing file gives FC_FILE_MISSING whichever side it is on and whether or not the cache is
    // used.
    EXPECT_EQ(FC_FILE_MISSING, Run(dir.Path("missing"), a, false).compareStatus.load());
    EXPECT_EQ("cp7", thread->exceptionCp);
    platform::test_hooks::DenyAccessBelow(dir.Path("locked"));
    // A file that exists but cannot be opened gives FC_ACCESS_VIOLATION, not FC_FILE_MISSING.
    EXPECT_EQ(FC_ACCESS_VIOLATION, Run(a, locked, true).compareStatus.load());
    EXPECT_EQ("cannot be read", CompareResultText(thread->compareStatus));
}

TEST_F(FileCompareThreadTest, CacheAnswersInEitherOrderWithoutOpeningTheFiles) {
    const std::string a = dir.WriteFile("locked/a", "one");
    const std::string b = dir.WriteFile("locked/b", "two");
    // The verdict is stored while the files are still readable, and with contents that differ, so
    // only a cache answer can return FC_IDENTICAL.
    cache.Store(a, b, FC_IDENTICAL);
    // Unreadable now: only the cache can answer.
    platform::test_hooks::DenyAccessBelow(dir.Path("locked"));
    for (auto [first, second] : {std::pair{a, b}, std::pair{b, a}}) {
        TThreadCompareFile& t = Run(first, second, true);
        EXPECT_EQ(FC_IDENTICAL, t.compareStatus.load());
        EXPECT_TRUE(t.cacheHit);
        // A cache hit ends at a different checkpoint than the missing-file path above.
        EXPECT_EQ("cp5", t.exceptionCp);
    }
    // Without the cache the thread has to open the locked files, so the stored verdict is ignored
    // and access fails.
    TThreadCompareFile& uncached = Run(a, b, false);
    EXPECT_EQ(FC_ACCESS_VIOLATION, uncached.compareStatus.load());
    EXPECT_FALSE(uncached.cacheHit);
}

TEST_F(FileCompareThreadTest, CancelGivesCancelled) {
    const std::string big(2 * kCompareBlockSize, 'z');
    // Cancel is set before the thread starts, yet one block is still read: the flag is checked
    // only after a block, as the count below shows.
    model.CancelOperation = true;
    TThreadCompareFile& t = Run(dir.WriteFile("a", big), dir.WriteFile("b", big), false);
    EXPECT_EQ(FC_CANCELLED, t.compareStatus.load());
    EXPECT_EQ(kCompareBlockSize, t.totalBytesRead.load());
    // A cancelled comparison has no result text.
    EXPECT_EQ("", CompareResultText(t.compareStatus));
}

}  // namespace
}  // namespace tandrel
