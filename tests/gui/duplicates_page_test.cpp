/*
 * Drives the duplicate-file page of the main window through its own handlers, and tests the free
 * functions that detect fake duplicates. Each fixture test builds a real main window over a
 * ScanModel, writes files into a TempDir, runs a search with Collect, and then reads the rows,
 * labels, trash, deleted-files log and whatever RecordingMessages recorded. Row commands act on
 * the selection, so Collect must come before Select, and Select before any delete, keep or compare
 * call. The shell-open and launch hooks only record their arguments, so no program or folder
 * window is opened. One test swaps in a pausing hash so it can inspect the rows while the search
 * is still running.
 */
#include "gui/tools/duplicates_page.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QAccessibleTableInterface>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/stop_token.h"
#include "common/format_numbers.h"
#include "gui/app/main_window.h"
#include "gui/app/brenix_project.h"
#include "gui/shell/shell_services.h"
#include "gui/widgets/list_view_ex.h"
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

// Content of n copies of c. Two files made with the same c and n are byte-identical, so the tests
// create copies and control file sizes with one call.
std::string Bytes(char c, std::size_t n) { return std::string(n, c); }

// FakeDuplicateError rejects only a path that appears twice as written. FilesOnDisk counts the
// distinct files behind the names: hard links, symbolic links and folders reached through a link
// collapse into one file, and a name that no longer exists counts as none.
TEST(FakeDuplicates, OnlyAPathListedTwiceIsOneAndNamesOfOneFileAreOneCopy) {
    TempDir dir;
    const std::string a = dir.WriteFile("A/a.bin", Bytes('a', 2000));
    const std::string b = dir.WriteFile("B/a.bin", Bytes('a', 2000));
    const std::string upper = dir.WriteFile("B/A.BIN", Bytes('a', 2000));  // another file, not b again
    // alias/a.bin only exists once the folder link below is made, and then it names a itself.
    const std::string hard = dir.Path("B/hard.bin"), soft = dir.Path("B/soft.bin"), alias = dir.Path("alias/a.bin");
    // link makes a second name for a's data; 0 means success, so the cases below run on real
    // links.
    ASSERT_EQ(link(a.c_str(), hard.c_str()), 0);
    ASSERT_EQ(symlink(a.c_str(), soft.c_str()), 0);
    // A symbolic link to folder A, so alias/a.bin reaches the same file as a.
    ASSERT_EQ(symlink(dir.Path("A").c_str(), dir.Path("alias").c_str()), 0);
    // The message names b, the path that repeats, even in the case where a sits between its two
    // entries.
    const std::string twice = "File " + b + " was referred twice. Possible fake duplicate. Cannot continue.";
    // error is empty for an accepted list. files is how many distinct files the names reach; for
    // example, {a, b, hard} gives 2 because hard shares a's data.
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        std::string error;
        int files;
    };
    const std::vector<Case> cases = {
        {"two files", {a, b}, "", 2},
        {"one path twice", {b, a, b}, twice, 2},
        {"names that differ in case", {b, upper}, "", 2},
        {"hard link", {a, b, hard}, "", 2},
        {"symbolic link", {soft, b, a}, "", 2},
        {"folder reached through a link", {a, alias}, "", 1},
        {"a name that is gone", {a, dir.Path("A/gone.bin")}, "", 1},
    };
    // Streaming c.what labels a failing expectation with the case it came from.
    for (const Case& c : cases) {
        EXPECT_EQ(FakeDuplicateError(c.paths), c.error) << c.what;
        EXPECT_EQ(FilesOnDisk(c.paths), c.files) << c.what;
    }
}

// Gives each test a fresh main window, message recorder and temporary folder. model is declared
// before window, so it is constructed first and destroyed last, outliving the window built over
// it.
class DuplicatesPageTest : public ::testing::Test {
protected:
    // The window must be shown before its init timer can be found and stopped, and the page fields
    // are set only once the window is exposed.
    void SetUp() override {
        window = std::make_unique<TFormMain>(model, StartRequest{});
        window->show();
        // The first show starts a scan of "/" shortly after; none beside ours.
        if (auto* init = window->findChild<QTimer*>("TimerInit")) init->stop();
        // Waits until the window is on screen, so visibility and geometry checks in the tests are
        // meaningful.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        messages = std::make_unique<RecordingMessages>();
        // A minimum of 0 bytes lets every fixture file into the search.
        // SizeLimitsFromThePageAndFromTheSettings shows that empty files are then listed but never
        // grouped.
        ui().edMinSize->setValue(0);
        ui().cbMin->setCurrentText("bytes");
        // Records each path the page asks the shell to open and reports success, so tests can
        // compare opened with expected folders or the export file.
        SetShellOpenHook([this](const std::string& path) {
            opened.push_back(path);
            return true;
        });
        // Launches report success without starting anything; one test installs its own hook to
        // record the argument lists.
        SetLaunchHook([](const std::vector<std::string>&, const std::string&) { return true; });
    }
    // Clears both hooks so nothing refers to this fixture after it is gone, and drops the window
    // before the recorder.
    void TearDown() override {
        SetShellOpenHook({});
        SetLaunchHook({});
        window.reset();
        messages.reset();
    }
    TFormDuplicates& page() { return window->DuplicatesView(); }
    // The page's widget struct, which the tests read and drive directly.
    TFormDuplicatesUi& ui() { return page().WidgetsForTest(); }

    // Runs one search over spec, a semicolon-separated list of folders, exactly as the search
    // button does.
    void Collect(const std::string& spec) {
        ui().edPathList->setText(QString::fromStdString(spec));
        // The spy is attached before the click, so a FindFinished emitted during the click itself
        // is counted.
        QSignalSpy found(&page(), &TFormDuplicates::FindFinished);
        page().bScanDuplicatesClick();
        // If the search already finished inside the click, waiting would only time out; otherwise
        // the wait allows up to 30 seconds.
        if (found.count() == 0) {
            ASSERT_TRUE(found.wait(30000));
        }
    }
    // The rows as shown: "--GROUP--" for a separator, else the full path.
    std::vector<std::string> Shown() {
        std::vector<std::string> rows;
        TListViewEx* lv = ui().lvDuplicates;
        // Columns are found by caption, so the helper does not depend on column order.
        const int name = lv->ColumnIndexOfCaption("Filename");
        const int path = lv->ColumnIndexOfCaption("Path");
        for (int row = 0; row < lv->ItemsCount(); ++row) {
            // Rows() holds the entry position of each visible row, with kGroupSeparatorRow for
            // separators. The expectation checks that exactly those rows read "--GROUP--" in the
            // Filename column.
            const bool separator = page().Rows().at(static_cast<std::size_t>(row)) == kGroupSeparatorRow;
            EXPECT_EQ(page().CellText(row, name) == "--GROUP--", separator);
            // A file row becomes its Path cell followed by its Filename cell, so it equals the
            // full path given to WriteFile. A separator becomes an empty string, which is how the
            // expected vectors write it.
            rows.push_back(separator
                               ? std::string()
                               : page().CellText(row, path).toStdString() + page().CellText(row, name).toStdString());
        }
        return rows;
    }
    // Returns the row of a full path in Shown(), or -1 if absent. Each call rebuilds the whole
    // list.
    int RowOf(const std::string& full) {
        const std::vector<std::string> rows = Shown();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == full) return static_cast<int>(i);
        return -1;
    }
    // Selects the rows of the given paths as a user would, with the topmost one focused.
    void Select(const std::vector<std::string>& paths) {
        std::vector<int> rows;
        for (const std::string& p : paths) rows.push_back(RowOf(p));
        // After sorting, an unknown path's -1 comes first, so the ASSERT below fails if any path
        // is not shown.
        std::sort(rows.begin(), rows.end());
        ASSERT_GE(rows.front(), 0);
        ui().lvDuplicates->SetSelectedRows(rows, rows.front());
        // Fires the selection handler for the focused row, which fills the panels that follow the
        // selection, such as the list of copies at the bottom.
        ui().lvDuplicates->OnSelectItem(rows.front(), true);
    }
    // What the log of deleted files gained in this test.
    std::string LogText() { return ReadBytes(DeletedFilesLogFile()).substr(logStart); }

    // Three copies of x, two of y, and a z of x's size that differs in its last byte.
    void MakeFixture() {
        // x's 2000 bytes and y's 3000 bytes put them in separate size classes. z has x's size and
        // differs only in its last byte, so only a full comparison keeps it out of x's group.
        // small.bin has a size no other file shares.
        x = {dir.WriteFile("A/x.bin", Bytes('x', 2000)), dir.WriteFile("B/x.bin", Bytes('x', 2000)),
             dir.WriteFile("C/x.bin", Bytes('x', 2000))};
        y = {dir.WriteFile("A/y.bin", Bytes('y', 3000)), dir.WriteFile("B/y.bin", Bytes('y', 3000))};
        dir.WriteFile("C/z.bin", Bytes('x', 1999) + "z");
        dir.WriteFile("C/small.bin", "tiny");
        // Three roots joined with ";", the form edPathList takes.
        spec = dir.Path("A") + ";" + dir.Path("B") + ";" + dir.Path("C");
    }
    // Captured when the fixture is built, before the test deletes anything, so LogText skips lines
    // from earlier tests. The per-case test moves it forward after each case.
    std::size_t logStart = ReadBytes(DeletedFilesLogFile()).size();

    // Declared before window, which holds it. It also serves as the stop token in the pausing
    // test.
    ScanModel model;
    std::unique_ptr<TFormMain> window;
    std::unique_ptr<RecordingMessages> messages;
    TempDir dir;
    // x and y hold full paths in fixture order; opened collects what the shell-open hook received.
    std::vector<std::string> x, y, opened;
    std::string spec;
};

TEST_F(DuplicatesPageTest, CollectListsTheGroupsSavesTheSearchAndReadsThroughAccessibility) {
    MakeFixture();
    Collect(spec);
    // Groups come largest size first, so y's 3000-byte copies precede x's 2000-byte ones. z and
    // small.bin belong to no group.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"", y[0], y[1], "", x[0], x[1], x[2]}));
    EXPECT_EQ(ui().StaticText2x->text(), "Files in list: 7");  // Size >= 0 bytes: small.bin too, alone in its size
    EXPECT_EQ(ui().bScanDuplicates->text(), "New scan");
    // A caption that changes is read as it is shown.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(ui().bScanDuplicates)->text(QAccessible::Name), "New scan");
    // Once a search has run, the repeat-search button and the cache option are shown.
    EXPECT_FALSE(ui().bFindDuplicates->isHidden());
    EXPECT_FALSE(ui().cbLoadFromPVCache->isHidden());
    // The arguments follow the fixture: 5 grouped files, their 2·3000 + 3·2000 = 12000 bytes, 2
    // groups, and 3000 + 2000 = 5000 bytes for one file of each group.
    EXPECT_EQ(ui().StaticText3x->text().toStdString(), DuplicatesSummaryText(5, 2 * 3000 + 3 * 2000, 2, 3000 + 2000));
    // The search posts this notice through the recorder while it runs.
    EXPECT_NE(std::find(messages->notifications.begin(), messages->notifications.end(), "Thorough comparison started"),
              messages->notifications.end());
    // The results are saved in a file named from spec, and the search is offered again in the
    // sessions list, which bLoadSessionClick uses below.
    EXPECT_TRUE(platform::FileExists(DuplicatesResultsFile(spec)));
    EXPECT_NE(ui().cbSessions->findText(QString::fromStdString(spec)), -1);
    // A first search reads nothing from the cache. The label's accessible name adds "Cache: ", so
    // a screen reader gets context the bare number lacks.
    EXPECT_EQ(ui().lblProcessedFromCache->text(), "0");
    EXPECT_EQ(ui().lblProcessedFromCache->accessibleName(), "Cache: 0");
    EXPECT_EQ(ui().StaticText3x->accessibleName(), "");  // read by its text

    // The list exposes a table to accessibility tools; its 7 rows match the shown rows, separators
    // included.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(ui().lvDuplicates);
    ASSERT_NE(list, nullptr);
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 7);
    const int group = ui().lvDuplicates->ColumnIndexOfCaption("Group");
    EXPECT_EQ(table->cellAt(0, 0)->text(QAccessible::Name), "--GROUP--");
    EXPECT_EQ(table->cellAt(1, 0)->text(QAccessible::Name), "y.bin");
    // Group ids start at 1001 for the first group in the list (y's), and x's group on row 4 gets
    // 1002.
    EXPECT_EQ(table->cellAt(1, group)->text(QAccessible::Name), "1001");
    EXPECT_EQ(table->cellAt(4, group)->text(QAccessible::Name), "1002");

    // Selecting a file shows its existing copies and puts its folder in the
    // secondary field; a bottom row's folder becomes the master.
    Select({x[1]});
    // The bottom list then holds all three copies of x, the selected one included.
    EXPECT_EQ(ui().labelDuplicatesOf->text(), "Duplicates of: x.bin");
    EXPECT_EQ(ui().lvDuplicatesBottom->ItemsCount(), 3);
    // The secondary field takes the folder of the selected row, with a trailing "/".
    EXPECT_EQ(ui().edDuplicate_Filter_Secondary->text().toStdString(), dir.Path("B") + "/");
    ui().lvDuplicatesBottom->SetSelectedRows({2});
    ui().lvDuplicatesBottom->OnSelectItem(2, true);
    // Selecting bottom row 2 puts C's folder into the master field, which is the folder of the
    // copy on that row.
    EXPECT_EQ(ui().edDuplicate_Filter_Master->text().toStdString(), dir.Path("C") + "/");

    // A second search of the same files is answered from the cache; the saved
    // search reopens the same rows.
    QSignalSpy found(&page(), &TFormDuplicates::FindFinished);
    // The cache now holds these files, so nothing is read from disk on the second search.
    page().bFindDuplicatesClick();
    ASSERT_TRUE(found.wait(30000));
    EXPECT_EQ(ui().lblProcessedFromDisk->text(), "0");
    const std::vector<std::string> before = Shown();
    // Emptying the finder and then loading the saved session must restore the same rows, which
    // shows the results file holds them.
    page().Finder().Clear();
    page().bLoadSessionClick();
    EXPECT_EQ(Shown(), before);
}

TEST_F(DuplicatesPageTest, DeletingOneCopyTrashesAndLogsItAndNeverTheLastOrAChangedOne) {
    MakeFixture();
    Collect(spec);

    // Cancel deletes nothing.
    Select({x[1]});
    // messages->answer is still at its default here and the file survives, so the default answer
    // declines the deletion.
    page().DeleteFileClick();
    EXPECT_TRUE(platform::FileExists(x[1]));
    ASSERT_FALSE(messages->questions.empty());
    // The recorded question puts two "\r" before the path.
    EXPECT_EQ(messages->questions.back(), "Are you sure you want to delete duplicate file: \r\r" + x[1] + "?");

    messages->answer = MessageAnswer::Ok;
    page().DeleteFileClick();
    EXPECT_FALSE(platform::FileExists(x[1]));
    // A trashed file lands under files/ in the home trash folder, keeping its own name.
    EXPECT_TRUE(platform::FileExists(platform::HomeTrashFolder() + "/files/x.bin"));
    EXPECT_NE(LogText().find(": deleting " + x[1]), std::string::npos);
    // x's group still has two copies, so it stays.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"", y[0], y[1], "", x[0], x[2]}));

    // Keep one: the others go, the kept one stays.
    Select({x[2]});
    // Keeping x[2] deletes x[0], the only other copy. A group with one file left is dropped, so
    // x's rows and their separator vanish.
    page().KeepFileDeleteOthersClick();
    EXPECT_FALSE(platform::FileExists(x[0]));
    EXPECT_TRUE(platform::FileExists(x[2]));
    EXPECT_NE(LogText().find(": deleting " + x[0]), std::string::npos);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"", y[0], y[1]}));

    // A group whose other copy is gone by other means: nothing is deleted.
    platform::DeleteFile(y[1]);
    // y[1] was removed behind the page's back, so y[0] has no copy left on disk.
    messages->shown.clear();
    Select({y[0]});
    page().KeepFileDeleteOthersClick();
    page().DeleteFileClick();
    // Both commands are refused with the same message, one message per command.
    EXPECT_EQ(messages->shown,
              std::vector<std::string>(2, "There must be at least 2 files left on the disk, to perform this action"));
    EXPECT_TRUE(platform::FileExists(y[0]));
}

TEST_F(DuplicatesPageTest, ACopyThatChangedSinceTheSearchKeepsTheOtherOne) {
    MakeFixture();
    Collect(spec);
    messages->answer = MessageAnswer::Ok;
    // B/y.bin is y[1]. Rewriting it at the same size with other bytes leaves y[0] without an
    // identical copy, so deleting y[0] must be refused.
    dir.WriteFile("B/y.bin", Bytes('Y', 3000));  // same size, other bytes
    Select({y[0]});
    page().DeleteFileClick();
    EXPECT_TRUE(platform::FileExists(y[0]));
    EXPECT_EQ(messages->shown.back(), "File " + y[0] + " will not be deleted. Not enough mirror Items left");
    // A refused file is not written to the log.
    EXPECT_EQ(LogText().find(y[0]), std::string::npos);
}

// Each case builds its files in its own caseN folder and searches only there, so deletions in one
// case do not reach the next.
TEST_F(DuplicatesPageTest, NamesOfOneFileAreOneCopyWhenDeleting) {
    // h1 and its hard link h2 in A with a separate copy s in B; or x in A,
    // reached again through the linked folder alias, with a copy in B.
    enum class Command { DeleteOne, KeepOne, DeleteFolder };
    // gone lists the names expected to be missing afterwards; refusedAs is null when the deletion
    // goes ahead.
    struct Case {
        const char* what;
        bool alias;
        const char* chosen;
        Command command;
        std::set<std::string> gone;
        int trashed;            // names moved to the trash: a name gone with another is not
        const char* refusedAs;  // the other name, when the deletion is refused
    };
    // Traced: in "the file, keeping the copy", A/x.bin and alias/x.bin are one file, so trashing
    // it once removes both names and trashed is 1.
    const std::vector<Case> cases = {
        {"the separate copy", false, "B/s.bin", Command::DeleteOne, {"B/s.bin"}, 1, nullptr},
        {"a second name", false, "A/h2.bin", Command::DeleteOne, {}, 0, "A/h1.bin"},
        {"both names, keeping the copy", false, "B/s.bin", Command::KeepOne, {"A/h1.bin", "A/h2.bin"}, 2, nullptr},
        // The kept file's other name is left out of the deletion.
        {"the copy, keeping a name", false, "A/h1.bin", Command::KeepOne, {"B/s.bin"}, 1, nullptr},
        {"every copy in A", false, "A/h1.bin", Command::DeleteFolder, {"A/h1.bin", "A/h2.bin"}, 2, nullptr},
        {"the file through the linked folder", true, "alias/x.bin", Command::DeleteOne, {}, 0, "A/x.bin"},
        {"every copy in the linked folder", true, "alias/x.bin", Command::DeleteFolder, {}, 0, "A/x.bin"},
        {"the file under its own folder", true, "A/x.bin", Command::DeleteOne, {}, 0, "alias/x.bin"},
        {"the file, keeping the copy", true, "B/x.bin", Command::KeepOne, {"A/x.bin", "alias/x.bin"}, 1, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // For example, "case0/" for the first case and "case1/" for the next.
        const std::string base = "case" + std::to_string(n++) + "/";
        auto at = [&](const std::string& relative) { return dir.Path(base + relative); };
        std::string spec;
        std::vector<std::string> names;
        if (c.alias) {
            dir.WriteFile(base + "A/x.bin", Bytes('x', 4000));
            dir.WriteFile(base + "B/x.bin", Bytes('x', 4000));
            ASSERT_EQ(symlink(at("A").c_str(), at("alias").c_str()), 0);
            // The linked folder is searched next to A, so x.bin is found under two names.
            spec = at("A") + ";" + at("alias") + ";" + at("B");
            names = {"A/x.bin", "alias/x.bin", "B/x.bin"};
        } else {
            dir.WriteFile(base + "A/h1.bin", Bytes('h', 4000));
            ASSERT_EQ(link(at("A/h1.bin").c_str(), at("A/h2.bin").c_str()), 0);
            dir.WriteFile(base + "B/s.bin", Bytes('h', 4000));
            spec = at("A") + ";" + at("B");
            names = {"A/h1.bin", "A/h2.bin", "B/s.bin"};
        }
        Collect(spec);
        std::vector<std::string> rows;
        for (const std::string& name : names) rows.push_back(at(name));
        // Orders the three expected names by their position in the list, then prepends the
        // separator, so the check requires exactly one group holding all three names.
        std::sort(rows.begin(), rows.end(),
                  [&](const std::string& p, const std::string& q) { return RowOf(p) < RowOf(q); });
        rows.insert(rows.begin(), "");
        ASSERT_EQ(Shown(), rows);
        // Three names, two files.
        EXPECT_EQ(ui().StaticText3x->text().toStdString(), DuplicatesSummaryText(2, 8000, 1, 4000));

        messages->answer = MessageAnswer::Ok;
        messages->shown.clear();
        Select({at(c.chosen)});
        switch (c.command) {
            case Command::DeleteOne:
                page().DeleteFileClick();
                break;
            case Command::KeepOne:
                page().KeepFileDeleteOthersClick();
                break;
            // Deleting a folder's copies takes two steps: the first command prepares the folder
            // page from the selected row, and the second deletes what is listed there.
            case Command::DeleteFolder:
                page().DeleteAllFromPathClick();
                page().bDeleteFilesClick();
                break;
        }
        // A name exists afterwards exactly when the case does not list it as gone.
        for (const std::string& name : names)
            EXPECT_EQ(platform::FileExists(at(name)), c.gone.count(name) == 0) << name;
        if (c.refusedAs) {
            EXPECT_EQ(messages->shown,
                      std::vector<std::string>{"File " + at(c.chosen) + " will not be deleted. It is another name of " +
                                               at(c.refusedAs) + ", deleting it frees no space"});
        } else {
            EXPECT_EQ(messages->shown, std::vector<std::string>{});
        }
        // The log names what was moved to the trash.
        const std::string log = LogText();
        int logged = 0;
        // Counts the ": deleting " lines added since logStart; each search resumes one character
        // past the last match.
        for (std::size_t pos = log.find(": deleting "); pos != std::string::npos;
             pos = log.find(": deleting ", pos + 1))
            ++logged;
        EXPECT_EQ(logged, c.trashed) << log;
        for (const std::string& name : names) {
            // Any name the log mentions must be one the case expects to be gone.
            if (log.find(at(name)) != std::string::npos) {
                EXPECT_EQ(c.gone.count(name), 1u) << name;
            }
        }
        // Moves the log start past this case's lines, so the next case counts only its own.
        logStart = ReadBytes(DeletedFilesLogFile()).size();
    }
}

TEST_F(DuplicatesPageTest, NameRulesWordsAndCleanup) {
    // p2010 and b2010 share content and a parent folder name but not a file name. p2011 and p2012
    // share content but neither name. The three t.bin copies share a file name but no parent name.
    const std::string p2010 = dir.WriteFile("Photos/2010/a.jpg", Bytes('1', 2000));
    const std::string b2010 = dir.WriteFile("Backup/2010/b.jpg", Bytes('1', 2000));
    const std::string p2011 = dir.WriteFile("Photos/2011/a.jpg", Bytes('2', 2500));
    const std::string p2012 = dir.WriteFile("Photos/2012/c.jpg", Bytes('2', 2500));
    const std::string c1 = dir.WriteFile("Three/1/t.bin", Bytes('3', 3000));
    const std::string c2 = dir.WriteFile("Three/2/t.bin", Bytes('3', 3000));
    const std::string c3 = dir.WriteFile("Three/3/t.bin", Bytes('3', 3000));
    Collect(dir.Path("Photos") + ";" + dir.Path("Backup") + ";" + dir.Path("Three"));
    // Three groups: 3 separators plus 2 + 2 + 3 files make 10 rows.
    ASSERT_EQ(Shown().size(), 10u);
    struct Case {
        const char* filter;
        bool name, parent;
        std::set<std::string> shown;
    };
    // With "Backup" only b2010 matches and nothing is expected, so a group with one matching row
    // is not shown. With "-Three/2" the expected set lacks only c2, which leaves Three's group
    // with c1 and c3.
    const std::vector<Case> cases = {
        {"", false, true, {"", p2010, b2010}},  // 2010 and 2010 kept; 2011 and 2012, 1, 2 and 3 dropped
        {"", true, false, {"", c1, c2, c3}},
        {"2010", false, false, {"", p2010, b2010}},
        {"Backup", false, false, {}},  // one member matches: the group goes
        {"-Three/2", false, false, {"", p2010, b2010, p2011, p2012, c1, c3}},
    };
    for (const Case& c : cases) {
        ui().edFilter->setText(c.filter);
        ui().cbMatchFilename->setChecked(c.name);
        ui().cbMatchParentFolderName->setChecked(c.parent);
        page().RunGroupFilter();
        const std::vector<std::string> shown = Shown();
        // Compared as sets, so row order and the number of separators do not matter; every
        // separator collapses into "".
        EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()), c.shown) << c.filter << c.name << c.parent;
    }
    // Clears every rule so all groups show before the cleanup check.
    ui().edFilter->clear();
    ui().cbMatchFilename->setChecked(false);
    ui().cbMatchParentFolderName->setChecked(false);
    page().RunGroupFilter();

    // Deleted by another program: the row stays until the cleanup.
    platform::DeleteFile(c2);
    // Refiltering does not consult the disk, so c2's row stays.
    page().RunGroupFilter();
    EXPECT_GE(RowOf(c2), 0);
    messages->shown.clear();
    page().bCleanupDeletedClick();
    // Cleanup removes the one row whose file is missing and reports the count.
    EXPECT_EQ(messages->shown, std::vector<std::string>{"1 items have been cleaned up"});
    EXPECT_LT(RowOf(c2), 0);
    // c3 stays, since its group still has c1 and c3.
    EXPECT_GE(RowOf(c3), 0);
}

TEST_F(DuplicatesPageTest, FolderRulesRefuseOverlapsAndDeleteOnlyCopiesKeptElsewhere) {
    const std::string keep1 = dir.WriteFile("Master/a.bin", Bytes('a', 2000));
    const std::string drop1 = dir.WriteFile("Backup/a.bin", Bytes('a', 2000));
    const std::string drop2 = dir.WriteFile("Backup/sub/b\xff.bin", Bytes('b', 2100));  // not UTF-8
    const std::string keep2 = dir.WriteFile("Master/b.bin", Bytes('b', 2100));
    // Copies only inside Backup: not listed, since no copy is under Master.
    const std::string only1 = dir.WriteFile("Backup/c1.bin", Bytes('c', 2200));
    const std::string only2 = dir.WriteFile("Backup/c2.bin", Bytes('c', 2200));
    Collect(dir.Path("Master") + ";" + dir.Path("Backup"));

    struct Refusal {
        std::string secondary, master;
        bool subfolders;
        std::string message;
    };
    // Three overlaps are refused before anything is listed: master inside secondary, secondary
    // inside master, and the same folder written with and without a trailing "/".
    const std::vector<Refusal> refusals = {
        {dir.Path("Backup"), dir.Path("Backup/Photos"), true, "Master path is a subset of secondary path"},
        {dir.Path("Backup/Photos"), dir.Path("Backup"), true, "Secondary path is a subset of master path"},
        {dir.Path("Backup"), dir.Path("Backup") + "/", false, "Master path is the same as the secondary path"},
    };
    // Each attempt clears the recorder, so exactly one message is expected per refusal.
    for (const Refusal& r : refusals) {
        messages->shown.clear();
        ui().edDuplicate_Filter_Secondary->setText(QString::fromStdString(r.secondary));
        ui().edDuplicate_Filter_Master->setText(QString::fromStdString(r.master));
        ui().CheckBox1x->setChecked(r.subfolders);
        page().bFilterClick();
        EXPECT_EQ(messages->shown, std::vector<std::string>{r.message})
            << ui().edDuplicate_Filter_Secondary->text().toStdString() << " | "
            << ui().edDuplicate_Filter_Master->text().toStdString();
    }

    ui().edDuplicate_Filter_Secondary->setText(QString::fromStdString(dir.Path("Backup")));
    ui().edDuplicate_Filter_Master->setText(QString::fromStdString(dir.Path("Master")));
    ui().CheckBox1x->setChecked(true);
    page().bFilterClick();
    std::set<std::string> listed;
    // FolderPageEntries gives entry positions. drop1 and drop2 each have a copy under Master;
    // drop2 lies in Backup/sub and is reached because subfolders are on.
    for (int position : page().FolderPageEntries()) listed.insert(page().Finder().Entry(position).FullFileName());
    EXPECT_EQ(listed, (std::set<std::string>{drop1, drop2}));
    EXPECT_FALSE(ui().cpanelDeleteDuplicates->isHidden());
    page().bExportFolderClick();
    // The names as they are on disk, the larger file first.
    EXPECT_TRUE(ReadBytes(page().LastExport()).ends_with(drop2 + "\r\n" + drop1 + "\r\n"));

    messages->answer = MessageAnswer::Ok;
    // Only listed copies go; Master's files and the Backup-only pair stay.
    page().bDeleteFilesClick();
    EXPECT_FALSE(platform::FileExists(drop1));
    EXPECT_FALSE(platform::FileExists(drop2));
    for (const std::string& kept : {keep1, keep2, only1, only2}) EXPECT_TRUE(platform::FileExists(kept)) << kept;
    EXPECT_NE(LogText().find(": deleting " + drop2), std::string::npos);
    // The panel closes after the deletion.
    EXPECT_TRUE(ui().cpanelDeleteDuplicates->isHidden());

    // Every copy of a group on the folder page: the last one is refused.
    Select({only1});
    // only1 and only2 are both in Backup, so the folder page gets both copies of their group.
    page().DeleteAllFromPathClick();
    messages->shown.clear();
    page().bDeleteFilesClick();
    // Booleans add as 0 or 1, so exactly one copy must survive, whichever it is.
    EXPECT_EQ(platform::FileExists(only1) + platform::FileExists(only2), 1);
    EXPECT_EQ(messages->shown.size(), 1u);
    EXPECT_NE(messages->shown[0].find("will not be deleted. Not enough mirror Items left"), std::string::npos);
}

TEST_F(DuplicatesPageTest, NamesThatDifferInCaseAreOtherFilesAndFolders) {
    // One content in four folders, two of them differing only in case and
    // one only by a longer name; Same.txt and same.txt are two files.
    const std::string photos = dir.Path("photos"), upper = dir.Path("Photos"), longer = dir.Path("photosX"),
                      backup = dir.Path("backup");
    // The same content in all four folders forms one group of four.
    for (const char* folder : {"photos", "Photos", "photosX", "backup"})
        dir.WriteFile(std::string(folder) + "/a.jpg", Bytes('p', 2000));
    const std::string same1 = dir.WriteFile("S/Same.txt", Bytes('s', 3000));
    const std::string same2 = dir.WriteFile("S/same.txt", Bytes('s', 3000));
    Collect(photos + ";" + upper + ";" + longer + ";" + backup + ";" + dir.Path("S"));
    // Roots that differ in case are two roots.
    EXPECT_EQ(ui().StaticText3x->text().toStdString(), DuplicatesSummaryText(6, 4 * 2000 + 2 * 3000, 2, 2000 + 3000));

    // "Select duplicate files in" and "where a copy exists in" name folders.
    struct Case {
        std::string secondary, master;
        bool subfolders;
        std::string refusal;
        std::set<std::string> listed;
    };
    // Photos and photosX are not taken as inside or equal to photos, although one differs only in
    // case and the other only extends the name.
    const std::vector<Case> cases = {
        {photos, backup, true, "", {photos + "/a.jpg"}},
        {photos, upper, true, "", {photos + "/a.jpg"}},
        {photos, longer, true, "", {photos + "/a.jpg"}},
        {longer, photos + "/", false, "", {longer + "/a.jpg"}},
        {photos + "/", photos, false, "Master path is the same as the secondary path", {}},
        {photos, photos + "/sub", true, "Master path is a subset of secondary path", {}},
        {photos + "/sub", photos, true, "Secondary path is a subset of master path", {}},
        {dir.Path("S"), backup, true, "", {}},  // no copy of Same.txt in backup
    };
    for (const Case& c : cases) {
        messages->shown.clear();
        // Hiding the panel first means it is visible after bFilterClick only if this filter opened
        // it.
        ui().cpanelDeleteDuplicates->hide();
        ui().edDuplicate_Filter_Secondary->setText(QString::fromStdString(c.secondary));
        ui().edDuplicate_Filter_Master->setText(QString::fromStdString(c.master));
        ui().CheckBox1x->setChecked(c.subfolders);
        page().bFilterClick();
        std::set<std::string> listed;
        if (!ui().cpanelDeleteDuplicates->isHidden())
            for (int position : page().FolderPageEntries())
                listed.insert(page().Finder().Entry(position).FullFileName());
        EXPECT_EQ(listed, c.listed) << c.secondary << " | " << c.master;
        // An accepted filter shows no message; a refused one shows exactly its refusal.
        EXPECT_EQ(messages->shown, c.refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.refusal})
            << c.secondary << " | " << c.master;
    }

    // "Delete files" takes photos/a.jpg only.
    messages->answer = MessageAnswer::Ok;
    ui().edDuplicate_Filter_Secondary->setText(QString::fromStdString(photos));
    ui().edDuplicate_Filter_Master->setText(QString::fromStdString(backup));
    ui().CheckBox1x->setChecked(true);
    page().bFilterClick();
    page().bDeleteFilesClick();
    // Only the photos copy goes; the Photos and photosX copies stay.
    for (const std::string& folder : {photos, upper, longer, backup})
        EXPECT_EQ(platform::FileExists(folder + "/a.jpg"), folder != photos) << folder;

    // Deleting the later of Same.txt and same.txt in the group panel: the
    // panel shows that one chosen, nothing is taken for a fake duplicate,
    // and only it goes.
    std::vector<std::string> listOrder;
    // Entries in list order; the 3000-byte size picks out the two text files.
    for (const auto& entry : page().Finder().Entries)
        if (entry.Size == 3000) listOrder.push_back(entry.FullFileName());
    ASSERT_EQ(listOrder.size(), 2u);
    // second is whichever of the two case-differing names comes later in list order.
    const std::string second = listOrder[1];
    const std::string first = second == same1 ? same2 : same1;
    // Cancel lets the test inspect the panel before anything is deleted.
    messages->answer = MessageAnswer::Cancel;
    messages->shown.clear();
    Select({second});
    page().DeleteFileClick();
    // The group panel highlights the chosen file, not the file whose name differs only in case.
    const int highlighted = ui().lvDuplicates1->SelectedRow();
    ASSERT_GE(highlighted, 0);
    EXPECT_EQ(ui().lvDuplicates1->GetText_K(highlighted, 0).toStdString(), second);
    // The byte count is shown with digit grouping.
    EXPECT_EQ(ui().labelChecksum->text(), "Files with the same content: 2 of 3,000 bytes each");
    // The panel opens beside the groups, which keep rows enough to read.
    window->miToolsMenuGenericClick(window->WidgetsForTest().miDuplicateFiles);
    // Lets layout run, so heights are measured after the panel has opened.
    QApplication::processEvents();
    ASSERT_TRUE(ui().cpanelDeleteDuplicates->isVisible());
    // The group list must stay at least ten text lines tall.
    EXPECT_GE(ui().lvDuplicates->height(), 10 * ui().lvDuplicates->fontMetrics().height());
    EXPECT_EQ(messages->questions.back(), "Are you sure you want to delete duplicate file: \r\r" + second + "?");
    messages->answer = MessageAnswer::Ok;
    page().DeleteFileClick();
    // No fake-duplicate message appears: names that differ in case are separate paths.
    EXPECT_EQ(messages->shown, std::vector<std::string>{});
    EXPECT_FALSE(platform::FileExists(second));
    EXPECT_TRUE(platform::FileExists(first));
}

TEST_F(DuplicatesPageTest, SizeLimitsFromThePageAndFromTheSettings) {
    // Pairs of copies of 0, 1000, 2000 and 10240 bytes.
    for (std::size_t size : {0u, 1000u, 2000u, 10240u})
        for (const char* copy : {"a", "b"})
            dir.WriteFile(std::string(copy) + "/" + std::to_string(size) + ".bin", Bytes('s', size));
    // The settings widgets are found by object name anywhere in the main window.
    auto* setting = window->findChild<QSpinBox*>("edDuplicatesMinSize");
    auto* settingUnit = window->findChild<QComboBox*>("cbDuplicatesMinSizeUnit");
    auto* store = window->findChild<TBrenixProject*>("ApplicationSettings");
    ASSERT_TRUE(setting && settingUnit && store);
    // The limit comes from the page fields, the settings panel, or a settings file reloaded from
    // disk.
    enum class From { Page, SettingsPanel, SettingsFile };
    struct Case {
        const char* what;
        From from;
        int value;
        const char* unit;
        std::set<std::int64_t> grouped;
        int listed;
    };
    // Traced: 1000 bytes passes a 1000-byte limit but not a 1 KB one, so the limit is inclusive
    // and 1 KB is more than 1000 bytes. With 2 KB, the 2000-byte pair drops out and only 10240
    // remains. listed counts every file, for example 8 with no limit, which includes the empty
    // pair.
    const std::vector<Case> cases = {
        // Empty files are listed with no limit, but are never copies.
        {"no limit on the page", From::Page, 0, "bytes", {1000, 2000, 10240}, 8},
        {"1 KB on the page", From::Page, 1, "KB", {2000, 10240}, 4},
        {"100 MB in the settings", From::SettingsPanel, 100, "MB", {}, 0},
        {"5 KB in the settings", From::SettingsPanel, 5, "KB", {10240}, 2},
        // A value typed on the page after the settings is the one used.
        {"then 1000 bytes on the page", From::Page, 1000, "bytes", {1000, 2000, 10240}, 6},
        {"2 KB read from the settings file", From::SettingsFile, 2, "KB", {10240}, 2},
    };
    for (const Case& c : cases) {
        switch (c.from) {
            case From::Page:
                ui().cbMin->setCurrentText(c.unit);
                ui().edMinSize->setValue(c.value);
                break;
            case From::SettingsPanel:
                settingUnit->setCurrentText(c.unit);
                setting->setValue(c.value);
                break;
            case From::SettingsFile:
                // Writes only the value line, in the store's format, then reloads; the settings
                // spin box must follow.
                ASSERT_TRUE(platform::WriteFileBytes(
                    store->SettingsFile(), "[edDuplicatesMinSize.Value]\r\n" + std::to_string(c.value) + ".00000\r\n"));
                ASSERT_TRUE(store->ReloadProject());
                EXPECT_EQ(setting->value(), c.value);
                break;
        }
        // Whatever the source, the page fields end up showing the value and unit.
        EXPECT_EQ(ui().edMinSize->value(), c.value) << c.what;
        EXPECT_EQ(ui().cbMin->currentText().toStdString(), c.unit) << c.what;
        Collect(dir.Path("a") + ";" + dir.Path("b"));
        std::set<std::int64_t> grouped;
        // Collects the sizes of the entries shown in groups, skipping separators.
        for (int position : page().Rows())
            if (position != kGroupSeparatorRow) grouped.insert(page().Finder().Entry(position).Size);
        EXPECT_EQ(grouped, c.grouped) << c.what;
        EXPECT_EQ(ui().StaticText2x->text().toStdString(), "Files in list: " + std::to_string(c.listed)) << c.what;
    }
    // The value stays in this test's settings file, not in the next test's.
    const std::string settingsFile = store->SettingsFile();
    window.reset();
    platform::DeleteFile(settingsFile);
}

TEST_F(DuplicatesPageTest, RefusalsOfTheRowCommandsAndTheExport) {
    MakeFixture();
    Collect(spec);
    // With an empty selection, DeleteFileClick has nothing to act on.
    ui().lvDuplicates->SetSelectedRows({});
    page().DeleteFileClick();
    // With two rows selected, DeleteAllFromPathClick is refused because it wants exactly one.
    Select({x[0], x[1]});
    page().DeleteAllFromPathClick();
    // With one row selected, the compare command is refused because it wants two.
    Select({x[0]});
    page().CompareFilesWithTandrel();
    // One message per refused call, in call order.
    EXPECT_EQ(messages->shown, (std::vector<std::string>{"Please select a single file", "Please select a single file",
                                                         "Please select two files"}));
    // The commands name what runs here.
    auto captions = [](QMenu* menu) {
        std::vector<std::string> texts;
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) texts.push_back(action->text().toStdString());
        return texts;
    };
    EXPECT_EQ(captions(ui().popupDuplicates),
              (std::vector<std::string>{"Open", "Show in file manager", "Delete File",
                                        "Keep File and delete all other copies", "Delete All duplicates from this path",
                                        "Compare Files with Tandrel", "Compare with external program",
                                        "Compare in terminal (cmp)", "Compare Directories (Tandrel)"}));
    EXPECT_EQ(captions(ui().popupBottom), (std::vector<std::string>{"Show in file manager", "Create Rule"}));

    page().bExportClick();
    // Once written, the export is opened through the shell-open hook.
    EXPECT_EQ(opened, std::vector<std::string>{page().LastExport()});
    const std::string csv = ReadBytes(page().LastExport());
    // The CSV has a header, a "---" line, then rows that start with the group id; y[0] in group
    // 1001 comes first.
    EXPECT_NE(csv.find("group id,filename,size,date\r\n---\r\n1001," + y[0] + ",3000,"), std::string::npos);
}

// ---- the folder-pair statistics page ----

TEST_F(DuplicatesPageTest, FolderPairStatisticsNeedTheDebugSwitch) {
    // By default the folder-pair button is hidden.
    EXPECT_TRUE(ui().btnViewByPath->isHidden());
    // The switch is read when a window is built, so the window is recreated while the switch is
    // set, and it is cleared right after so later windows start without it.
    SetCommandLineArgs({"debug"});
    window.reset();
    window = std::make_unique<TFormMain>(model, StartRequest{});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    if (auto* init = window->findChild<QTimer*>("TimerInit")) init->stop();
    SetCommandLineArgs({});
    EXPECT_FALSE(ui().btnViewByPath->isHidden());
    EXPECT_EQ(ui().btnViewByPath->text(), "[by path]");
    ui().btnViewByPath->click();
    // Clicking switches the main page stack to the by-path page.
    EXPECT_EQ(ui().pagesMain->currentWidget(), ui().tsViewByPath);
    // Every control of the page can be read by its name, a label by its text.
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui().ListViewEx1, ui().btnProcess, ui().SpinEdit1, ui().btnOpenFolder1,
                                         ui().btnOpenFolder2, ui().btnTandrel, ui().btnBackFromPaths})
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).isEmpty())
            << w->objectName().toStdString();
    for (QLabel* label : {ui().lblPairFolder1, ui().lblPairFolder2, ui().lblPairIdentical}) {
        EXPECT_TRUE(label->accessibleName().isEmpty()) << label->objectName().toStdString();
        EXPECT_FALSE(label->text().isEmpty()) << label->objectName().toStdString();
    }
    // The threshold spin box spans 0 to 100, the range of the percentage columns.
    EXPECT_EQ(ui().SpinEdit1->minimum(), 0);
    EXPECT_EQ(ui().SpinEdit1->maximum(), 100);
    ui().btnBackFromPaths->click();
    // Back returns to the main page.
    EXPECT_EQ(ui().pagesMain->currentWidget(), ui().tsMain);
}

TEST_F(DuplicatesPageTest, ProcessListsFolderPairsOverTheThresholdAndSortsByColumn) {
    // P shares a and b with Q, and c with R; Q's tiny file is below the
    // smallest collected size and is not counted.
    const std::string p = dir.Path("P") + "/", q = dir.Path("Q") + "/", r = dir.Path("R") + "/";
    dir.WriteFile("P/a.bin", Bytes('a', 2000));
    dir.WriteFile("P/b.bin", Bytes('b', 3000));
    dir.WriteFile("P/c.bin", Bytes('c', 5000));
    dir.WriteFile("Q/a.bin", Bytes('a', 2000));
    dir.WriteFile("Q/b.bin", Bytes('b', 3000));
    dir.WriteFile("Q/tiny.txt", "tiny");
    dir.WriteFile("R/c.bin", Bytes('c', 5000));
    dir.WriteFile("R/r1.bin", Bytes('r', 6000));
    dir.WriteFile("R/r2.bin", Bytes('s', 7000));
    dir.WriteFile("R/r3.bin", Bytes('t', 8000));
    // A 1 KB minimum keeps tiny.txt out of the search, so Q counts 2 files totalling 5000 bytes.
    ui().edMinSize->setValue(1);
    ui().cbMin->setCurrentText("KB");
    Collect(dir.Path("P") + ";" + dir.Path("Q") + ";" + dir.Path("R"));
    // Groups a, b and c with two copies each, plus three separators.
    ASSERT_EQ(page().Rows().size(), 9u);  // three groups of two

    TListViewEx* lv = ui().ListViewEx1;
    // Reads every cell of the pair list as text.
    auto read = [&] {
        std::vector<std::vector<std::string>> rows;
        for (int row = 0; row < lv->ItemsCount(); ++row) {
            std::vector<std::string> cells;
            for (int column = 0; column < lv->ColumnCount(); ++column)
                cells.push_back(page().PairCellText(row, column).toStdString());
            rows.push_back(cells);
        }
        return rows;
    };
    // Traced for P–Q: P holds 2000 + 3000 + 5000 = 10000 bytes in 3 files and Q holds 5000 in 2,
    // with 5000 bytes in 2 files identical. So s1 = 5000/10000 = 50, s2 = 100, f1 = 2/3 → 67 and
    // f2 = 100.
    const std::vector<std::string> pq = {
        p, q, FormatBytes(10000), "3", FormatBytes(5000), "2", FormatBytes(5000), "2", "50", "100", "67", "100"};
    // For P–R: R holds 5000 + 6000 + 7000 + 8000 = 26000 bytes in 4 files and shares only c. So s2
    // = 5000/26000 → 19, f1 = 1/3 → 33 and f2 = 1/4 = 25.
    const std::vector<std::string> pr = {
        p, r, FormatBytes(10000), "3", FormatBytes(26000), "4", FormatBytes(5000), "1", "50", "19", "33", "25"};
    const QStringList headers = {"Path1",   "Path2",   "Size1", "Files1", "Size2", "Files2",
                                 "Ident S", "Ident F", "s1",    "s2",     "f1",    "f2"};
    for (int column = 0; column < lv->ColumnCount(); ++column) EXPECT_EQ(lv->ColumnCaption(column), headers[column]);

    // At 60 and 100 only P–Q passes, since its s2 and f2 are 100 while P–R's highest figure is 50.
    // At 50 and 0 both pass, with P–R first because it comes from c, the 5000-byte group.
    struct Case {
        int threshold;
        std::vector<std::vector<std::string>> rows;
    };
    // Listed in the order of the groups, largest files first.
    for (const Case& c : {Case{60, {pq}}, Case{100, {pq}}, Case{50, {pr, pq}}, Case{0, {pr, pq}}}) {
        ui().SpinEdit1->setValue(c.threshold);
        ui().btnProcess->click();
        EXPECT_EQ(read(), c.rows) << "threshold " << c.threshold;
    }

    // Numbers sort descending, paths ascending; a second click keeps the order.
    auto click = [&](const char* caption) {
        // Emits the header's click signal, as a mouse click on that section would.
        lv->horizontalHeader()->sectionClicked(lv->ColumnIndexOfCaption(caption));
    };
    click("Files2");
    // Descending: P–R's 4 files before P–Q's 2.
    EXPECT_EQ(read(), (std::vector<std::vector<std::string>>{pr, pq}));
    click("Files2");
    EXPECT_EQ(read(), (std::vector<std::vector<std::string>>{pr, pq}));
    click("Ident F");
    // P–Q's 2 identical files before P–R's 1.
    EXPECT_EQ(read(), (std::vector<std::vector<std::string>>{pq, pr}));
    click("Path2");
    click("Path2");
    // Ascending by path: Q before R, and the second click does not reverse it.
    EXPECT_EQ(read(), (std::vector<std::vector<std::string>>{pq, pr}));
    // A new "Process" keeps the chosen order.
    click("s2");
    ui().btnProcess->click();
    // s2 puts P–Q (100) before P–R (19), and Process keeps that order.
    EXPECT_EQ(read(), (std::vector<std::vector<std::string>>{pq, pr}));
    click("f2");
    EXPECT_EQ(read(), (std::vector<std::vector<std::string>>{pq, pr}));
    click("Size2");
    // Size2 descending: 26000 before 5000.
    EXPECT_EQ(read(), (std::vector<std::vector<std::string>>{pr, pq}));

    // The selected pair: its figures, its folders and the directory comparison.
    lv->SetSelectedRows({1});
    lv->OnSelectItem(1, true);
    EXPECT_EQ(ui().lblPairIdentical->text().toStdString(), "Identical: 2 files, " + FormatBytes(5000));
    EXPECT_NE(ui().lblPairFolder2->text().toStdString().find(q), std::string::npos);
    std::vector<std::vector<std::string>> launched;
    SetLaunchHook([&](const std::vector<std::string>& argv, const std::string&) {
        launched.push_back(argv);
        return true;
    });
    ui().btnOpenFolder2->click();
    ui().btnOpenFolder1->click();
    // Each button opens its own folder: folder 2 first, then folder 1.
    EXPECT_EQ(opened, (std::vector<std::string>{q, p}));
    ui().btnTandrel->click();
    ASSERT_EQ(launched.size(), 1u);
    // argv[0] is the program; the rest are the pair's two folders, P then Q.
    EXPECT_EQ(std::vector<std::string>(launched[0].begin() + 1, launched[0].end()), (std::vector<std::string>{p, q}));
    EXPECT_TRUE(messages->shown.empty());
}

// ---- rows while the search runs ----

std::atomic<TStopToken*> pauseOnX{nullptr};

// A plain FNV-1a; pauses the search once it reads the files of x.
std::uint64_t PausingHash(const void* data, std::size_t size, std::uint64_t seed) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Any read whose first byte is 'x' triggers the pause, which covers x's copies and also z,
    // since z starts with 'x' bytes. exchange clears the pointer, so the pause is requested only
    // once even when hashes run on several threads.
    if (size > 0 && bytes[0] == 'x')
        if (TStopToken* token = pauseOnX.exchange(nullptr)) token->PauseOperation = true;
    // The seed is folded into the starting value, so one content hashed with two seeds gives two
    // results.
    std::uint64_t h = 1469598103934665603ull ^ seed;
    // Each byte is XORed in first and then multiplied, the FNV-1a order.
    for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

TEST_F(DuplicatesPageTest, GroupsShowWhileTheSearchRuns) {
    MakeFixture();
    // Installs the test hooks and removes them on every exit, including a failed ASSERT, so later
    // tests hash normally.
    struct Hooks {
        Hooks() {
            test_hooks::SetPauseStepMs(5);
            test_hooks::SetDuplicateHash(&PausingHash);
        }
        ~Hooks() {
            pauseOnX = nullptr;
            test_hooks::SetDuplicateHash(nullptr);
            test_hooks::SetPauseStepMs(0);
        }
    } hooks;
    // Arms the pause with the model as the stop token; PausingHash sets its PauseOperation.
    pauseOnX = &model;
    ui().edPathList->setText(QString::fromStdString(spec));
    // As in Collect, the spy is attached before the click.
    QSignalSpy found(&page(), &TFormDuplicates::FindFinished);
    page().bScanDuplicatesClick();
    // y's size is searched first; the search stops inside x's.
    // (QTRY_* would only return from the test on failure; GTest must see it.)
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.PausedWorkers() > 0; }, 30000));
    // Pausing and publishing rows are separate events, so the test waits again until the separator
    // and y's two rows are in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui().lvDuplicates->ItemsCount() >= 3; }, 10000));
    // The search is paused, not finished, so there is no FindFinished yet.
    EXPECT_TRUE(page().Running());
    EXPECT_EQ(found.count(), 0);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"", y[0], y[1]}));
    EXPECT_EQ(page().CellText(1, ui().lvDuplicates->ColumnIndexOfCaption("Group")), "1001");
    // Only y's group counts so far: 2 files, 6000 bytes, 1 group, 3000 bytes.
    EXPECT_EQ(ui().StaticText3x->text().toStdString(), DuplicatesSummaryText(2, 6000, 1, 3000));
    Select({y[1]});
    // The bottom panel also works mid-search.
    EXPECT_EQ(ui().lvDuplicatesBottom->ItemsCount(), 2);

    // Clearing the flag resumes the workers.
    model.PauseOperation = false;
    ASSERT_TRUE(found.wait(30000));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"", y[0], y[1], "", x[0], x[1], x[2]}));
    // x's group arrives later and gets the next id.
    EXPECT_EQ(page().CellText(4, ui().lvDuplicates->ColumnIndexOfCaption("Group")), "1002");
    EXPECT_EQ(ui().StaticText3x->text().toStdString(), DuplicatesSummaryText(5, 2 * 3000 + 3 * 2000, 2, 3000 + 2000));
}

}  // namespace
}  // namespace tandrel
