/*
 * Drives TThreadDiskTreemap jobs against one ScanModel per test: each test calls PrepareScan, then
 * Start and WaitFor, and checks the model, the temporary snapshot and the messages recorded. A
 * live scan of a folder writes a temporary snapshot. The tests copy it and load it back through
 * the same job class, then compare model images. Folder-visit hooks let a test cancel or throw at
 * a chosen folder. Pause tests shorten the pause step and set it back to zero at their end.
 */
#include "scan/scan_job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "common/date_time.h"
#include "platform/file_system.h"
#include "scan/folder_records.h"
#include "scan/scan_test_helpers.h"
#include "scan/snapshot_details.h"
#include "scan/snapshot_file.h"
#include "scan/snapshot_lines.h"
#include "scan/tree_size_tree.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

// Returns once a worker sleeps in its pause, so what is checked next cannot
// still move.
using testing::ChildNamed;
using testing::ModelImage;
using testing::RecordingMessages;
using testing::TempDir;

// Fixture that gives every test its own snapshots folder and a message recorder, so shown messages
// and error lines can be counted.
class ScanJobTest : public ::testing::Test {
protected:
    // Runs before each test. Bare snapshot names then resolve in this test's folder, as the last
    // test relies on.
    void SetUp() override { model.SnapshotsPath = snapshots.path(); }
    // The hooks capture the test's locals by reference, so clearing the hook here keeps a lambda
    // from running after its test has ended.
    void TearDown() override { test_hooks::SetFolderVisitHook({}); }

    // Runs the job on path the way the scan command does.
    void RunJob(const std::string& path, TThreadDiskTreemap& job) {
        // PrepareScan must run before Start. It clears CancelOperation, PauseOperation and the
        // recorded temp snapshot, so a job started after a cancelled one does not begin cancelled.
        PrepareScan(model, path, false);
        job.Start();
        job.WaitFor();
        // WaitFor must not return while the worker still runs, so the flag has to be clear here.
        EXPECT_FALSE(job.threadRunning);
    }
    // A copy of the temporary snapshot, as a saved snapshot would be.
    std::string CopyOfTempSnapshot() {
        const std::string copy = snapshots.Path("copy.snapshot");
        // Copied under a .snapshot name because the load's PrepareScan deletes a recorded
        // temporary snapshot but leaves saved snapshots alone.
        EXPECT_TRUE(platform::CopyFile(model.TempSnapshotFn, copy, false));
        return copy;
    }

    RecordingMessages messages;
    TempDir snapshots;
    ScanModel model;
};

// Scans a folder of awkward names, reloads the written snapshot, and needs every name and count to
// come back unchanged.
TEST_F(ScanJobTest, LiveScanSavedAndLoadedAgainGivesTheSameModel) {
    TempDir dir;
    // Names the line format must escape, and bytes that are not UTF-8.
    dir.WriteFile("pipe|name.txt", "12345");
    dir.WriteFile("line\nbreak", "1");
    dir.WriteFile("carriage\rreturn", "22");
    // A name that already looks like an escape must come back literally, not as a decoded pipe.
    dir.WriteFile("literal%7C", "333");
    dir.WriteFile("bad\xff\xfe", "4444");
    dir.WriteFile("dir|x/inner%25", "55555");
    dir.WriteFile("Sub/deeper/file", std::string(1000, 'f'));
    dir.MakeFolder("empty");

    TThreadDiskTreemap scan(model);
    RunJob(dir.path(), scan);
    ASSERT_FALSE(scan.Failed()) << scan.ErrorText();
    EXPECT_TRUE(scan.IsLiveScan());
    testing::ExpectFinishedModelInvariants(model);
    TDirectoryEntry* root = model.DirectoryEntries[0];
    EXPECT_EQ(root->TotalSize, model.LastScanStats.Size);
    EXPECT_EQ(root->TotalFiles, model.LastScanStats.FilesCount);
    EXPECT_EQ(root->TotalDirs, model.LastScanStats.DirectoriesCount);
    // Seven files: the five top-level ones, dir|x/inner%25 and Sub/deeper/file. The empty folder
    // adds no file.
    EXPECT_EQ(model.LastScanStats.FilesCount, 7);
    ASSERT_NE(model.TempSnapshotFn, "");
    EXPECT_EQ(model.TempSnapshotRootPath, dir.path());
    const std::vector<std::string> scanned = ModelImage(model);
    // Saved before the load, because the load refills this same model.
    const TDirectoryStats scanStats = model.LastScanStats;

    const std::string saved = CopyOfTempSnapshot();
    TThreadDiskTreemap load(model);
    RunJob(saved, load);
    ASSERT_FALSE(load.Failed()) << load.ErrorText();
    EXPECT_FALSE(load.IsLiveScan());
    // Zero skipped lines means every escaped name parsed back as one valid line.
    EXPECT_EQ(load.SkippedLines(), 0);
    testing::ExpectFinishedModelInvariants(model);
    EXPECT_EQ(ModelImage(model), scanned);
    for (const char* name : {"pipe|name.txt", "line\nbreak", "carriage\rreturn", "literal%7C", "bad\xff\xfe"})
        EXPECT_NE(ChildNamed(model.Root(), name), nullptr) << name;
    EXPECT_NE(ChildNamed(ChildNamed(model.Root(), "dir|x"), "inner%25"), nullptr);
    // A load marks everything for one full rebuild and keeps the live counts.
    model.DiskTreeMapEntries.ForEach([](TDiskTreeMapEntry& n) { EXPECT_TRUE(n._Modified); });
    model.DirectoryEntries.ForEach([](TDirectoryEntry& r) { EXPECT_EQ(r._ModifiedCount, 1); });
    EXPECT_EQ(model.LastScanStats.Size, scanStats.Size);
    EXPECT_TRUE(messages.shown.empty());
    // The tree of folder sizes comes ready, except where no view takes it.
    EXPECT_NE(model.PreparedTreeSize, nullptr);
    // With no view queued for the directory records, the load neither builds the folder-size tree
    // nor links the root record to a tree node. The same copy can be loaded again because
    // PrepareScan never deletes it.
    model.QueueNewDirectoryEntries = false;
    TThreadDiskTreemap loadForNoView(model);
    RunJob(saved, loadForNoView);
    EXPECT_EQ(model.PreparedTreeSize, nullptr);
    EXPECT_EQ(model.DirectoryEntries[0]->TreeNodeX, nullptr);
}

TEST_F(ScanJobTest, CancelledScanKeepsThePartialModelAndSavesIt) {
    TempDir dir;
    dir.WriteFile("a.txt", "0123456789");
    dir.WriteFile("beta/y", "yy");
    dir.WriteFile("beta/sub/z", "zzz");
    dir.MakeFolder("gamma");
    test_hooks::SetFolderVisitHook([&](const std::string& path) {
        if (path == dir.Path("beta/sub")) model.CancelOperation = true;
    });
    TThreadDiskTreemap scan(model);
    RunJob(dir.path(), scan);
    EXPECT_FALSE(scan.Failed());
    EXPECT_EQ(model.LastScanStats.FilesCount, 2);
    EXPECT_EQ(model.LastScanStats.Size, 12);
    // The tree says it is partial, and counts the folders it entered.
    EXPECT_TRUE(model.PartialTree);
    EXPECT_EQ(model.DirectoryEntries[0]->TotalDirs, 2);  // beta and beta/sub, not gamma
    ASSERT_TRUE(platform::FileExists(model.TempSnapshotFn));
    // The header's counts describe the body that was written, and its date is the tree's.
    TSnapshotDetails details = GetSnapshotDetails(model, model.TempSnapshotFn);
    EXPECT_EQ(details.FilesCount, 2);
    EXPECT_EQ(details.SizeInBytes, 12);
    EXPECT_EQ(FormatDateTimeMs(details.SnapshotCreatedDt), FormatDateTimeMs(model.SnapshotDate));

    // Cleared so the cancelling hook cannot act during the load.
    test_hooks::SetFolderVisitHook({});
    const std::string saved = CopyOfTempSnapshot();
    TThreadDiskTreemap load(model);
    RunJob(saved, load);
    ASSERT_FALSE(load.Failed()) << load.ErrorText();
    // A load that ran to its end is whole, dated as the snapshot list dates it.
    EXPECT_FALSE(model.PartialTree);
    EXPECT_EQ(model.SnapshotDate, GetSnapshotDetails(model, saved).SnapshotCreatedDt);
    TDiskTreeMapEntry* beta = ChildNamed(model.Root(), "beta");
    ASSERT_NE(beta, nullptr);
    ASSERT_NE(ChildNamed(beta, "sub"), nullptr);
    EXPECT_EQ(ChildNamed(model.Root(), "gamma"), nullptr);
    // The reloaded tree holds only the 12 bytes that the cancelled scan wrote.
    EXPECT_EQ(model.Root()->SizeTotal, 12);
}

// A scan started paused must build nothing beyond what PrepareScan made until the flag is cleared.
// A 5 ms pause step keeps the worker checking the flag often.
TEST_F(ScanJobTest, PausedScanMakesNoProgressUntilResumed) {
    test_hooks::SetPauseStepMs(5);
    TempDir dir;
    dir.WriteFile("a/b/c.txt", "c");
    PrepareScan(model, dir.path(), false);
    // Set after PrepareScan, because PrepareScan clears the pause flag.
    model.PauseOperation = true;
    TThreadDiskTreemap scan(model);
    scan.Start();
    // Checked once the worker sleeps in its pause, not after a guessed time.
    while (model.PausedWorkers() == 0 && scan.threadRunning) std::this_thread::yield();
    ASSERT_GT(model.PausedWorkers(), 0);
    EXPECT_TRUE(scan.threadRunning);
    {
        // Counts are read under csTreemap so no worker can change them meanwhile. The root record
        // plus the two tree entries from PrepareScan (root and free space) mean nothing was
        // scanned yet.
        std::lock_guard<std::recursive_mutex> lock(model.csTreemap);
        EXPECT_EQ(model.DirectoryEntries.Count(), 1);
        EXPECT_EQ(model.DiskTreeMapEntries.Count(), 2);
    }
    model.PauseOperation = false;
    scan.WaitFor();
    EXPECT_FALSE(scan.threadRunning);
    EXPECT_EQ(model.LastScanStats.FilesCount, 1);
    // Back to the default step so later tests pause normally.
    test_hooks::SetPauseStepMs(0);
}

// The hook throws inside the worker. The job ends failed, shows exactly one message equal to its
// error text, and records no temporary snapshot.
TEST_F(ScanJobTest, ExceptionInTheWorkerEndsTheJobWithAnError) {
    TempDir dir;
    dir.WriteFile("sub/f", "x");
    test_hooks::SetFolderVisitHook([&](const std::string& path) {
        if (path == dir.Path("sub")) throw std::runtime_error("disk vanished");
    });
    TThreadDiskTreemap scan(model);
    RunJob(dir.path(), scan);
    EXPECT_TRUE(scan.Failed());
    EXPECT_NE(scan.ErrorText().find("disk vanished"), std::string::npos);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], scan.ErrorText());
    EXPECT_EQ(model.TempSnapshotFn, "");
}

// A snapshot of 5000 file lines whose compressed body is cut at two thirds. The start still
// inflates, so the load begins and then fails. It must report the file name, show one message and
// leave neither tree children nor directory records behind.
TEST_F(ScanJobTest, DamagedSnapshotFailsAndLeavesNoHalfModel) {
    SnapshotLinesWriter writer;
    writer.Add("|files.v2|");
    writer.Add("|/r/");
    for (int i = 0; i < 5000; ++i)
        writer.Add("f" + std::to_string(i) + "|1|2020-01-01 00:00:00.000|2020-01-01 00:00:00.000|32");
    std::string body = writer.TakeCompressed();
    const std::string file = snapshots.Path("damaged.snapshot");
    ASSERT_TRUE(SaveExtendedVolume(file, "|version|\r\n3\r\n", body.substr(0, body.size() * 2 / 3)));

    TThreadDiskTreemap load(model);
    RunJob(file, load);
    EXPECT_TRUE(load.Failed());
    EXPECT_NE(load.ErrorText().find(file), std::string::npos);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(model.Root()->ChildrenEntries.empty());
    EXPECT_TRUE(model.DirectoryEntries.Empty());
}

// A plain-text snapshot: the line with the dates x and y is still accepted, and only "broken" is
// skipped. The load succeeds, reports one skipped line in the error lines, and the root holds 5
// bytes.
TEST_F(ScanJobTest, SnapshotWithBadLinesLoadsAndSaysSo) {
    const std::string file = snapshots.WriteFile("plain.snapshot", "|files.v2|\r\n|/r/\r\nok|5|x|y|32\r\nbroken\r\n");
    TThreadDiskTreemap load(model);
    RunJob(file, load);
    ASSERT_FALSE(load.Failed()) << load.ErrorText();
    EXPECT_EQ(load.SkippedLines(), 1);
    ASSERT_EQ(messages.errorLines.size(), 1u);
    EXPECT_NE(messages.errorLines[0].find("loaded with 1 lines skipped"), std::string::npos);
    EXPECT_EQ(model.Root()->SizeTotal, 5);
}

// Start on a path that does not exist starts no thread and fails at once with the exact path in
// the text.
TEST_F(ScanJobTest, MissingPathStartsNothing) {
    PrepareScan(model, snapshots.Path("nothing_here"), false);
    TThreadDiskTreemap job(model);
    job.Start();
    EXPECT_FALSE(job.threadRunning);
    EXPECT_TRUE(job.Failed());
    EXPECT_EQ(job.ErrorText(), "Path not found: " + snapshots.Path("nothing_here"));
}

// PrepareScan deletes the recorded temporary snapshot, clears its records and both flags, stores
// the scan path, and leaves a fresh tree of two entries.
TEST_F(ScanJobTest, PrepareScanClearsFlagsAndTheRecordedTempSnapshot) {
    const std::string temp = snapshots.WriteFile("old_20200101.temp_snapshot", "x");
    const std::string saved = snapshots.WriteFile("kept.snapshot", "x");
    model.TempSnapshotFn = temp;
    model.TempSnapshotRootPath = "/old";
    model.CancelOperation = true;
    model.PauseOperation = true;
    PrepareScan(model, snapshots.path(), false);
    EXPECT_FALSE(platform::FileExists(temp));
    EXPECT_EQ(model.TempSnapshotFn, "");
    EXPECT_EQ(model.TempSnapshotRootPath, "");
    EXPECT_FALSE(model.CancelOperation || model.PauseOperation);
    EXPECT_EQ(model.ScanPath, snapshots.path());
    EXPECT_EQ(model.DiskTreeMapEntries.Count(), 2);

    model.TempSnapshotFn = saved;  // a saved snapshot is never deleted
    PrepareScan(model, "kept.snapshot", false);
    EXPECT_TRUE(platform::FileExists(saved));
    EXPECT_EQ(model.ScanPath, saved);  // a bare name is found in the snapshots folder
}

}  // namespace
}  // namespace tandrel
