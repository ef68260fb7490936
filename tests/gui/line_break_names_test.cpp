// A file whose name holds a line break, from every page that copies, moves
// or deletes listed files: the page's own command reaches exactly that file,
// never "two" or "lines.txt" beside it.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/app_folders.h"
#include "common/date_time.h"
#include "common/strings.h"
#include "gui/app/main_window.h"
#include "gui/compare/compare_directories_page.h"
#include "gui/compare/compare_snapshots_page.h"
#include "gui/disk/disk_treemap_view.h"
#include "gui/disk/scan_run.h"
#include "gui/disk/treemap_painter.h"
#include "gui/disk/treemap_surface.h"
#include "gui/shell/file_operation_panel.h"
#include "gui/tools/duplicates_page.h"
#include "gui/widgets/list_view_ex.h"
#include "platform/file_system.h"
#include "platform/trash.h"
#include "scan/scan_model.h"
#include "scan/snapshot_file.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::ReadBytes;
using testing::RecordingMessages;
using testing::TempDir;

// The name splits at its line break into "two" and "lines.txt", and SetUp writes both halves
// beside it as decoys. A command that cuts the name at the break would reach a decoy. The 200
// bytes of 'o' match neither decoy's content, so a tree compare tells every file apart.
constexpr const char* kOdd = "two\nlines.txt";
const std::string kOddBytes(200, 'o');

// Every file (path -> bytes) and folder (path + "/" -> "") below a folder.
using Tree = std::map<std::string, std::string>;
// Returns an empty map for a missing root, so a trash folder that was never created compares as
// empty. Folder keys get a trailing "/", so a folder and a file of the same path stay apart. The
// iterator is recursive, so nested files and folders are listed too.
Tree ReadTree(const std::string& root) {
    Tree tree;
    if (!std::filesystem::exists(root)) return tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        if (entry.is_directory())
            tree[path + "/"] = "";
        else
            tree[path] = ReadBytes(path);
    }
    return tree;
}

// Chooses the menu's item of that caption.
void Trigger(QMenu* menu, const QString& caption) {
    for (QAction* action : menu->actions()) {
        // Stops at the first item whose caption matches, so the failure below is only reached when
        // none matched.
        if (action->text() == caption) return action->trigger();
    }
    // A non-fatal failure: the test goes on and fails later on the tree compare.
    ADD_FAILURE() << "no item " << caption.toStdString();
}

// What an operation does to the odd file.
enum class Outcome { Copied, Moved, Trashed, FolderDeleted };
// The route through the duplicates page. The first three all end in "Delete File" but reach the
// list differently: a fresh search, a reloaded saved search, or a second search over the kept
// files list.
enum class DupCommand {
    DeleteFile,
    DeleteFileInSavedSearch,
    DeleteFileInKeptList,
    KeepCopy,
    DeleteFromPath,
    FolderRules
};

// Declared ahead so Case::run can take the fixture before its body is seen.
class LineBreakNamesTest;
// One page's command: run lists the odd file and runs the command.
struct Case {
    const char* page;
    const char* command;
    Outcome outcome;
    std::function<void(LineBreakNamesTest&)> run;
};
// Lets gtest print a parameter as "page: command" in failure messages.
void PrintTo(const Case& c, std::ostream* out) { *out << c.page << ": " << c.command; }

class LineBreakNamesTest : public ::testing::TestWithParam<Case> {
protected:
    // The settings and trash folders are wiped before the window exists, so saved searches and
    // trash contents from earlier runs cannot appear. Message boxes are answered Ok so
    // confirmations go through. The files are written last, into this test's own temp folder.
    void SetUp() override {
        std::filesystem::remove_all(AppSettingsFolder());
        std::filesystem::remove_all(platform::HomeTrashFolder());
        window = std::make_unique<TFormMain>(model, StartRequest{});
        window->resize(900, 700);
        window->show();
        // The first show starts a scan of "/" shortly after; none beside ours.
        if (auto* init = window->findChild<QTimer*>("TimerInit")) init->stop();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The recorder is checked at the end of the test: no message may have been shown.
        messages = std::make_unique<RecordingMessages>();
        messages->answer = MessageAnswer::Ok;
        // odd holds the full path that WriteFile returns; DirCompareEmptiedFolder later swaps it
        // for a folder.
        odd = dir.WriteFile(std::string("tree/") + kOdd, kOddBytes);
        dir.WriteFile("tree/two", "decoy two");
        dir.WriteFile("tree/lines.txt", "decoy lines.txt");
        dest = dir.MakeFolder("dest");
    }
    void TearDown() override {
        // The window is destroyed before the message recorder.
        window.reset();
        messages.reset();
    }

    TFileOperationPanelUi& panel() { return window->FileOperationPanel().WidgetsForTest(); }

    // The file-operation panel, opened by the page, finishes the job.
    void CompletePanel(Outcome outcome) {
        // A delete must list exactly one file, the odd one and not a decoy, and a single click
        // trashes it.
        if (outcome == Outcome::Trashed) {
            ASSERT_EQ(panel().lbDeleteFiles->count(), 1);
            panel().bDeleteSelected->click();
            return;
        }
        // The copy or move list must hold only the odd file. The check then polls Running every 10
        // ms for at most 1000 rounds (about 10 s) and fails fatally if the job is still busy.
        ASSERT_EQ(panel().lbCopyMoveFiles->count(), 1);
        panel().edDestinationDirectory->setText(QString::fromStdString(dest));
        (outcome == Outcome::Copied ? panel().bCopyFiles : panel().bMoveFiles)->click();
        TFileOperationPanel& p = window->FileOperationPanel();
        for (int i = 0; i < 1000 && p.Running(); ++i) QTest::qWait(10);
        ASSERT_FALSE(p.Running());
    }

    // The tree as it must be afterwards: only the odd file's own change.
    Tree Expected(Tree tree, Outcome outcome) const {
        // Erases every key that starts with odd + "/". That covers the folder's own key and all
        // its contents, such as odd + "/same.txt".
        if (outcome == Outcome::FolderDeleted) {
            std::erase_if(tree, [&](const auto& entry) { return entry.first.starts_with(odd + "/"); });
            return tree;
        }
        // Copied adds dest/two\nlines.txt and keeps the source. Moved adds it and erases the
        // source. Trashed only erases the source, since trash is checked apart.
        const std::string arrived = dest + "/" + kOdd;
        if (outcome == Outcome::Copied || outcome == Outcome::Moved) tree[arrived] = kOddBytes;
        if (outcome != Outcome::Copied) tree.erase(odd);
        return tree;
    }

public:
    // ---- the pages: each lists the odd file and runs one of its commands ----

    void Treemap(const char* item, Outcome outcome) {
        // The page points at "tree" and scans it, then waits up to 10 s for the finish callback.
        TFormDiskTreeMap& view = window->TreemapView();
        view.SetFolder(dir.Path("tree"));
        bool done = false;
        window->ScanRun().Start([&] { done = true; }, false);
        for (int i = 0; i < 1000 && !done; ++i) QTest::qWait(10);
        ASSERT_TRUE(done);
        QPoint at;
        {
            // The model's csTreemap lock is held while the node is found and its box rectangle is
            // read. The click point lies 3 px inside the box's top-left corner.
            std::lock_guard lock(model.csTreemap);
            TDiskTreeMapEntry* node = view.FindNode(odd);
            ASSERT_TRUE(node && node->_BoxInfo);
            at = {node->_BoxInfo->_AbsRect.Left + 3, node->_BoxInfo->_AbsRect.Top + 3};
        }
        // The popup at that point must have selected the odd file itself. The item is then found
        // by its object name, such as "piCopyTo".
        ASSERT_TRUE(view.popupTreeMapPopup(at));
        ASSERT_EQ(view.SelectedPath(), odd);
        QAction* action = view.WidgetsForTest().popupTreeMap->findChild<QAction*>(item);
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
        CompletePanel(outcome);
    }

    // The live folder against a snapshot taken before the odd file came
    // (a new file) or when it was smaller (an updated file).
    void SnapshotCompare(bool updated, const char* item, Outcome outcome) {
        // Builds one snapshot line: the name through EscapeLineName, then the size, the same time
        // twice, and 32, joined by "|".
        const auto line = [](const std::string& name, std::size_t size) {
            const std::string t = FormatDateTimeMs(EncodeDateTime(2021, 3, 4, 5, 6, 7, 0));
            return EscapeLineName(name) + "|" + std::to_string(size) + "|" + t + "|" + t + "|32";
        };
        // The decoy sizes are 9 and 15, the lengths of "decoy two" and "decoy lines.txt", so both
        // decoys match the live files by size. Left out, the odd file is new. Written with size 5
        // against its live 200 bytes, it counts as updated.
        TStringList body{"|files.v2|", "|" + dir.Path("tree") + "/", line("two", 9), line("lines.txt", 15)};
        if (updated) body.push_back(line(kOdd, 5));
        const std::string older = dir.Path("older.snapshot");
        ASSERT_TRUE(SaveExtendedVolume(body, older, "|version|\r\n3\r\n"));
        // Taken again because the snapshot file now lies inside dir and must count as unchanged.
        before = ReadTree(dir.path());

        TFormCompareSnapshots& page = window->CompareSnapshotsView();
        TFormCompareSnapshotsUi& ui = page.WidgetsForTest();
        ui.dirEdit1->setText(QString::fromStdString(dir.Path("tree")));
        ui.dirEdit2->setText(QString::fromStdString(older));
        // The spy exists before the start, so a Finished signal sent during bStartClick is still
        // counted. The wait is at most 20 s.
        QSignalSpy finished(&page, &TFormCompareSnapshots::Finished);
        page.bStartClick();
        ASSERT_TRUE(finished.wait(20000));
        TListViewEx* lv = updated ? ui.lvUpdatedFiles : ui.lvNewFiles;
        const int column = lv->ColumnIndexOfCaption("Filename");
        int row = -1;
        // Keeps the last row whose Filename cell equals the odd file's full path; it stays -1 if
        // none does.
        for (int r = 0; r < lv->ItemsCount(); ++r)
            if (page.CellText(lv, r, column).toStdString() == odd) row = r;
        ASSERT_GE(row, 0) << "not listed";
        ui.pcPages->setCurrentIndex(1);  // Files
        lv->SetSelectedRows({row}, row);
        // The page receives the row's context-menu signal. Any popup it opened is closed, and the
        // item is then chosen by caption from that same menu.
        emit lv->RowContextMenu(window->mapToGlobal(QPoint(20, 20)), row);
        ui.PopupMenu->close();
        Trigger(ui.PopupMenu, item);
        CompletePanel(outcome);
    }

    // Compares, then "Delete identical": the row of that name was identical
    // and is deleted.
    void CompareThenDeleteIdentical(const std::string& left, const std::string& right, const std::string& oddName) {
        before = ReadTree(dir.path());
        TFormCompareDirectories& page = window->CompareDirectoriesView();
        TFormCompareDirectoriesUi& ui = page.WidgetsForTest();
        // A minimum size of 0 bytes, so the small test files are compared at all.
        ui.edMinSize->setValue(0);
        ui.cbMin->setCurrentText("bytes");
        QSignalSpy compared(&page, &TFormCompareDirectories::CompareFinished);
        page.ScanThenCompare(left, right);
        // The compare may already have finished inside ScanThenCompare; the check waits only if no
        // signal came yet.
        if (compared.count() == 0) {
            ASSERT_TRUE(compared.wait(20000));
        }
        std::map<std::string, TFileEntryCompare*> rows;
        // Rows are keyed by FileName; the name must occur exactly once and be identical before the
        // delete. After the click, the same row must be marked deleted.
        for (TFileEntryCompare* entry : page.Rows()) rows[entry->FileName] = entry;
        ASSERT_EQ(rows.count(oddName), 1u);
        ASSERT_EQ(rows.at(oddName)->Status(), FC_IDENTICAL);
        ui.bDeleteFromDisk->click();
        EXPECT_EQ(rows.at(oddName)->Status(), FC_DELETED);
    }

    // Identical on both sides: "Delete identical" removes the left copy.
    // The decoys differ on the right, so they are no business of it.
    void DirCompare() {
        // The odd file matches on the right, while the decoys differ in content, so only the odd
        // file is identical.
        dir.WriteFile(std::string("right/") + kOdd, kOddBytes);
        dir.WriteFile("right/two", "other two");
        dir.WriteFile("right/lines.txt", "other lines.txt");
        CompareThenDeleteIdentical(dir.Path("tree"), dir.Path("right"), kOdd);
    }

    // A folder of that name emptied by "Delete identical" is offered and
    // removed; the empty folders its halves would name were empty before
    // and stay.
    void DirCompareEmptiedFolder() {
        // odd becomes a folder whose name holds the break, with same.txt identical on both sides.
        // The empty folders "tree/lines" and "tree/two" (the decoy file replaced by a folder) are
        // made first, so they were empty before the compare.
        odd = dir.MakeFolder("tree/two\nlines");
        dir.WriteFile("tree/two\nlines/same.txt", "same");
        dir.WriteFile("right/two\nlines/same.txt", "same");
        dir.MakeFolder("tree/lines");
        std::filesystem::remove(dir.Path("tree/two"));
        dir.MakeFolder("tree/two");
        CompareThenDeleteIdentical(dir.Path("tree"), dir.Path("right"), "same.txt");
        // An ASSERT inside the helper returns only from the helper, so the fatal failure is
        // checked here.
        if (HasFatalFailure()) return;
        TFormCompareDirectoriesUi& ui = window->CompareDirectoriesView().WidgetsForTest();
        // Deleting same.txt empties only the odd folder, so exactly one empty folder is offered.
        ASSERT_EQ(ui.lbEmptyFolders->count(), 1);
        ui.bDeleteEmptyFolders->click();
    }

    // The odd file and its one copy elsewhere are a group; the decoys are unique.
    void Duplicates(DupCommand command) {
        // A copy with the same bytes in another folder, so the odd file and the copy form the only
        // group.
        const std::string copy = dir.WriteFile("copies/copy.txt", kOddBytes);
        before = ReadTree(dir.path());
        TFormDuplicates& page = window->DuplicatesView();
        TFormDuplicatesUi& ui = page.WidgetsForTest();
        ui.edMinSize->setValue(0);
        ui.cbMin->setCurrentText("bytes");
        // Both search roots are joined by ";"; the same text names the saved search reloaded
        // below.
        const std::string spec = dir.Path("tree") + ";" + dir.Path("copies");
        ui.edPathList->setText(QString::fromStdString(spec));
        const auto search = [&] {
            QSignalSpy found(&page, &TFormDuplicates::FindFinished);
            page.bScanDuplicatesClick();
            // As in the folder compare, the search may finish inside the click, so the wait
            // happens only if no signal came yet.
            if (found.count() == 0) {
                ASSERT_TRUE(found.wait(30000));
            }
        };
        search();
        if (command == DupCommand::DeleteFileInSavedSearch) {
            // The saved search reopened, as after a restart.
            page.Finder().Clear();
            ui.cbSessions->setCurrentIndex(ui.cbSessions->findText(QString::fromStdString(spec)));
            page.bLoadSessionClick();
        } else if (command == DupCommand::DeleteFileInKeptList) {
            // The files list kept from the last collection, searched again.
            ASSERT_FALSE(ui.cbLoadFromPVCache->isHidden());
            ui.cbLoadFromPVCache->setChecked(true);
            search();
        }
        // An ASSERT inside the search lambda returns only from the lambda, so it is caught here.
        if (HasFatalFailure()) return;
        const auto rowOf = [&](const std::string& path) {
            for (std::size_t r = 0; r < page.Rows().size(); ++r)
                if (page.Rows()[r] != kGroupSeparatorRow && page.Finder().Entry(page.Rows()[r]).FullFileName() == path)
                    return static_cast<int>(r);
            return -1;
        };
        ASSERT_GE(rowOf(odd), 0) << "not listed";
        // Three rows: the two files and one separator, so the decoys are in no group.
        ASSERT_EQ(page.Rows().size(), 3u) << "one group: the odd file and its copy";
        const auto select = [&](const std::string& path) {
            const int row = rowOf(path);
            ui.lvDuplicates->SetSelectedRows({row}, row);
            // The selection is set and the page's selection callback is called, as after a click.
            ui.lvDuplicates->OnSelectItem(row, true);
        };
        const auto menu = [&](const char* text) { Trigger(ui.popupDuplicates, text); };
        switch (command) {
            case DupCommand::DeleteFile:
            case DupCommand::DeleteFileInSavedSearch:
            case DupCommand::DeleteFileInKeptList:
                select(odd);
                menu("Delete File");
                break;
            case DupCommand::KeepCopy:
                // Keeping the copy leaves the odd file as the only other copy, so it is the one
                // trashed.
                select(copy);
                menu("Keep File and delete all other copies");
                break;
            case DupCommand::DeleteFromPath:
                select(odd);
                menu("Delete All duplicates from this path");
                // Deleting from the odd file's path must queue exactly one file before the delete
                // button.
                ASSERT_EQ(ui.lvDuplicates2->ItemsCount(), 1);
                ui.bDeleteFiles->click();
                break;
            case DupCommand::FolderRules:
                // With "tree" as the secondary folder and "copies" as the master, the filter must
                // queue exactly the odd file.
                ui.edDuplicate_Filter_Secondary->setText(QString::fromStdString(dir.Path("tree")));
                ui.edDuplicate_Filter_Master->setText(QString::fromStdString(dir.Path("copies")));
                ui.bFilter->click();
                ASSERT_EQ(ui.lvDuplicates2->ItemsCount(), 1);
                ui.bDeleteFiles->click();
                break;
        }
    }

    // Members are destroyed in reverse order, so model outlives window; TearDown already resets
    // window first.
    ScanModel model;
    std::unique_ptr<TFormMain> window;
    std::unique_ptr<RecordingMessages> messages;
    TempDir dir;
    std::string odd, dest;
    // The tree before the command. Helpers that add files first read it again, so their additions
    // count as unchanged.
    Tree before;
};

TEST_P(LineBreakNamesTest, TheCommandTakesExactlyTheOddFile) {
    const Case& c = GetParam();
    before = ReadTree(dir.path());
    c.run(*this);
    if (HasFatalFailure()) return;
    // The whole temp tree must equal the expected one: decoys, destination and snapshot files byte
    // for byte.
    EXPECT_EQ(ReadTree(dir.path()), Expected(before, c.outcome));
    // A delete keeps what it deletes in the trash, under its own name and
    // with its place written on one line. Removing emptied folders first put
    // the identical file in the trash; the folders themselves are gone.
    const std::string trash = platform::HomeTrashFolder();
    if (c.outcome == Outcome::FolderDeleted) {
        // Only same.txt reaches the trash; the emptied folder is removed, not trashed.
        EXPECT_EQ(ReadTree(trash + "/files").size(), 1u);
    } else if (c.outcome == Outcome::Trashed) {
        // The trash holds the file under its own odd name with its bytes. Its info file has three
        // newline-ended lines, and the Path line writes the break as %0A.
        EXPECT_EQ(ReadTree(trash + "/files"), (Tree{{trash + "/files/" + kOdd, kOddBytes}}));
        const std::string info = ReadBytes(trash + "/info/" + kOdd + ".trashinfo");
        EXPECT_EQ(std::count(info.begin(), info.end(), '\n'), 3) << info;
        EXPECT_NE(info.find("\nPath=" + dir.Path("tree") + "/two%0Alines.txt\n"), std::string::npos) << info;
    } else {
        // A copy or a move must leave the trash empty.
        EXPECT_TRUE(ReadTree(trash + "/files").empty());
    }
    // Every confirmation was answered by the recorder, and no other message may appear.
    EXPECT_EQ(messages->shown, std::vector<std::string>{});
}

using Self = LineBreakNamesTest;
std::function<void(Self&)> OnTreemap(const char* item, Outcome outcome) {
    // Captures by value; the const char* items point at string literals, so they outlive the
    // suite.
    return [=](Self& t) { t.Treemap(item, outcome); };
}
std::function<void(Self&)> OnSnapshots(bool updated, const char* item, Outcome outcome) {
    return [=](Self& t) { t.SnapshotCompare(updated, item, outcome); };
}
std::function<void(Self&)> OnDuplicates(DupCommand command) {
    return [=](Self& t) { t.Duplicates(command); };
}

INSTANTIATE_TEST_SUITE_P(
    Pages, LineBreakNamesTest,
    ::testing::Values(
        Case{"treemap", "Copy to...", Outcome::Copied, OnTreemap("piCopyTo", Outcome::Copied)},
        Case{"treemap", "Move to...", Outcome::Moved, OnTreemap("piMoveTo", Outcome::Moved)},
        Case{"treemap", "Delete", Outcome::Trashed, OnTreemap("piDelete", Outcome::Trashed)},
        Case{"snapshots new files", "Copy to...", Outcome::Copied, OnSnapshots(false, "Copy to...", Outcome::Copied)},
        Case{"snapshots new files", "Move to...", Outcome::Moved, OnSnapshots(false, "Move to...", Outcome::Moved)},
        Case{"snapshots new files", "Delete", Outcome::Trashed, OnSnapshots(false, "Delete", Outcome::Trashed)},
        Case{"snapshots updated files", "Copy to...", Outcome::Copied,
             OnSnapshots(true, "Copy to...", Outcome::Copied)},
        Case{"snapshots updated files", "Move to...", Outcome::Moved, OnSnapshots(true, "Move to...", Outcome::Moved)},
        Case{"snapshots updated files", "Delete", Outcome::Trashed, OnSnapshots(true, "Delete", Outcome::Trashed)},
        Case{"folder comparison", "Delete identical", Outcome::Trashed, [](Self& t) { t.DirCompare(); }},
        Case{"folder comparison", "Delete empty folders", Outcome::FolderDeleted,
             [](Self& t) { t.DirCompareEmptiedFolder(); }},
        Case{"duplicates", "Delete File", Outcome::Trashed, OnDuplicates(DupCommand::DeleteFile)},
        Case{"duplicates saved search reopened", "Delete File", Outcome::Trashed,
             OnDuplicates(DupCommand::DeleteFileInSavedSearch)},
        Case{"duplicates kept files list", "Delete File", Outcome::Trashed,
             OnDuplicates(DupCommand::DeleteFileInKeptList)},
        Case{"duplicates", "Keep File and delete all other copies", Outcome::Trashed,
             OnDuplicates(DupCommand::KeepCopy)},
        Case{"duplicates", "Delete All duplicates from this path", Outcome::Trashed,
             OnDuplicates(DupCommand::DeleteFromPath)},
        Case{"duplicates", "secondary and master folders", Outcome::Trashed, OnDuplicates(DupCommand::FolderRules)}),
    [](const ::testing::TestParamInfo<Case>& info) {
        // Test names may hold only letters, digits and '_'. For example "treemap" and "Copy to..."
        // give "treemap_Copy_to___". The cast to unsigned char keeps isalnum defined for negative
        // chars.
        std::string name = std::string(info.param.page) + "_" + info.param.command;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

}  // namespace
}  // namespace tandrel
