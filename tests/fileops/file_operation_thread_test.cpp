/*
 * Runs TThreadFileOperation on a temporary tree, always calling Init, Start and WaitFor in that
 * order. The tests then check the report's outcome for each item, its counters, the failure lines
 * handed out by TakeLines, and that the conflict callback runs on the worker thread. The fixture
 * shares one stop token and one progress list with the job, so a test can pause or cancel the
 * worker from outside.
 */
#include "fileops/file_operation_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::ReadBytes;
using testing::TempDir;

class FileOperationThreadTest : public ::testing::Test {
protected:
    void Run(platform::TreeOperation operation, std::vector<std::string> items) {
        job.Init(operation, std::move(items), dest);
        job.Start();
        job.WaitFor();
        // After WaitFor returns, the worker's running flag must already be false, so every test
        // that uses Run also checks that the thread ended.
        EXPECT_FALSE(job.threadRunning);
    }

    TempDir dir;
    std::string dest = dir.MakeFolder("dest");
    TStopToken token;
    TThreadStringList progress;
    // Declared last because members are built in declaration order, and the job takes the token
    // and the progress list's address, which must exist first.
    TThreadFileOperation job{token, &progress};
};

// Copies on the worker; a taken name is asked of the starter's callback on
// the worker, and a missing item becomes a failure line for the log.
TEST_F(FileOperationThreadTest, CopiesAsksOnConflictsAndReportsFailures) {
    const std::string a = dir.WriteFile("src/a.txt", "aaaa");
    const std::string box = dir.MakeFolder("src/box");
    dir.WriteFile("src/box/inner.txt", "inner");
    dir.WriteFile("dest/a.txt", "old");
    std::vector<std::string> asked;
    const std::thread::id starter = std::this_thread::get_id();
    std::atomic<bool> askedOnWorker{false};
    job.OnConflict = [&](const std::string& source, const std::string& target) {
        // This compares against the starter's id, taken before Start, so it is true only when the
        // callback runs on another thread.
        askedOnWorker = std::this_thread::get_id() != starter;
        asked.push_back(source + " -> " + target);
        return platform::ConflictAnswer::Replace;
    };
    Run(platform::TreeOperation::Copy, {a, box, dir.Path("src/missing")});

    // Only a.txt collides, because dest/box does not exist yet and the missing item has no source,
    // so there is exactly one question.
    EXPECT_EQ(asked, std::vector<std::string>{a + " -> " + dest + "/a.txt"});
    EXPECT_TRUE(askedOnWorker);
    EXPECT_EQ(ReadBytes(dest + "/a.txt"), "aaaa");
    EXPECT_EQ(ReadBytes(dest + "/box/inner.txt"), "inner");
    EXPECT_TRUE(platform::FileExists(a)) << "a copy keeps its source";
    ASSERT_EQ(job.report.outcomes.size(), 3u);
    EXPECT_EQ(job.report.outcomes[2], platform::ItemOutcome::Failed);
    // The two files are the replaced a.txt and box/inner.txt; the missing item adds nothing.
    EXPECT_EQ(job.report.filesCopied, 2);
    EXPECT_EQ(job.bytesDone.load() > 0, true);
    const std::vector<std::string> lines = job.TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(dir.Path("src/missing")), std::string::npos) << lines[0];
    EXPECT_TRUE(job.TakeLines().empty()) << "each line is taken once";
}

TEST_F(FileOperationThreadTest, MovesAndSkipsWithoutAnAnswer) {
    const std::string a = dir.WriteFile("src/a.txt", "a");
    const std::string b = dir.WriteFile("src/b.txt", "b");
    dir.WriteFile("dest/b.txt", "kept");
    Run(platform::TreeOperation::Move, {a, b});
    EXPECT_FALSE(platform::PathExists(a));
    EXPECT_EQ(ReadBytes(dest + "/a.txt"), "a");
    EXPECT_EQ(ReadBytes(dest + "/b.txt"), "kept") << "no conflict callback: the item is skipped";
    EXPECT_EQ(ReadBytes(b), "b");
    EXPECT_EQ(job.report.outcomes, (std::vector<platform::ItemOutcome>{platform::ItemOutcome::Done,
                                                                       platform::ItemOutcome::Skipped}));
}

// A cancel set by the window while the worker sleeps in a pause stops it
// before it copies anything.
TEST_F(FileOperationThreadTest, ACancelDuringAPauseStopsTheWorker) {
    const std::string a = dir.WriteFile("src/a.txt", "a");
    token.PauseOperation = true;
    job.Init(platform::TreeOperation::Copy, {a}, dest);
    job.Start();
    while (token.PausedWorkers() == 0) std::this_thread::yield();
    // This is set only after PausedWorkers reports the worker asleep, so the cancel arrives during
    // the pause and not before the worker reaches it.
    token.CancelOperation = true;
    job.WaitFor();
    EXPECT_TRUE(job.report.cancelled);
    EXPECT_FALSE(platform::PathExists(dest + "/a.txt"));
    EXPECT_TRUE(platform::FileExists(a));
}

}  // namespace
}  // namespace tandrel
