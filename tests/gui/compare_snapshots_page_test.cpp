/*
 * Builds pairs of snapshot files from text lines and checks what the snapshot comparison page
 * shows after comparing them. It covers the new, deleted, updated and moved lists for files and
 * folders, the mixed lists, the totals labels and the overview. It also checks how show switches,
 * filter words, column sorting, refusals, a cancel and row selection change them. Rows are read
 * through the accessibility layer, so each check sees the cell texts a screen reader would. Run
 * puts the right snapshot in dirEdit1 and the left one in dirEdit2, clicks start and waits for
 * Finished.
 */
#include "gui/compare/compare_snapshots_page.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "compare/snapshot_compare_thread.h"
#include "gui/app/main_window.h"
#include "gui/shell/settings_binding.h"
#include "gui/widgets/list_view_ex.h"
#include "platform/file_system.h"
#include "scan/scan_model.h"
#include "scan/snapshot_file.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::RecordingMessages;
using testing::TempDir;

// Every stamp in every line comes from here, which is why each date column reads 2021-03-04
// 05:06:07.
const TDateTime kT0 = EncodeDateTime(2021, 3, 4, 5, 6, 7, 0);

std::string FileLine(const std::string& name, std::int64_t size, TDateTime modified = kT0) {
    // The fields are the name, the size, the kT0 stamp, the modified stamp and a constant 32,
    // joined by "|".
    return name + "|" + std::to_string(size) + "|" + FormatDateTimeMs(kT0) + "|" + FormatDateTimeMs(modified) + "|32";
}

// Rows of a list as read through the accessibility layer, cells joined by "|".
std::vector<std::string> AccessibleRows(TListViewEx* lv) {
    std::vector<std::string> rows;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(lv);
    // A single sentinel row makes a list that is not accessible as a table fail every comparison,
    // instead of passing as empty.
    if (!list || !list->tableInterface()) return {"<not accessible>"};
    QAccessibleTableInterface* table = list->tableInterface();
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c) {
            QAccessibleInterface* cell = table->cellAt(r, c);
            // A missing cell reads "?", so the row keeps its column count.
            cells << (cell ? cell->text(QAccessible::Name) : "?");
        }
        rows.push_back(cells.join("|").toStdString());
    }
    return rows;
}

// Only the first column of each row.
std::vector<std::string> FirstColumn(TListViewEx* lv) {
    std::vector<std::string> rows;
    // In a row with no "|", find gives npos and the whole row is kept.
    for (const std::string& row : AccessibleRows(lv)) rows.push_back(row.substr(0, row.find('|')));
    return rows;
}

class SnapshotComparePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<TFormMain>(model, StartRequest{});
        window->show();
        // The first show starts a scan of "/" shortly after; none beside ours.
        if (auto* init = window->findChild<QTimer*>("TimerInit")) init->stop();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        messages = std::make_unique<RecordingMessages>();
        // Ok accepts any question unless a test changes the answer.
        messages->answer = MessageAnswer::Ok;
    }
    void TearDown() override {
        // The step hook is process-wide, so a hook set by one test must not reach the next.
        test_hooks::SetCompareStepHook({});
        window.reset();
        messages.reset();
    }

    TFormCompareSnapshots& page() { return window->CompareSnapshotsView(); }
    TFormCompareSnapshotsUi& ui() { return page().WidgetsForTest(); }

    std::string Snapshot(const std::string& name, TStringList body, TDateTime modified) {
        // Every body starts with this header line; an empty body still gets it.
        body.insert(body.begin(), "|files.v2|");
        const std::string file = dir.Path(name);
        EXPECT_TRUE(SaveExtendedVolume(body, file, "|version|\r\n3\r\n"));
        // Each snapshot gets its own last write time (kT0, kT0 + 1 or kT0 - 1), which gives it a
        // distinct age.
        EXPECT_TRUE(platform::SetLastWriteTime(file, LocalDateTimeToFileTime(modified)));
        return file;
    }
    // The tree before and after: a file updated, one renamed, a folder grown,
    // one shrunk, one added and one removed.
    void MakePair() {
        // Older tree: /v holds a.txt 5 and keep.txt 10, grow holds g 100, old holds o 7, and
        // shrink holds s1 and s2 at 50 each, for 222 bytes. Newer tree: a.txt is 8, keep.txt
        // became kept.txt, grow adds g2 300, old is gone, new holds n 9 and shrink lost s2, for
        // 477 bytes.
        older = Snapshot("older.snapshot",
                         {"|/v/", FileLine("a.txt", 5), FileLine("keep.txt", 10), "|/v/grow/", FileLine("g", 100),
                          "|/v/old/", FileLine("o", 7), "|/v/shrink/", FileLine("s1", 50), FileLine("s2", 50)},
                         kT0);
        newer = Snapshot("newer.snapshot",
                         {"|/v/", FileLine("a.txt", 8), FileLine("kept.txt", 10), "|/v/grow/", FileLine("g", 100),
                          FileLine("g2", 300), "|/v/new/", FileLine("n", 9), "|/v/shrink/", FileLine("s1", 50)},
                         kT0 + 1);
    }
    void Run(const std::string& right, const std::string& left) {
        ui().dirEdit1->setText(QString::fromStdString(right));
        ui().dirEdit2->setText(QString::fromStdString(left));
        QSignalSpy finished(&page(), &TFormCompareSnapshots::Finished);
        page().bStartClick();
        // Running right after the click shows that the comparison runs asynchronously. Finished is
        // awaited for up to 20 seconds, after which start must be enabled again and no window
        // operation may remain in progress.
        ASSERT_TRUE(page().Running());
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_FALSE(page().Running());
        EXPECT_TRUE(ui().bStart->isEnabled());
        EXPECT_FALSE(window->OperationInProgress());
    }

    ScanModel model;
    std::unique_ptr<TFormMain> window;
    std::unique_ptr<RecordingMessages> messages;
    TempDir dir;
    std::string older, newer;
};

TEST_F(SnapshotComparePageTest, EveryListAndTotalsOfAChangedTree) {
    MakePair();
    Run(newer, older);
    EXPECT_TRUE(messages->shown.empty());
    EXPECT_EQ(AccessibleRows(ui().lvNewFiles),
              (std::vector<std::string>{"/v/grow/g2|300b|2021-03-04 05:06:07", "/v/new/n|9b|2021-03-04 05:06:07"}));
    EXPECT_EQ(FirstColumn(ui().lvDeletedFiles), (std::vector<std::string>{"/v/old/o", "/v/shrink/s2"}));
    EXPECT_EQ(AccessibleRows(ui().lvUpdatedFiles),
              (std::vector<std::string>{"/v/a.txt|5b|2021-03-04 05:06:07|8b|2021-03-04 05:06:07|+3|+60.00%"}));
    EXPECT_EQ(AccessibleRows(ui().lvMovedFiles),
              (std::vector<std::string>{"/v/keep.txt|/v/kept.txt|10b|2021-03-04 05:06:07"}));
    // New: 300 + 9 = 309. Deleted: 7 + 50 = 57. Updated: 5 to 8 is +3, and 3 / 5 gives +60.00%.
    EXPECT_EQ(ui().Label_Totals_New->text().toStdString(), "Total files: 2, total size: 309b");
    EXPECT_EQ(ui().labelTotalsDeleted->text().toStdString(), "Total files: 2, total size: 57b");
    EXPECT_EQ(ui().labelTotalsUpdated->text().toStdString(),
              "Total files: 1, total size (left): 5b, total size (right): 8b, difference: 3b, +60.00%");
    EXPECT_EQ(ui().labelTotalsMoved->text().toStdString(), "Total files: 1, total size: 10b");
    for (QLabel* label :
         {ui().Label_Totals_New, ui().labelTotalsDeleted, ui().labelTotalsUpdated, ui().labelTotalsMoved})
        EXPECT_FALSE(label->isHidden());

    EXPECT_EQ(FirstColumn(ui().lvNewDirectories), std::vector<std::string>{"/v/new"});
    EXPECT_EQ(FirstColumn(ui().lvDeletedDirectories), std::vector<std::string>{"/v/old"});
    // The root and the grown and shrunk folders; exact sizes in the mixed list.
    EXPECT_EQ(FirstColumn(ui().lvUpdatedDirectories), (std::vector<std::string>{"/v", "/v/grow", "/v/shrink"}));
    // /v grows from 222 to 477, +255, and 255 / 222 gives +114.86%. /v/new starts from 0, so its
    // percent cell stays empty. /v/old falls from 7 to 0, -100.00%.
    EXPECT_EQ(
        AccessibleRows(ui().lvDirectories),
        (std::vector<std::string>{"/v|222||477||+255|+114.86%", "/v/grow|100||400||+300|+300.00%", "/v/new|0||9||+9|",
                                  "/v/old|7||0||-7|-100.00%", "/v/shrink|100||50||-50|-50.00%"}));
    EXPECT_TRUE(AccessibleRows(ui().lvMovedDirectories).empty());
    // Both halves of the move in the mixed list, the new name alone in its first column.
    EXPECT_EQ(FirstColumn(ui().lvFiles),
              (std::vector<std::string>{"a.txt", "keep.txt", "kept.txt", "g2", "n", "o", "s2"}));

    EXPECT_EQ(AccessibleRows(ui().lvOverview)[2], "Path:|/v|/v||");
    // Each side holds six files, so the difference is +0 and 0.00%.
    EXPECT_EQ(AccessibleRows(ui().lvOverview)[5], "Files:|6|6|+0|0.00%");
}

// The show boxes narrow the mixed list only; the filter words narrow every list.
// The first two columns of each row.
std::vector<std::string> FirstTwoColumns(TListViewEx* lv) {
    std::vector<std::string> rows;
    // Cuts at the second "|", found by searching again just past the first. A row with fewer
    // separators is kept whole.
    for (const std::string& row : AccessibleRows(lv)) rows.push_back(row.substr(0, row.find('|', row.find('|') + 1)));
    return rows;
}

// movedir went into photos, which holds a file of the same name as one of its
// files; nothing else changed.
TEST_F(SnapshotComparePageTest, MovedFolderIsListedAsAMoveAndTheMixedFilesNameTheirFolders) {
    // movedir holds b.jpg 20 and tomove.jpg 30, so the moved folder totals 50b.
    older = Snapshot("older.snapshot",
                     {"|/v/", FileLine("top.txt", 1), "|/v/movedir/", FileLine("b.jpg", 20), FileLine("tomove.jpg", 30),
                      "|/v/photos/", FileLine("tomove.jpg", 5)},
                     kT0);
    newer = Snapshot("newer.snapshot",
                     {"|/v/", FileLine("top.txt", 1), "|/v/photos/", FileLine("tomove.jpg", 5), "|/v/photos/movedir/",
                      FileLine("b.jpg", 20), FileLine("tomove.jpg", 30)},
                     kT0 + 1);
    Run(newer, older);
    EXPECT_TRUE(messages->shown.empty());
    const std::vector<std::string> moved = AccessibleRows(ui().lvMovedDirectories);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].rfind("/v/movedir|/v/photos/movedir|50b|", 0), 0u) << moved[0];
    EXPECT_EQ(ui().labelTotalsMovedFolders->text().toStdString(), "Total folders: 1, total size: 50b");
    EXPECT_FALSE(ui().labelTotalsMovedFolders->isHidden());
    // The folder shows up as one move rather than as one folder added and one deleted.
    EXPECT_EQ(ui().lvNewDirectories->ItemsCount(), 0);
    EXPECT_EQ(ui().lvDeletedDirectories->ItemsCount(), 0);
    EXPECT_EQ(FirstColumn(ui().lvDirectories),
              (std::vector<std::string>{"/v/movedir", "/v/photos", "/v/photos/movedir"}));

    // Both halves of each file move, each naming the folder of its side.
    EXPECT_EQ(FirstTwoColumns(ui().lvFiles),
              (std::vector<std::string>{"b.jpg|/v/movedir", "tomove.jpg|/v/movedir", "b.jpg|/v/photos/movedir",
                                        "tomove.jpg|/v/photos/movedir"}));
    // With identical rows shown, top.txt and the unmoved photos/tomove.jpg join the mixed list.
    ui().cbShowIdentical->setChecked(true);
    ColumnClick(*ui().lvFiles, 1);  // Folder, then name
    EXPECT_EQ(
        FirstTwoColumns(ui().lvFiles),
        (std::vector<std::string>{"top.txt|/v", "b.jpg|/v/movedir", "tomove.jpg|/v/movedir", "tomove.jpg|/v/photos",
                                  "b.jpg|/v/photos/movedir", "tomove.jpg|/v/photos/movedir"}));
    ColumnClick(*ui().lvFiles, 0);  // Filename, then folder
    EXPECT_EQ(FirstTwoColumns(ui().lvFiles),
              (std::vector<std::string>{"b.jpg|/v/movedir", "b.jpg|/v/photos/movedir", "tomove.jpg|/v/movedir",
                                        "tomove.jpg|/v/photos", "tomove.jpg|/v/photos/movedir", "top.txt|/v"}));

    // The box takes both halves out of the mixed list; the tab keeps its row.
    ui().cbShowMoved->setChecked(false);
    // Unchecking cbShowMoved drops both halves of the folder move. /v now appears because
    // identical rows were switched on above.
    EXPECT_EQ(FirstColumn(ui().lvDirectories), (std::vector<std::string>{"/v", "/v/photos"}));
    EXPECT_EQ(AccessibleRows(ui().lvMovedDirectories), moved);
    EXPECT_EQ(ui().labelTotalsMovedFolders->text().toStdString(), "Total folders: 1, total size: 50b");
    // The filter words find the move by its old path too.
    ui().ed_Filter->setText("/v/movedir");
    // Calls the filter timer's slot directly instead of waiting out the delay.
    page().TimerFilterTimer();
    EXPECT_EQ(AccessibleRows(ui().lvMovedDirectories), moved);
}

TEST_F(SnapshotComparePageTest, ShowSwitchesNarrowTheMixedListAndFilterWordsEveryList) {
    MakePair();
    Run(newer, older);
    const std::vector<std::string> newFiles = AccessibleRows(ui().lvNewFiles);
    const std::vector<std::string> newFolders = AccessibleRows(ui().lvNewDirectories);
    const std::string newTotals = ui().Label_Totals_New->text().toStdString();
    ASSERT_FALSE(newFiles.empty());
    // Hiding new rows takes g2 and n out of the mixed list only. The New tab rows and the totals
    // label stay as they were.
    ui().cbShowNew->setChecked(false);
    EXPECT_EQ(AccessibleRows(ui().lvNewFiles), newFiles);
    EXPECT_EQ(AccessibleRows(ui().lvNewDirectories), newFolders);
    EXPECT_EQ(FirstColumn(ui().lvFiles), (std::vector<std::string>{"a.txt", "keep.txt", "kept.txt", "o", "s2"}));
    EXPECT_EQ(ui().Label_Totals_New->text().toStdString(), newTotals);
    ui().cbShowNew->setChecked(true);
    ui().cbShowIdentical->setChecked(true);
    // 9 is the 7 changed files plus the identical g and s1.
    EXPECT_EQ(ui().lvFiles->ItemsCount(), 9);

    // Typing restarts the delay; the timer's one firing refilters.
    ui().ed_Filter->setText("-shrink");
    EXPECT_TRUE(ui().TimerFilter->isActive());
    EXPECT_EQ(ui().lvFiles->ItemsCount(), 9);
    page().TimerFilterTimer();
    EXPECT_FALSE(ui().TimerFilter->isActive());
    // "-shrink" leaves out every row whose path holds shrink. s1 and s2 vanish here, and s2 also
    // leaves the deleted list.
    EXPECT_EQ(FirstColumn(ui().lvFiles),
              (std::vector<std::string>{"a.txt", "keep.txt", "kept.txt", "g", "g2", "n", "o"}));
    EXPECT_TRUE(AccessibleRows(ui().lvDeletedFiles) == std::vector<std::string>{"/v/old/o|7b|2021-03-04 05:06:07"});
}

TEST_F(SnapshotComparePageTest, ColumnClickSortsAndTheFilterKeepsTheOrder) {
    MakePair();
    Run(newer, older);
    ColumnClick(*ui().lvNewFiles, 1);  // Size, largest first
    EXPECT_EQ(FirstColumn(ui().lvNewFiles), (std::vector<std::string>{"/v/grow/g2", "/v/new/n"}));
    // g2 at 300 came first; a second click on the same column reverses the order.
    ColumnClick(*ui().lvNewFiles, 1);
    EXPECT_EQ(FirstColumn(ui().lvNewFiles), (std::vector<std::string>{"/v/new/n", "/v/grow/g2"}));
    // The differences +300, +255, +9, -7 and -50 sorted largest first.
    ColumnClick(*ui().lvDirectories, 5);  // difference, largest first
    EXPECT_EQ(FirstColumn(ui().lvDirectories),
              (std::vector<std::string>{"/v/grow", "/v", "/v/new", "/v/old", "/v/shrink"}));
    // "v" matches every path, so all rows stay, in the reversed size order set above.
    ui().ed_Filter->setText("v");
    page().TimerFilterTimer();
    EXPECT_EQ(FirstColumn(ui().lvNewFiles), (std::vector<std::string>{"/v/new/n", "/v/grow/g2"}));
}

TEST_F(SnapshotComparePageTest, RefusalsLeaveThePageAsItWas) {
    MakePair();
    struct Case {
        std::string right, left, message;
    } cases[] = {
        {dir.Path("gone.snapshot"), older, "Snapshot not found: " + dir.Path("gone.snapshot")},
        {newer, dir.path(), "Snapshot not found: " + dir.path()},  // a folder is no left snapshot
    };
    for (const Case& k : cases) {
        messages->shown.clear();
        ui().dirEdit1->setText(QString::fromStdString(k.right));
        ui().dirEdit2->setText(QString::fromStdString(k.left));
        page().bStartClick();
        // Each refusal leaves the page idle and shows exactly one message naming the rejected
        // path.
        EXPECT_FALSE(page().Running());
        EXPECT_EQ(messages->shown, std::vector<std::string>{k.message});
    }
    // The older snapshot on the right: the swap is offered; Cancel keeps the fields.
    messages->answer = MessageAnswer::Cancel;
    ui().dirEdit1->setText(QString::fromStdString(older));
    ui().dirEdit2->setText("newer.snapshot");
    // Set before the click, so the bare name in dirEdit2 is found in this folder.
    model.SnapshotsPath = dir.path();  // a bare name is found in the snapshots folder
    page().bStartClick();
    EXPECT_FALSE(page().Running());
    // Exactly one question, the swap. After Cancel, dirEdit2 still holds the bare name.
    EXPECT_EQ(messages->questions.size(), 1u);
    EXPECT_EQ(ui().dirEdit2->text().toStdString(), "newer.snapshot");
    // OK swaps both fields, writes them back and compares.
    messages->answer = MessageAnswer::Ok;
    // With Ok, Run's own click swaps the fields and compares. dirEdit1 then holds newer's full
    // path.
    Run(older, "newer.snapshot");
    EXPECT_EQ(ui().dirEdit1->text().toStdString(), newer);
    EXPECT_EQ(ui().dirEdit2->text().toStdString(), older);
    EXPECT_EQ(ui().lvNewFiles->ItemsCount(), 2);
    // The stored setting follows the input.
    EXPECT_EQ(window->Settings().Values().CompareVolumes1, newer);
}

TEST_F(SnapshotComparePageTest, EmptyLeftSideIsNamedInTheOverview) {
    MakePair();
    // An empty body leaves only the header line. Its time is kT0 - 1.
    const std::string empty = Snapshot("empty.snapshot", {}, kT0 - 1);
    Run(newer, empty);
    // The load failure is shown once, yet the comparison still finishes and the overview names the
    // empty side.
    ASSERT_EQ(messages->shown.size(), 1u);
    EXPECT_EQ(messages->shown[0].rfind("Could not load snapshot", 0), 0u) << messages->shown[0];
    const std::vector<std::string> overview = AccessibleRows(ui().lvOverview);
    ASSERT_EQ(overview.size(), 6u);
    EXPECT_EQ(overview[2], "Path:|(no folders: empty or damaged snapshot)|/v||");
    // Only the right side has a total: the 477 bytes of the newer tree.
    EXPECT_EQ(overview[3], "Total size:||477||");
    EXPECT_EQ(ui().lvFiles->ItemsCount(), 0);
    EXPECT_EQ(ui().lvDirectories->ItemsCount(), 0);
}

TEST_F(SnapshotComparePageTest, CancelLeavesEmptyListsAndAUsablePage) {
    MakePair();
    // The hook raises CancelOperation when the step with this exact text begins.
    test_hooks::SetCompareStepHook([this](std::string_view step) {
        if (step == "Comparing snapshots...") model.CancelOperation = true;
    });
    Run(newer, older);
    // After the cancel, the cancel button is hidden again, and each listed view and the overview
    // are empty.
    EXPECT_TRUE(ui().bCancel->isHidden());
    for (TListViewEx* lv : {ui().lvFiles, ui().lvDirectories, ui().lvNewFiles, ui().lvUpdatedDirectories})
        EXPECT_EQ(lv->ItemsCount(), 0);
    EXPECT_EQ(ui().lvOverview->ItemsCount(), 0);
    test_hooks::SetCompareStepHook({});
    // With the hook cleared, a second run fills the mixed list with its 7 rows, so the cancelled
    // run does not block the next one.
    Run(newer, older);
    EXPECT_EQ(ui().lvFiles->ItemsCount(), 7);
}

TEST_F(SnapshotComparePageTest, RowSelectionGivesTheCurrentItemOfTheShownList) {
    MakePair();
    Run(newer, older);
    ui().pcPages->setCurrentIndex(1);  // Files
    // Row 1 of the new files is /v/new/n, since g2 comes first.
    ui().lvNewFiles->OnSelectItem(1, true);
    EXPECT_EQ(page().CurrentItem(), "/v/new/n");
    ui().lvNewDirectories->OnSelectItem(0, true);
    // Selecting in the folders list leaves the current item alone while the Files page is shown.
    // Switching to page 2 then yields that list's selection.
    EXPECT_EQ(page().CurrentItem(), "/v/new/n");
    ui().pcPages->setCurrentIndex(2);  // Folders
    EXPECT_EQ(page().CurrentItem(), "/v/new");
}

}  // namespace
}  // namespace tandrel
