/*
 * Tests TJobRunner, which runs one worker job at a time for a TJobSlot of the main window and
 * shows its progress window there. Run returns false while a job runs. The done step is called
 * once with the job, after the runner has let go of it and its window. A failure goes to the error
 * log unless the job says it reports its own. Closing the main window calls closed instead of
 * done, and destroying the runner ends its job. The last test starts every page's job through its
 * runner, cancels it, runs it again and checks the page's result.
 */
#include "gui/shell/job_runner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/date_time.h"
#include "compare/compare_result.h"
#include "gui/app/main_window.h"
#include "gui/compare/compare_directories_page.h"
#include "gui/compare/compare_snapshots_page.h"
#include "gui/disk/disk_treemap_view.h"
#include "gui/disk/scan_run.h"
#include "gui/shell/file_operation_panel.h"
#include "gui/tools/brenix_rcs_page.h"
#include "gui/tools/compare_files_page.h"
#include "gui/tools/duplicates_page.h"
#include "gui/tools/text_checks_page.h"
#include "gui/widgets/list_view_ex.h"
#include "gui/widgets/please_wait.h"
#include "platform/file_system.h"
#include "scan/check_ins.h"
#include "scan/scan_job.h"
#include "scan/scan_model.h"
#include "scan/snapshot_file.h"
#include "scan/text_checks.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::ReadBytes;
using testing::RecordingMessages;
using testing::TempDir;

class JobRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The window shares the fixture's model with the jobs the tests build.
        window = std::make_unique<TFormMain>(model, StartRequest{});
        window->show();
        // The first show starts a scan of "/" shortly after; none beside ours.
        if (auto* init = window->findChild<QTimer*>("TimerInit")) init->stop();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        messages = std::make_unique<RecordingMessages>();
        messages->answer = MessageAnswer::Ok;
        // Two files, of which only sub/b.txt has CR LF line ends, so the line-end search finds
        // exactly one file.
        dir.WriteFile("tree/a.txt", "hello");
        dir.WriteFile("tree/sub/b.txt", "line\r\nend\r\n");
    }
    void TearDown() override {
        TFileOperationPanel::SetConflictAnswerHook({});
        window.reset();
        messages.reset();
    }

    // Runs the event loop until the condition holds (at most 20 s).
    template <typename Condition>
    bool WaitFor(Condition condition) {
        // Polls at most 2000 times with 10 ms waits and checks the condition once more at the end.
        for (int i = 0; i < 2000 && !condition(); ++i) QTest::qWait(10);
        return condition();
    }

    // A line-end search of the fixture: a real job, quick to end.
    std::unique_ptr<TThreadTextChecks> TextJob() {
        TTextCheckOptions options;
        // The log files lie in their own folder, outside the searched tree.
        options.logs = {logs.Path("x.log"), logs.Path("error1.log"), logs.Path("error2.log")};
        auto job = std::make_unique<TThreadTextChecks>(model, &model.ProgressText);
        job->Init(TTextCheckJob::FindCrLf, dir.Path("tree"), "*", {}, false, options);
        return job;
    }

    // Looks at every top-level widget for a visible progress window, whichever runner owns it.
    bool ProgressWindowShown() const {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<TFormPleaseWait*>(top) && top->isVisible()) return true;
        return false;
    }

    std::string ErrorLog() { return window->WidgetsForTest().edErrorLog->toPlainText().toStdString(); }

    ScanModel model;
    std::unique_ptr<TFormMain> window;
    std::unique_ptr<RecordingMessages> messages;
    // dir holds the files searched and copied, logs the text checks' log files.
    TempDir dir, logs;
};

TEST_F(JobRunnerTest, DoneRunsOnceAfterTheProgressWindowHasGone) {
    TJobRunner runner(*window, TJobSlot::Tools);
    int done = 0;
    std::size_t found = 0;
    bool freeInDone = false;
    // The pause option is checked below by the Pause button showing in the progress window.
    ASSERT_TRUE(runner.Run(TextJob(), {.pause = true},
                           {.done = [&](TThreadTextChecks& job) {
                                ++done;
                                found = job.found.files.size();
                                // Records inside done whether the runner, its window and the main
                                // window's busy flag were already released at that point.
                                freeInDone = !runner.Running() && !runner.Window() && !window->OperationInProgress();
                            }}));
    ASSERT_TRUE(runner.Running());
    ASSERT_NE(runner.Window(), nullptr);
    // The runner's progress window is placed in the main window's slot for its TJobSlot.
    EXPECT_EQ(window->PleaseWaitSlot(TJobSlot::Tools).data(), runner.Window());
    EXPECT_TRUE(runner.Window()->isVisible());
    EXPECT_TRUE(runner.Window()->bPause->isVisibleTo(runner.Window()));
    // A second Run while one job is running is refused.
    EXPECT_FALSE(runner.Run(TextJob(), {}, {})) << "one job at a time";

    ASSERT_TRUE(WaitFor([&] { return done > 0; }));
    EXPECT_TRUE(freeInDone);
    // The search found the one CR LF file.
    EXPECT_EQ(found, 1u);
    QTest::qWait(300);  // polls past the end call nothing more
    EXPECT_EQ(done, 1);
    // The progress window was closed before done ran, and none is left open.
    EXPECT_FALSE(ProgressWindowShown());
}

// A treemap scan of a missing path fails; with reportsOwnFailure left false the runner writes the
// error line, with it true it writes nothing.
TEST_F(JobRunnerTest, AFailedJobGoesToTheErrorLineUnlessItShowsItsOwn) {
    const struct {
        bool reportsOwnFailure;
        bool line;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reportsOwnFailure);
        window->WidgetsForTest().edErrorLog->clear();
        // The scan path is missing, so the job fails.
        model.ScanPath = dir.Path("missing");
        TJobRunner runner(*window, TJobSlot::TreemapScan);
        int done = 0;
        runner.Run(std::make_unique<TThreadDiskTreemap>(model), {.reportsOwnFailure = c.reportsOwnFailure},
                   {.done = [&](TThreadDiskTreemap& job) {
                        EXPECT_TRUE(job.Failed());
                        ++done;
                    }});
        // done is still called for a failed job, once, and sees Failed as true.
        ASSERT_TRUE(WaitFor([&] { return !runner.Running(); }));
        EXPECT_EQ(done, 1);
        EXPECT_EQ(ErrorLog().find("Path not found: " + dir.Path("missing")) != std::string::npos, c.line)
            << ErrorLog();
    }
}

// Closing the main window ends the running job; closed runs once, done never, and the slot and the
// log are left empty.
TEST_F(JobRunnerTest, ClosingTheWindowEndsTheJobWithoutItsDoneStep) {
    TJobRunner runner(*window, TJobSlot::Tools);
    int done = 0, closed = 0;
    runner.Run(TextJob(), {}, {.done = [&](TThreadTextChecks&) { ++done; }, .closed = [&] { ++closed; }});
    window->close();
    ASSERT_TRUE(WaitFor([&] { return !runner.Running(); }));
    EXPECT_EQ(done, 0);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(runner.Window(), nullptr);
    EXPECT_TRUE(window->PleaseWaitSlot(TJobSlot::Tools).isNull());
    EXPECT_EQ(ErrorLog(), "");
}

TEST_F(JobRunnerTest, ARunnerGoingAwayStopsItsJobAndItsWindow) {
    // The runner is held by pointer so it can be destroyed while its job runs.
    auto runner = std::make_unique<TJobRunner>(*window, TJobSlot::Tools);
    int done = 0;
    runner->Run(TextJob(), {}, {.done = [&](TThreadTextChecks&) { ++done; }});
    // A guarded pointer turns null once the window is deleted, so it can outlive the runner.
    QPointer<TFormPleaseWait> wait = runner->Window();
    ASSERT_TRUE(wait);
    runner.reset();  // waits for the worker
    // The progress window goes away after the runner is gone, and done was never called.
    EXPECT_TRUE(WaitFor([&] { return wait.isNull(); }));
    EXPECT_EQ(done, 0);
}

// ---- every page's job, cancelled through its runner, then run again ----

struct PageJob {
    // Shown by SCOPED_TRACE when a check fails.
    const char* name;
    // Returns the page's own runner, so the test can check and cancel it.
    std::function<TJobRunner&(TFormMain&)> runner;
    // The page's own view of a run, which may outlast its runner's job.
    std::function<bool(TFormMain&)> running;
    // Starts the page's job the way its button does.
    std::function<void()> start;
    // Checks what the finished second run left on the page or on disk.
    std::function<void()> expectResult;
};

// Builds inputs for every page, then for each page starts its job, cancels it, waits for the page
// to be idle, starts it again and checks the result.
TEST_F(JobRunnerTest, EveryPageCancelsThroughItsRunnerAndRunsAgain) {
    TFormMain& w = *window;
    const TDateTime base = EncodeDateTime(2023, 2, 3, 10, 0, 0, 0);

    const std::string tree = dir.Path("tree");
    // Both folders end with a slash and hold one equal file, so scanning gives one entry and
    // comparing finds it identical.
    const std::string left = dir.Path("left") + "/", right = dir.Path("right") + "/";
    dir.WriteFile("left/same.txt", "same");
    dir.WriteFile("right/same.txt", "same");
    // Two equal files in separate folders give the duplicates page one group.
    dir.WriteFile("dups/A/x.bin", std::string(2000, 'x'));
    dir.WriteFile("dups/B/x.bin", std::string(2000, 'x'));
    const std::string repo = dir.Path("repo") + "/";
    const std::string source = dir.WriteFile("src/app/hour.php", "x");
    const std::string copy = RepositoryCopyFor(repo, source);
    // The copy is written by its path relative to dir, cutting the folder and its slash.
    dir.WriteFile(copy.substr(dir.path().size() + 1), "x");
    // The source is stamped later than its repository copy, which makes it the one pending
    // check-in expected below.
    ASSERT_TRUE(platform::SetLastWriteTime(source, LocalDateTimeToFileTime(base + 1.0 / 24)));
    ASSERT_TRUE(platform::SetLastWriteTime(copy, LocalDateTimeToFileTime(base)));
    // Writes a snapshot file with a header, a folder line and one file line, then sets its time to
    // the given date.
    const auto snapshot = [&](const std::string& name, const std::string& line, TDateTime modified) {
        const std::string file = dir.Path(name);
        EXPECT_TRUE(SaveExtendedVolume({"|files.v2|", "|/v/", line}, file, "|version|\r\n3\r\n"));
        EXPECT_TRUE(platform::SetLastWriteTime(file, LocalDateTimeToFileTime(modified)));
        return file;
    };
    const std::string stamp = FormatDateTimeMs(base);
    const std::string older = snapshot("older.snapshot", "a.txt|5|" + stamp + "|" + stamp + "|32", base);
    // The newer snapshot holds n.txt, which the older lacks, so comparing them lists one new file.
    const std::string newer = snapshot("newer.snapshot", "n.txt|9|" + stamp + "|" + stamp + "|32", base + 1);
    const std::string copied = dir.Path("dest/a.txt");
    dir.MakeFolder("dest");
    // Replace answers the conflict of the second copy run, which may meet dest/a.txt left by the
    // cancelled first run.
    TFileOperationPanel::SetConflictAnswerHook(
        [](const std::string&, const std::string&) { return platform::ConflictAnswer::Replace; });
    // Shared by both folder comparison entries; the compare entry needs a finished scan first.
    const auto scanDirectories = [&] {
        TFormCompareDirectoriesUi& ui = w.CompareDirectoriesView().WidgetsForTest();
        ui.edLeftCompareDirectory->setText(QString::fromStdString(left));
        ui.edRightCompareDirectory->setText(QString::fromStdString(right));
        w.CompareDirectoriesView().btnScanSourceClick();
    };

    const PageJob jobs[] = {
        {"treemap scan", [](TFormMain& m) -> TJobRunner& { return m.ScanRun().Runner(); },
         [](TFormMain& m) { return m.ScanRun().Running(); },
         [&] {
             // The tree holds a.txt and the folder sub, so the root gets two children.
             w.TreemapView().SetFolder(tree);
             w.ScanRun().Start();
         },
         [&] {
             // The tree is read under the model's treemap lock.
             std::lock_guard lock(model.csTreemap);
             ASSERT_NE(model.Root(), nullptr);
             EXPECT_EQ(model.Root()->ChildrenEntries.size(), 2u);
         }},
        {"snapshot comparison", [](TFormMain& m) -> TJobRunner& { return m.CompareSnapshotsView().Runner(); },
         [](TFormMain& m) { return m.CompareSnapshotsView().Running(); },
         [&] {
             TFormCompareSnapshotsUi& ui = w.CompareSnapshotsView().WidgetsForTest();
             ui.dirEdit1->setText(QString::fromStdString(newer));
             ui.dirEdit2->setText(QString::fromStdString(older));
             w.CompareSnapshotsView().bStartClick();
         },
         [&] {
             TFormCompareSnapshotsUi& ui = w.CompareSnapshotsView().WidgetsForTest();
             EXPECT_EQ(ui.lvNewFiles->ItemsCount(), 1);
             EXPECT_TRUE(ui.bStart->isEnabled());
         }},
        {"folder comparison's scan", [](TFormMain& m) -> TJobRunner& { return m.CompareDirectoriesView().Runner(); },
         [](TFormMain& m) { return m.CompareDirectoriesView().Running(); }, scanDirectories,
         [&] { EXPECT_EQ(w.CompareDirectoriesView().Entries().size(), 1u); }},
        {"folder comparison's compare",
         [](TFormMain& m) -> TJobRunner& { return m.CompareDirectoriesView().Runner(); },
         [](TFormMain& m) { return m.CompareDirectoriesView().Running(); },
         [&] {
             scanDirectories();
             // The scan is awaited so that the cancel below hits the compare, not the scan.
             ASSERT_TRUE(WaitFor([&] { return !w.CompareDirectoriesView().Running(); }));
             ASSERT_EQ(w.CompareDirectoriesView().Entries().size(), 1u);
             w.CompareDirectoriesView().bCompareFoldersClick();
         },
         [&] { EXPECT_EQ(w.CompareDirectoriesView().Entries().at(0)->Status(), FC_IDENTICAL); }},
        {"duplicates", [](TFormMain& m) -> TJobRunner& { return m.DuplicatesView().Runner(); },
         [](TFormMain& m) { return m.DuplicatesView().Running(); },
         [&] {
             TFormDuplicatesUi& ui = w.DuplicatesView().WidgetsForTest();
             // A minimum size of 0 lets these 2000-byte files count.
             ui.edMinSize->setValue(0);
             // The two folders are given as one list separated by a semicolon.
             ui.edPathList->setText(QString::fromStdString(dir.Path("dups/A") + ";" + dir.Path("dups/B")));
             w.DuplicatesView().bScanDuplicatesClick();
         },
         [&] { EXPECT_EQ(w.DuplicatesView().Rows().size(), 3u) << "a separator and two copies"; }},
        {"pending check-ins", [](TFormMain& m) -> TJobRunner& { return m.BrenixRCSView().Runner(); },
         [](TFormMain& m) { return m.BrenixRCSView().Running(); },
         [&] {
             TFormBrenixRCSUi& ui = w.BrenixRCSView().WidgetsForTest();
             ui.edBrenixRCSPath->setText(QString::fromStdString(repo));
             ui.edBrenixRCS_Extensions->setText("*.php");
             w.BrenixRCSView().bCheckRepositoryClick();
         },
         [&] {
             ASSERT_EQ(w.BrenixRCSView().Rows().size(), 1u);
             EXPECT_EQ(w.BrenixRCSView().Rows()[0].path, source);
         }},
        {"text checks", [](TFormMain& m) -> TJobRunner& { return m.TextChecksView().Runner(); },
         [](TFormMain& m) { return m.TextChecksView().Running(); },
         [&] {
             TTextCheckOptions options;
             options.logs = {logs.Path("x.log"), logs.Path("error1.log"), logs.Path("error2.log")};
             // The log files go to the logs folder, as in TextJob.
             w.TextChecksView().SetOptionsForTest(options);
             w.TextChecksView().WidgetsForTest().DirectoryEdit3->setText(QString::fromStdString(tree));
             w.TextChecksView().WidgetsForTest().edFilesWithTabFilter->setText("*");
             w.TextChecksView().FindCrLfFilesClick();
         },
         [&] { EXPECT_EQ(w.TextChecksView().WidgetsForTest().lvTextCheckResults->ItemsCount(), 1); }},
        {"file comparison", [](TFormMain& m) -> TJobRunner& { return m.CompareFilesView().Runner(); },
         [](TFormMain& m) { return m.CompareFilesView().Running(); },
         [&] {
             w.CompareFilesView().SetStandalone(left + "same.txt", right + "same.txt");
             w.CompareFilesView().bCompareFilesClick();
         },
         [&] { EXPECT_EQ(w.CompareFilesView().LastResult(), FC_IDENTICAL); }},
        {"file copy", [](TFormMain& m) -> TJobRunner& { return m.FileOperationPanel().Runner(); },
         [](TFormMain& m) { return m.FileOperationPanel().Running(); },
         [&] { w.FileOperationPanel().CopyOrMoveMany("copy", {dir.Path("tree/a.txt")}, dir.Path("dest")); },
         [&] { EXPECT_EQ(ReadBytes(copied), "hello"); }},
    };

    for (const PageJob& job : jobs) {
        SCOPED_TRACE(job.name);
        TJobRunner& runner = job.runner(w);
        job.start();
        ASSERT_TRUE(runner.Running());
        runner.Cancel();
        // The page's own flag is awaited, since it may stay set after the runner's job has ended.
        ASSERT_TRUE(WaitFor([&] { return !job.running(w); }));
        EXPECT_EQ(runner.Window(), nullptr);
        EXPECT_FALSE(w.OperationInProgress());
        EXPECT_FALSE(ProgressWindowShown());

        job.start();
        ASSERT_TRUE(job.running(w));
        ASSERT_TRUE(WaitFor([&] { return !job.running(w); }));
        EXPECT_FALSE(w.OperationInProgress());
        // The cancel flag from the first run does not stay set after the second run ends.
        EXPECT_FALSE(model.CancelOperation.load());
        job.expectResult();
    }
}

}  // namespace
}  // namespace tandrel
