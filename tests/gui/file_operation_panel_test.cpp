/*
 * Exercises the file operation panel through the main window. Each test opens the panel with
 * TFormMain::FileOperation or RenameFileDialog, fills its widgets through WidgetsForTest, and
 * clicks or types. It then checks the files in a TempDir, the questions and messages caught by
 * RecordingMessages, the FilesChanged signal and the error log. The fixture builds a fresh window
 * on cleared app settings and stops the start-up scan. Copy and move jobs are awaited by polling
 * Running. Conflict answers come from a static hook that TearDown clears, so one test's answer
 * never reaches the next.
 */
#include "gui/shell/file_operation_panel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>

#include "common/app_folders.h"
#include "common/text_file.h"
#include "gui/app/main_window.h"
#include "platform/file_system.h"
#include "platform/trash.h"
#include "scan/scan_model.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::ReadBytes;
using testing::RecordingMessages;
using testing::TempDir;

// Gives each test its own window, panel, message recorder and temporary folder; the panel pointer
// is borrowed from the window and stays valid only until TearDown resets the window.
class FileOperationPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings kept from an earlier run are wiped before the window is built, so each test
        // starts without saved settings.
        std::filesystem::remove_all(AppSettingsFolder());
        window = std::make_unique<TFormMain>(model);
        messages = std::make_unique<RecordingMessages>();
        // Every confirmation is accepted unless a test sets another answer or queue of answers.
        messages->answer = MessageAnswer::Ok;
        window->show();
        // The first show starts a scan of "/" shortly after; none beside ours.
        if (auto* init = window->findChild<QTimer*>("TimerInit")) init->stop();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The panel is owned by the window; only a pointer to it is kept here.
        panel = &window->FileOperationPanel();
    }
    void TearDown() override {
        // The conflict hook is static, so it outlives the window and must be cleared by hand.
        TFileOperationPanel::SetConflictAnswerHook({});
        window->close();
        window.reset();
        messages.reset();
    }
    TFileOperationPanelUi& ui() { return panel->WidgetsForTest(); }
    // Polls at most 1000 times with 10 ms waits, about 10 s, while the event loop runs; returns
    // false if the job is still running after that.
    bool WaitForJob() {
        for (int i = 0; i < 1000 && panel->Running(); ++i) QTest::qWait(10);
        return !panel->Running();
    }
    // Failures such as missing sources are written to the main window's error log, not to the
    // panel.
    std::string LogText() { return window->WidgetsForTest().edErrorLog->toPlainText().toStdString(); }

    TempDir dir;
    ScanModel model;
    std::unique_ptr<TFormMain> window;
    std::unique_ptr<RecordingMessages> messages;
    TFileOperationPanel* panel = nullptr;
};

// One panel serves every action: the caption, the verb in the label, which action button shows and
// which stacked page is current all follow the action passed to FileOperation.
TEST_F(FileOperationPanelTest, OpensForTheActionAndNamesIt) {
    window->FileOperation(TFileAction::Move, {});
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->Caption(), "Move files");
    EXPECT_TRUE(ui().HTLabelCopyOrMove->text().contains("<b>moved</b>"));
    EXPECT_FALSE(ui().bCopyFiles->isVisible());
    EXPECT_TRUE(ui().bMoveFiles->isVisible());
    window->FileOperation(TFileAction::Copy, {});
    EXPECT_TRUE(ui().HTLabelCopyOrMove->text().contains("<b>copied</b>"));
    EXPECT_TRUE(ui().bCopyFiles->isVisible() && !ui().bMoveFiles->isVisible());
    EXPECT_EQ(ui().Label70->text(), "Destination folder:");
    window->FileOperation(TFileAction::Delete, {});
    // Delete has its own page in the stack, with its own file list.
    EXPECT_EQ(ui().pcFileOperation->currentWidget(), ui().tsDelete);
    EXPECT_EQ(panel->Caption(), "Delete files");

    // The empty path is not listed, so one file remains, and with exactly one file the destination
    // label offers duplicating it in place.
    window->FileOperation(TFileAction::Copy, {dir.WriteFile("one.txt", "1"), ""});
    EXPECT_EQ(ui().lbCopyMoveFiles->count(), 1);
    EXPECT_EQ(ui().Label70->text(), "Destination folder or file (leave empty to duplicate selected file)");
    // Escape in the destination edit closes the panel.
    QTest::keyClick(ui().edDestinationDirectory, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
}

// With one file and an empty destination, Return copies it beside itself, under its name with a
// digit stamp added before the extension, after one confirmation.
TEST_F(FileOperationPanelTest, CopyingOneFileWithAnEmptyDestinationMakesATimeStampedDuplicate) {
    const std::string file = dir.WriteFile("photo.jpg", "pixels");
    window->FileOperation(TFileAction::Copy, {file});
    ui().edDestinationDirectory->clear();
    QTest::keyClick(ui().edDestinationDirectory, Qt::Key_Return);
    EXPECT_FALSE(panel->isVisible());
    ASSERT_EQ(messages->questions.size(), 1u);
    // The stamp is matched as three digit groups of 8, 6 and 3 digits after "photo_", so the exact
    // name needs no prediction of the clock.
    const std::regex copied(dir.path() + R"(/photo_\d{8}_\d{6}_\d{3}\.jpg)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(messages->questions[0], match, copied)) << messages->questions[0];
    // The matched name is reused, so the question and the copy on disk name the same file.
    EXPECT_EQ(messages->questions[0], "Are you sure you want to copy :\r\n" + file + "\r\nto\r\n" + match.str() + "?");
    EXPECT_EQ(ReadBytes(match.str()), "pixels");
    EXPECT_EQ(ReadBytes(file), "pixels");
}

// Four rounds copy the same two files, typing dest, dest again, other, then dest with a trailing
// slash; the history keeps each distinct text once, newest first.
TEST_F(FileOperationPanelTest, CopiesIntoAFolderKeepingEachDestinationOnceInTheHistory) {
    const std::string a = dir.WriteFile("src/a.txt", "a"), b = dir.WriteFile("src/b.txt", "b");
    const std::string dest = dir.MakeFolder("dest");
    for (const std::string& typed : {dest, dest, dir.MakeFolder("other"), dest + "/"}) {
        window->FileOperation(TFileAction::Copy, {a, b});
        ui().edDestinationDirectory->setText(QString::fromStdString(typed));
        // Conflicts from the second round on: keep both.
        TFileOperationPanel::SetConflictAnswerHook(
            [](const std::string&, const std::string&) { return platform::ConflictAnswer::KeepBoth; });
        ui().bCopyFiles->click();
        ASSERT_TRUE(WaitForJob());
    }
    EXPECT_EQ(ReadBytes(dest + "/a.txt"), "a");
    EXPECT_EQ(ReadBytes(dest + "/b.txt"), "b");
    // The last round typed dest plus "/", and the question shows that folder with one slash before
    // the space.
    EXPECT_EQ(messages->questions.back(),
              "Are you sure you want to copy the selected files to \r\n\r\n" + dest + "/ ?");
    // Newest first, each once ("dest/" is a new text, so it is listed too).
    ASSERT_EQ(ui().lbHistory->count(), 3);
    EXPECT_EQ(ui().lbHistory->item(0)->text().toStdString(), dest + "/");
    EXPECT_EQ(ui().lbHistory->item(1)->text().toStdString(), dir.Path("other"));
    EXPECT_EQ(ui().lbHistory->item(2)->text().toStdString(), dest);
    // Adding a text already listed leaves the count at 3.
    panel->AddToHistory(dir.Path("other"));
    EXPECT_EQ(ui().lbHistory->count(), 3);
    // Up and Down walk the history into the edit.
    window->FileOperation(TFileAction::Copy, {a});
    // The first Down shows the newest entry, "dest/"; the second moves to item 1, "other".
    QTest::keyClick(ui().edDestinationDirectory, Qt::Key_Down);
    QTest::keyClick(ui().edDestinationDirectory, Qt::Key_Down);
    EXPECT_EQ(ui().edDestinationDirectory->text().toStdString(), dir.Path("other"));
    // Reopening the panel four times still leaves a single history list in the window.
    EXPECT_EQ(window->findChildren<QListWidget*>("lbHistory").size(), 1);
    // History matching is case-sensitive: "OTHER" becomes a fourth entry.
    panel->AddToHistory(dir.Path("OTHER"));
    EXPECT_EQ(ui().lbHistory->count(), 4) << "another folder than \"other\"";
}

// A destination that does not exist is offered for creation before any job starts; Cancel ends the
// whole operation and also hides the panel.
TEST_F(FileOperationPanelTest, CopyToAMissingFolderAsksFirstAndDecliningCopiesNothing) {
    const std::string file = dir.WriteFile("a.txt", "a");
    const std::string missing = dir.Path("missing/deeper");
    window->FileOperation(TFileAction::Copy, {file, dir.WriteFile("b.txt", "b")});
    ui().edDestinationDirectory->setText(QString::fromStdString(missing));
    messages->answer = MessageAnswer::Cancel;
    ui().bCopyFiles->click();
    EXPECT_FALSE(panel->Running());
    // The question is the only one asked, and it names the folder with a slash added.
    EXPECT_EQ(messages->questions, std::vector<std::string>{"Directory " + missing + "/ does not exist. Create?"});
    // Declining creates neither "missing" nor "missing/deeper".
    EXPECT_FALSE(platform::PathExists(missing));
    EXPECT_FALSE(panel->isVisible());

    // Agreeing creates it and copies.
    messages->answer = MessageAnswer::Ok;
    // The panel was closed, so it is reopened with the same two files.
    window->FileOperation(TFileAction::Copy, {file, dir.Path("b.txt")});
    ui().edDestinationDirectory->setText(QString::fromStdString(missing));
    ui().bCopyFiles->click();
    // With Ok the nested folder is created in one go and the copy runs as a job.
    ASSERT_TRUE(WaitForJob());
    EXPECT_EQ(ReadBytes(missing + "/a.txt"), "a");
}

// A destination of blanks only counts as empty when moving; the panel stays open, asks nothing and
// moves nothing, since the empty-destination duplicate applies only to copying.
TEST_F(FileOperationPanelTest, MoveReportsWhatItMovedAndAnEmptyDestinationKeepsThePanelOpen) {
    const std::string a = dir.WriteFile("src/a.txt", "a");
    const std::string folder = dir.MakeFolder("src/box");
    const std::string dest = dir.MakeFolder("dest");
    dir.WriteFile("dest/a.txt", "old");
    // The sources are a file that will clash, a folder given with a trailing slash, and a path
    // that does not exist.
    window->FileOperation(TFileAction::Move, {a, folder + "/", dir.Path("src/gone")});
    ui().edDestinationDirectory->setText("   ");
    QTest::keyClick(ui().edDestinationDirectory, Qt::Key_Return);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(messages->questions.empty());
    EXPECT_TRUE(platform::PathExists(a));

    QSignalSpy changed(panel, &TFileOperationPanel::FilesChanged);
    // Skip on conflict keeps dest/a.txt as "old" and leaves the source file where it is.
    TFileOperationPanel::SetConflictAnswerHook(
        [](const std::string&, const std::string&) { return platform::ConflictAnswer::Skip; });
    ui().edDestinationDirectory->setText(QString::fromStdString(dest));
    ui().bMoveFiles->click();
    ASSERT_TRUE(WaitForJob());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(ReadBytes(dest + "/a.txt"), "old");
    EXPECT_TRUE(platform::DirectoryExists(dest + "/box"));
    ASSERT_EQ(changed.count(), 1);
    // FilesChanged carries the moved items as a vector of TDiskChange in its first argument.
    const auto moved = changed[0][0].value<std::vector<TDiskChange>>();
    // Only the folder moved, so it gives one removal and one addition; the skipped file and the
    // missing path give no entries.
    ASSERT_EQ(moved.size(), 2u) << "the folder left and arrived; the skipped file did neither";
    EXPECT_EQ(moved[0].operation, TFileOperation::foRemoved);
    // The removed path is reported without the trailing slash it was given with.
    EXPECT_EQ(moved[0].path, folder);
    EXPECT_EQ(moved[1].operation, TFileOperation::foAdded);
    EXPECT_EQ(moved[1].path, dest + "/box");
    // The missing source is written to the error log; it is not asked about.
    EXPECT_NE(LogText().find("File or directory does not exist: " + dir.Path("src/gone")), std::string::npos);
}

// Paths reach the panel as a list: a name holding a line break is one file,
// and the files its halves would name are not touched.
TEST_F(FileOperationPanelTest, ANameWithALineBreakIsOneFileForEveryAction) {
    messages->answer = MessageAnswer::Ok;
    for (const TFileAction action : {TFileAction::Copy, TFileAction::Move, TFileAction::Delete}) {
        // Rewritten each round, because the move and delete rounds remove it.
        const std::string odd = dir.WriteFile("src/two\nlines.txt", "odd");
        // The decoys sit where the name's two halves would point if the line break split it into
        // two paths.
        dir.WriteFile("src/two", "decoy");
        dir.WriteFile("lines.txt", "decoy");
        const std::string dest = dir.MakeFolder("dest");
        window->FileOperation(action, {odd});
        // The list holds one entry for the name, not two.
        EXPECT_EQ((action == TFileAction::Delete ? ui().lbDeleteFiles : ui().lbCopyMoveFiles)->count(), 1);
        if (action == TFileAction::Delete) {
            // No wait follows the click: the checks below run right after it returns.
            ui().bDeleteSelected->click();
        } else {
            ui().edDestinationDirectory->setText(QString::fromStdString(dest));
            (action == TFileAction::Copy ? ui().bCopyFiles : ui().bMoveFiles)->click();
            ASSERT_TRUE(WaitForJob());
            EXPECT_EQ(ReadBytes(dest + "/two\nlines.txt"), "odd");
        }
        // Only Copy leaves the source in place; Move and Delete remove it.
        EXPECT_EQ(platform::PathExists(odd), action == TFileAction::Copy) << int(action);
        EXPECT_EQ(ReadBytes(dir.Path("src/two")), "decoy");
        EXPECT_EQ(ReadBytes(dir.Path("lines.txt")), "decoy");
        // No file named after the first half was made in the destination.
        EXPECT_FALSE(platform::PathExists(dest + "/two"));
        // The destination is removed so the next action starts with it empty.
        std::filesystem::remove_all(dest);
    }
}

// The trash's record of an item: its info file names where it came from.
std::string TrashInfo(const std::string& name) {
    // Info files follow the freedesktop trash layout: info/<name>.trashinfo beside the files/
    // folder that holds the item.
    return ReadBytes(platform::HomeTrashFolder() + "/info/" + name + ".trashinfo");
}

// Reads the first FilesChanged emission, expects each change in it to be a removal, and returns
// their paths in order.
std::vector<std::string> RemovedPaths(const QSignalSpy& changed) {
    std::vector<std::string> removed;
    for (const TDiskChange& change : changed.at(0).at(0).value<std::vector<TDiskChange>>()) {
        EXPECT_EQ(change.operation, TFileOperation::foRemoved);
        removed.push_back(change.path);
    }
    return removed;
}

// Delete sends a file, a folder with content and a symbolic link to the trash; the path "none" is
// listed but does not exist.
TEST_F(FileOperationPanelTest, DeleteMovesFilesFoldersAndLinksToTheTrashWhereTheyRestoreWhole) {
    const std::string file = dir.WriteFile("f.txt", "file bytes");
    const std::string folder = dir.MakeFolder("box");
    dir.WriteFile("box/inner.txt", "inner");
    dir.WriteFile("target/keep.txt", "keep");
    const std::string link = dir.Path("link");
    // The link points at a folder that must survive the delete.
    ASSERT_EQ(symlink(dir.Path("target").c_str(), link.c_str()), 0);
    window->FileOperation(TFileAction::Delete, {file, folder, link, dir.Path("none")});
    EXPECT_EQ(ui().lbDeleteFiles->count(), 4);
    // The delete page's label mentions the trash for this action.
    EXPECT_TRUE(ui().LabelDelete->text().contains("trash"));

    messages->answer = MessageAnswer::Cancel;
    // Cancel at the confirmation removes nothing and, unlike the missing-folder question, keeps
    // the panel open.
    ui().bDeleteSelected->click();
    EXPECT_TRUE(platform::PathExists(file));
    EXPECT_TRUE(panel->isVisible()) << "a declined delete leaves the panel open";

    messages->answer = MessageAnswer::Ok;
    QSignalSpy changed(panel, &TFileOperationPanel::FilesChanged);
    // The trash delete is checked right after the click, with no wait for a job.
    ui().bDeleteSelected->click();
    EXPECT_EQ(messages->questions.back(), "Are you sure you want to move the selected files to the trash?");
    EXPECT_FALSE(platform::PathExists(file));
    EXPECT_FALSE(platform::PathExists(folder));
    EXPECT_FALSE(platform::PathExists(link));
    EXPECT_EQ(ReadBytes(dir.Path("target/keep.txt")), "keep") << "a link goes as the link";
    EXPECT_FALSE(panel->isVisible());
    ASSERT_EQ(changed.count(), 1);
    // Only the three existing items are reported, in the order given; "none" is left out.
    EXPECT_EQ(RemovedPaths(changed), (std::vector<std::string>{file, folder, link}));
    // The missing "none" leaves nothing in the error log when deleting.
    EXPECT_EQ(LogText(), "");

    // Each item's original path is recorded; put back where it came from, it is whole.
    for (const std::string& item : {file, folder, link}) {
        // The base name is used both for the info file and for the item under files/.
        const std::string name = item.substr(item.rfind('/') + 1);
        // The info file must hold a line "Path=" with the item's full original path.
        EXPECT_NE(TrashInfo(name).find("\nPath=" + item + "\n"), std::string::npos) << TrashInfo(name);
        // Moving each item back by rename shows that file, folder and link were stored whole.
        ASSERT_EQ(std::rename((platform::HomeTrashFolder() + "/files/" + name).c_str(), item.c_str()), 0);
    }
    EXPECT_EQ(ReadBytes(file), "file bytes");
    EXPECT_EQ(ReadBytes(folder + "/inner.txt"), "inner");
    // The link still leads to the target folder after its round trip.
    EXPECT_EQ(ReadBytes(link + "/keep.txt"), "keep");
}

// DeletePermanently uses the same delete page, with its own caption and button text.
TEST_F(FileOperationPanelTest, ShiftDeleteRemovesForGoodAfterAskingPermanently) {
    const std::string file = dir.WriteFile("f.txt", "f");
    const std::string folder = dir.MakeFolder("box");
    dir.WriteFile("box/inner.txt", "inner");
    window->FileOperation(TFileAction::DeletePermanently, {file, folder});
    EXPECT_EQ(panel->Caption(), "Delete files permanently");
    EXPECT_EQ(ui().bDeleteSelected->text(), "Delete Permanently");
    QSignalSpy changed(panel, &TFileOperationPanel::FilesChanged);
    ui().bDeleteSelected->click();
    // One question only, and it says "permanently".
    ASSERT_EQ(messages->questions.size(), 1u);
    EXPECT_NE(messages->questions[0].find("permanently"), std::string::npos) << messages->questions[0];
    EXPECT_FALSE(platform::PathExists(file));
    EXPECT_FALSE(platform::PathExists(folder));
    // Neither item appears under the trash's files folder.
    EXPECT_FALSE(platform::PathExists(platform::HomeTrashFolder() + "/files/f.txt"));
    EXPECT_FALSE(platform::PathExists(platform::HomeTrashFolder() + "/files/box"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(RemovedPaths(changed), (std::vector<std::string>{file, folder}));
}

// A trash that cannot take the item (here its folder is blocked by a file)
// is reported, and the user decides: No keeps the item, Yes deletes it for
// good, Cancel keeps it and every item after it.
TEST_F(FileOperationPanelTest, WhenTheTrashRefusesTheUserIsToldAndAsked) {
    // A plain file is saved where the trash folder should be, so nothing can be moved into it.
    const std::string trash = platform::HomeTrashFolder();
    std::filesystem::remove_all(trash);
    ASSERT_TRUE(SaveTextFile({"not a folder"}, trash));
    // One answer to the trash question and the expected fate of each of the two files.
    struct Case {
        MessageAnswer answer;
        bool firstGone;
        bool secondGone;
    };
    // No keeps the first file and goes on, Yes deletes it and goes on, Cancel keeps it and stops
    // before the second; the second gets Yes whenever it is asked.
    for (const Case& c : {Case{MessageAnswer::No, false, true}, Case{MessageAnswer::Yes, true, true},
                          Case{MessageAnswer::Cancel, false, false}}) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        const std::string first = dir.WriteFile("first.txt", "1"), second = dir.WriteFile("second.txt", "2");
        // The recorder is shared by all three rounds, so its questions and error lines are cleared
        // each time.
        messages->questions.clear();
        messages->errorLines.clear();
        window->FileOperation(TFileAction::Delete, {first, second});
        // OK to the confirmation, the case's answer for the first item, Yes for the second.
        messages->answers = {MessageAnswer::Ok, c.answer, MessageAnswer::Yes};
        ui().bDeleteSelected->click();
        ASSERT_GE(messages->questions.size(), 2u);
        // rfind with position 0 checks that the question starts with this text; the reason follows
        // in brackets.
        EXPECT_EQ(messages->questions[1].rfind("The trash cannot take\r\n" + first + "\r\n(", 0), 0u)
            << messages->questions[1];
        EXPECT_NE(messages->questions[1].find("Delete it permanently?"), std::string::npos);
        ASSERT_FALSE(messages->errorLines.empty());
        // The refusal is also written as an error line that starts with the item's path.
        EXPECT_EQ(messages->errorLines.front().rfind("Could not move to the trash: " + first + " (", 0), 0u)
            << messages->errorLines.front();
        EXPECT_EQ(!platform::PathExists(first), c.firstGone);
        EXPECT_EQ(!platform::PathExists(second), c.secondGone);
        // Cancel leaves the second item unasked, so only two questions were put.
        EXPECT_EQ(messages->questions.size(), c.answer == MessageAnswer::Cancel ? 2u : 3u);
        // With Cancel the queued Yes was not used and must not reach the next round.
        messages->answers.clear();
    }
    // The blocking file is still a plain file, so no trash folder was made in its place.
    EXPECT_TRUE(platform::FileExists(trash)) << "nothing was put anywhere else";
    std::filesystem::remove(trash);
}

// Each case enters a new name and checks whether a question was asked, the name the file ends
// with, and what reached the log and the message box.
TEST_F(FileOperationPanelTest, RenameRefusesTakenNamesAndSlashesAndDoesCapitalsOnly) {
    const std::string file = dir.WriteFile("Name.txt", "n");
    dir.WriteFile("taken.txt", "t");
    struct Case {
        const char* newName;
        bool asked;
        // The file's name after the case; it is also where the next case finds the file.
        const char* afterwards;  // the file's name afterwards
        const char* log;         // part of the log line ("" = none)
        const char* box;         // part of the message box ("" = none)
    };
    // The same name asks nothing; a taken name asks and then logs a failure; a slash gives a
    // message box without asking; changing case only asks and renames.
    const Case cases[] = {
        {"Name.txt", false, "Name.txt", "", ""},
        {"taken.txt", true, "Name.txt", "Could not rename file. File exists", ""},
        {"sub/x.txt", false, "Name.txt", "", "may not be empty"},
        {"name.TXT", true, "name.TXT", "", ""},
    };
    // Follows the file across cases, since the last case changes its name.
    std::string current = file;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newName);
        messages->questions.clear();
        messages->shown.clear();
        // The log is cleared so each case sees only its own line.
        window->WidgetsForTest().edErrorLog->clear();
        window->RenameFileDialog(current);
        EXPECT_EQ(ui().LabelRename2->text(), "New file name:");
        ui().edRenameNewFilename->setText(c.newName);
        QTest::keyClick(ui().edRenameNewFilename, Qt::Key_Return);
        EXPECT_EQ(messages->questions.size(), c.asked ? 1u : 0u);
        current = dir.Path(c.afterwards);
        EXPECT_EQ(ReadBytes(current), "n");
        // An empty log part is found at position 0, so the check passes for cases that expect no
        // line.
        EXPECT_NE(LogText().find(c.log), std::string::npos) << LogText();
        // The message box is checked only when the case names text for it.
        if (c.box[0]) {
            ASSERT_EQ(messages->shown.size(), 1u);
            EXPECT_NE(messages->shown[0].find(c.box), std::string::npos);
        }
    }
    // The last question names only the file names, not the folder.
    EXPECT_EQ(messages->questions.back(), "Are you sure you want to rename file\r\nName.txt\r\nto\r\nname.TXT?");
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(platform::PathExists(file));
    // The refused rename left the taken file untouched.
    EXPECT_EQ(ReadBytes(dir.Path("taken.txt")), "t");

    // Renaming a folder reuses the panel with folder wording and a smaller height.
    window->RenameFileDialog(dir.MakeFolder("folder"));
    EXPECT_LT(panel->height(), 220) << "the panel holds its three lines, not empty room";
    EXPECT_EQ(ui().LabelRename1->text(), "Directory name:");
    // The current name is selected so typing replaces it.
    EXPECT_EQ(ui().edRenameNewFilename->selectedText(), "folder");
}

// Both date tools copy the last-write time of the file in the second edit: the single tool onto
// the first edit's file, the list tool onto each listed file.
TEST_F(FileOperationPanelTest, DateToolsGiveTheSecondFilesTime) {
    const std::string a = dir.WriteFile("a.txt", "a"), b = dir.WriteFile("b.txt", "b"), c = dir.WriteFile("c.txt", "c");
    // Only b has a known time, so a matching time on a and c shows it came from b.
    ASSERT_TRUE(platform::SetLastWriteTime(b, platform::FileTimeFromUnix(1'200'000'000, 0)));
    ui().edChangeDateFile1->setText(QString::fromStdString(a));
    ui().edChangeDateFile2->setText(QString::fromStdString(b));
    ui().bChangeMDate->click();
    EXPECT_EQ(messages->questions.back(),
              "Are you sure you want to change the date of file " + a + "\r\n from file " + b);
    // The list holds one file per line; the missing path must not be created.
    ui().edFilesList->setPlainText(QString::fromStdString(c + "\n" + dir.Path("missing")));
    ui().bChangeMDateList->click();
    for (const std::string& file : {a, c}) {
        // The first out-parameter is skipped with nullptr; only the time compared here is read.
        platform::FileTime time = 0;
        ASSERT_TRUE(platform::GetFileTimes(file, nullptr, &time));
        EXPECT_EQ(time, platform::FileTimeFromUnix(1'200'000'000, 0));
    }
    EXPECT_FALSE(platform::PathExists(dir.Path("missing")));
}

// CreateFolders writes a list of folders and hands it to an elevated run; here that run's side is
// called directly, then the failure path without a helper on PATH.
TEST_F(FileOperationPanelTest, CreateFoldersAndItsElevatedRun) {
    // The elevated run's side, run directly.
    const std::string list = dir.Path("CreateFolders.ini");
    ASSERT_TRUE(SaveTextFile({dir.Path("x/y"), dir.Path("z")}, list));
    // The list's path is passed in quotes, as one argument; 0 means success.
    EXPECT_EQ(RunCreateFoldersMode("\"" + list + "\""), 0);
    EXPECT_TRUE(platform::DirectoryExists(dir.Path("x/y")) && platform::DirectoryExists(dir.Path("z")));
    // The list file is deleted once read.
    EXPECT_FALSE(platform::PathExists(list));

    // A folder that cannot exist (under a file) with no elevation at hand
    // fails at once and leaves no list behind.
    const std::string blocked = dir.WriteFile("file", "") + "/sub";
    const char* path = std::getenv("PATH");
    // An unset PATH is saved as an empty string and restored as such.
    const std::string saved = path ? path : "";
    // PATH points at an empty folder while CreateFolders runs, so no program for the elevated run
    // can be found.
    setenv("PATH", dir.MakeFolder("empty_bin").c_str(), 1);
    EXPECT_FALSE(CreateFolders({blocked}));
    setenv("PATH", saved.c_str(), 1);
    // Passes when the data folder is empty, absent, or holds no entry whose name starts with
    // "CreateFolders".
    EXPECT_TRUE(std::filesystem::is_empty(DataFolder()) || !std::filesystem::exists(DataFolder()) || [&] {
        for (auto& entry : std::filesystem::directory_iterator(DataFolder()))
            if (entry.path().filename().string().rfind("CreateFolders", 0) == 0) return false;
        return true;
    }());

    // A copy into such a folder ends without copying.
    window->FileOperation(TFileAction::Copy, {dir.WriteFile("a.txt", "a"), dir.WriteFile("b.txt", "b")});
    ui().edDestinationDirectory->setText(QString::fromStdString(blocked));
    // PATH is emptied only around the click and restored right after it.
    setenv("PATH", dir.Path("empty_bin").c_str(), 1);
    ui().bCopyFiles->click();
    setenv("PATH", saved.c_str(), 1);
    // No job was started, and the log names the folder with a slash added.
    EXPECT_FALSE(panel->Running());
    EXPECT_NE(LogText().find("Directory " + blocked + "/ not found"), std::string::npos);
}

}  // namespace
}  // namespace tandrel
