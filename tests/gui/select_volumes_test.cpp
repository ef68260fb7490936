/*
 * Tests the picker TFormSelectVolumes and the main window's handler that opens it. The first
 * fixture writes four snapshot files with different roots, descriptions and creation times into a
 * temporary folder, plus two files that must not be listed. It then opens the picker over that
 * folder and drives its widgets through WidgetsForTest(): the filter narrows and orders the list,
 * the drive box and drive list feed the filter and the result, and OK or Enter checks the result
 * when FlagForceSelectSnapshot is set. The second fixture builds a full TFormMain and queues
 * actions that run once the modal picker is up, then checks where each caller's choice lands.
 * RecordingMessages collects the message texts so they can be compared.
 */
#include "gui/app/select_volumes.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "common/app_folders.h"
#include "common/date_time.h"
#include "common/format_numbers.h"
#include "common/paths.h"
#include "common/text_file.h"
#include "gui/disk/disk_treemap_view.h"
#include "gui/disk/scan_run.h"
#include "gui/app/main_window.h"
#include "gui/shell/settings_binding.h"
#include "gui/widgets/list_view_ex.h"
#include "platform/file_system.h"
#include "platform/mounts.h"
#include "scan/snapshot_file.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::RecordingMessages;
using testing::TempDir;

// Converts with QString::fromStdString, which reads the bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Snapshots of known roots, descriptions and creation times, stored under
// names whose order differs from their age.
class SelectVolumesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // By name the order is a, b, c, D, but by age it is a, D, b, c, so a list sorted by name
        // fails the ordering checks. D's upper-case root checks case-insensitive matching.
        snapshots = dir.MakeFolder("snapshots");
        Write("b.snapshot", "/data/photos", "2024-03-01 10:00:00.000", "holiday");
        Write("a.snapshot", "/data/music", "2024-05-01 10:00:00.000", "weekly");
        Write("c.snapshot", "/srv/www", "2023-12-01 10:00:00.000", "photos of the site");
        Write("D.snapshot", "/DATA/Photos2", "2024-04-01 10:00:00.000", "");
        // Only the .snapshot files may show up; the other two are there to be left out.
        dir.WriteFile("snapshots/e.temp_snapshot", "not listed");
        dir.WriteFile("snapshots/notes.txt", "not listed");
    }

    void Write(const std::string& name, const std::string& root, const std::string& created,
               const std::string& description) {
        // Every snapshot gets the same counts: 12 folders, 1234 files and 5 × 1048576 = 5,242,880
        // bytes. The accessibility check expects these as "12", "1,234" and the formatted size.
        TDirectoryStats counts;
        counts.DirectoriesCount = 12;
        counts.FilesCount = 1234;
        counts.Size = 5 * 1048576;
        // The file list holds a format tag line and one root entry ending in '/'. The header
        // carries the root, creation time and description.
        ASSERT_TRUE(SaveExtendedVolume(TStringList{"|files.v2|", "|" + root + "/"}, PathJoin(snapshots, name),
                                       LinesToText(BuildSnapshotHeader(root, created, description, counts))));
    }

    std::unique_ptr<TFormSelectVolumes> Open(const std::string& filter = "", bool custom = true) {
        auto dialog = std::make_unique<TFormSelectVolumes>(model, snapshots);
        // The filter is set before showing, so the picker treats it as the caller's start text.
        if (!filter.empty()) dialog->SetFilterText(filter);
        dialog->FlagCustomVolumeX = custom;
        dialog->show();
        // Waiting for exposure makes the later clicks, key presses and focus checks reach a real
        // window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }

    // Reduces the listed full paths to file names, so the expectations do not depend on the
    // temporary folder.
    std::vector<std::string> Listed(const TFormSelectVolumes& dialog) {
        std::vector<std::string> names;
        for (const std::string& file : dialog.ListedSnapshots()) names.push_back(ExtractFileName(file));
        return names;
    }

    // Item views take mouse input on their viewport, so the click goes there at the centre of the
    // row's column 1 cell.
    static void ClickRow(TListViewEx* list, int row) {
        const QRect cell = list->visualRect(list->model()->index(row, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }

    TempDir dir;
    std::string snapshots;
    ScanModel model;
    RecordingMessages messages;
};

TEST_F(SelectVolumesTest, SnapshotsMatchingRootOrDescriptionNewestFirst) {
    auto dialog = Open();
    TFormSelectVolumesUi& ui = dialog->WidgetsForTest();
    // "/data/photos" matches b and, ignoring case, D's "/DATA/Photos2"; D is newer (April against
    // March), so it comes first. "PHOTOS" also matches c through its description, and c is the
    // oldest, so it comes last.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"/data/photos", {"D.snapshot", "b.snapshot"}},          // root path, ignoring case
        {"PHOTOS", {"D.snapshot", "b.snapshot", "c.snapshot"}},  // a description matches too
        {"weekly", {"a.snapshot"}},
        {"nothing like it", {}},
        {"", {"a.snapshot", "D.snapshot", "b.snapshot", "c.snapshot"}},  // cleared: every snapshot
    };
    for (const auto& [filter, expected] : cases) {
        // Typing into the edit refilters at once; no confirmation is needed.
        ui.edVolumeFilter->setText(filter);
        EXPECT_EQ(expected, Listed(*dialog)) << filter;
        EXPECT_EQ(static_cast<int>(expected.size()), ui.lbSnapshots->ItemsCount()) << filter;
    }

    // The row as a screen reader reads it; the file name column is shown.
    EXPECT_GT(ui.lbSnapshots->ColumnWidth(0), 100);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(ui.lbSnapshots);
    ASSERT_TRUE(list && list->tableInterface());
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_EQ(8, table->columnCount());
    ASSERT_EQ(4, table->rowCount());
    // The expected date is built with the same formatting routine the list uses.
    const TDateTime created = EncodeDateTime(2024, 5, 1, 10, 0, 0, 0);
    const QStringList expected = {"a.snapshot", "/data/music/", Q(FormatDateTimeSec(created)), "", "weekly",
                                  "1,234",      "12",           Q(FormatBytes(5 * 1048576))};
    for (int column = 0; column < 8; ++column) {
        QAccessibleInterface* cell = table->cellAt(0, column);
        ASSERT_TRUE(cell) << column;
        const QString text = cell->text(QAccessible::Name);
        // Column 3 is checked only for the shape of its text, not for an exact value.
        if (column == 3)
            EXPECT_TRUE(text.contains("d ") && !text.contains("expired") && !text.contains("ago"))
                << text.toStdString();
        else
            EXPECT_EQ(expected[column], text) << column;
    }
    // Column descriptions are what a screen reader announces as headers.
    EXPECT_EQ("Root path", table->columnDescription(1));
}

TEST_F(SelectVolumesTest, DriveBoxFollowsTheStartTextAndThenDrivesTheFilter) {
    const auto volumes = platform::ListVolumes(false);
    const std::string start = dir.Path("somewhere");
    // The index of the volume holding the path in the list without system mounts; the tests treat
    // a negative value as no volume.
    const int holding = platform::VolumeHolding(volumes, start);
    ASSERT_GE(holding, 0);

    // A caller's start text stays; the drive box shows the drive holding it.
    auto dialog = Open(start, true);
    TFormSelectVolumesUi& ui = dialog->WidgetsForTest();
    EXPECT_EQ(start, dialog->FilterText());
    // The drive box rows follow the order of ListVolumes(false), so the volume index is also the
    // box's index.
    EXPECT_EQ(holding, ui.JvDriveCombo1->currentIndex());
    EXPECT_TRUE(ui.JvDriveCombo1->currentText().endsWith("(" + Q(volumes[holding].mount.path) + ")"));
    EXPECT_TRUE(dialog->initialized);
    EXPECT_EQ(ui.tsSnapshots, ui.pcSelectVolumes->currentWidget());
    EXPECT_TRUE(ui.edVolumeFilter->hasFocus());

    // From now on choosing a drive puts it into the filter.
    ASSERT_GE(ui.JvDriveCombo1->count(), 1);
    // Going through -1 makes the index change even when row 0 was already current, so the handler
    // runs.
    ui.JvDriveCombo1->setCurrentIndex(-1);
    ui.JvDriveCombo1->setCurrentIndex(0);
    EXPECT_EQ(AddTrailingBackslash(volumes[0].mount.path), dialog->FilterText());

    // Before it is shown the drive box leaves the filter alone.
    TFormSelectVolumes hidden(model, snapshots);
    hidden.SetFilterText("kept");
    // System mounts make sure there is a second entry to move to.
    hidden.WidgetsForTest().cbShowSystemMounts->setChecked(true);  // more than one drive
    ASSERT_GT(hidden.WidgetsForTest().JvDriveCombo1->count(), 1);
    hidden.WidgetsForTest().JvDriveCombo1->setCurrentIndex(hidden.WidgetsForTest().JvDriveCombo1->count() - 1);
    EXPECT_EQ("kept", hidden.FilterText());

    // Without a start text the filter starts as the drive box's drive.
    auto plain = Open("", false);
    // With no start text the filter becomes the drive box's drive, and every fixture root lies
    // under it, so all four snapshots stay listed.
    EXPECT_EQ("/", plain->FilterText());
    EXPECT_EQ(4u, plain->ListedSnapshots().size());

    // System mounts join the drive box and the drive list only when asked.
    auto comboHas = [&](const char* path) { return ui.JvDriveCombo1->findData(QByteArray(path)) >= 0; };
    EXPECT_FALSE(comboHas("/proc"));
    const int driveRows = ui.JvDriveList1->ItemsCount();
    ui.cbShowSystemMounts->setChecked(true);
    EXPECT_TRUE(comboHas("/proc"));
    EXPECT_GT(ui.JvDriveList1->ItemsCount(), driveRows);
    // Refilling the box after the checkbox change must not rewrite the filter as if a drive had
    // been chosen.
    EXPECT_EQ(AddTrailingBackslash(volumes[0].mount.path), dialog->FilterText()) << "refilling is no choice";
}

TEST_F(SelectVolumesTest, DownAndUpInTheFilterMoveTheSelectionAndDoubleClickConfirms) {
    auto dialog = Open();
    TFormSelectVolumesUi& ui = dialog->WidgetsForTest();
    ASSERT_EQ(4, ui.lbSnapshots->ItemsCount());
    // The first Down selects row 0 from no selection. Up on row 0 and Down on the last row (3)
    // keep the selection where it is.
    const std::pair<Qt::Key, int> steps[] = {
        {Qt::Key_Down, 0}, {Qt::Key_Down, 1}, {Qt::Key_Up, 0},   {Qt::Key_Up, 0},
        {Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 3}, {Qt::Key_Down, 3},
    };
    const std::vector<std::string> names = Listed(*dialog);
    for (const auto& [key, row] : steps) {
        QTest::keyClick(ui.edVolumeFilter, key);
        EXPECT_EQ(row, ui.lbSnapshots->SelectedRow());
        // Result follows the selected row's file name.
        EXPECT_EQ(names[row], dialog->Result());
    }
    EXPECT_TRUE(ui.edVolumeFilter->hasFocus());

    ClickRow(ui.lbSnapshots, 1);
    EXPECT_EQ(names[1], dialog->Result());
    // A single click selects a row but does not close the picker.
    EXPECT_TRUE(dialog->isVisible());
    const QRect cell = ui.lbSnapshots->visualRect(ui.lbSnapshots->model()->index(2, 1));
    // A double click is a press and release followed by the double-click press.
    QTest::mouseClick(ui.lbSnapshots->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(ui.lbSnapshots->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(QDialog::Accepted, dialog->result());
    EXPECT_EQ(names[2], dialog->Result());
}

TEST_F(SelectVolumesTest, OnlySnapshotsOfTheSnapshotsFolderPassWhenForced) {
    const std::string elsewhere = dir.WriteFile("other/x.snapshot", "x");
    dir.MakeFolder("snapshots/sub");
    // Each case is a typed result, whether a snapshot is forced, and the one message expected, if
    // any.
    const struct {
        std::string text;
        bool forced;
        const char* refusal;  // nullptr: accepted
    } cases[] = {
        {dir.path(), true, "Please select a snapshot, not a folder or drive"},
        {"/", true, "Please select a snapshot, not a folder or drive"},
        {"sub", true, "Please select a snapshot, not a folder or drive"},
        {"missing.snapshot", true, "Please select a snapshot"},
        {elsewhere, true, "Please select a snapshot"},
        {"../other/x.snapshot", true, "Please select a snapshot"},
        {"", true, "Please select a snapshot"},
        {"a.snapshot", true, nullptr},
        {PathJoin(snapshots, "a.snapshot"), true, nullptr},
        {dir.path(), false, nullptr},
    };
    for (const auto& c : cases) {
        auto dialog = Open();
        dialog->FlagForceSelectSnapshot = c.forced;
        dialog->WidgetsForTest().DirectoryEdit1->setText(Q(c.text));
        // Cleared after the picker opens, so only messages from confirming are compared.
        messages.shown.clear();
        // Enter in the result confirms as OK does.
        QTest::keyClick(dialog->WidgetsForTest().DirectoryEdit1, Qt::Key_Return);
        if (c.refusal) {
            EXPECT_EQ(std::vector<std::string>{c.refusal}, messages.shown) << c.text;
            EXPECT_TRUE(dialog->isVisible()) << c.text;
        } else {
            EXPECT_TRUE(messages.shown.empty()) << c.text;
            EXPECT_EQ(QDialog::Accepted, dialog->result()) << c.text;
            // An accepted result is returned exactly as typed, relative or full.
            EXPECT_EQ(c.text, dialog->Result());
        }
    }

    auto dialog = Open();
    // Escape in the result edit rejects and closes the picker.
    QTest::keyClick(dialog->WidgetsForTest().DirectoryEdit1, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(QDialog::Rejected, dialog->result());
}

// The drive list row of the volume holding a path.
int DriveRowOf(const std::string& path, bool withSystem = false) {
    // Rows of the drive list follow ListVolumes, so the volume's index is its row.
    return platform::VolumeHolding(platform::ListVolumes(withSystem), path);
}

TEST_F(SelectVolumesTest, FolderChosenOnTheDirectoryPageKeepsItsBytes) {
    // The byte 0xE9 on its own is not valid UTF-8, so this name checks that the picker returns raw
    // bytes.
    const std::string odd = dir.MakeFolder("tree/caf\xe9");
    dir.MakeFolder("tree/plain/deeper");
    auto dialog = Open();
    TFormSelectVolumesUi& ui = dialog->WidgetsForTest();
    ui.pcSelectVolumes->setCurrentWidget(ui.tsDirectories);

    const int row = DriveRowOf(dir.path());
    ASSERT_GE(row, 0);
    // Choosing a drive makes its mount path the result and shows a folder tree with that drive as
    // its only top item.
    ClickRow(ui.JvDriveList1, row);
    const std::string root = AddTrailingBackslash(platform::ListVolumes(false)[row].mount.path);
    EXPECT_EQ(root, dialog->Result());
    EXPECT_EQ(ui.JvDirectoryListBox1, ui.panelFolders->currentWidget());
    ASSERT_EQ(1, ui.JvDirectoryListBox1->topLevelItemCount());

    // Open the tree down to the fixture, one listing per opened folder.
    QTreeWidgetItem* item = ui.JvDirectoryListBox1->topLevelItem(0);
    // The fixture path below the drive root, walked one component at a time. For root "/" and
    // "/tmp/x/tree" the loop takes "tmp", "x" and "tree".
    const std::string below = dir.Path("tree").substr(root.size());
    std::string::size_type start = 0;
    while (start < below.size()) {
        // The last component has no '/' after it, so the end falls back to the string's size.
        const auto end = std::min(below.find('/', start), below.size());
        const QString name = Q(below.substr(start, end - start));
        // A folder's children are listed only once it is expanded, so each level is opened before
        // it is searched.
        item->setExpanded(true);
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < item->childCount() && !next; ++i)
            if (item->child(i)->text(0) == name) next = item->child(i);
        ASSERT_TRUE(next) << name.toStdString();
        item = next;
        start = end + 1;
    }
    item->setExpanded(true);
    // Child 0 is taken as the non-UTF-8 folder and child 1 as "plain"; "plain/deeper" adds no
    // child here.
    ASSERT_EQ(2, item->childCount());
    ui.JvDirectoryListBox1->setCurrentItem(item->child(0));
    EXPECT_EQ(odd, dialog->Result()) << "a name that is not UTF-8 comes back as its bytes";
    // The item must be on screen for its rectangle to take the click.
    ui.JvDirectoryListBox1->scrollToItem(item->child(1));
    QTest::mouseClick(ui.JvDirectoryListBox1->viewport(), Qt::LeftButton, {},
                      ui.JvDirectoryListBox1->visualItemRect(item->child(1)).center());
    EXPECT_EQ(dir.Path("tree/plain"), dialog->Result());
    QTest::mouseClick(ui.bOK, Qt::LeftButton);
    EXPECT_EQ(QDialog::Accepted, dialog->result());
}

TEST_F(SelectVolumesTest, UnreadableDriveShowsAnEmptyFolderArea) {
    auto dialog = Open();
    TFormSelectVolumesUi& ui = dialog->WidgetsForTest();
    ui.pcSelectVolumes->setCurrentWidget(ui.tsDirectories);
    const auto volumes = platform::ListVolumes(false);
    const int row = DriveRowOf(dir.path());
    ASSERT_GE(row, 0);
    // The destructor lifts the denial even when an assertion ends the test early, so later tests
    // can read the drive again.
    struct Unhook {
        ~Unhook() { platform::test_hooks::DenyAccessBelow(""); }
    } unhook;
    platform::test_hooks::DenyAccessBelow(volumes[row].mount.path);
    ClickRow(ui.JvDriveList1, row);
    EXPECT_EQ(ui.lbNoFolders, ui.panelFolders->currentWidget());
    EXPECT_EQ(0, ui.lbNoFolders->count());
    // An unreadable drive still becomes the result; only its folder area is empty.
    EXPECT_EQ(AddTrailingBackslash(volumes[row].mount.path), dialog->Result());

    // Readable again: choosing the drive once more shows its folders.
    platform::test_hooks::DenyAccessBelow("");
    ClickRow(ui.JvDriveList1, row);
    EXPECT_EQ(ui.JvDirectoryListBox1, ui.panelFolders->currentWidget());
}

// The window's handler: which caller opens the picker, and where the choice goes.
class SelectVolumesWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings left from earlier runs would change the window's start state.
        std::filesystem::remove_all(AppSettingsFolder());
        dir.WriteFile("tree/a.txt", "hello");
        dir.WriteFile("other/b.txt", "world");
        window = std::make_unique<TFormMain>(model);
        window->TreemapView().SetFolder(dir.Path("tree"));
        window->Settings().Values().SnapshotsDirectory = dir.MakeFolder("snapshots");
        messages = std::make_unique<RecordingMessages>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override {
        // The window is closed and destroyed before the message recorder, so any messages during
        // shutdown are still caught.
        if (window) window->close();
        window.reset();
        messages.reset();
    }

    // Acts on the picker once it runs modally.
    void WhenOpen(std::function<void(TFormSelectVolumes&)> act) {
        // A zero-delay timer runs on the next event loop pass, which is the picker's modal loop
        // started by the click. By then the active modal widget is the picker. The click blocks
        // until the picker closes, so the action must close it.
        QTimer::singleShot(0, [this, act] {
            auto* dialog = qobject_cast<TFormSelectVolumes*>(QApplication::activeModalWidget());
            opened = dialog != nullptr;
            if (dialog) act(*dialog);
        });
    }

    template <typename Condition>
    bool WaitFor(Condition condition) {
        // Processes events in 10 ms waits, up to about 10 seconds in all, and returns the
        // condition's final value.
        for (int i = 0; i < 1000 && !condition(); ++i) QTest::qWait(10);
        return condition();
    }

    TempDir dir;
    ScanModel model;
    std::unique_ptr<TFormMain> window;
    std::unique_ptr<RecordingMessages> messages;
    bool opened = false;
};

TEST_F(SelectVolumesWindowTest, TreemapButtonScansTheChosenFolder) {
    TFormDiskTreeMapUi& map = window->TreemapView().WidgetsForTest();
    EXPECT_EQ("Select volumes", map.bTreeMap_SelectVolumes->toolTip());
    std::string filter;
    bool forced = true, custom = false, directoriesShown = false;
    WhenOpen([&](TFormSelectVolumes& dialog) {
        filter = dialog.FilterText();
        forced = dialog.FlagForceSelectSnapshot;
        custom = dialog.FlagCustomVolumeX;
        // Tab 1 is the folders page; only the treemap caller shows it.
        directoriesShown = dialog.WidgetsForTest().pcSelectVolumes->isTabVisible(1);
        dialog.WidgetsForTest().DirectoryEdit1->setText(Q(dir.Path("other")));
        QTest::mouseClick(dialog.WidgetsForTest().bOK, Qt::LeftButton);
    });
    QTest::mouseClick(map.bTreeMap_SelectVolumes, Qt::LeftButton);
    ASSERT_TRUE(opened);
    EXPECT_EQ(dir.Path("tree"), filter) << "the treemap's folder is the start text";
    EXPECT_FALSE(forced);
    EXPECT_TRUE(custom);
    EXPECT_TRUE(directoriesShown);
    EXPECT_EQ(dir.Path("other"), window->TreemapView().Folder());
    EXPECT_TRUE(window->ScanRun().Running());
    EXPECT_FALSE(map.bTreeMap_SelectVolumes->isEnabled()) << "no new choice while the scan runs";
    // The scan runs on while events are processed; afterwards the model's path is the chosen
    // folder.
    ASSERT_TRUE(WaitFor([&] { return !window->ScanRun().Running(); }));
    EXPECT_EQ(dir.Path("other"), model.ScanPath);
    EXPECT_TRUE(map.bTreeMap_SelectVolumes->isEnabled());

    // Cancel changes nothing; a snapshot's name is no start text.
    window->TreemapView().SetFolder("saved.snapshot");
    WhenOpen([&](TFormSelectVolumes& dialog) {
        filter = dialog.FilterText();
        dialog.WidgetsForTest().DirectoryEdit1->setText("ignored");
        QTest::mouseClick(dialog.WidgetsForTest().bCancel, Qt::LeftButton);
    });
    QTest::mouseClick(map.bTreeMap_SelectVolumes, Qt::LeftButton);
    ASSERT_TRUE(opened);
    EXPECT_EQ("", filter);
    EXPECT_EQ("saved.snapshot", window->TreemapView().Folder());
    EXPECT_FALSE(window->ScanRun().Running());
}

TEST_F(SelectVolumesWindowTest, ComparisonButtonsFillTheirInputsAndOthersAreRefused) {
    ASSERT_TRUE(SaveExtendedVolume(TStringList{"|files.v2|", "|/x/"}, dir.Path("snapshots/s.snapshot"),
                                   LinesToText(BuildSnapshotHeader("/x", "2024-01-01 00:00:00.000", "", {}))));
    // The handler tells callers apart by object name, so the stranger's empty name is one it does
    // not know.
    QPushButton first("first", window.get()), second("second", window.get()), stranger("x", window.get());
    first.setObjectName("bCompareSnapshotSelect1");
    second.setObjectName("bCompareSnapshotSelect2");

    bool forced = false, directoriesShown = true;
    WhenOpen([&](TFormSelectVolumes& dialog) {
        forced = dialog.FlagForceSelectSnapshot;
        directoriesShown = dialog.WidgetsForTest().pcSelectVolumes->isTabVisible(1);
        EXPECT_EQ(dialog.WidgetsForTest().tsSnapshots, dialog.WidgetsForTest().pcSelectVolumes->currentWidget());
        // A folder is refused, the picker stays open for a snapshot.
        dialog.WidgetsForTest().DirectoryEdit1->setText(Q(dir.Path("other")));
        QTest::mouseClick(dialog.WidgetsForTest().bOK, Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        dialog.WidgetsForTest().DirectoryEdit1->setText("s.snapshot");
        QTest::mouseClick(dialog.WidgetsForTest().bOK, Qt::LeftButton);
    });
    // The pressed button is passed as the sender. "second" fills dirEdit2 and leaves dirEdit1
    // alone.
    window->bTreeMap_GENERIC_SelectVolumesClick(&second);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(forced);
    EXPECT_FALSE(directoriesShown);
    // The folder was refused once with the longer message before the snapshot was accepted.
    EXPECT_EQ(std::vector<std::string>{"Please select a snapshot, not a folder or drive"}, messages->shown);
    EXPECT_EQ("s.snapshot", window->findChild<QLineEdit*>("dirEdit2")->text());
    EXPECT_EQ("", window->findChild<QLineEdit*>("dirEdit1")->text());

    WhenOpen([&](TFormSelectVolumes& dialog) {
        forced = dialog.FlagForceSelectSnapshot;
        dialog.WidgetsForTest().DirectoryEdit1->setText(Q(dir.Path("other")));
        QTest::mouseClick(dialog.WidgetsForTest().bOK, Qt::LeftButton);
    });
    window->bTreeMap_GENERIC_SelectVolumesClick(&first);
    EXPECT_FALSE(forced);
    EXPECT_EQ(Q(dir.Path("other")), window->findChild<QLineEdit*>("dirEdit1")->text());
    EXPECT_FALSE(window->ScanRun().Running()) << "only the treemap's choice starts a scan";

    messages->shown.clear();
    opened = false;
    window->bTreeMap_GENERIC_SelectVolumesClick(&stranger);
    window->bTreeMap_GENERIC_SelectVolumesClick(nullptr);
    // Runs pending events before checking that no picker was ever found.
    QTest::qWait(0);
    EXPECT_FALSE(opened);
    // A button it does not know and a null sender each give the same message, and neither opens
    // the picker.
    EXPECT_EQ((std::vector<std::string>{"Unknown sender", "Unknown sender"}), messages->shown);
}

}  // namespace
}  // namespace tandrel
