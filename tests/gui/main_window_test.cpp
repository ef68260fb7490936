/*
 * Drives the main window through its menus, buttons, keys, mouse and accessibility actions, then
 * checks pages, widgets, the shared scan model and the recorded messages. The fixture deletes
 * saved settings and writes a small tree of two files, 5 and 5000 bytes, into a temporary folder.
 * Each test then opens a window on that folder and, where it needs a result, starts a scan run or
 * load. It waits on the event loop with WaitFor before it reads the model or the widgets. Some
 * tests close and reopen the window within one test to check what the settings file kept.
 */
#include "gui/app/main_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <thread>

#include "common/app_folders.h"
#include "common/messages.h"
#include "common/paths.h"
#include "gui/disk/directory_analysis_view.h"
#include "gui/disk/disk_treemap_view.h"
#include "gui/disk/scan_run.h"
#include "gui/disk/treemap_painter.h"
#include "gui/disk/treemap_surface.h"
#include "gui/app/save_snapshot_panel.h"
#include "gui/app/settings_panel.h"
#include "gui/shell/settings_binding.h"
#include "gui/shell/shell_services.h"
#include "gui/tools/compare_files_page.h"
#include "gui/widgets/list_view_ex.h"
#include "gui/widgets/please_wait.h"
#include "platform/file_system.h"
#include "scan/folder_records.h"
#include "scan/folder_totals_index.h"
#include "scan/scan_model.h"
#include "scan/scan_overview.h"
#include "scan/snapshot_line_format.h"
#include "scan/snapshot_store.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::RecordingMessages;
using testing::TempDir;

// The model outlives each window, so a test can read the scan results after closing one window or
// pass them to a second window it opens.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test starts without the settings another one saved.
        std::filesystem::remove_all(AppSettingsFolder());
        // Together with the next file this makes a tree of 5 + 5000 = 5005 bytes, the total that
        // the hard link and ncdu tests expect.
        dir.WriteFile("tree/a.txt", "hello");
        dir.WriteFile("tree/sub/b.bin", std::string(5000, 'b'));
    }

    // An ordinary run whose treemap folder is remembered, so nothing is
    // scanned until asked.
    // record: messages go to a recording sink instead of the window's own.
    TFormMain& Open(StartRequest start = {}, bool record = true) {
        // The window is built on the fixture's model, so the model's fields are the scan results
        // that the tests read.
        window = std::make_unique<TFormMain>(model, start);
        window->TreemapView().SetFolder(dir.Path("tree"));
        // Tests that read messages->shown, notifications or errorLines need record true; the
        // worker thread test passes false.
        if (record) messages = std::make_unique<RecordingMessages>();
        window->show();
        // EXPECT rather than ASSERT, because the function returns a reference and cannot return
        // early.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }

    // Runs the event loop until the condition holds (at most 10 s).
    template <typename Condition>
    bool WaitFor(Condition condition) {
        // There are 1000 rounds of 10 ms. The last check after the loop also catches a condition
        // that became true during the final wait.
        for (int i = 0; i < 1000 && !condition(); ++i) QTest::qWait(10);
        return condition();
    }

    void TearDown() override {
        // Closes before the window is destroyed so its close handling runs. The recording sink is
        // released only after the window is gone.
        if (window) window->close();
        window.reset();
        messages.reset();
    }

    // Holds tree/a.txt and tree/sub/b.bin from SetUp, plus any file a test adds.
    TempDir dir;
    ScanModel model;
    // Tests that reopen the window close it and reset this pointer themselves before calling Open
    // again.
    std::unique_ptr<TFormMain> window;
    std::unique_ptr<RecordingMessages> messages;
};

TEST_F(MainWindowTest, StartsOnTheTreemapWithoutScanningARememberedFolder) {
    TFormMain& w = Open();
    TFormMainUi& ui = w.WidgetsForTest();
    // The window must stay on the treemap page with no operation running even after that timer
    // fires.
    QTest::qWait(400);  // past the start timer
    EXPECT_TRUE(w.IsPageVisible(ui.tsTreeMap));
    EXPECT_TRUE(ui.panelMainSwitch->isVisible());
    EXPECT_FALSE(w.OperationInProgress());
    EXPECT_TRUE(w.TreemapView().WidgetsForTest().bStartTreemap->isEnabled());
    // With no snapshots folder in the deleted settings, SnapshotsPath becomes the settings folder
    // itself.
    EXPECT_EQ(AppSettingsFolder(), model.SnapshotsPath) << "an empty snapshots folder falls back";
    auto& map = w.TreemapView().WidgetsForTest();
    EXPECT_EQ(map.imageDiskTreemap->Hint(), "Choose a folder and press Scan") << "no empty grey map";
    bool done = false;
    w.ScanRun().Start([&] { done = true; }, false);
    ASSERT_TRUE(WaitFor([&] { return done; }));
    // A finished scan replaces the placeholder hint with the drawn map.
    EXPECT_TRUE(map.imageDiskTreemap->Hint().isEmpty());
    // Gives the status bar time to hide its Cancel button after the run ends.
    QTest::qWait(200);
    EXPECT_TRUE(ui.bCancelBottom->isHidden()) << "no Cancel in the status bar once the scan is over";
}

TEST_F(MainWindowTest, TheProgressLineNamesTheFolderWithoutItsMarker) {
    TFormMain& w = Open();
    // The leading '>' marks a folder being processed. It is dropped and "processing folder" with a
    // line break is shown before the path.
    w.SetStatus(nullptr, ">/data/photos");
    EXPECT_EQ(w.WidgetsForTest().LabelStatus->text(), "processing folder\r\n/data/photos");
}

TEST_F(MainWindowTest, EveryPageIsReachableByMenuAndButtons) {
    TFormMain& w = Open();
    TFormMainUi& ui = w.WidgetsForTest();
    const struct {
        QAction* item;
        QWidget* page;
    } menu[] = {
        {ui.miTreeSize, ui.tsTreeSize},
        {ui.miDirectoryStatistics, ui.tsDirectoryStatistics},
        {ui.miFileStatistics, ui.tsFileStatistics},
        {ui.miOverview, ui.tsVolumeStatistics},
        {ui.miCompareSnapshots, ui.tsCompareSnapshots},
        {ui.miCompareDirectories, ui.tsCompareDirectories},
        {ui.miDuplicateFiles, ui.tsDuplicates},
        {ui.miRenameFiles, ui.tsMultipleRename},
        {ui.miTreeMap, ui.tsTreeMap},
    };
    // After each menu entry, the switch panel must be shown exactly when the visible page is
    // tsDiskX.
    for (const auto& m : menu) {
        m.item->trigger();
        EXPECT_TRUE(w.IsPageVisible(m.page)) << m.item->objectName().toStdString();
        EXPECT_EQ(ui.panelMainSwitch->isVisible(), w.VisiblePage() == ui.tsDiskX);
    }
    const struct {
        QToolButton* button;
        QWidget* page;
    } buttons[] = {
        {ui.btnTreeSize, ui.tsTreeSize},
        {ui.btnDirectoryStatistics, ui.tsDirectoryStatistics},
        {ui.btnFileStatistics, ui.tsFileStatistics},
        {ui.btnOverview, ui.tsVolumeStatistics},
        {ui.btnTreeMap, ui.tsTreeMap},
    };
    // Only the five strip pages have buttons, and a click must leave the button of the page shown
    // checked.
    for (const auto& b : buttons) {
        QTest::mouseClick(b.button, Qt::LeftButton);
        EXPECT_TRUE(w.IsPageVisible(b.page)) << b.button->objectName().toStdString();
        EXPECT_TRUE(b.button->isChecked());
    }
    // The remembered tab is "1" for the tree size page and "0" for the treemap page.
    ui.miTreeSize->trigger();
    EXPECT_EQ("1", w.Settings().Values().LastTreeMapTab);
    ui.miTreeMap->trigger();
    EXPECT_EQ("0", w.Settings().Values().LastTreeMapTab);

    // Each tool page leads back to the treemap.
    ui.miDuplicateFiles->trigger();
    // The back button is found by its object name inside the duplicates page.
    QTest::mouseClick(ui.tsDuplicates->findChild<QPushButton*>("bBackDuplicates"), Qt::LeftButton);
    EXPECT_TRUE(w.IsPageVisible(ui.tsTreeMap));

    // The navigation bar lists the visible pages and shows the one chosen.
    QStringList entries;
    // Collects the caption of each top level entry of the navigation bar in order.
    for (int i = 0; i < ui.BrenixNavBar1->topLevelItemCount(); ++i)
        entries << ui.BrenixNavBar1->topLevelItem(i)->text(0);
    EXPECT_EQ((QStringList{"Tandrel", "Disk Tree Map", "Compare Snapshots", "Compare Directories", "Duplicates",
                           "Timeline", "Multi-Rename", "Compare files", "BrenixRCS"}),
              entries);
    // Entry 7 of the list above is "Compare files", so choosing it must show tsCompareFiles.
    ui.BrenixNavBar1->setCurrentItem(ui.BrenixNavBar1->topLevelItem(7));
    EXPECT_TRUE(w.IsPageVisible(ui.tsCompareFiles));

    // The settings panel opens on the page of its menu entry.
    ui.miShellOptions->trigger();
    EXPECT_TRUE(ui.panelSettings->isVisible());
    EXPECT_EQ("Shell options", ui.panelSettings->pages->tabText(ui.panelSettings->pages->currentIndex()).toStdString());
    // The same panel switches to the tab of the second menu entry without being closed first.
    ui.miFileComparisonSettings->trigger();
    EXPECT_EQ("Duplicate Files",
              ui.panelSettings->pages->tabText(ui.panelSettings->pages->currentIndex()).toStdString());
    QTest::mouseClick(ui.panelSettings->bCloseSettings, Qt::LeftButton);
    EXPECT_FALSE(ui.panelSettings->isVisible());
}

TEST_F(MainWindowTest, ForeignSenderIsRefused) {
    TFormMain& w = Open();
    TFormMainUi& ui = w.WidgetsForTest();
    ui.miCompareSnapshots->trigger();
    QObject stranger;
    // Both handlers check their sender. An object that is neither of their actions shows "Unknown
    // sender", one message per call.
    w.miToolsMenuGenericClick(&stranger);
    w.miShellOptionsClick(&stranger);
    EXPECT_EQ((std::vector<std::string>{"Unknown sender", "Unknown sender"}), messages->shown);
    // The refused calls leave the page and the settings panel as they were.
    EXPECT_TRUE(w.IsPageVisible(ui.tsCompareSnapshots));
    EXPECT_FALSE(ui.panelSettings->isVisible());
}

// The accessibility layer's only action on a checkable button is "Toggle",
// which toggles without a click; the keyboard and setChecked neither click.
TEST_F(MainWindowTest, StripButtonsSwitchThePageHoweverTheyAreChecked) {
    TFormMain& w = Open();
    TFormMainUi& ui = w.WidgetsForTest();
    // Asserts inside the lambda end only the lambda. Toggle must be offered and press must not, so
    // the page switch cannot rely on a click signal.
    const auto accessibleToggle = [](QToolButton* button) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(accessible && accessible->actionInterface());
        const QStringList actions = accessible->actionInterface()->actionNames();
        ASSERT_TRUE(actions.contains(QAccessibleActionInterface::toggleAction()));
        ASSERT_FALSE(actions.contains(QAccessibleActionInterface::pressAction()));
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    };
    const auto toggle = [](QToolButton* button) { button->toggle(); };
    const auto check = [](QToolButton* button) { button->setChecked(true); };
    const auto space = [](QToolButton* button) { QTest::keyClick(button, Qt::Key_Space); };
    // btnOverview appears twice. The second time it follows btnTreeMap, so a plain toggle must
    // switch back away from the treemap.
    const struct {
        QToolButton* button;
        QWidget* page;
        std::function<void(QToolButton*)> press;
    } cases[] = {
        {ui.btnTreeSize, ui.tsTreeSize, accessibleToggle},
        {ui.btnDirectoryStatistics, ui.tsDirectoryStatistics, toggle},
        {ui.btnFileStatistics, ui.tsFileStatistics, check},
        {ui.btnOverview, ui.tsVolumeStatistics, space},
        {ui.btnTreeMap, ui.tsTreeMap, accessibleToggle},
        {ui.btnOverview, ui.tsVolumeStatistics, toggle},
    };
    int changes = 0;
    // Counts PageChanged signals. The count is reset per case, and each way of checking must emit
    // at least one.
    QObject::connect(&w, &TFormMain::PageChanged, [&] { ++changes; });
    for (const auto& c : cases) {
        changes = 0;
        c.press(c.button);
        EXPECT_TRUE(w.IsPageVisible(c.page)) << c.button->objectName().toStdString();
        EXPECT_TRUE(c.button->isChecked());
        EXPECT_GE(changes, 1);
    }
    // Toggling the button of the page shown leaves it checked and the page in place.
    ui.btnOverview->toggle();
    EXPECT_TRUE(ui.btnOverview->isChecked());
    EXPECT_TRUE(w.IsPageVisible(ui.tsVolumeStatistics));
}

// The path comes from the scanned node, so a name that is not UTF-8 reaches
// the desktop with the bytes the file system has.
TEST_F(MainWindowTest, CtrlDoubleClickOpensAFileWhoseNameIsNotUtf8) {
    // The file name contains a byte that is not valid UTF-8 on its own, so it cannot round-trip
    // through a QString.
    const std::string file = dir.WriteFile("latin1/caf\xe9.txt", std::string(1000, 'x'));
    TFormMain& w = Open();
    std::vector<std::string> opened;
    // Records each path handed to the desktop instead of opening it, and reports success.
    SetShellOpenHook([&](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    // Removes the hook when the test ends, even when an ASSERT returns early.
    struct Unhook {
        ~Unhook() { SetShellOpenHook({}); }
    } unhook;
    // The folder holds only this file, so its box covers the whole map.
    w.TreemapView().SetFolder(dir.Path("latin1"));
    bool done = false;
    w.ScanRun().Start([&] { done = true; }, false);
    ASSERT_TRUE(WaitFor([&] { return done; }));

    // The file fills the map: hover, select and Ctrl+double-click its middle.
    QWidget* surface = w.TreemapView().WidgetsForTest().imageDiskTreemap;
    const QPoint middle = surface->rect().center();
    // A hover is sent before the clicks, so the map has a box under the pointer when it is
    // clicked.
    QMouseEvent hover(QEvent::MouseMove, middle, surface->mapToGlobal(middle), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(surface, &hover);
    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_EQ(file, w.TreemapView().SelectedPath());
    QTest::mouseDClick(surface, Qt::LeftButton, Qt::ControlModifier, middle);
    EXPECT_EQ(std::vector<std::string>{file}, opened);
}

TEST_F(MainWindowTest, BusyGuardRefusesASecondOperation) {
    TFormMain& w = Open();
    // Occupying the Tools slot is enough to make the window report an operation in progress.
    auto* other = new TFormPleaseWait(model, &w);
    w.PleaseWaitSlot(TJobSlot::Tools) = other;
    EXPECT_TRUE(w.OperationInProgress());
    // A scan click while another job runs only notifies and starts no run.
    QTest::mouseClick(w.TreemapView().WidgetsForTest().bStartTreemap, Qt::LeftButton);
    EXPECT_EQ((std::vector<std::string>{"Another operation is in progress"}), messages->notifications);
    EXPECT_FALSE(w.ScanRun().Running());
    delete other;  // the slot empties itself
    EXPECT_FALSE(w.OperationInProgress());
}

// The end of a run hands the result to the views in two turns of the event
// loop: in between, the run still counts as running and refuses a new start.
TEST_F(MainWindowTest, AnEndingRunRefusesANewStartUntilItsViewsHaveTakenOver) {
    dir.WriteFile("a/f", "x");
    TFormMain& w = Open();
    w.TreemapView().SetFolder(dir.Path("a"));
    bool runningAtHandOver = false;
    // Runs at the hand-over. There the run must still count as running, so the Start call inside
    // is refused with a notification.
    QObject::connect(&w.ScanRun(), &TScanRun::SnapshotSavable, &w, [&](bool savable) {
        if (!savable) return;  // the start's
        runningAtHandOver = w.ScanRun().Running();
        w.ScanRun().Start();
    });
    int ended = 0, finished = 0;
    QObject::connect(&w.ScanRun(), &TScanRun::ScanEnded, &w, [&] { ++ended; });
    // Only this start's callback counts toward finished, so 1 proves the refused start added no
    // second run.
    w.ScanRun().Start([&] { ++finished; }, false);
    ASSERT_TRUE(WaitFor([&] { return finished > 0; }));
    EXPECT_TRUE(runningAtHandOver);
    EXPECT_EQ((std::vector<std::string>{"Another operation is in progress"}), messages->notifications);
    EXPECT_FALSE(w.ScanRun().Running());
    // Leaves room for a late ScanEnded from a second run, which must not come.
    QTest::qWait(50);
    EXPECT_EQ(1, ended);
    EXPECT_EQ(1, finished);
}

TEST_F(MainWindowTest, MessagesLogOpensItselfNewestFirst) {
    TFormMain& w = Open();
    TFormMainUi& ui = w.WidgetsForTest();
    EXPECT_FALSE(ui.cpanelErrorLog->isVisible());
    // The first line opens the hidden log panel. Each later line is put above the earlier ones.
    w.AddErrorLine("first");
    w.AddErrorLine("second");
    EXPECT_TRUE(ui.cpanelErrorLog->isVisible());
    EXPECT_EQ("second\nfirst", ui.edErrorLog->toPlainText().toStdString());
    // The clear button is found by object name inside the log panel and empties the text.
    QTest::mouseClick(ui.cpanelErrorLog->findChild<QPushButton*>("bClearLog"), Qt::LeftButton);
    EXPECT_EQ("", ui.edErrorLog->toPlainText().toStdString());
}

TEST_F(MainWindowTest, WorkerMessagesArriveOnTheWindowThread) {
    // record false keeps the window's own messages, so the worker's line reaches its log.
    TFormMain& w = Open({}, false);
    TFormMainUi& ui = w.WidgetsForTest();
    // The worker calls the global messages object off the GUI thread. The line shows only after
    // the event loop has delivered it, hence the WaitFor.
    std::thread worker([] { GetMessages().AddErrorLine("from a worker"); });
    worker.join();
    ASSERT_TRUE(WaitFor([&] { return ui.cpanelErrorLog->isVisible(); }));
    EXPECT_EQ("from a worker", ui.edErrorLog->toPlainText().toStdString());
}

TEST_F(MainWindowTest, SettingsAreSavedWhenTheSettingsPanelCloses) {
    // The file name the window saves its settings under, inside the settings folder cleared by
    // SetUp.
    const std::string ini = AppSettingsFolder() + "gui_tests.ini";
    {
        TFormMain& w = Open();
        TFormMainUi& ui = w.WidgetsForTest();
        // Leading and trailing spaces are trimmed on save and the brackets are kept: "  [kept]
        // value  " comes back as "[kept] value".
        w.findChild<QLineEdit*>("dirEdit1")->setText("  [kept] value  ");
        ui.miTreemapSettings->trigger();
        ui.panelSettings->cbAutoUpdateTreemap->setChecked(false);
        // Closing the panel writes the ini file, which must exist right after the click.
        QTest::mouseClick(ui.panelSettings->bCloseSettings, Qt::LeftButton);
        ASSERT_TRUE(platform::FileExists(ini));
        // Changed afterwards without closing the panel: not kept.
        w.findChild<QLineEdit*>("dirEdit2")->setText("lost");
        // Destroys the window so that the next Open builds a new one that reads the saved file.
        window->close();
        window.reset();
    }
    TFormMain& w = Open();
    TFormMainUi& ui = w.WidgetsForTest();
    EXPECT_EQ("[kept] value", w.findChild<QLineEdit*>("dirEdit1")->text().toStdString());
    EXPECT_EQ("", w.findChild<QLineEdit*>("dirEdit2")->text().toStdString());
    EXPECT_FALSE(ui.panelSettings->cbAutoUpdateTreemap->isChecked());
    EXPECT_EQ(dir.Path("tree"), w.TreemapView().Folder()) << "the treemap folder is persisted too";
}

TEST_F(MainWindowTest, ScanRunFillsTheModelAndItsSnapshotCanBeSaved) {
    TFormMain& w = Open();
    TFormMainUi& ui = w.WidgetsForTest();
    // A click sets the busy state before the event loop runs.
    QTest::mouseClick(w.TreemapView().WidgetsForTest().bStartTreemap, Qt::LeftButton);
    EXPECT_TRUE(w.OperationInProgress());
    ASSERT_TRUE(WaitFor([&] { return !w.ScanRun().Running(); }));
    EXPECT_FALSE(w.OperationInProgress());
    // The map is drawn: the root box covers the surface in its level colour.
    ASSERT_FALSE(model.DiskTreeMapEntries.Empty());
    ASSERT_TRUE(model.DiskTreeMapEntries[0]->_BoxInfo);
    const QImage& map = w.TreemapView().Painter().Image();
    ASSERT_FALSE(map.isNull());
    // Samples a pixel three rows above the bottom in the middle of the map. A drawn root box gives
    // a colour other than the background.
    EXPECT_NE(TTreemapPainter::kBackgroundColor, map.pixel(map.width() / 2, map.height() - 3));
    // A scan writes a temporary snapshot, and that file is what makes saving possible.
    ASSERT_TRUE(platform::FileExists(model.TempSnapshotFn));
    ASSERT_TRUE(ui.bTreeMap_SaveAsSnapshot3->isEnabled());

    QTest::mouseClick(ui.bTreeMap_SaveAsSnapshot3, Qt::LeftButton);
    ASSERT_TRUE(ui.panelSaveSnapshot->isVisible());
    EXPECT_TRUE(ui.panelSaveSnapshot->Edit1->text().endsWith(".snapshot"));
    // The typed comment goes into the file name as " - kept.snapshot", and afterwards the save
    // button is disabled.
    QTest::keyClicks(ui.panelSaveSnapshot->edSaveSnapshotComment, "kept");
    QTest::mouseClick(ui.panelSaveSnapshot->btnSaveSnapshotNow, Qt::LeftButton);
    EXPECT_FALSE(ui.panelSaveSnapshot->isVisible());
    EXPECT_FALSE(ui.bTreeMap_SaveAsSnapshot3->isEnabled());
    EXPECT_TRUE(model.TempSnapshotFn.find(" - kept.snapshot") != std::string::npos) << model.TempSnapshotFn;
    EXPECT_TRUE(platform::FileExists(model.TempSnapshotFn));
    // Its folder index follows from a worker, the window free meanwhile.
    const std::string index = FolderIndexFileOf(model.TempSnapshotFn);
    EXPECT_TRUE(WaitFor([&] { return platform::FileExists(index); }));
}

// A scan cancelled part way shows what it reached, and says so in the
// caption, the status line and the overview; its folder count is the folders
// it entered.
TEST_F(MainWindowTest, ACancelledScanIsMarkedPartialWhereItsNumbersAreShown) {
    // zz sorts after sub, and the hook cancels on entering sub, so zz is never reached.
    dir.WriteFile("tree/zz/c.txt", "c");
    TFormMain& w = Open();
    TFormMainUi& ui = w.WidgetsForTest();
    const std::string sub = dir.Path("tree/sub");
    // Called for each folder the walk enters. Setting CancelOperation there makes the scan stop
    // part way.
    test_hooks::SetFolderVisitHook([&](const std::string& path) {
        if (path == sub) model.CancelOperation = true;
    });
    QTest::mouseClick(w.TreemapView().WidgetsForTest().bStartTreemap, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !w.ScanRun().Running(); }));
    // Cleared before the second scan, which must run to the end.
    test_hooks::SetFolderVisitHook({});
    EXPECT_TRUE(model.PartialTree);
    EXPECT_NE(w.TreemapView().WidgetsForTest().panelDiskTreemapCaption->text().indexOf("partial"), -1);
    EXPECT_NE(ui.LabelStatus->text().indexOf("Partial"), -1) << ui.LabelStatus->text().toStdString();
    // Fills lvOverview with label and value rows. They are put in a map keyed by the label column.
    w.bShowOverviewClick();
    std::map<std::string, std::string> overview;
    for (int row = 0; row < ui.lvOverview->ItemsCount(); ++row)
        overview[ui.lvOverview->GetText_K(row, 0).toStdString()] = ui.lvOverview->GetText_K(row, 1).toStdString();
    EXPECT_EQ(overview["Partial:"], kPartialTreeText);
    EXPECT_EQ(overview["Directories:"], "1");  // sub, entered; zz never reached
    // Only a.txt was counted; b.bin in sub was not reached before the cancel.
    EXPECT_EQ(overview["Files:"], "1");

    // A whole scan replaces the partial tree and its marks.
    QTest::mouseClick(w.TreemapView().WidgetsForTest().bStartTreemap, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !w.ScanRun().Running(); }));
    EXPECT_FALSE(model.PartialTree);
    EXPECT_EQ(w.TreemapView().WidgetsForTest().panelDiskTreemapCaption->text().indexOf("partial"), -1);
    EXPECT_EQ(ui.LabelStatus->text().indexOf("Partial"), -1);
}

// Off at first; once ticked, the next scan weighs a second name of a file
// at 0 bytes, and the choice is kept with the settings.
TEST_F(MainWindowTest, HardLinksOnceIsASavedSettingTheNextScanUses) {
    // link returns 0 on success and gives the 5000-byte b.bin a second name in the same folder.
    ASSERT_EQ(0, link(dir.Path("tree/sub/b.bin").c_str(), dir.Path("tree/sub/b2.bin").c_str()));
    const auto scan = [&](TFormMain& w) {
        QTest::mouseClick(w.TreemapView().WidgetsForTest().bStartTreemap, Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return !w.ScanRun().Running(); }));
        // The root's total size after the scan triggered by the click.
        return model.Root()->SizeTotal;
    };
    {
        TFormMain& w = Open();
        TFormMainUi& ui = w.WidgetsForTest();
        QCheckBox* once = ui.panelSettings->cbHardLinksOnce;
        EXPECT_FALSE(once->isChecked());
        EXPECT_EQ("Count hard links once", once->accessibleName().toStdString());
        // With both names counted: 5 + 5000 + 5000 = 10005.
        EXPECT_EQ(10005, scan(w));
        ui.miTreemapSettings->trigger();
        // click toggles the box on. Closing the panel saves it and applies it to the next scan,
        // which counts the file once: 5005.
        once->click();
        QTest::mouseClick(ui.panelSettings->bCloseSettings, Qt::LeftButton);
        EXPECT_EQ(5005, scan(w));
        window->close();
        window.reset();
    }
    TFormMain& w = Open();
    EXPECT_TRUE(w.WidgetsForTest().panelSettings->cbHardLinksOnce->isChecked());
}

// A bare snapshot name typed into the folder field is found in the
// snapshots folder and loaded; a loaded snapshot is not offered for saving.
TEST_F(MainWindowTest, EnterOnABareSnapshotNameLoadsItFromTheSnapshotsFolder) {
    TFormMain& w = Open();
    TFormMainUi& ui = w.WidgetsForTest();
    bool done = false;
    w.ScanRun().Start([&] { done = true; }, false);
    ASSERT_TRUE(WaitFor([&] { return done; }));
    // Writes bare_name.snapshot into SnapshotsPath, the name later typed without a folder.
    ASSERT_TRUE(SaveSnapshot(model, "bare_name", true));
    const std::string saved = model.TempSnapshotFn;
    ASSERT_TRUE(platform::FileExists(PathJoin(model.SnapshotsPath, "bare_name.snapshot"))) << saved;

    w.TreemapView().SetFolder("bare_name.snapshot");
    // Enter on the folder field starts the load at once, so the run is already running on the next
    // line.
    QTest::keyClick(w.TreemapView().WidgetsForTest().edTreemapDirectory, Qt::Key_Return);
    EXPECT_TRUE(w.ScanRun().Running());
    ASSERT_TRUE(WaitFor([&] { return !w.ScanRun().Running(); }));
    EXPECT_EQ(PathJoin(model.SnapshotsPath, "bare_name.snapshot"), model.ScanPath);
    // Held until the end of the test while Root and the buttons are read.
    std::lock_guard lock(model.csTreemap);
    ASSERT_NE(nullptr, model.Root());
    // a.txt and sub, as in the scanned tree.
    EXPECT_EQ(2u, model.Root()->ChildrenEntries.size());
    // A loaded snapshot cannot be saved again, but it can be compared with another.
    EXPECT_FALSE(ui.bTreeMap_SaveAsSnapshot3->isEnabled());
    EXPECT_TRUE(ui.bTreeMap_CompareSnapshotWith->isEnabled());
}

// File > Open takes an ncdu export as it takes a snapshot: the same tree,
// what it could not keep said in the Messages log; a damaged one says where.
TEST_F(MainWindowTest, FileOpenLoadsAnNcduExportIntoTheTreemap) {
    // The root /srv holds a.txt, whose dsize is dropped, and the folder sub with b.bin: 5 + 5000 =
    // 5005 bytes in two children.
    const std::string good = dir.WriteFile(
        "server.json", R"([1,2,{"progname":"ncdu","timestamp":1700000000},[{"name":"/srv","asize":4096},)"
                       R"({"name":"a.txt","asize":5,"dsize":4096},[{"name":"sub"},{"name":"b.bin","asize":5000}]]])");
    // The array stops inside an object, so the parser runs into the end of the file.
    const std::string bad = dir.WriteFile("cut.json", R"([1,2,{},[{"name":"/srv"},{"name":"a.txt","asize":5)");
    TFormMain& w = Open();
    std::string chosen;
    // Replaces the file dialog. It checks that the dialog opens in the snapshots folder and
    // returns chosen, where an empty string stands for cancel.
    TFormMain::SetOpenFileChooserForTest([&](QWidget*, const QString& folder) {
        EXPECT_EQ(model.SnapshotsPath, folder.toStdString());
        return QString::fromStdString(chosen);
    });
    // Restores the real dialog when the test ends, even after a failed ASSERT.
    struct Reset {
        ~Reset() { TFormMain::SetOpenFileChooserForTest(nullptr); }
    } reset;

    chosen = good;
    w.WidgetsForTest().miOpen->trigger();
    ASSERT_TRUE(WaitFor([&] { return !w.ScanRun().Running(); }));
    EXPECT_EQ(good, model.ScanPath);
    {
        std::lock_guard lock(model.csTreemap);
        ASSERT_NE(nullptr, model.Root());
        EXPECT_EQ("/srv", model.Root()->Name);
        EXPECT_EQ(5005, model.Root()->SizeTotal);
        EXPECT_EQ(2u, model.Root()->ChildrenEntries.size());
    }
    // The export's timestamp becomes the snapshot date.
    EXPECT_EQ(ScanTimeToDateTime(platform::FileTimeFromUnix(1700000000, 0)), model.SnapshotDate);
    // Two log lines are expected; the first reports the dropped disk usage.
    ASSERT_EQ(2u, messages->errorLines.size());
    EXPECT_EQ("Import of " + good + ": 1 entry with a disk usage (dsize): not kept, sizes are apparent sizes (asize)",
              messages->errorLines[0]);
    EXPECT_FALSE(w.WidgetsForTest().bTreeMap_SaveAsSnapshot3->isEnabled());

    chosen = bad;
    w.WidgetsForTest().miOpen->trigger();
    ASSERT_TRUE(WaitFor([&] { return !w.ScanRun().Running(); }));
    ASSERT_FALSE(messages->shown.empty());
    // The reported byte offset equals the file's size, since the JSON ends too early.
    EXPECT_EQ("Could not load " + bad + ": bad JSON at byte " + std::to_string(platform::GetFileSize(bad)) +
                  ": expected ',' or '}', found the end of the file",
              messages->shown.back());
    std::lock_guard lock(model.csTreemap);
    // A failed load leaves no tree, or an empty one.
    EXPECT_TRUE(model.Root() == nullptr || model.Root()->ChildrenEntries.empty());

    // Cancelling the dialog starts nothing.
    chosen.clear();
    w.WidgetsForTest().miOpen->trigger();
    // An empty choice starts no run.
    EXPECT_FALSE(w.ScanRun().Running());
}

TEST_F(MainWindowTest, ScanOrEnterOnAFolderThatDoesNotExistSaysSo) {
    TFormMain& w = Open();
    auto& map = w.TreemapView().WidgetsForTest();
    const std::string missing = dir.Path("no such folder");
    w.TreemapView().SetFolder(missing);
    // The folder is checked before a run starts, so the click only reports the missing path.
    QTest::mouseClick(map.bStartTreemap, Qt::LeftButton);
    EXPECT_FALSE(w.ScanRun().Running());
    ASSERT_FALSE(messages->shown.empty());
    EXPECT_EQ("Folder not found: " + missing, messages->shown.back());
    // Cleared so the Enter key must add exactly one message of its own.
    messages->shown.clear();
    QTest::keyClick(map.edTreemapDirectory, Qt::Key_Return);
    EXPECT_EQ(std::vector<std::string>{"Folder not found: " + missing}, messages->shown);
}

TEST_F(MainWindowTest, DoubleClickInFileStatisticsZoomsTheMapToTheFile) {
    TFormMain& w = Open();
    TFormMainUi& ui = w.WidgetsForTest();
    bool done = false;
    w.ScanRun().Start([&] { done = true; }, false);
    ASSERT_TRUE(WaitFor([&] { return done; }));
    auto& files = w.AnalysisView().WidgetsForTest();
    // A lower limit of 0 lets the 5-byte and 5000-byte files both pass the filter.
    files.edtSizeFrom->setValue(0);
    w.AnalysisView().FilterFiles();
    ui.miFileStatistics->trigger();
    int row = -1;
    // Finds the row whose first column is b.bin, because the row order is not fixed here.
    for (int i = 0; i < files.lvFileAnalysis->ItemsCount(); ++i)
        if (files.lvFileAnalysis->GetText_K(i, 0) == "b.bin") row = i;
    ASSERT_GE(row, 0);
    // The double click switches to the treemap and sets the zoom target to b.bin's node.
    w.AnalysisView().lvFileAnalysisDblClick(row);
    EXPECT_TRUE(w.IsPageVisible(ui.tsTreeMap));
    EXPECT_EQ(w.TreemapView().FindNode(dir.Path("tree/sub/b.bin")), w.TreemapView().Navigator().ZoomTarget);
}

TEST_F(MainWindowTest, ClosingDuringAScanEndsItWithoutWaitingForTheWalk) {
    // 3000 files spread over 50 folders (i % 50), so the walk is still running when the window
    // closes.
    for (int i = 0; i < 3000; ++i) dir.WriteFile("big/d" + std::to_string(i % 50) + "/f" + std::to_string(i), "x");
    TFormMain& w = Open();
    w.TreemapView().SetFolder(dir.Path("big"));
    QTest::mouseClick(w.TreemapView().WidgetsForTest().bStartTreemap, Qt::LeftButton);
    ASSERT_TRUE(w.ScanRun().Running());
    // Closing sets AppClosing, which the walking worker checks.
    w.close();
    window.reset();  // waits for the worker, which sees the closing flag
    EXPECT_TRUE(model.AppClosing.load());
}

TEST_F(MainWindowTest, NavigationPanelStaysOpenWhileThePointerIsInsideIt) {
    TFormMain& w = Open();
    TFormMainUi& ui = w.WidgetsForTest();
    // Showing the dynamic menu makes panelMenu visible.
    ui.panelSettings->cbShowDynamicMenu->setChecked(true);
    ASSERT_TRUE(ui.panelMenu->isVisible());
    QTest::qWait(50);
    ui.flagMenuCount = 0;  // whatever the platform's pointer did when the panel appeared
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    // Enter on the panel, then on its child, then Leave from the panel: the pointer is still
    // inside, so the panel must stay open.
    QApplication::sendEvent(ui.panelMenu, &enter);
    QApplication::sendEvent(ui.BrenixNavBar1, &enter);  // into a child
    QApplication::sendEvent(ui.panelMenu, &leave);      // the panel reports leaving
    EXPECT_TRUE(ui.flagMenuShow);
    // The open panel grows to 341 pixels.
    EXPECT_TRUE(WaitFor([&] { return ui.panelMenu->height() == 341; }));
    // Leaving the child leaves the panel entirely, so the show flag is cleared and the panel
    // shrinks.
    QApplication::sendEvent(ui.BrenixNavBar1, &leave);
    EXPECT_FALSE(ui.flagMenuShow);
    EXPECT_TRUE(WaitFor([&] { return ui.panelMenu->height() < 100; })) << "collapses a third of a second later";
}

TEST_F(MainWindowTest, TheNavigationListCoversNeitherTheMenuBarNorThePageControls) {
    TFormMain& w = Open();
    TFormMainUi& ui = w.WidgetsForTest();
    ui.panelSettings->cbShowDynamicMenu->setChecked(true);
    ASSERT_TRUE(ui.panelMenu->isVisible());
    QTest::qWait(50);                                  // the pages take their new place
    // Sized as when expanded, so the check covers the largest area the list takes.
    ui.panelMenu->resize(ui.panelMenu->width(), 341);  // expanded, as the pointer over it makes it
    const QRect list = ui.panelMenu->geometry();
    EXPECT_FALSE(list.intersects(w.menuBar()->geometry()));
    // Each control's rectangle in window coordinates, so it can be compared with the list's
    // geometry.
    auto inWindow = [&](QWidget* widget) { return QRect(widget->mapTo(&w, QPoint(0, 0)), widget->size()); };
    auto& map = w.TreemapView().WidgetsForTest();
    for (QWidget* control : std::initializer_list<QWidget*>{map.edSearchTerm, map.bSearch, map.bGoBack2,
                                                            map.bGoForward2, map.edTreemapDirectory})
        EXPECT_FALSE(list.intersects(inWindow(control))) << control->objectName().toStdString();
    ui.panelSettings->cbShowDynamicMenu->setChecked(false);
    // With the menu hidden, the pages' left margin returns to 0.
    EXPECT_EQ(0, ui.pcMain->contentsMargins().left()) << "the pages take the room back";
}

TEST_F(MainWindowTest, EveryMenuHasItsOwnAltKey) {
    TFormMain& w = Open();
    std::set<QChar> keys;
    // Each top-level menu title needs a '&' followed by a character. That character, lowercased,
    // must not repeat in another title.
    for (QAction* menu : w.menuBar()->actions()) {
        const QString title = menu->text();
        const qsizetype amp = title.indexOf('&');
        ASSERT_TRUE(amp >= 0 && amp + 1 < title.size()) << title.toStdString();
        EXPECT_TRUE(keys.insert(title.at(amp + 1).toLower()).second) << "clash at " << title.toStdString();
    }
    // Four menus, so four distinct keys.
    EXPECT_EQ(keys.size(), 4u);
}

TEST_F(MainWindowTest, LettersTypedIntoASizeEditPickItsUnit) {
    TFormMain& w = Open();
    TFormMainUi& ui = w.WidgetsForTest();
    ui.miFileComparisonSettings->trigger();
    // Typing 'k' selects unit index 1, 'G' index 3 and 'b' index 0.
    for (auto [key, unit] : {std::pair{'k', 1}, std::pair{'G', 3}, std::pair{'b', 0}}) {
        QTest::keyClick(ui.panelSettings->edDuplicatesMinSize, key);
        EXPECT_EQ(unit, ui.panelSettings->cbDuplicatesMinSizeUnit->currentIndex());
    }
}

TEST_F(MainWindowTest, TwoFilesOpenTheCompareWindow) {
    const std::string a = dir.WriteFile("one.bin", "same bytes");
    const std::string b = dir.WriteFile("two.bin", "same bytes");
    // File compare mode with two files of identical content.
    StartRequest start;
    start.mode = StartMode::FileCompare;
    start.a = a;
    start.b = b;
    TFormMain& w = Open(start);
    TFormMainUi& ui = w.WidgetsForTest();
    // This mode opens a 600 by 400 window on the compare page without its back button.
    EXPECT_EQ(QSize(600, 400), w.size());
    EXPECT_TRUE(w.IsPageVisible(ui.tsCompareFiles));
    EXPECT_FALSE(ui.tsCompareFiles->findChild<QPushButton*>("bBackCompareFiles")->isVisible());
    // The comparison starts by itself shortly after the first show.
    ASSERT_TRUE(
        WaitFor([&] { return w.CompareFilesView().WidgetsForTest().edFileCompareResult->text() == "IDENTICAL"; }));
    // Edit A shows the first file given in the request.
    EXPECT_EQ(a, w.CompareFilesView().WidgetsForTest().FilenameEditA1->text().toStdString());
}

}  // namespace
}  // namespace tandrel
