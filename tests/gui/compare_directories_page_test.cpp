/*
 * Tests the compare-directories page: first the pure status rules, which give each compare status
 * one colour and exactly one filter box, then the page itself inside the main window. Each page
 * test writes two folder trees and runs Scan, which lists files and fires ScanFinished, then
 * Compare, which fills in statuses and fires CompareFinished. The commands that follow (deleting
 * identical left files, resetting statuses, copying dates) act only on the rows of the last Scan.
 * The tests also cover filter boxes and words, totals, refusal of the same folder, case-differing
 * folders, minimum size, sorting and the accessible table.
 */
#include "gui/compare/compare_directories_page.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/app/main_window.h"
#include "gui/widgets/list_view_ex.h"
#include "platform/file_system.h"
#include "scan/scan_model.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::RecordingMessages;
using testing::TempDir;

TEST(CompareStatusRules, ColoursAndTheOtherBoxCoverEveryStatus) {
    struct Case {
        TFileCompareResult status;
        QColor colour;
        const char* box;  // the one box that shows it
    };
    const QColor white(Qt::white), blue(221, 221, 255);
    // A file missing on the right is a left-only file, so FC_RIGHT_MISSING falls under the "left"
    // box and FC_LEFT_MISSING under "right".
    const std::vector<Case> cases = {
        {FC_EMPTY, white, "other"},
        {FC_IDENTICAL, white, "identical"},
        {FC_LOOSE_COPY, QColor(255, 221, 221), "loose"},
        {FC_SIZE_DIFFERENT, blue, "size"},
        {FC_ACCESS_VIOLATION, QColor(255, 170, 170), "other"},
        {FC_RIGHT_MISSING, QColor(221, 255, 221), "left"},
        {FC_CANCELLED, blue, "other"},
        {FC_DELETED, blue, "other"},
        {FC_FILE_MISSING, blue, "other"},
        {FC_LEFT_MISSING, QColor(255, 242, 204), "right"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareStatusColor(c.status), c.colour) << int(c.status);
        // Every combination of the six boxes: the row is shown exactly when
        // its own box is on, so no status is hidden by all of them.
        for (int mask = 0; mask < 64; ++mask) {
            // Each of the six bits switches one box, in the order identical, leftOnly,
            // differentSize, looseCopy, rightOnly, other; mask 5, for instance, turns on identical
            // and differentSize only.
            TCompareStatusBoxes boxes{(mask & 1) != 0, (mask & 2) != 0,  (mask & 4) != 0,
                                      (mask & 8) != 0, (mask & 16) != 0, (mask & 32) != 0};
            const std::map<std::string, bool> on = {{"identical", boxes.identical}, {"left", boxes.leftOnly},
                                                    {"size", boxes.differentSize},  {"loose", boxes.looseCopy},
                                                    {"right", boxes.rightOnly},     {"other", boxes.other}};
            // on.at(c.box) is the state of the status's own box, so StatusShown must match it and
            // ignore the other five.
            EXPECT_EQ(StatusShown(c.status, boxes), on.at(c.box)) << int(c.status) << " mask " << mask;
        }
    }
}

class DirComparePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<TFormMain>(model, StartRequest{});
        window->show();
        // The first show starts a scan of "/" shortly after; none beside ours.
        if (auto* init = window->findChild<QTimer*>("TimerInit")) init->stop();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        messages = std::make_unique<RecordingMessages>();
        // Minimum size 0 bytes, so the fixtures' few-byte files are all listed; SwapAndMinimumSize
        // raises it.
        ui().edMinSize->setValue(0);
        ui().cbMin->setCurrentText("bytes");
    }
    void TearDown() override {
        // An empty path lifts the access denial MakeFixture sets, which the reset test also relies
        // on.
        platform::test_hooks::DenyAccessBelow("");
        window.reset();
        messages.reset();
    }
    TFormCompareDirectories& page() { return window->CompareDirectoriesView(); }
    TFormCompareDirectoriesUi& ui() { return page().WidgetsForTest(); }

    void Scan(const std::string& left, const std::string& right) {
        ui().edLeftCompareDirectory->setText(QString::fromStdString(left));
        ui().edRightCompareDirectory->setText(QString::fromStdString(right));
        QSignalSpy done(&page(), &TFormCompareDirectories::ScanFinished);
        // The scan may finish before the click returns, so the spy is checked before waiting up to
        // 20 s.
        page().btnScanSourceClick();
        if (done.count() == 0) {
            ASSERT_TRUE(done.wait(20000));
        }
    }
    // Compares the rows of the last Scan, waiting for CompareFinished the same way Scan waits.
    void Compare() {
        QSignalSpy done(&page(), &TFormCompareDirectories::CompareFinished);
        page().bCompareFoldersClick();
        if (done.count() == 0) {
            ASSERT_TRUE(done.wait(20000));
        }
    }
    // Status text of every listed file by name, read as the list shows it.
    std::map<std::string, std::string> StatusByName() {
        std::map<std::string, std::string> result;
        TListViewEx* lv = ui().lvFilesList;
        // Columns are looked up by caption; keys are file names, so fixture names must be unique
        // or rows would overwrite each other.
        const int name = lv->ColumnIndexOfCaption("Filename");
        const int status = lv->ColumnIndexOfCaption("Status");
        for (int row = 0; row < lv->ItemsCount(); ++row)
            result[page().CellText(row, name).toStdString()] = page().CellText(row, status).toStdString();
        return result;
    }

    // left/right pairs: identical, loose copy, other size, left only,
    // unreadable on the right, an identical pair in a subfolder, and two
    // right-only files, one in a folder the left lacks.
    void MakeFixture() {
        // Left holds six files of 5+5+3+3+3+4 = 23 bytes; the right-only rightonly.txt and g.txt
        // hold 5+1 = 6, the totals checked later.
        dir.WriteFile("L/same.txt", "hello");
        dir.WriteFile("R/same.txt", "hello");
        dir.WriteFile("L/loose.txt", "abcde");
        dir.WriteFile("R/loose.txt", "abXde");
        dir.WriteFile("L/size.txt", "abc");
        dir.WriteFile("R/size.txt", "abcdef");
        dir.WriteFile("L/leftonly.txt", "zzz");
        dir.WriteFile("L/locked.txt", "qqq");
        dir.WriteFile("R/locked.txt", "qqq");
        dir.WriteFile("L/sub/deep.txt", "deep");
        dir.WriteFile("R/sub/deep.txt", "deep");
        dir.WriteFile("R/rightonly.txt", "right");
        dir.WriteFile("R/rightonlydir/g.txt", "g");
        left = dir.Path("L");
        right = dir.Path("R");
        // R/locked.txt is denied to the page, which then rates the pair "cannot be read".
        platform::test_hooks::DenyAccessBelow(dir.Path("R/locked.txt"));
    }

    ScanModel model;
    std::unique_ptr<TFormMain> window;
    std::unique_ptr<RecordingMessages> messages;
    TempDir dir;
    std::string left, right;
};

TEST_F(DirComparePageTest, EveryStatusAppearsAndTheBoxesFilterIt) {
    MakeFixture();
    Scan(left, right);
    // The page appends "/" to the folder it scanned.
    EXPECT_EQ(ui().edLeftCompareDirectory->text().toStdString(), left + "/");
    // Eight rows: six pairs or left-only files, and the two right-only files.
    EXPECT_EQ(page().Entries().size(), 8u);
    EXPECT_EQ(StatusByName().at("same.txt"), "");
    EXPECT_EQ(StatusByName().at("g.txt"), "left-file not found");  // known from the listing
    // Delete from disk stays hidden until a Compare has run.
    EXPECT_TRUE(ui().bDeleteFromDisk->isHidden());
    Compare();
    EXPECT_FALSE(ui().bDeleteFromDisk->isHidden());
    // Nothing runs any more: no Cancel is left in the status bar.
    EXPECT_TRUE(window->findChild<QPushButton*>("bCancelBottom")->isHidden());
    EXPECT_EQ(StatusByName(), (std::map<std::string, std::string>{{"same.txt", "IDENTICAL"},
                                                                  {"loose.txt", "content differs"},
                                                                  {"size.txt", "size is different"},
                                                                  {"leftonly.txt", "right-file not found"},
                                                                  {"locked.txt", "cannot be read"},
                                                                  {"deep.txt", "IDENTICAL"},
                                                                  {"rightonly.txt", "left-file not found"},
                                                                  {"g.txt", "left-file not found"}}));
    // The right-only rows come last, under the right folder, with a total of their own.
    ASSERT_EQ(page().Rows().size(), 8u);
    // The last row is the folder the left lacks, under the right root.
    EXPECT_EQ(page().Rows().back()->Path, right + "/rightonlydir/");
    // Totals from the fixture: 23 bytes in six files, and the right-only 6 bytes counted apart.
    EXPECT_NE(ui().labelTotals->text().indexOf("Total files: 6, Size: 23b, 23 bytes; Right-only files: 2, Size: 6b"),
              -1)
        << ui().labelTotals->text().toStdString();
    ui().cbShowRightOnly->setChecked(false);
    EXPECT_EQ(StatusByName().count("g.txt"), 0u);
    // Hiding right-only rows also drops their part of the totals.
    EXPECT_EQ(ui().labelTotals->text().indexOf("Right-only"), -1);
    ui().cbShowRightOnly->setChecked(true);
    // Unreadable rows belong to "Other": they go with it and come back with it.
    ui().cbOther->setChecked(false);
    EXPECT_EQ(StatusByName().count("locked.txt"), 0u);
    ui().cbShowIdentical->setChecked(false);
    // With Other and Identical off, locked, same and deep go: 8 − 3 = 5 rows.
    EXPECT_EQ(StatusByName().size(), 5u);
    ui().cbOther->setChecked(true);
    ui().cbShowIdentical->setChecked(true);
    EXPECT_EQ(StatusByName().size(), 8u);
    // Words: "-" excludes; path and name are both searched.
    ui().edFilter->setText("-sub");
    // deep.txt's name lacks "sub", so only its path can match the excluded word.
    EXPECT_EQ(StatusByName().count("deep.txt"), 0u);
    EXPECT_EQ(StatusByName().size(), 7u);
    ui().edFilter->setText("loose");
    EXPECT_EQ(StatusByName().size(), 1u);
    // Totals follow the filter: loose.txt alone, 5 bytes.
    EXPECT_NE(ui().labelTotals->text().indexOf("Total files: 1, Size: 5b, 5 bytes"), -1);
}

TEST_F(DirComparePageTest, CompareTakesOnlyOpenRowsAndTheSelectionAndResetRepeatsFailures) {
    MakeFixture();
    // Lifts the denial so locked.txt is readable and compares as identical here.
    platform::test_hooks::DenyAccessBelow("");
    Scan(left, right);
    TListViewEx* lv = ui().lvFilesList;
    // Two selected rows: only they are compared.
    lv->SetSelectedRows({0, 1});
    Compare();
    int compared = 0;
    // Right-only rows already carry FC_LEFT_MISSING from the listing, so they are left out; the
    // selected rows 0 and 1 make the two.
    for (const auto& entry : page().Entries()) compared += !entry->RightOnly && entry->Status() != FC_EMPTY;
    EXPECT_EQ(compared, 2);
    lv->SetSelectedRows({});
    Compare();
    // An empty selection compares every row, leaving none at FC_EMPTY.
    for (const auto& entry : page().Entries()) EXPECT_NE(entry->Status(), FC_EMPTY) << entry->FileName;
    // Reset failed: all but identical go back to not compared (locked.txt is
    // readable in this test, so identical too); right-only rows have no pair
    // to compare again.
    page().ResetFailed();
    for (const auto& entry : page().Entries()) {
        const bool identical =
            entry->FileName == "same.txt" || entry->FileName == "deep.txt" || entry->FileName == "locked.txt";
        EXPECT_EQ(entry->Status() == FC_EMPTY, !identical && !entry->RightOnly) << entry->FileName;
        if (entry->RightOnly) {
            EXPECT_EQ(entry->Status(), FC_LEFT_MISSING);
        }
    }
    // Reset selected: only those rows.
    Compare();
    lv->SetSelectedRows({0});
    // The row pointer is taken before the reset, to match the entry by identity.
    const TFileEntryCompare* first = page().Rows().at(0);
    page().ResetSelected();
    // Only the first row's entry is back at FC_EMPTY; all others keep their Compare result.
    for (const auto& entry : page().Entries()) EXPECT_EQ(entry->Status() == FC_EMPTY, entry.get() == first);
}

TEST_F(DirComparePageTest, DeleteIdenticalKeepsFilesWhoseRightCopyWentOrChanged) {
    dir.WriteFile("L/a/keep1.txt", "same");
    dir.WriteFile("R/a/keep1.txt", "same");
    dir.WriteFile("L/b/gone.txt", "same");
    dir.WriteFile("R/b/gone.txt", "same");
    dir.WriteFile("L/c/changed.txt", "same");
    dir.WriteFile("R/c/changed.txt", "same");
    dir.WriteFile("L/d/differs.txt", "one");
    dir.WriteFile("R/d/differs.txt", "two");
    dir.WriteFile("R/a/rightonly.txt", "same");  // its row names a right file: never deleted
    Scan(dir.Path("L"), dir.Path("R"));
    Compare();
    // After the comparison the right side moves on.
    platform::DeleteFile(dir.Path("R/b/gone.txt"));
    dir.WriteFile("R/c/changed.txt", "SAME");

    messages->answer = MessageAnswer::Cancel;
    page().bDeleteFromDiskClick();
    EXPECT_TRUE(platform::FileExists(dir.Path("L/a/keep1.txt")));  // Cancel deletes nothing

    messages->answer = MessageAnswer::Ok;
    const int refills = page().RefillCount();
    page().bDeleteFromDiskClick();
    EXPECT_EQ(page().RefillCount(), refills);  // one repaint, no refill per file
    EXPECT_FALSE(platform::FileExists(dir.Path("L/a/keep1.txt")));
    EXPECT_TRUE(platform::FileExists(dir.Path("L/b/gone.txt")));
    EXPECT_TRUE(platform::FileExists(dir.Path("L/c/changed.txt")));
    EXPECT_TRUE(platform::FileExists(dir.Path("L/d/differs.txt")));
    EXPECT_TRUE(platform::FileExists(dir.Path("R/a/keep1.txt")));
    EXPECT_TRUE(platform::FileExists(dir.Path("R/a/rightonly.txt")));
    const auto statuses = StatusByName();
    // Statuses are updated in place: the deleted file reads "<deleted>", the others their new
    // comparison result.
    EXPECT_EQ(statuses.at("keep1.txt"), "<deleted>");
    EXPECT_EQ(statuses.at("gone.txt"), "right-file not found");
    EXPECT_EQ(statuses.at("changed.txt"), "content differs");

    // The emptied folder is offered; Delete removes it after the question.
    EXPECT_FALSE(ui().cpanelEmptyFolders->isHidden());
    // The Messages panel, opened by the file not deleted, leaves its buttons free.
    const auto* log = window->findChild<QWidget*>("cpanelErrorLog");
    ASSERT_TRUE(log && log->isVisible());
    // Re-selecting the page through the Tools menu lays it out again beside the open Messages
    // panel before the buttons are measured.
    window->miToolsMenuGenericClick(window->WidgetsForTest().miCompareDirectories);
    QTest::qWait(50);  // the layout settles
    for (const QPushButton* button : {ui().bDeleteEmptyFolders, ui().bCancelEmptyFolders}) {
        // Each button's rectangle is mapped into window coordinates before the overlap check.
        const QRect shown(button->mapTo(window.get(), QPoint(0, 0)), button->size());
        EXPECT_FALSE(shown.intersects(log->geometry())) << button->objectName().toStdString();
    }
    ASSERT_EQ(ui().lbEmptyFolders->count(), 1);
    // L/a held only keep1.txt, so it is the one emptied folder, listed with a trailing "/".
    EXPECT_EQ(ui().lbEmptyFolders->item(0)->text().toStdString(), dir.Path("L/a") + "/");
    // messages->answer is still Ok, which answers the delete question.
    page().bDeleteEmptyFoldersClick();
    EXPECT_FALSE(platform::DirectoryExists(dir.Path("L/a")));
    EXPECT_TRUE(ui().cpanelEmptyFolders->isHidden());
}

TEST_F(DirComparePageTest, SameFolderUnderTwoNamesIsRefused) {
    dir.WriteFile("L/x.txt", "x");
    ASSERT_EQ(symlink(dir.Path("L").c_str(), dir.Path("alias").c_str()), 0);
    // Both a trailing-slash spelling and a symlink to L are refused with one message and no rows.
    for (const std::string& other : {dir.Path("L") + "/", dir.Path("alias")}) {
        messages->shown.clear();
        Scan(dir.Path("L"), other);
        ASSERT_EQ(messages->shown.size(), 1u);
        EXPECT_EQ(messages->shown[0], "Directories point to the same location");
        EXPECT_TRUE(page().Entries().empty());
    }
    messages->shown.clear();
    Scan(dir.Path("nowhere"), dir.Path("L"));
    // A missing left folder gives exactly one message naming it.
    EXPECT_EQ(messages->shown, std::vector<std::string>{"Left directory not found: " + dir.Path("nowhere")});
}

// "Data" and "data" are two folders: compared, and their files told apart
// however the comparison cache saw an earlier pair.
TEST_F(DirComparePageTest, FoldersDifferingOnlyInCaseAreComparedApart) {
    dir.WriteFile("case/Data/f.txt", "one");
    dir.WriteFile("case/Other/f.txt", "one");
    dir.WriteFile("case/data/f.txt", "two");
    dir.WriteFile("case/other/f.txt", "owt");
    // All four copies share one write time and a three-byte size, so only content tells the
    // lower-case pair apart.
    for (const char* name : {"Data", "Other", "data", "other"}) {
        ASSERT_TRUE(platform::SetLastWriteTime(dir.Path(std::string("case/") + name + "/f.txt"),
                                               platform::FileTimeFromUnix(1000000000, 0)));
    }
    Scan(dir.Path("case/Data"), dir.Path("case/Other"));
    Compare();
    EXPECT_EQ(StatusByName().at("f.txt"), "IDENTICAL");
    messages->shown.clear();
    Scan(dir.Path("case/data"), dir.Path("case/other"));
    // No message: the lower-case pair is not taken for the same location.
    EXPECT_TRUE(messages->shown.empty()) << messages->shown.front();
    Compare();
    EXPECT_EQ(StatusByName().at("f.txt"), "content differs");
}

TEST_F(DirComparePageTest, ChangeDatesCopiesTheRightTimeOntoIdenticalLeftFiles) {
    dir.WriteFile("L/same.txt", "x");
    dir.WriteFile("R/same.txt", "x");
    dir.WriteFile("L/other.txt", "1");
    dir.WriteFile("R/other.txt", "2");
    // Only the right files get the old time, so the left ones differ from it until dates are
    // copied.
    const platform::FileTime old = platform::FileTimeFromUnix(1000000000, 0);
    ASSERT_TRUE(platform::SetLastWriteTime(dir.Path("R/same.txt"), old));
    ASSERT_TRUE(platform::SetLastWriteTime(dir.Path("R/other.txt"), old));
    Scan(dir.Path("L"), dir.Path("R"));
    Compare();
    messages->answer = MessageAnswer::Ok;
    page().btnChangeFileDatesClick();
    platform::FileTime same = 0, other = 0;
    ASSERT_TRUE(platform::GetFileTimes(dir.Path("L/same.txt"), nullptr, &same));
    ASSERT_TRUE(platform::GetFileTimes(dir.Path("L/other.txt"), nullptr, &other));
    EXPECT_EQ(same, old);
    // other.txt differs in content, so its date is left alone.
    EXPECT_NE(other, old);
    // The question names both roots with their trailing "/", left as target and right as source.
    EXPECT_EQ(messages->questions.back(), "You are about to change file dates from " + dir.Path("L") +
                                              "/ to match file dates from " + dir.Path("R") + "/");
}

TEST_F(DirComparePageTest, SwapAndMinimumSize) {
    ui().edLeftCompareDirectory->setText("/a");
    ui().edRightCompareDirectory->setText("/b");
    ui().labelSwapFolders->click();
    EXPECT_EQ(ui().edLeftCompareDirectory->text(), "/b");
    EXPECT_EQ(ui().edRightCompareDirectory->text(), "/a");

    dir.WriteFile("L/small.bin", std::string(4, 's'));
    dir.WriteFile("L/big.bin", std::string(6, 'b'));
    dir.MakeFolder("R");
    // With a minimum of 5 bytes, the 4-byte small.bin is skipped and the 6-byte big.bin kept; the
    // empty right folder raises no message.
    ui().edMinSize->setValue(5);
    Scan(dir.Path("L"), dir.Path("R"));
    ASSERT_EQ(page().Entries().size(), 1u);
    EXPECT_EQ(page().Entries()[0]->FileName, "big.bin");
    EXPECT_TRUE(messages->shown.empty());
}

// After a swap or an edit of either folder the rows of the last Scan go, and
// the commands that would act on them wait for the next Scan.
TEST_F(DirComparePageTest, ASwapOrAnEditedFolderLeavesNoResultToActOn) {
    dir.WriteFile("L/same.txt", "same");
    dir.WriteFile("R/same.txt", "same");
    Scan(dir.Path("L"), dir.Path("R"));
    Compare();
    ASSERT_EQ(page().Rows().size(), 1u);
    ASSERT_EQ(page().Entries()[0]->Status(), FC_IDENTICAL);

    // Swapping clears the rows and the list at once.
    ui().labelSwapFolders->click();
    EXPECT_TRUE(page().Rows().empty());
    EXPECT_EQ(ui().lvFilesList->ItemsCount(), 0);
    messages->answer = MessageAnswer::Ok;
    page().bDeleteFromDiskClick();
    page().btnChangeFileDatesClick();
    EXPECT_TRUE(messages->questions.empty());  // refused before asking
    // One refusal message from each command, and none of the files touched.
    EXPECT_EQ(messages->shown.size(), 2u);
    EXPECT_TRUE(platform::FileExists(dir.Path("L/same.txt")));
    EXPECT_TRUE(platform::FileExists(dir.Path("R/same.txt")));
    ui().cbShowIdentical->click();  // a box does not bring the old rows back
    EXPECT_TRUE(page().Rows().empty());

    // A Scan of the fields as they are now compares anew; so does an edit.
    Scan(ui().edLeftCompareDirectory->text().toStdString(), ui().edRightCompareDirectory->text().toStdString());
    // The rescan uses the swapped fields, so R is now the left root.
    EXPECT_EQ(page().LeftRoot(), dir.Path("R") + "/");
    ASSERT_EQ(page().Entries().size(), 1u);
    // Editing a field clears the rows as the swap did.
    ui().edRightCompareDirectory->setText(QString::fromStdString(dir.Path("elsewhere")));
    EXPECT_TRUE(page().Rows().empty());
}

// A click on a column header sorts the rows by it, the second click the
// other way round; the sort holds when a box refills the list.
TEST_F(DirComparePageTest, ColumnClicksSortTheRows) {
    dir.WriteFile("L/b.txt", std::string(30, 'b'));
    dir.WriteFile("L/a.txt", std::string(10, 'a'));
    dir.WriteFile("L/sub/c.txt", std::string(20, 'c'));
    dir.MakeFolder("R");
    Scan(dir.Path("L"), dir.Path("R"));
    const int name = ui().lvFilesList->ColumnIndexOfCaption("Filename");
    const int size = ui().lvFilesList->ColumnIndexOfCaption("Size");
    const auto names = [&] {
        std::vector<std::string> shown;
        for (int row = 0; row < ui().lvFilesList->ItemsCount(); ++row)
            shown.push_back(page().CellText(row, name).toStdString());
        return shown;
    };
    // The first click on Size sorts largest first: 30, 20 and 10 bytes give b, c, a; the second
    // click reverses it.
    ColumnClick(*ui().lvFilesList, size);
    EXPECT_EQ(names(), (std::vector<std::string>{"b.txt", "c.txt", "a.txt"}));  // largest first
    ColumnClick(*ui().lvFilesList, size);
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "c.txt", "b.txt"}));
    // Name sorts a, b, c even though c.txt lies in sub/.
    ColumnClick(*ui().lvFilesList, name);
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    // Turning a box off and on refills the list; the name sort must survive.
    ui().cbShowIdentical->click();
    ui().cbShowIdentical->click();
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

TEST_F(DirComparePageTest, RowsAreReadableThroughAccessibility) {
    MakeFixture();
    Scan(left, right);
    Compare();
    // The list is read as a screen reader would, through Qt's accessible table interface.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(ui().lvFilesList);
    ASSERT_NE(list, nullptr);
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 8);
    TListViewEx* lv = ui().lvFilesList;
    const int statusColumn = lv->ColumnIndexOfCaption("Status");
    const int nameColumn = lv->ColumnIndexOfCaption("Filename");
    bool sawIdentical = false;
    for (int row = 0; row < table->rowCount(); ++row) {
        QAccessibleInterface* name = table->cellAt(row, nameColumn);
        QAccessibleInterface* status = table->cellAt(row, statusColumn);
        ASSERT_TRUE(name && status);
        // Row indexes of the accessible table line up with the page's own rows, checked by name.
        EXPECT_EQ(name->text(QAccessible::Name), page().CellText(row, nameColumn));
        // At least one row must read same.txt with status IDENTICAL through accessibility.
        sawIdentical |= name->text(QAccessible::Name) == "same.txt" && status->text(QAccessible::Name) == "IDENTICAL";
    }
    EXPECT_TRUE(sawIdentical);
}

}  // namespace
}  // namespace tandrel
