// After a file operation or a monitored batch of changes every disk view
// shows the edited tree: the map, the tree size, the folder and file
// statistics and the overview read as they read after a fresh scan of the
// same folder, dates included.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/app_folders.h"
#include "gui/app/main_window.h"
#include "gui/disk/directory_analysis_view.h"
#include "gui/disk/disk_treemap_view.h"
#include "gui/disk/scan_run.h"
#include "gui/disk/tree_size_item_model.h"
#include "gui/shell/file_operation_panel.h"
#include "gui/widgets/list_view_ex.h"
#include "platform/file_system.h"
#include "scan/scan_model.h"
#include "scan/tree_edits.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::TempDir;

// What the views show, each as sorted lines: equal sizes may stand in
// another order after edits than after a scan, which no figure depends on.
struct ViewTexts {
    std::vector<std::string> map, treeSize, folderStatistics, fileStatistics, overview;
};

void ExpectSame(const ViewTexts& edited, const ViewTexts& fresh) {
    EXPECT_EQ(edited.map, fresh.map);
    EXPECT_EQ(edited.treeSize, fresh.treeSize);
    EXPECT_EQ(edited.folderStatistics, fresh.folderStatistics);
    EXPECT_EQ(edited.fileStatistics, fresh.fileStatistics);
    EXPECT_EQ(edited.overview, fresh.overview);
}

std::vector<std::string> Rows(TListViewEx& list) {
    std::vector<std::string> rows;
    for (int row = 0; row < list.ItemsCount(); ++row) {
        std::string line;
        for (int column = 0; column < list.ColumnCount(); ++column)
            line += list.GetText_K(row, column).toStdString() + "|";
        rows.push_back(line);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TreeLines(const QAbstractItemModel& tree, const QModelIndex& parent, const std::string& above,
               std::vector<std::string>& lines) {
    for (int row = 0; row < tree.rowCount(parent); ++row) {
        const QModelIndex index = tree.index(row, 0, parent);
        const std::string line = above + " > " + tree.data(index, Qt::DisplayRole).toString().trimmed().toStdString();
        lines.push_back(line);
        TreeLines(tree, index, line, lines);
    }
}

class ViewsFollowEditsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove_all(AppSettingsFolder());
        dir.WriteFile("tree/a/one.txt", std::string(100, 'x'));
        dir.WriteFile("tree/a/deep/two.bin", std::string(2000, 'y'));
        dir.MakeFolder("tree/empty");
        dir.WriteFile("outside/box/inner.txt", std::string(5000, 'i'));
        dir.WriteFile("outside/box/sub/leaf.txt", "leaf");
        dir.MakeFolder("outside/box/sub/nothing");
        // Old dates, which a copy keeps: a zero date or "now" would show.
        for (const char* file : {"outside/box/inner.txt", "outside/box/sub/leaf.txt", "tree/a/one.txt"})
            ASSERT_TRUE(platform::SetLastWriteTime(dir.Path(file), platform::FileTimeFromUnix(1'300'000'000, 0)));
        window = std::make_unique<TFormMain>(model);
        window->resize(900, 700);
        messages = std::make_unique<testing::RecordingMessages>();
        messages->answer = MessageAnswer::Ok;
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window->close();
        window.reset();
        messages.reset();
    }

    void Scan() {
        TFormDiskTreeMap& view = window->TreemapView();
        view.SetFolder(dir.Path("tree"));
        view.WidgetsForTest().cbMonitorChanges->setChecked(true);
        QSignalSpy ready(&view, &TFormDiskTreeMap::WatcherReady);
        bool done = false;
        window->ScanRun().Start([&] { done = true; }, false);
        for (int i = 0; i < 1000 && !done; ++i) QTest::qWait(10);
        ASSERT_TRUE(done);
        ASSERT_TRUE(ready.count() > 0 || ready.wait(10000));
    }

    ViewTexts Read() {
        ViewTexts texts;
        {
            std::lock_guard lock(model.csTreemap);
            model.DiskTreeMapEntries.ForEach([&](TDiskTreeMapEntry& node) {
                if (IsRemovedNode(&node) || &node == model.FreeSpaceEntry) return;
                texts.map.push_back(NodeFullPath(&node) + " " + std::to_string(node.SizeTotal) + " " +
                                    std::to_string(node.DateM));
            });
        }
        std::sort(texts.map.begin(), texts.map.end());
        TFormDirectoryAnalysisUi& analysis = window->AnalysisView().WidgetsForTest();
        TreeLines(*analysis.treeModel, {}, "", texts.treeSize);
        std::sort(texts.treeSize.begin(), texts.treeSize.end());
        analysis.edLevels->setValue(50);  // every folder
        texts.folderStatistics = Rows(*analysis.lvDirectoryAnalysis);
        analysis.edtSizeFrom->setValue(0);
        analysis.bFilterFiles->click();
        texts.fileStatistics = Rows(*analysis.lvFileAnalysis);
        TListViewEx& overview = *window->WidgetsForTest().lvOverview;
        // The date and age of the snapshot are the time of the refresh.
        for (int row = 2; row < overview.ItemsCount(); ++row)
            texts.overview.push_back(overview.GetText_K(row, 0).toStdString() + " " +
                                     overview.GetText_K(row, 1).toStdString());
        return texts;
    }

    // The views now, and after a fresh scan of the same folder.
    void ExpectViewsAsAfterAFreshScan(const char* after) {
        SCOPED_TRACE(after);
        const ViewTexts edited = Read();
        EXPECT_EQ(edited.overview.size(), 4u);
        Scan();
        ExpectSame(edited, Read());
    }

    TempDir dir;
    ScanModel model;
    std::unique_ptr<testing::RecordingMessages> messages;
    std::unique_ptr<TFormMain> window;
};

TEST_F(ViewsFollowEditsTest, AfterACopyAndAMonitoredBatchEveryViewReadsAsAfterAFreshScan) {
    Scan();
    const ViewTexts before = Read();

    // A folder with an empty subfolder copied into the tree from the panel.
    TFileOperationPanel& panel = window->FileOperationPanel();
    window->FileOperation(TFileAction::Copy, {dir.Path("outside/box")});
    panel.WidgetsForTest().edDestinationDirectory->setText(QString::fromStdString(dir.Path("tree/empty")));
    panel.WidgetsForTest().bCopyFiles->click();
    for (int i = 0; i < 1000 && panel.Running(); ++i) QTest::qWait(10);
    ASSERT_FALSE(panel.Running());
    ASSERT_TRUE(platform::FileExists(dir.Path("tree/empty/box/sub/leaf.txt")));
    EXPECT_NE(Read().overview, before.overview) << "the overview follows the copy";
    ExpectViewsAsAfterAFreshScan("after a copy");

    // Changes the watcher reports in batches: a new file in a new folder, a
    // grown file and a removed one.
    TFormDiskTreeMap& view = window->TreemapView();
    QSignalSpy applied(&view, &TFormDiskTreeMap::WatcherBatchApplied);
    dir.WriteFile("tree/a/new/n.txt", std::string(700, 'n'));
    dir.WriteFile("tree/a/deep/two.bin", std::string(3000, 'y'));
    ASSERT_TRUE(platform::DeleteFile(dir.Path("tree/a/one.txt")));
    const auto arrived = [&] {
        std::lock_guard lock(model.csTreemap);
        const TDiskTreeMapEntry* added = view.FindNode(dir.Path("tree/a/new/n.txt"));
        const TDiskTreeMapEntry* grown = view.FindNode(dir.Path("tree/a/deep/two.bin"));
        return added && grown && grown->SizeTotal == 3000 && !view.FindNode(dir.Path("tree/a/one.txt"));
    };
    for (int i = 0; i < 100 && !arrived(); ++i) applied.wait(200);
    ASSERT_TRUE(arrived());
    ExpectViewsAsAfterAFreshScan("after a monitored batch");
}

}  // namespace
}  // namespace tandrel
