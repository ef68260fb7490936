/*
 * Checks that live disk changes keep a scanned model equal to what a fresh scan would show. A
 * fixture tree is scanned into a ScanModel, and a TShellChangeThread watches it. Each batch the
 * watcher delivers is applied to the model under csTreemap, the way the window does it. Tests
 * change the disk, then wait for the model's image, a map of full path to total size, to match
 * either a fresh scan or an expectation worked out by hand. Waiting counts batches on a condition
 * variable with a deadline instead of sleeping. TearDown drops the watcher before resetting the
 * test hooks, which limit watches, hold reading and observe the folder walk.
 */
#include "scan/change_watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "common/paths.h"
#include "platform/file_system.h"
#include "scan/disk_scanner.h"
#include "scan/folder_records.h"
#include "scan/scan_model.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::TempDir;

// Holds csTreemap for the whole rescan; the model is reset first, so rescanning an already filled
// model (as the case test does) starts clean.
void Scan(ScanModel& model, const std::string& path) {
    std::lock_guard lock(model.csTreemap);
    model.ResetTreemap(path, false);
    model.ResetDirectoryEntries();
    model.SnapshotLines.Clear();
    ScanDirectoryToTreemap(model, path, model.Root(), nullptr, platform::FindRecord{});
}

// Removed nodes and the free-space entry are left out, so two images compare only live paths;
// folder sizes include everything below them.
std::map<std::string, std::int64_t> Image(ScanModel& model) {
    std::map<std::string, std::int64_t> image;
    std::lock_guard lock(model.csTreemap);
    model.DiskTreeMapEntries.ForEach([&](TDiskTreeMapEntry& node) {
        if (!IsRemovedNode(&node) && &node != model.FreeSpaceEntry) image[NodeFullPath(&node)] = node.SizeTotal;
    });
    return image;
}

// A scanned fixture tree with a watcher whose batches edit the model, as the
// window does; tests wait on what the callbacks report, never on a clock.
class ChangeWatcherTest : public ::testing::Test {
public:
    // Gives known sizes 100, 2000 and 30; outside is a sibling of tree, so moves between them
    // cross the watched root.
    void SetUp() override {
        dir.WriteFile("tree/a/one.txt", std::string(100, 'x'));
        dir.WriteFile("tree/a/deep/two.bin", std::string(2000, 'y'));
        dir.WriteFile("tree/b/three.txt", std::string(30, 'z'));
        dir.MakeFolder("outside");
        root = dir.Path("tree");
        Scan(model, root);
    }
    void TearDown() override {
        // The worker stops before the hooks it may be calling are reset.
        watcher.reset();
        test_hooks::SetWatchLimit(0);
        test_hooks::HoldWatcherReading(false);
        test_hooks::SetFolderVisitHook({});
    }

    // Batches edit the model, messages and readiness are recorded.
    TWatcherEvents Events() {
        TWatcherEvents events;
        // The model lock is released before mutex is taken, so the two are never held together
        // here.
        events.OnChange = [this](std::vector<TDiskChange> changes) {
            {
                std::lock_guard lock(model.csTreemap);
                TStopToken running;
                ApplyDiskChangeBatch(running, model, changes);
            }
            std::lock_guard lock(mutex);
            ++batches;
            changed.notify_all();
        };
        events.OnMessage = [this](const std::string& text) {
            std::lock_guard lock(mutex);
            messages.push_back(text);
            changed.notify_all();
        };
        events.OnReady = [this] {
            std::lock_guard lock(mutex);
            ready = true;
            changed.notify_all();
        };
        return events;
    }

    void Watch() {
        watcher = std::make_unique<TShellChangeThread>(root, Events());
        ASSERT_TRUE(watcher->Start());
        std::unique_lock lock(mutex);
        // A message also ends the wait, so a start that reports a problem (such as the watch
        // limit) does not hang; capped at 20 seconds.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [this] { return ready || !messages.empty(); }));
    }

    // Waits, batch by batch, until the model passes the check.
    template <typename Check>
    bool WaitUntil(Check check) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::unique_lock lock(mutex);
        for (;;) {
            lock.unlock();
            const bool done = check();
            lock.lock();
            if (done) return true;
            const int seen = batches;
            if (!changed.wait_until(lock, deadline, [&] { return batches != seen; })) return false;
        }
    }
    bool WaitForImage(const std::map<std::string, std::int64_t>& expected) {
        if (WaitUntil([&] { return Image(model) == expected; })) return true;
        // On timeout both maps are printed entry by entry so the difference can be read off.
        for (const auto& [path, size] : Image(model)) ADD_FAILURE() << "have " << path << " " << size;
        for (const auto& [path, size] : expected) ADD_FAILURE() << "want " << path << " " << size;
        return false;
    }
    // A separate model scanned from disk now serves as the reference image.
    std::map<std::string, std::int64_t> FreshScan() {
        ScanModel fresh;
        Scan(fresh, root);
        return Image(fresh);
    }
    bool WaitForMessage(const std::string& text) {
        std::unique_lock lock(mutex);
        // Waits up to 60 seconds for exactly this text among all messages received so far.
        return changed.wait_for(lock, std::chrono::seconds(60),
                                [&] { return std::find(messages.begin(), messages.end(), text) != messages.end(); });
    }
    static void Move(const std::string& from, const std::string& to) {
        // ASSERT here returns only from Move; the calling test goes on.
        ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0) << from;
    }

    TempDir dir;
    std::string root;
    ScanModel model;
    std::unique_ptr<TShellChangeThread> watcher;
    std::mutex mutex;
    std::condition_variable changed;
    // Counted under mutex; WaitUntil watches it change to know a new batch was applied.
    int batches = 0;
    bool ready = false;
    std::vector<std::string> messages;
};

// Each change, made while the tree is watched, ends in what a fresh scan of
// the disk shows.
TEST_F(ChangeWatcherTest, ChangesOnDiskEndInWhatAFreshScanShows) {
    struct Case {
        const char* what;
        std::function<void(ChangeWatcherTest&)> change;
    };
    // The cases run in order on one watcher and build on each other: copied is moved in and later
    // moved out, and deep is renamed to deeper, filled, then deleted.
    const Case cases[] = {
        {"a folder with files made in place",
         [](ChangeWatcherTest& t) {
             t.dir.WriteFile("tree/made/x1.txt", "1111");
             t.dir.WriteFile("tree/made/inner/x2.txt", std::string(5000, '2'));
         }},
        {"a folder with files moved in from outside",
         [](ChangeWatcherTest& t) {
             t.dir.WriteFile("outside/copied/c1.txt", std::string(700, 'c'));
             t.dir.WriteFile("outside/copied/sub/c2.txt", std::string(800, 'c'));
             Move(t.dir.Path("outside/copied"), t.dir.Path("tree/b/copied"));
         }},
        {"a file grown by 1 MB",
         [](ChangeWatcherTest& t) { t.dir.WriteFile("tree/a/deep/two.bin", std::string(2000 + 1048576, 'y')); }},
        {"a file renamed in its folder",
         [](ChangeWatcherTest& t) { Move(t.dir.Path("tree/a/one.txt"), t.dir.Path("tree/a/uno.txt")); }},
        {"a renamed folder, then a file written in it",
         [](ChangeWatcherTest& t) {
             Move(t.dir.Path("tree/a/deep"), t.dir.Path("tree/a/deeper"));
             t.dir.WriteFile("tree/a/deeper/after.txt", std::string(300, 'r'));
         }},
        {"a folder deleted with everything in it",
         [](ChangeWatcherTest& t) {
             platform::DeleteFile(t.dir.Path("tree/a/deeper/two.bin"));
             platform::DeleteFile(t.dir.Path("tree/a/deeper/after.txt"));
             platform::RemoveFolder(t.dir.Path("tree/a/deeper"));
         }},
        {"a folder moved out of the tree, then changed there",
         [](ChangeWatcherTest& t) {
             Move(t.dir.Path("tree/b/copied"), t.dir.Path("outside/gone"));
             // A write after the folder has left the tree must not appear in the model.
             t.dir.WriteFile("outside/gone/ignored.txt", "not ours");
         }},
    };
    Watch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(*this);
        EXPECT_TRUE(WaitForImage(FreshScan()));
    }
    std::lock_guard lock(mutex);
    // None of these changes should produce a message.
    EXPECT_TRUE(messages.empty());
}

TEST_F(ChangeWatcherTest, MovedFilesEmptyFoldersAndDatesFollowAsAFreshScanShowsThem) {
    Watch();
    // A file moved to another folder goes there, an empty new folder
    // appears, as a scan shows them, and a new file carries its
    // modification time.
    dir.MakeFolder("tree/empty");
    Move(dir.Path("tree/b/three.txt"), dir.Path("tree/a/moved.txt"));
    // Dated before it moves in, so the watcher sees it whole.
    dir.WriteFile("outside/marker.txt", "m");
    ASSERT_TRUE(
        platform::SetLastWriteTime(dir.Path("outside/marker.txt"), platform::FileTimeFromUnix(1'200'000'000, 0)));
    Move(dir.Path("outside/marker.txt"), dir.Path("tree/marker.txt"));
    EXPECT_TRUE(WaitForImage(FreshScan()));
    ScanModel fresh;
    Scan(fresh, root);
    // Both models are locked while their nodes are read.
    std::lock_guard lock(model.csTreemap);
    std::lock_guard freshLock(fresh.csTreemap);
    const TDiskTreeMapEntry* marker = NodeLookup(model, root + "/marker.txt");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->DateM, NodeLookup(fresh, root + "/marker.txt")->DateM) << "dated as a scan dates it";
    // A nonzero date shows the time was actually carried over, not two zeros matching.
    EXPECT_NE(marker->DateM, 0);
}

// "readme" and "README" side by side: a write to one moves that node and its
// folders only; the other keeps its size.
TEST_F(ChangeWatcherTest, AWriteToOneOfTwoNamesDifferingInCaseChangesThatNodeOnly) {
    dir.WriteFile("tree/c/readme", std::string(10, 'r'));
    dir.WriteFile("tree/c/README", std::string(20, 'R'));
    Scan(model, root);
    Watch();
    const struct {
        const char* name;
        std::int64_t size;
    } writes[] = {{"readme", 15}, {"README", 45}, {"readme", 60}};
    for (const auto& write : writes) {
        SCOPED_TRACE(std::string(write.name) + " to " + std::to_string(write.size));
        // Starts from the current image so only the written node and its folders change.
        auto expected = Image(model);
        const std::string path = root + "/c/" + write.name;
        ASSERT_EQ(expected.count(path), 1u);
        const std::int64_t growth = write.size - expected[path];
        expected[path] = write.size;
        expected[root + "/c"] += growth;
        expected[root] += growth;
        dir.WriteFile(std::string("tree/c/") + write.name, std::string(static_cast<std::size_t>(write.size), 'w'));
        EXPECT_TRUE(WaitForImage(expected));
    }
}

// Terminate stops the walk that adds the watches: asked before the worker
// began, nothing is walked; asked on entering the first folder below the
// root, nothing after it. The tree is then not reported as watched.
TEST_F(ChangeWatcherTest, TerminateStopsTheWalkAddingTheWatches) {
    const struct {
        const char* what;
        bool beforeStart;
        std::size_t walked;
    } cases[] = {{"before the worker began", true, 0}, {"on entering the first folder below the root", false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> walked;  // on the worker, read after the join
        watcher = std::make_unique<TShellChangeThread>(root, Events());
        test_hooks::SetFolderVisitHook([&](const std::string& path) {
            walked.push_back(path);
            // Runs on the worker: the root is let through, the first folder below it stops the
            // walk.
            if (path != root) watcher->Terminate();
        });
        if (c.beforeStart) watcher->Terminate();
        ASSERT_TRUE(watcher->Start());
        // After this the worker has finished, so walked may be read without a lock.
        watcher->WaitFor();
        test_hooks::SetFolderVisitHook({});
        EXPECT_EQ(walked.size(), c.walked);
        if (!walked.empty()) {
            EXPECT_EQ(walked.front(), root);
        }
        std::lock_guard lock(mutex);
        // A terminated walk must report neither readiness nor any message.
        EXPECT_FALSE(ready);
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(ChangeWatcherTest, ABurstLargerThanTheQueueIsReportedAndWatchingGoesOn) {
    Watch();
    // Reading is held so events pile up in the kernel queue.
    test_hooks::HoldWatcherReading(true);
    std::FILE* probe = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r");
    int limit = 16384;
    if (probe) {
        // Falls back to 16384 if the limit cannot be read.
        if (std::fscanf(probe, "%d", &limit) != 1) limit = 16384;
        std::fclose(probe);
    }
    // limit + 1 new files, e.g. 16385, each giving at least one event, so the queue must overflow.
    for (int i = 0; i <= limit; ++i) dir.WriteFile("tree/b/burst" + std::to_string(i), "");
    test_hooks::HoldWatcherReading(false);
    EXPECT_TRUE(WaitForMessage(kOverflowMessage));
    // The map stays usable: a later change still arrives.
    dir.WriteFile("tree/a/later.txt", std::string(10, 'l'));
    // After the overflow a single new file must still reach the model with size 10.
    EXPECT_TRUE(WaitUntil([&] {
        std::lock_guard lock(model.csTreemap);
        const TDiskTreeMapEntry* node = NodeLookup(model, root + "/a/later.txt");
        return node && node->SizeTotal == 10;
    }));
}

TEST_F(ChangeWatcherTest, TheWatchLimitIsReportedOnceAndTheWatchedFoldersStillFollow) {
    test_hooks::SetWatchLimit(2);  // the root and one folder of three
    Watch();
    {
        std::lock_guard lock(mutex);
        // The limit is reported exactly once, however many folders miss a watch.
        EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string(kWatchLimitMessage)), 1);
    }
    // The root is among the watched folders, so a write there must still arrive.
    dir.WriteFile("tree/top.txt", std::string(42, 't'));
    auto expected = Image(model);
    expected[root + "/top.txt"] = 42;
    expected[root] += 42;
    EXPECT_TRUE(WaitForImage(expected));
}

TEST(FileSystemWatcher, RunsAWorkerOnlyWhileActiveAndNeverOnAFile) {
    TempDir dir;
    const std::string file = dir.WriteFile("snapshot.txt", "x");
    TFileSystemWatcher watcher;
    int readies = 0;
    std::mutex mutex;
    std::condition_variable cv;
    TWatcherEvents events;
    events.OnChange = [](std::vector<TDiskChange>) {};
    events.OnReady = [&] {
        std::lock_guard lock(mutex);
        ++readies;
        cv.notify_all();
    };
    watcher.SetWatchedDir(dir.path());
    watcher.SetOnChange(events);
    // Not active until SetActived(true) starts a worker.
    EXPECT_FALSE(watcher.Actived());
    watcher.SetActived(true);
    {
        std::unique_lock lock(mutex);
        // Activating on a folder must report ready exactly once.
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return readies == 1; }));
    }
    watcher.SetActived(false);  // joins the worker
    watcher.SetWatchedDir(file);
    watcher.SetActived(true);  // a file is not watched: no ready, no message, no crash
    watcher.SetActived(false);
    EXPECT_EQ(readies, 1);
}

}  // namespace
}  // namespace tandrel
