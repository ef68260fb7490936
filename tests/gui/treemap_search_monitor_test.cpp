/*
 * Drives the disk treemap page of the main window through its test hooks to check the search
 * panel, the result menu and change monitoring. The fixture builds one main window on the first
 * Scan and reuses it for later scans in the same test. Each scan sets the folder and the monitor
 * box, starts the scan run and polls until its completion callback fires. Search fires the
 * debounce timer directly. WaitForBatches waits on applied watcher batches until a condition
 * holds, so tests follow disk changes without fixed sleeps.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/app_folders.h"
#include "gui/disk/disk_treemap_view.h"
#include "gui/disk/scan_run.h"
#include "gui/app/main_window.h"
#include "gui/app/settings_panel.h"
#include "gui/shell/shell_services.h"
#include "gui/widgets/caption_panel_k.h"
#include "gui/widgets/list_view_ex.h"
#include "platform/file_system.h"
#include "scan/change_watcher.h"
#include "scan/scan_model.h"
#include "support/fire_timer.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::TempDir;

class TreemapSearchMonitorTest : public ::testing::Test {
protected:
    // Removing the settings folder means nothing a previous test saved is read back into the
    // window.
    void SetUp() override { std::filesystem::remove_all(AppSettingsFolder()); }
    void TearDown() override {
        if (window) window->close();
        window.reset();
        messages.reset();
    }

    // A second call rescans in the window that already exists, so a view reference taken earlier
    // stays valid. The poll allows up to 1000 waits of 10 ms, about ten seconds. EXPECT is used
    // rather than ASSERT because gtest's ASSERT cannot return from a function that returns a
    // value.
    TFormDiskTreeMap& Scan(const std::string& folder, bool monitor = false) {
        if (!window) {
            window = std::make_unique<TFormMain>(model);
            window->resize(900, 700);
            messages = std::make_unique<testing::RecordingMessages>();
            window->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        }
        TFormDiskTreeMap& view = window->TreemapView();
        view.SetFolder(folder);
        // The box is set before the run starts, because the scan decides from it whether the
        // finished tree gets an active watcher.
        view.WidgetsForTest().cbMonitorChanges->setChecked(monitor);
        bool done = false;
        window->ScanRun().Start([&] { done = true; }, false);
        for (int i = 0; i < 1000 && !done; ++i) QTest::qWait(10);
        EXPECT_TRUE(done);
        return view;
    }
    // Types the text and lets the debounce end.
    static void Search(TFormDiskTreeMap& view, const QString& text) {
        auto& ui = view.WidgetsForTest();
        ui.edSearchTerm->setText(text);
        // Firing the timer at once runs the search that typing scheduled, without waiting out the
        // debounce interval.
        testing::FireTimer(*ui.timerSearch);
    }
    // Returns the texts in display order, so a sort applied to the list shows up in the result.
    static std::vector<std::string> Column(TFormDiskTreeMap& view, int column) {
        std::vector<std::string> texts;
        const int rows = view.WidgetsForTest().lvSearchResults->ItemsCount();
        for (int row = 0; row < rows; ++row) texts.push_back(view.SearchResultText(row, column).toStdString());
        return texts;
    }
    // Waits for applied batches until the check passes.
    template <typename Check>
    static bool WaitForBatches(TFormDiskTreeMap& view, Check check) {
        // The spy exists before any waiting, so batches applied during the loop are caught. Up to
        // 100 waits of 200 ms give about twenty seconds. The check runs once more at the end, so
        // the result reflects the final state even if a signal came between checks.
        QSignalSpy applied(&view, &TFormDiskTreeMap::WatcherBatchApplied);
        for (int i = 0; i < 100 && !check(); ++i) applied.wait(200);
        return check();
    }

    TempDir dir;
    // Declared before window, so it is destroyed after the window built over it.
    ScanModel model;
    std::unique_ptr<testing::RecordingMessages> messages;
    std::unique_ptr<TFormMain> window;
};

TEST_F(TreemapSearchMonitorTest, TheSearchListsAndColoursItsHitsAndZoomsToOne) {
    dir.WriteFile("tree/music/a.mp3", std::string(3000, 'a'));
    dir.WriteFile("tree/live/b.mp3", std::string(2000, 'b'));
    dir.WriteFile("tree/music/cover.jpg", std::string(1000, 'c'));
    TFormDiskTreeMap& view = Scan(dir.Path("tree"));
    auto& ui = view.WidgetsForTest();

    // Under three characters nothing waits to run.
    ui.edSearchTerm->setText("mp");
    EXPECT_FALSE(ui.timerSearch->isActive());
    // The minus word excludes b.mp3, whose folder, not its name, is called live. cover.jpg has no
    // mp3, which leaves only a.mp3.
    Search(view, "mp3 -live");
    EXPECT_EQ(Column(view, 0), std::vector<std::string>{"a.mp3"});
    EXPECT_EQ(view.SearchResultsCaption(), "1 match");
    EXPECT_FALSE(ui.lvSearchResults->GetIcon_K(0, 0).isNull());
    EXPECT_TRUE(ui.lvSearchResults->GetIcon_K(0, 1).isNull()) << "the icon belongs to the name only";
    EXPECT_EQ(Column(view, 2), std::vector<std::string>{dir.Path("tree/music/a.mp3")});
    EXPECT_TRUE(ui.panelSearchResults->isVisible());
    // The flag on the tree node is what lets the map mark a hit, separately from the list.
    EXPECT_TRUE(view.FindNode(dir.Path("tree/music/a.mp3"))->_SearchResult);
    EXPECT_FALSE(view.FindNode(dir.Path("tree/live/b.mp3"))->_SearchResult);

    // A folder's name matches everything below it; sorting by size puts the largest first.
    Search(view, "music");
    // The folder music, a.mp3 and cover.jpg: three hits from one folder name.
    EXPECT_EQ(view.SearchHits().size(), 3u);
    EXPECT_EQ(view.SearchResultsCaption(), "3 matches");
    EXPECT_GE(ui.panelSearchResults->height(), 120) << "room for several rows";
    // Column 1 holds the size. Sorting by it gives music at 4000 bytes, then a.mp3 at 3000 and
    // cover.jpg at 1000.
    ui.lvSearchResults->SetSortState({.column = 1});
    ui.lvSearchResults->OnSort();
    EXPECT_EQ(Column(view, 0), (std::vector<std::string>{"music", "a.mp3", "cover.jpg"}));

    // After the sort, row 1 is a.mp3, so the double-click must zoom to that node and not to the
    // folder.
    view.lvSearchResultsDblClick(1);
    EXPECT_EQ(view.Navigator().ZoomTarget, view.FindNode(dir.Path("tree/music/a.mp3")));

    // Fewer characters forget every hit; the button says why it will not search.
    ui.edSearchTerm->setText("mu");
    EXPECT_TRUE(view.SearchHits().empty());
    EXPECT_FALSE(view.FindNode(dir.Path("tree/music/a.mp3"))->_SearchResult);
    ui.bSearch->click();
    EXPECT_EQ(messages->shown.back(), "Search term must have at least 3 characters");
    // No hits: the panel stays and says so.
    Search(view, "nothing-like-this");
    EXPECT_TRUE(ui.panelSearchResults->isVisible());
    EXPECT_EQ(view.SearchResultsCaption(), "No match for \"nothing-like-this\"");
    EXPECT_EQ(ui.lvSearchResults->ItemsCount(), 0);
    ui.edSearchTerm->setText("");
    EXPECT_FALSE(ui.panelSearchResults->isVisible()) << "an emptied field puts the panel away";
}

TEST_F(TreemapSearchMonitorTest, TheResultMenuActsOnTheSelectedRowOnly) {
    dir.WriteFile("tree/docs/report.txt", std::string(100, 'r'));
    TFormDiskTreeMap& view = Scan(dir.Path("tree"));
    auto& ui = view.WidgetsForTest();
    Search(view, "report");
    auto* copy = ui.popupSearchResults->findChild<QAction*>("piSearchCopyFilename");
    ASSERT_NE(copy, nullptr);
    QGuiApplication::clipboard()->setText("before");
    // With no selection the action must not touch the clipboard, so the marker text survives.
    copy->trigger();  // no row selected
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    ui.lvSearchResults->SetSelectedRows({0});
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), dir.Path("tree/docs/report.txt"));
    std::vector<std::string> texts;
    for (QAction* action : ui.popupSearchResults->actions()) texts.push_back(action->text().toStdString());
    EXPECT_EQ(texts, (std::vector<std::string>{"Show in file manager", "Open terminal here",
                                               "Copy filename", "Properties"}));
}

TEST_F(TreemapSearchMonitorTest, TheMapFollowsTheDiskWhileMonitoringIsTicked) {
    dir.WriteFile("tree/keep/k.txt", std::string(500, 'k'));
    dir.WriteFile("tree/old/o.txt", std::string(700, 'o'));
    const std::string root = dir.Path("tree");
    TFormDiskTreeMap& view = Scan(root, false);
    // Even unticked, a watcher object exists; it just is not active.
    EXPECT_EQ(view.WatcherForTest()->Actived(), false) << "unticked: a watcher that does nothing";

    // The spy is made before the rescan, and the count is checked before waiting, because the
    // signal may already have fired.
    QSignalSpy ready(&view, &TFormDiskTreeMap::WatcherReady);
    Scan(root, true);
    ASSERT_TRUE(ready.count() > 0 || ready.wait(10000));
    TDiskTreeMapEntry* old = view.FindNode(dir.Path("tree/old/o.txt"));
    // A search hit and a selection now point at the node that is about to be deleted.
    Search(view, "o.txt");
    view.Navigator().SelectedFile = old;

    // A folder with a file arrives, another leaves; the root follows both.
    dir.WriteFile("tree/new/n.txt", std::string(300, 'n'));
    std::filesystem::remove_all(dir.Path("tree/old"));
    EXPECT_TRUE(WaitForBatches(
        view, [&] { return view.FindNode(dir.Path("tree/new/n.txt")) && !view.FindNode(dir.Path("tree/old")); }));
    // 500 bytes kept plus 300 new; the 700-byte file is gone.
    EXPECT_EQ(view.Root()->SizeTotal, 800);
    EXPECT_EQ(view.Navigator().SelectedFile, nullptr) << "a removed node is let go";
    for (TDiskTreeMapEntry* hit : view.SearchHits()) EXPECT_FALSE(IsRemovedNode(hit));

    // Unticked, the watcher stops and the map stays as it is.
    view.WidgetsForTest().cbMonitorChanges->click();
    EXPECT_FALSE(view.WatcherForTest()->Actived());
    dir.WriteFile("tree/later.txt", "x");
    // One pass of the event loop, which would be enough to deliver a pending change if the watcher
    // were still running.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.FindNode(dir.Path("tree/later.txt")), nullptr);
}

TEST_F(TreemapSearchMonitorTest, TickedAfterTheScanTheTreeOnScreenIsFollowed) {
    dir.WriteFile("tree/keep/k.txt", std::string(500, 'k'));
    const std::string root = dir.Path("tree");
    TFormDiskTreeMap& view = Scan(root, false);
    QSignalSpy ready(&view, &TFormDiskTreeMap::WatcherReady);
    // Ticking after the scan must start a watcher over the tree already on screen, with no new
    // scan.
    view.WidgetsForTest().cbMonitorChanges->click();
    EXPECT_TRUE(view.WatcherForTest()->Actived());
    ASSERT_TRUE(ready.count() > 0 || ready.wait(10000));
    dir.WriteFile("tree/keep/new.txt", std::string(300, 'n'));
    EXPECT_TRUE(WaitForBatches(view, [&] { return view.FindNode(dir.Path("tree/keep/new.txt")) != nullptr; }));
    // 500 bytes already there plus the 300-byte new file.
    EXPECT_EQ(view.Root()->SizeTotal, 800);
}

TEST_F(TreemapSearchMonitorTest, ClosingTheSettingsPanelKeepsTheBoxesOfThePage) {
    dir.WriteFile("tree/a.txt", "a");
    TFormDiskTreeMap& view = Scan(dir.Path("tree"), false);
    view.WidgetsForTest().cbMonitorChanges->click();
    auto& ui = window->WidgetsForTest();
    ui.miTreemapSettings->trigger();
    // Closing the panel must not write its own, older box state back over the page's.
    ui.panelSettings->bCloseSettings->click();
    EXPECT_TRUE(view.MonitorChanges());
    EXPECT_TRUE(view.WatcherForTest()->Actived());
    EXPECT_TRUE(ui.panelSettings->MonitorChanges()) << "the panel's copy follows the page";
}

}  // namespace
}  // namespace tandrel
