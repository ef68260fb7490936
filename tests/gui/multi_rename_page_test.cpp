/*
 * Drives the multi-rename page of the real main window through its widgets. A temporary folder is
 * loaded by typing its path and the editor text is replaced. The tests then check the original
 * list, the queue built from line-by-line differences, the confirmation panel, the recorded
 * questions and messages, and the names and contents on disk. Each file holds its own name as
 * content, so Files() shows which old file ended up under which new name. A rename needs
 * bRenameClick first, which fills the second queue and shows the panel, then bRename2, which asks
 * and performs it.
 */
#include "gui/tools/multi_rename_page.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTextCursor>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/files.h"
#include "gui/app/main_window.h"
#include "gui/widgets/caption_panel_k.h"
#include "scan/scan_model.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::ReadBytes;
using testing::RecordingMessages;
using testing::TempDir;

// Each test gets a fresh model, main window, message recorder and temporary folder, so no state
// carries between tests.
class MultiRenamePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<TFormMain>(model, StartRequest{});
        window->show();
        // The first show starts a scan of "/" shortly after; none beside ours.
        if (auto* init = window->findChild<QTimer*>("TimerInit")) init->stop();
        // Visibility checks on the confirmation panel later in the tests need a window that is
        // really exposed; if it never is, the test stops here.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        messages = std::make_unique<RecordingMessages>();
        // With Ok as the default answer, confirmation questions go through unless a test switches
        // to Cancel.
        messages->answer = MessageAnswer::Ok;
    }
    void TearDown() override {
        // The window goes before the recorder, the reverse of the order SetUp made them.
        window.reset();
        messages.reset();
    }

    TFormMultiRename& Page() { return window->MultiRenameView(); }
    TFormMultiRenameUi& Ui() { return Page().WidgetsForTest(); }

    // Loads the folder by typing it, as a user would.
    void Load(const std::vector<std::string>& names) {
        // Writing each name as its own content lets Files() tell, after a rename, which original
        // file a new name now holds.
        for (const std::string& name : names) dir.WriteFile(name, name);
        // Setting the path text is enough for the page to read the folder; the original list is
        // filled right after this call.
        Ui().edRenameDirectory->setText(QString::fromStdString(dir.path()));
    }
    // The whole editor text is replaced, and the queue is recomputed from it against the original
    // list.
    void Edit(const QString& text) { Ui().MemoEditor->setPlainText(text); }
    std::map<std::string, std::string> Files() {
        std::map<std::string, std::string> files;
        // The map is keyed by name, so the comparisons do not depend on the order ListFileNames
        // returns.
        for (const std::string& name : ListFileNames(dir.path())) files[name] = ReadBytes(dir.Path(name));
        return files;
    }

    // Declared before window, so by member order it is built first and destroyed last.
    ScanModel model;
    std::unique_ptr<TFormMain> window;
    std::unique_ptr<RecordingMessages> messages;
    TempDir dir;
};

TEST_F(MultiRenamePageTest, EditedNameIsQueuedConfirmedAndRenamed) {
    Load({"img10.jpg", "img2.jpg", "notes.txt"});
    // Numbers inside names sort by value: img2 comes before img10, even though '1' sorts before
    // '2' as text.
    EXPECT_EQ(Ui().lbRenameOriginalList->toPlainText(), "img2.jpg\nimg10.jpg\nnotes.txt");
    EXPECT_EQ(Ui().MemoEditor->toPlainText(), Ui().lbRenameOriginalList->toPlainText());
    EXPECT_TRUE(Ui().edRenameQueue->toPlainText().isEmpty());

    // The trailing empty lines do not count as items, so the three lines still match the three
    // originals and only the changed line is queued.
    Edit("img2.jpg\nIMG10.jpg\nnotes.txt\n\n");
    // A queue line reads as the folder with a trailing slash, " | ", then "old -> new".
    const QString line = QString::fromStdString(dir.path()) + "/ | img10.jpg -> IMG10.jpg";
    EXPECT_EQ(Ui().edRenameQueue->toPlainText(), line);

    Page().bRenameClick();
    EXPECT_TRUE(Ui().cpanelRenameToBeRenamed->isVisible());
    EXPECT_EQ(Ui().edRenameQueue2->toPlainText(), line);

    messages->answer = MessageAnswer::Cancel;
    QTest::mouseClick(Ui().bRename2, Qt::LeftButton);
    // The question counts the queued items before anything is touched.
    EXPECT_EQ(messages->questions, std::vector<std::string>{"You are about to rename 1 Items"});
    EXPECT_TRUE(platform::FileExists(dir.Path("img10.jpg")));

    messages->answer = MessageAnswer::Ok;
    QTest::mouseClick(Ui().bRename2, Qt::LeftButton);
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{
                           {"IMG10.jpg", "img10.jpg"}, {"img2.jpg", "img2.jpg"}, {"notes.txt", "notes.txt"}}));
    // Each done item gets " | [OK]" appended to its queue line.
    EXPECT_EQ(Ui().edRenameQueue->toPlainText(), line + " | [OK]");
    EXPECT_EQ(messages->shown, std::vector<std::string>{"1 files processed"});
    EXPECT_FALSE(Ui().cpanelRenameToBeRenamed->isVisible());

    // The lists now hold the new names, so the next batch starts from them
    // and queues only its own change.
    EXPECT_EQ(Ui().lbRenameOriginalList->toPlainText(), "img2.jpg\nIMG10.jpg\nnotes.txt");
    EXPECT_EQ(Ui().MemoEditor->toPlainText(), Ui().lbRenameOriginalList->toPlainText());
    // Only notes.txt differs from the refreshed originals, so the queue holds just that line.
    Edit("img2.jpg\nIMG10.jpg\nnotes.md");
    EXPECT_EQ(Ui().edRenameQueue->toPlainText(), QString::fromStdString(dir.path()) + "/ | notes.txt -> notes.md");
    Page().bRenameClick();
    QTest::mouseClick(Ui().bRename2, Qt::LeftButton);
    EXPECT_EQ(messages->shown.back(), "1 files processed");
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{
                           {"IMG10.jpg", "img10.jpg"}, {"img2.jpg", "img2.jpg"}, {"notes.md", "notes.txt"}}));
}

TEST_F(MultiRenamePageTest, UnequalListsAreToldAndBlockTheQueue) {
    Load({"a", "b", "c"});
    Edit("a\nb2\nc");
    const QString queue = Ui().edRenameQueue->toPlainText();
    // With two lines against three originals, the queue keeps the previous content and no message
    // is shown until Rename is pressed.
    Edit("a\nc");
    EXPECT_EQ(Ui().edRenameQueue->toPlainText(), queue);  // left as it was
    EXPECT_TRUE(messages->shown.empty());
    Page().bRenameClick();
    EXPECT_EQ(messages->shown, std::vector<std::string>{"Lists do not contain same number of Items"});
    // Sorting puts the original names back in the editor, which leaves nothing to queue.
    Page().bRenameSortClick();
    EXPECT_EQ(Ui().MemoEditor->toPlainText(), "a\nb\nc");
    EXPECT_TRUE(Ui().edRenameQueue->toPlainText().isEmpty());
}

TEST_F(MultiRenamePageTest, ASwapGoesThroughAndAnEmptyNameIsRefusedBeforeTheQuestion) {
    Load({"a.txt", "b.txt", "c.txt"});
    // The empty middle line keeps the count at three, so it is queued as b.txt -> "" and is
    // refused when bRename2 runs, before any question.
    Edit("a.txt\n\nc.txt");
    Page().bRenameClick();
    Page().bRename2Click();
    EXPECT_TRUE(messages->questions.empty());
    ASSERT_EQ(messages->shown.size(), 1u);
    EXPECT_EQ(messages->shown[0], "Nothing was renamed:\nb.txt -> : a new name cannot be empty");

    // A swap renames two files into each other's names in one batch; the contents show both moves
    // landed.
    Edit("b.txt\na.txt\nc.txt");
    Page().bRenameClick();
    Page().bRename2Click();
    EXPECT_EQ(messages->shown.back(), "2 files processed");
    EXPECT_EQ(Files(),
              (std::map<std::string, std::string>{{"a.txt", "b.txt"}, {"b.txt", "a.txt"}, {"c.txt", "c.txt"}}));
}

TEST_F(MultiRenamePageTest, NamesThatAreNotUtf8KeepTheirBytesUnlessRetyped) {
    const std::string odd = "caf\xe9.txt";
    // The name holds a byte that is not valid UTF-8, so the editor can only show it with a
    // replacement character.
    Load({odd, "plain.txt"});
    const QString shown = Ui().MemoEditor->toPlainText();
    ASSERT_TRUE(shown.contains(QChar::ReplacementCharacter));
    // The unchanged line is no rename; the other one goes through.
    Edit(QString(shown).replace("plain.txt", "plain2.txt"));
    ASSERT_EQ(Page().BatchForTest().items.size(), 1u);
    Page().bRename2Click();
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{{odd, odd}, {"plain2.txt", "plain.txt"}}));

    // An edit of the unreadable name would lose its bytes: refused.
    messages->shown.clear();
    // Reloading from disk brings plain2.txt and the odd name back into both lists.
    Page().bRename_GetFilesClick();
    // The replace touches both lines, and the whole batch is refused: plain2.txt is not renamed
    // either, as the unchanged Files() shows.
    Edit(Ui().MemoEditor->toPlainText().replace(".txt", ".bak"));
    Page().bRename2Click();
    ASSERT_EQ(messages->shown.size(), 1u);
    EXPECT_NE(messages->shown[0].find("could not be shown"), std::string::npos) << messages->shown[0];
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{{odd, odd}, {"plain2.txt", "plain.txt"}}));
}

TEST_F(MultiRenamePageTest, ToolsEditTheSelectionOrEverythingAsOneUndoStep) {
    Load({"a Report.TXT", "b report.txt", "c other.doc"});
    Ui().edFind->setText("REPORT");
    Ui().edReplace->setText("Memo");
    // Matching ignores case: "REPORT" finds both "Report" and "report", and one Undo restores both
    // lines.
    Page().bReplaceClick();
    EXPECT_EQ(Ui().MemoEditor->toPlainText(), "a Memo.TXT\nb Memo.txt\nc other.doc");
    Page().bEditorButton_GENERIC_Click(Ui().bUndo);
    EXPECT_EQ(Ui().MemoEditor->toPlainText(), "a Report.TXT\nb report.txt\nc other.doc");

    // Only the selected lines get the start text.
    QTextCursor cursor(Ui().MemoEditor->document());
    // The selection runs from the start of the first line to the end of the second, covering
    // exactly two lines.
    cursor.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor);
    cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    Ui().MemoEditor->setTextCursor(cursor);
    // Refreshing the buttons by hand enables Cut because of the selection and Redo because of the
    // earlier Undo.
    Page().HandleEditorButtons();
    EXPECT_TRUE(Ui().bCut->isEnabled());
    EXPECT_TRUE(Ui().bRedo->isEnabled());
    Ui().edAddStart->setText("2024 ");
    Page().bAddStartEndClick(Ui().bAddStart);
    EXPECT_EQ(Ui().MemoEditor->toPlainText(), "2024 a Report.TXT\n2024 b report.txt\nc other.doc");
    Ui().edAddEnd->setText(".old");
    // Moving to the end drops the selection, so the end text goes on every line.
    Ui().MemoEditor->moveCursor(QTextCursor::End);
    Page().bAddStartEndClick(Ui().bAddEnd);
    EXPECT_EQ(Ui().MemoEditor->toPlainText(), "2024 a Report.TXT.old\n2024 b report.txt.old\nc other.doc.old");
    // All three lines now differ from the originals, giving three queue lines joined by two
    // newlines.
    EXPECT_EQ(Ui().edRenameQueue->toPlainText().count('\n'), 2);

    // A sender that is not one of the editor buttons only produces the "Unknown sender" message.
    Page().bEditorButton_GENERIC_Click(window.get());
    EXPECT_EQ(messages->shown, std::vector<std::string>{"Unknown sender"});
}

TEST_F(MultiRenamePageTest, ControlsCarryAccessibleNames) {
    for (QWidget* widget : std::initializer_list<QWidget*>{
             Ui().edRenameDirectory, Ui().edRenameFilter, Ui().lbRenameOriginalList, Ui().MemoEditor, Ui().edFind,
             Ui().edReplace, Ui().bReplace, Ui().edAddStart, Ui().bAddStart, Ui().edAddEnd, Ui().bAddEnd, Ui().bRename,
             Ui().bRenameSort, Ui().edRenameQueue, Ui().edRenameQueue2, Ui().bRename2, Ui().bCancelRename,
             Ui().bDelete}) {
        // The object name is printed so a failure names the control without an accessible name.
        EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
    }
    EXPECT_EQ(Ui().edRenameQueue->accessibleName(), "rename queue");
    EXPECT_EQ(Ui().bDelete->text(), "Clear selection");
}

}  // namespace
}  // namespace tandrel
