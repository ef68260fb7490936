/*
 * Opens the main window on a scanned temporary tree and works the treemap's context menu: which
 * entries it shows for a file or a folder, and what its actions do. SetUp swaps the shell-open and
 * launch hooks for recorders, so opening a file or starting a program only adds to opened or
 * started. TearDown puts empty hooks back. Scan must run before any menu is popped: it builds and
 * shows the window, then waits for the scan's callback. Menus are popped at surface points, either
 * the centre or a point inside a node's box found by PointOf, and actions are looked up by object
 * name.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <cstdlib>
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/app_folders.h"
#include "common/format_numbers.h"
#include "gui/disk/disk_treemap_view.h"
#include "gui/disk/scan_run.h"
#include "gui/disk/treemap_painter.h"
#include "gui/disk/treemap_surface.h"
#include "gui/disk/directory_analysis_view.h"
#include "gui/shell/file_operation_panel.h"
#include "gui/app/main_window.h"
#include "gui/shell/shell_services.h"
#include "platform/file_system.h"
#include "platform/trash.h"
#include "scan/scan_model.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::TempDir;

class TreemapContextMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears saved settings so each test starts from the defaults rather than from what an
        // earlier run stored.
        std::filesystem::remove_all(AppSettingsFolder());
        SetShellOpenHook([this](const std::string& path) {
            opened.push_back(path);
            return true;
        });
        SetLaunchHook([this](const std::vector<std::string>& argv, const std::string&) {
            started.push_back(argv);
            return true;
        });
    }
    void TearDown() override {
        // The window is closed and freed first; the recorder and the hooks are dropped only after
        // it is gone.
        if (window) window->close();
        window.reset();
        messages.reset();
        SetShellOpenHook({});
        SetLaunchHook({});
    }

    // Scans the folder in a shown window and returns its map view.
    TFormDiskTreeMap& Scan(const std::string& folder) {
        window = std::make_unique<TFormMain>(model);
        // A fixed size keeps the layout, and so the boxes the tests click into, the same on every
        // run.
        window->resize(900, 700);
        window->TreemapView().SetFolder(folder);
        messages = std::make_unique<testing::RecordingMessages>();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        bool done = false;
        // The callback only sets done. The loop polls in 10 ms steps for at most 1000 steps, about
        // 10 s, and lets the event loop run the scan meanwhile.
        window->ScanRun().Start([&] { done = true; }, false);
        for (int i = 0; i < 1000 && !done; ++i) QTest::qWait(10);
        EXPECT_TRUE(done);
        return window->TreemapView();
    }

    // A surface point inside the node's own box, away from its children.
    static QPoint PointOf(TFormDiskTreeMap& view, const std::string& path) {
        TDiskTreeMapEntry* node = view.FindNode(path);
        // {-1, -1} when the path has no node or the node was never laid out: a point off the
        // surface.
        if (!node || !node->_BoxInfo) return {-1, -1};
        const TRect& r = node->_BoxInfo->_AbsRect;
        return {r.Left + 3, r.Top + 3};
    }

    static QAction* Item(TFormDiskTreeMap& view, const char* name) {
        // The action is found by its object name, so a change to the menu text does not break the
        // lookup; the result is null when no such action exists.
        return view.WidgetsForTest().popupTreeMap->findChild<QAction*>(name);
    }

    static std::vector<std::string> Visible(TFormDiskTreeMap& view) {
        std::vector<std::string> texts;
        for (QAction* action : view.WidgetsForTest().popupTreeMap->actions()) {
            // Menu order is kept, and hidden entries and separators are skipped, so the list
            // matches what the user sees in the open menu.
            if (action->isVisible() && !action->isSeparator()) texts.push_back(action->text().toStdString());
        }
        return texts;
    }

    TempDir dir;
    ScanModel model;
    // Made after the window, whose own messages it replaces.
    std::unique_ptr<testing::RecordingMessages> messages;
    std::unique_ptr<TFormMain> window;
    std::vector<std::string> opened;
    std::vector<std::vector<std::string>> started;
};

TEST_F(TreemapContextMenuTest, AFileOffersOpeningAndZoomingToItAndItsFolder) {
    // 200000 bytes against one byte in other/: the big file fills nearly the whole map, so the
    // surface centre lands on it.
    const std::string file = dir.WriteFile("tree/big.bin", std::string(200000, 'x'));
    dir.WriteFile("tree/other/small.txt", "y");
    TFormDiskTreeMap& view = Scan(dir.Path("tree"));
    const QPoint at = view.WidgetsForTest().imageDiskTreemap->rect().center();
    ASSERT_TRUE(view.popupTreeMapPopup(at));
    EXPECT_EQ(view.SelectedPath(), file);
    // The first entry is a caption made of the formatted size and then the full path.
    const std::vector<std::string> expected{FormatBytes(200000) + ", " + file,
                                            "Open / Execute file",
                                            "Show in file manager",
                                            "Zoom to folder",
                                            "Zoom to file",
                                            "Open terminal here",
                                            "Rename...",
                                            "Copy to...",
                                            "Move to...",
                                            "Delete",
                                            "Delete permanently",
                                            "Copy filename",
                                            "Properties"};
    EXPECT_EQ(Visible(view), expected);
    // The open action goes to the shell-open hook, which records the path instead of opening it.
    Item(view, "piOpen")->trigger();
    EXPECT_EQ(opened, std::vector<std::string>{file});
}

TEST_F(TreemapContextMenuTest, QuorvelIsOfferedOnlyWhenItIsInstalled) {
    dir.WriteFile("tree/a.txt", "a");
    const std::string tool = dir.WriteFile("bin/quorvel", "#!/bin/sh\nexit 0\n");
    // owner_all makes the script executable, so a search of PATH can find it.
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    TFormDiskTreeMap& view = Scan(dir.Path("tree"));
    const QPoint at = view.WidgetsForTest().imageDiskTreemap->rect().center();
    ASSERT_TRUE(view.popupTreeMapPopup(at));
    // The file exists, but while bin/ is not on PATH the entry stays hidden.
    EXPECT_FALSE(Item(view, "piQuorvelHere")->isVisible());

    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // bin/ is put first on PATH and the menu is popped again, so the tool is looked for anew at
    // this popup.
    setenv("PATH", (dir.Path("bin") + ":" + oldPath).c_str(), 1);
    ASSERT_TRUE(view.popupTreeMapPopup(at));
    const bool offered = Item(view, "piQuorvelHere")->isVisible();
    Item(view, "piQuorvelHere")->trigger();
    // PATH is restored before the checks on what was seen, so a failing check still leaves it as
    // it was.
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_TRUE(offered);
    ASSERT_EQ(started.size(), 1u);
    // The launch gets the tool's full path and the scanned folder as its argument.
    EXPECT_EQ(started[0], (std::vector<std::string>{tool, dir.Path("tree")}));
}

TEST_F(TreemapContextMenuTest, AFolderOffersItsFiftyOneLargestSubfoldersByName) {
    // 60 subfolders of distinct sizes: "s00" the smallest, "s59" the largest.
    for (int i = 0; i < 60; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "tree/big/s%02d/f", i);
        // Folder sN holds one file of 1000 * (N + 1) bytes, so s00 has 1000 bytes and s59 has
        // 60000.
        dir.WriteFile(name, std::string(1000 * (i + 1), 'x'));
    }
    // loose.txt is a file in big/, not a subfolder, and must not appear in the zoom list.
    dir.WriteFile("tree/big/loose.txt", "z");
    TFormDiskTreeMap& view = Scan(dir.Path("tree"));
    const std::string folder = dir.Path("tree/big");
    // The click lands inside big/'s own box rather than on a child, so the folder itself is
    // selected.
    ASSERT_TRUE(view.popupTreeMapPopup(PointOf(view, folder)));
    EXPECT_EQ(view.SelectedPath(), folder);
    EXPECT_TRUE(Item(view, "piTreemapHere")->isVisible());
    EXPECT_TRUE(Item(view, "piZoomToSelectedFolder")->isVisible());
    EXPECT_FALSE(Item(view, "piZoomToFile")->isVisible());
    // For a folder, the open entry carries a folder label.
    EXPECT_EQ(Item(view, "piOpen")->text(), "Open folder");

    std::vector<std::string> names;
    for (QAction* action : view.WidgetsForTest().piZoomToChild->actions())
        names.push_back(action->text().toStdString());
    std::vector<std::string> expected;
    // The 51 largest are s09 to s59: the nine smallest, s00 to s08, are dropped, and the rest come
    // in ascending name order, which here is also ascending size.
    for (int i = 9; i < 60; ++i) expected.push_back("s" + std::to_string(i / 10) + std::to_string(i % 10));
    EXPECT_EQ(names, expected);

    Item(view, "piTreemapHere")->trigger();
    ASSERT_EQ(started.size(), 1u);
    // Treemap-here launches this program's own executable with the folder and the /treemap switch.
    EXPECT_EQ(started[0], (std::vector<std::string>{platform::ExecutablePath(), folder, "/treemap"}));
}

// The panel's work shows on the map and in the statistics at once, without a new scan.
TEST_F(TreemapContextMenuTest, DeletingAndRenamingFromTheMenuUpdateTheMapAndTheStatistics) {
    const std::string big = dir.WriteFile("tree/big.bin", std::string(200000, 'x'));
    dir.WriteFile("tree/other/small.txt", "y");
    TFormDiskTreeMap& view = Scan(dir.Path("tree"));
    TFileOperationPanelUi& panel = window->FileOperationPanel().WidgetsForTest();
    TFormDirectoryAnalysisUi& statistics = window->AnalysisView().WidgetsForTest();
    // A minimum size of 0 and the file filter make the statistics list every file, so both files
    // can be looked for by name.
    statistics.edtSizeFrom->setValue(0);
    statistics.bFilterFiles->click();
    const auto listed = [&](const char* name) {
        const auto& rows = statistics.lvFileAnalysisLx->LvItems;
        // LvItems is read at each call, so every check sees the list as it stands at that moment.
        return std::any_of(rows.begin(), rows.end(), [&](const TDiskTreeMapEntry* n) { return n->Name == name; });
    };
    ASSERT_TRUE(listed("big.bin"));
    // Every confirmation the panel asks for is answered Ok.
    messages->answer = MessageAnswer::Ok;

    ASSERT_TRUE(view.popupTreeMapPopup(view.WidgetsForTest().imageDiskTreemap->rect().center()));
    // Renaming goes through the file operation panel: the menu opens it, and the test fills in the
    // new name and presses its button.
    Item(view, "piRename")->trigger();
    panel.edRenameNewFilename->setText("renamed.bin");
    panel.bDoRenameFile->click();
    const std::string renamed = dir.Path("tree/renamed.bin");
    ASSERT_TRUE(platform::FileExists(renamed));
    {
        // FindNode is called under the model's treemap lock, which is held for this block only.
        std::lock_guard lock(model.csTreemap);
        ASSERT_NE(view.FindNode(renamed), nullptr);
        EXPECT_EQ(view.FindNode(big), nullptr);
    }
    EXPECT_EQ(view.SelectedPath(), renamed);
    EXPECT_TRUE(listed("renamed.bin"));

    ASSERT_TRUE(view.popupTreeMapPopup(view.WidgetsForTest().imageDiskTreemap->rect().center()));
    Item(view, "piDelete")->trigger();
    panel.bDeleteSelected->click();
    EXPECT_FALSE(platform::PathExists(renamed));
    EXPECT_TRUE(platform::FileExists(platform::HomeTrashFolder() + "/files/renamed.bin")) << "a file goes to the trash";
    // This lock is held until the end of the test.
    std::lock_guard lock(model.csTreemap);
    EXPECT_EQ(view.FindNode(renamed), nullptr);
    // The 200000 bytes are gone, so the root's total drops to the one byte of other/small.txt.
    EXPECT_EQ(model.Root()->SizeTotal, 1) << "only other/small.txt is left";
    EXPECT_EQ(view.SelectedPath(), "") << "the deleted node is let go";
    EXPECT_FALSE(listed("renamed.bin"));
    EXPECT_TRUE(listed("small.txt"));
}

// Delete on the map puts the clicked item in the trash; Shift+Delete asks
// to delete it permanently and does.
TEST_F(TreemapContextMenuTest, DeleteAndShiftDeleteOnTheMap) {
    const std::string big = dir.WriteFile("tree/big.bin", std::string(200000, 'x'));
    const std::string other = dir.WriteFile("tree/other.bin", std::string(150000, 'o'));
    TFormDiskTreeMap& view = Scan(dir.Path("tree"));
    TFileOperationPanel& panel = window->FileOperationPanel();
    QWidget* map = view.WidgetsForTest().imageDiskTreemap;
    messages->answer = MessageAnswer::Ok;
    // Each case gives the item to delete, the modifiers held with the Delete key, and whether the
    // item should end up in the trash.
    struct Case {
        std::string path;
        Qt::KeyboardModifiers modifiers;
        bool inTrash;
    };
    for (const Case& c : {Case{big, Qt::NoModifier, true}, Case{other, Qt::ShiftModifier, false}}) {
        SCOPED_TRACE(c.path);
        // Each pass first pops the menu on its own item, so the key acts on that selection.
        ASSERT_TRUE(view.popupTreeMapPopup(PointOf(view, c.path)));
        ASSERT_EQ(view.SelectedPath(), c.path);
        QTest::keyClick(map, Qt::Key_Delete, c.modifiers);
        ASSERT_TRUE(panel.isVisible());
        // Shift chooses the permanent mode, and the panel's caption names it.
        EXPECT_EQ(panel.Caption(), c.inTrash ? "Delete files" : "Delete files permanently");
        panel.WidgetsForTest().bDeleteSelected->click();
        // The question asked before deleting mentions "permanently" only in the Shift case.
        EXPECT_EQ(messages->questions.back().find("permanently") != std::string::npos, !c.inTrash);
        EXPECT_FALSE(platform::PathExists(c.path));
        const std::string name = c.path.substr(c.path.rfind('/') + 1);
        // The trash is checked by file name under the home trash's files folder: the file is there
        // only after a plain Delete.
        EXPECT_EQ(platform::PathExists(platform::HomeTrashFolder() + "/files/" + name), c.inTrash);
        // The lock lasts to the end of each pass, so it is released before the next popup.
        std::lock_guard lock(model.csTreemap);
        EXPECT_EQ(view.FindNode(c.path), nullptr);
    }
}

TEST_F(TreemapContextMenuTest, NoMapNoMenu) {
    window = std::make_unique<TFormMain>(model);
    // Without a scan there is no map, and the popup reports that it showed nothing.
    EXPECT_FALSE(window->TreemapView().popupTreeMapPopup({10, 10}));
}

}  // namespace
}  // namespace tandrel
