/*
 * Checks how TBrenixProject saves named properties of a window's child controls to a per-name
 * settings file, and the window's geometry to a separate session file. Each test builds a
 * TestWindow whose controls carry object names, then creates a store on it through the fixture
 * with a list of "Control.Property" entries. Showing the window loads values, or fires the
 * defaults event when no file exists; SaveProjectX and SaveSettingsX write values, and closing the
 * window writes geometry. Files are compared byte for byte, and a RecordingMessages member
 * captures each message the store shows, so error reports are checked as string lists.
 */
#include "gui/app/settings_store.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

#include "common/app_folders.h"
#include "common/files.h"
#include "common/retry.h"
#include "gui/widgets/radio_group.h"
#include "platform/file_system.h"
#include "platform/text_collate.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::ReadBytes;
using testing::RecordingMessages;

// Prefix that every expected file begins with. The hand-written files below start with it as well,
// so they read like files the store wrote.
const std::string kBom = "\xEF\xBB\xBF";

// A top-level window holding one control of each kind the main window
// persists, named like the real ones, with the main window's defaults.
struct TestWindow {
    // Builds a window called FormMain with one intermediate child, so the store must find controls
    // by name below the top level, not only among direct children. Values set here act as defaults
    // that tests check survive when the file lacks an entry.
    TestWindow() : window(std::make_unique<QWidget>()) {
        window->setObjectName("FormMain");
        auto* cache = new QWidget(window.get());  // the controls sit one level down, as on the real pages
        cache->setObjectName("tsSettingsCache");
        edLeftCompareDirectory = Named<QLineEdit>(cache, "edLeftCompareDirectory");
        edCompareFilter = Named<QLineEdit>(cache, "edCompareFilter");
        // Default filter that ValuesReadFromAHandWrittenFile expects to remain when its section is
        // missing.
        edCompareFilter->setText("*.*");
        edCompareVolumes1 = Named<QLineEdit>(cache, "edCompareVolumes1");
        cbDestination = Named<QComboBox>(cache, "cbDestination");
        cbDestination->setEditable(true);
        cbSizeUnit = Named<QComboBox>(cache, "cbSizeUnit");
        cbSizeUnit->addItems({"bytes", "KB", "MB", "GB"});
        // Default index 2 differs from the saved value 3, so the round trip proves the load
        // changed something.
        cbSizeUnit->setCurrentIndex(2);
        rgFolderColors = Named<TRadioGroup>(cache, "rgFolderColors");
        rgFolderColors->setItems({"Default colors", "Velmora colors"});
        rgFolderColors->setItemIndex(0);
        cbAutoUpdateTreemap = Named<QCheckBox>(cache, "cbAutoUpdateTreemap");
        cbAutoUpdateTreemap->setChecked(true);
        lbHistory = Named<QListWidget>(cache, "lbHistory");
        edDuplicatesMinSize = Named<QSpinBox>(cache, "edDuplicatesMinSize");
        // The range must cover 4096, which the round trip saves; the default maximum of a QSpinBox
        // (99) would clamp it.
        edDuplicatesMinSize->setRange(0, 1000000);
        edDuplicatesMinSize->setValue(5);
        edSquareFactor = Named<QDoubleSpinBox>(cache, "edSquareFactor");
        // Three decimals keep 2.375 exact; the default of two would round it before it is saved.
        edSquareFactor->setDecimals(3);
        edErrorLog = Named<QPlainTextEdit>(cache, "edErrorLog");
        edNotes = Named<QTextEdit>(cache, "edNotes");
        edReferenceDate = Named<QDateTimeEdit>(cache, "edReferenceDate");
        // The display format includes milliseconds, so the 345 ms set in the round trip survives
        // in the control.
        edReferenceDate->setDisplayFormat("yyyy-MM-dd hh:mm:ss.zzz");
        lvSearchResults = Named<QTreeWidget>(cache, "lvSearchResults");
        lvSearchResults->setColumnCount(3);
        // Without this, the header stretches the last column to fill the view, and the saved width
        // 60 would not read back as 60.
        lvSearchResults->header()->setStretchLastSection(false);
        // The panel is a direct child of the window, unlike the other controls. Its height of 41
        // is the default that the hand-written file test expects when Height is missing.
        panelSearchResults = Named<QWidget>(window.get(), "panelSearchResults");
        panelSearchResults->setGeometry(40, 156, 240, 41);
        window->resize(400, 300);
    }

    // Creates a T as a child of parent and gives it the object name the store looks up; an entry
    // naming no such object makes the store report "Component ... not found".
    template <typename T>
    static T* Named(QWidget* parent, const char* name) {
        auto* control = new T(parent);
        control->setObjectName(name);
        return control;
    }

    // Owns the top-level widget, and every control above is created as its child, so destroying
    // the TestWindow destroys the whole tree.
    std::unique_ptr<QWidget> window;
    QLineEdit* edLeftCompareDirectory;
    QLineEdit* edCompareFilter;
    QLineEdit* edCompareVolumes1;
    QComboBox* cbDestination;
    QComboBox* cbSizeUnit;
    TRadioGroup* rgFolderColors;
    QCheckBox* cbAutoUpdateTreemap;
    QListWidget* lbHistory;
    QSpinBox* edDuplicatesMinSize;
    QDoubleSpinBox* edSquareFactor;
    QPlainTextEdit* edErrorLog;
    QTextEdit* edNotes;
    QDateTimeEdit* edReferenceDate;
    QTreeWidget* lvSearchResults;
    QWidget* panelSearchResults;
};

// One entry of each property kind the store supports, written as object name, a point, and
// property name; it is the fixture's default list.
const TStringList kEveryKind = {
    "edLeftCompareDirectory.Text",
    "edCompareFilter.Text",
    "cbDestination.Text",
    "cbDestination.Items",
    "cbSizeUnit.ItemIndex",
    "rgFolderColors.ItemIndex",
    "cbAutoUpdateTreemap.Checked",
    "lbHistory.Items",
    "lbHistory.ItemIndex",
    "edDuplicatesMinSize.Value",
    "edSquareFactor.Value",
    "edErrorLog.Lines",
    "edNotes.Lines",
    "edReferenceDate.Date",
    "lvSearchResults.Items",
    "lvSearchResults.Columns",
    "panelSearchResults.Left",
    "panelSearchResults.Top",
    "panelSearchResults.Width",
    "panelSearchResults.Height",
};

// Gives each test its own settings and session file names, and records every message the store
// shows.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Retry waits become no-ops, so tests that hit unreadable or unwritable files do not sleep
        // between attempts.
        test_hooks::SetRetrySleep([](int) {});
        // The current test's name becomes the store name, so each test reads and writes files no
        // other test touches.
        base = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    // Restores the real retry sleep and lifts any access denial, so a test that fails midway
    // cannot leave the next one unable to read its files.
    void TearDown() override {
        test_hooks::SetRetrySleep({});
        platform::test_hooks::DenyAccessBelow("");
    }

    // Creates a store on the window and sets the properties it persists. Nothing loads yet: values
    // are read when the window is shown.
    TBrenixProject* StoreOn(TestWindow& w, const TStringList& entries = kEveryKind) {
        auto* store = new TBrenixProject(w.window.get(), base);
        store->PropertiesList = entries;
        return store;
    }
    // Settings file for a store named base: with base "ChangeDetection" this is
    // AppSettingsFolder() + "ChangeDetection.ini".
    std::string SettingsPath() const { return AppSettingsFolder() + base + ".ini"; }
    // Session file holding the window geometry, kept apart from the values so saving one never
    // rewrites the other.
    std::string SessionPath() const { return AppSettingsFolder() + base + ".Session.ini"; }
    // The screen area left after reserved regions such as panels, which is what a maximised window
    // fills.
    static QRect WorkArea(const TestWindow& w) { return w.window->screen()->availableGeometry(); }
    // The platform keeps the window frame on the screen, so the inner
    // rectangle may be shifted by the frame's width.
    static void ExpectFillsWorkArea(const TestWindow& w) {
        EXPECT_EQ(w.window->frameGeometry().topLeft(), WorkArea(w).topLeft());
        EXPECT_EQ(w.window->geometry().size(), WorkArea(w).size());
    }

    RecordingMessages messages;
    std::string base;
};

TEST_F(SettingsStoreTest, EveryPropertyKindRoundTrips) {
    TestWindow first;
    TBrenixProject* store = StoreOn(first);
    // Counts how often each event fires, to check that the first show loads exactly once and, with
    // no file present, applies defaults exactly once.
    int defaults = 0, loads = 0;
    store->OnSetProjectDefaultValues = [&] { ++defaults; };
    store->OnProjectLoad = [&] { ++loads; };
    first.window->show();
    EXPECT_EQ(store->ProjectFn, SettingsPath());
    EXPECT_EQ(store->ProjectName, base);
    EXPECT_EQ(defaults, 1);
    EXPECT_EQ(loads, 1);

    // Every control gets a value different from its default, so the second window can only show
    // these values if they came from the file.
    first.edLeftCompareDirectory->setText("/home/ann/left dir");
    first.edCompareFilter->setText("*.cpp; *.h");
    first.cbDestination->addItems({"/mnt/a", "/mnt/b"});
    first.cbDestination->setEditText("/typed/in");
    first.cbSizeUnit->setCurrentIndex(3);
    first.rgFolderColors->setItemIndex(1);
    first.cbAutoUpdateTreemap->setChecked(false);
    // The empty middle entry checks that an empty line in a list survives the file and is not
    // dropped.
    first.lbHistory->addItems({"/backup/one", "", "/backup/two"});
    first.lbHistory->setCurrentRow(2);
    first.edDuplicatesMinSize->setValue(4096);
    first.edSquareFactor->setValue(2.375);
    first.edErrorLog->setPlainText("first\n\n  indented\nlast");
    first.edNotes->setPlainText("a\nb");
    first.edReferenceDate->setDateTime(QDateTime(QDate(2024, 1, 31), QTime(13, 45, 12, 345)));
    // One row with three columns and one with only a caption, so both the separator form and the
    // single-field form appear in the file.
    auto* row = new QTreeWidgetItem(first.lvSearchResults, QStringList{"big.iso", "4 GB", "/data"});
    row->setCheckState(0, Qt::Checked);
    auto* plain = new QTreeWidgetItem(first.lvSearchResults, QStringList{"small.txt"});
    plain->setCheckState(0, Qt::Unchecked);
    first.lvSearchResults->header()->resizeSection(0, 120);
    first.lvSearchResults->header()->resizeSection(1, 80);
    first.lvSearchResults->header()->resizeSection(2, 60);
    first.panelSearchResults->setGeometry(11, 22, 333, 44);
    // The round trip has to succeed without any message, or the later comparisons would test a
    // half-written file.
    ASSERT_TRUE(store->SaveProjectX());
    EXPECT_TRUE(messages.shown.empty()) << messages.shown.front();

    const std::string bytes = ReadBytes(SettingsPath());
    // Numeric values are written with five decimals and no '>' prefix, even for an integer spin
    // box.
    EXPECT_NE(bytes.find("[edDuplicatesMinSize.Value]\r\n4096.00000\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("[edSquareFactor.Value]\r\n2.37500\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("[edReferenceDate.Date]\r\n2024-01-31 13:45:12.345\r\n"), std::string::npos);
    // Each row is stored on one line holding a checked flag, then the caption and the remaining
    // column texts, as the expected bytes show.
    EXPECT_NE(bytes.find("[lvSearchResults.Items]\r\n><checked>1<caption>big.iso<FF>4 GB<FF>/data\r\n"
                         "><checked>0<caption>small.txt\r\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("[lvSearchResults.Columns]\r\n120,80,60\r\n"), std::string::npos);

    TestWindow second;
    int toggles = 0;
    // Connected before the store exists, so any toggled signal emitted while values load would be
    // counted; the test expects none.
    QObject::connect(second.cbAutoUpdateTreemap, &QCheckBox::toggled, [&] { ++toggles; });
    TBrenixProject* reader = StoreOn(second);
    int secondDefaults = 0;
    reader->OnSetProjectDefaultValues = [&] { ++secondDefaults; };
    second.window->show();
    // A settings file now exists, so the defaults event must not fire.
    EXPECT_EQ(secondDefaults, 0);
    EXPECT_EQ(second.edLeftCompareDirectory->text(), "/home/ann/left dir");
    EXPECT_EQ(second.edCompareFilter->text(), "*.cpp; *.h");
    EXPECT_EQ(second.cbDestination->currentText(), "/typed/in");
    // The items list and the edited text are stored in separate sections: two items come back, and
    // the current text is the typed one, which is not in the list.
    EXPECT_EQ(second.cbDestination->count(), 2);
    EXPECT_EQ(second.cbDestination->itemText(1), "/mnt/b");
    EXPECT_EQ(second.cbSizeUnit->currentIndex(), 3);
    EXPECT_EQ(second.rgFolderColors->itemIndex(), 1);
    EXPECT_FALSE(second.cbAutoUpdateTreemap->isChecked());
    EXPECT_EQ(toggles, 0);
    ASSERT_EQ(second.lbHistory->count(), 3);
    EXPECT_EQ(second.lbHistory->item(1)->text(), "");
    EXPECT_EQ(second.lbHistory->item(2)->text(), "/backup/two");
    EXPECT_EQ(second.lbHistory->currentRow(), 2);
    EXPECT_EQ(second.edDuplicatesMinSize->value(), 4096);
    EXPECT_DOUBLE_EQ(second.edSquareFactor->value(), 2.375);
    EXPECT_EQ(second.edErrorLog->toPlainText(), "first\n\n  indented\nlast");
    EXPECT_EQ(second.edNotes->toPlainText(), "a\nb");
    EXPECT_EQ(second.edReferenceDate->dateTime(), QDateTime(QDate(2024, 1, 31), QTime(13, 45, 12, 345)));
    ASSERT_EQ(second.lvSearchResults->topLevelItemCount(), 2);
    EXPECT_EQ(second.lvSearchResults->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(second.lvSearchResults->topLevelItem(0)->text(2), "/data");
    EXPECT_EQ(second.lvSearchResults->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(second.lvSearchResults->topLevelItem(1)->text(0), "small.txt");
    EXPECT_EQ(second.lvSearchResults->header()->sectionSize(0), 120);
    EXPECT_EQ(second.lvSearchResults->header()->sectionSize(2), 60);
    EXPECT_EQ(second.panelSearchResults->geometry(), QRect(11, 22, 333, 44));
    EXPECT_TRUE(messages.shown.empty());
}

// Pins down how values are escaped and trimmed, by comparing the whole file and then reading it
// back.
TEST_F(SettingsStoreTest, EscapedValuesInTheFileBytes) {
    TestWindow w;
    TBrenixProject* store = StoreOn(w, {"edLeftCompareDirectory.Text", "edCompareFilter.Text", "edErrorLog.Lines",
                                        "edCompareVolumes1.Text", "lbHistory.Items", "cbSizeUnit.ItemIndex"});
    w.window->show();
    // A value that looks like a section header must be written behind '>' so it is read back as
    // text.
    w.edLeftCompareDirectory->setText("[not a header]");
    w.edCompareFilter->setText("  padded  ");
    // Leading and trailing blank lines are expected to be dropped, while the inner blank line and
    // the line of spaces stay.
    w.edErrorLog->setPlainText("\n\nfirst\n\n   \nlast\n");
    w.edCompareVolumes1->setText("");
    // An index of -1 means nothing is selected; it is written as the plain number -1.
    w.cbSizeUnit->setCurrentIndex(-1);
    ASSERT_TRUE(store->SaveProjectX());
    // The empty text and the empty list are written as a bare header with no value line; the
    // header is still present, so loading can tell an empty value from a missing one.
    EXPECT_EQ(ReadBytes(SettingsPath()), kBom +
                                             "[edLeftCompareDirectory.Text]\r\n>[not a header]\r\n"
                                             "[edCompareFilter.Text]\r\n>padded\r\n"
                                             "[edErrorLog.Lines]\r\n>first\r\n>\r\n>   \r\n>last\r\n"
                                             "[edCompareVolumes1.Text]\r\n"
                                             "[lbHistory.Items]\r\n"
                                             "[cbSizeUnit.ItemIndex]\r\n-1\r\n");

    TestWindow back;
    // Defaults that an empty section in the file must overwrite with empty values.
    back.edCompareVolumes1->setText("default");
    back.lbHistory->addItem("default");
    StoreOn(back, store->PropertiesList);
    back.window->show();
    EXPECT_EQ(back.edLeftCompareDirectory->text(), "[not a header]");
    EXPECT_EQ(back.edCompareFilter->text(), "padded");
    EXPECT_EQ(back.edErrorLog->toPlainText(), "first\n\n   \nlast");
    EXPECT_EQ(back.edCompareVolumes1->text(), "");
    EXPECT_EQ(back.lbHistory->count(), 0);
    EXPECT_EQ(back.cbSizeUnit->currentIndex(), -1);
}

// Feeds the store a file it did not write, to check how each property reads empty, malformed,
// missing and older-style values.
TEST_F(SettingsStoreTest, ValuesReadFromAHandWrittenFile) {
    platform::WriteFileBytes(SettingsPath(), kBom +
                                                 "[edLeftCompareDirectory.Text]\r\n"
                                                 "[rgFolderColors.ItemIndex]\r\n"
                                                 "[cbSizeUnit.ItemIndex]\r\n>two\r\n"
                                                 "[edNotes.Lines]\r\n>notes on edCompareFilter.Text\r\n"
                                                 "[dirEdit_CompareVolumes1.Text]\r\n>/snapshots/a.snapshot\r\n"
                                                 "[edDuplicatesMinSize.Value]\r\n>12,5\r\n"
                                                 "[edSquareFactor.Value]\r\nnot a number\r\n"
                                                 "[edReferenceDate.Date]\r\n2023-07-04T08:09:10\r\n"
                                                 "[panelSearchResults.Width]\r\nwide\r\n"
                                                 "[lvSearchResults.Items]\r\n>old row#1#0\r\n><caption>bare\r\n"
                                                 "[lvSearchResults.Columns]\r\n0,x,77\r\n");
    TestWindow w;
    w.edLeftCompareDirectory->setText("default");
    w.edSquareFactor->setValue(1.5);
    // Widths that the Columns entry must keep for columns 0 and 1, while column 2 takes 77.
    w.lvSearchResults->header()->resizeSection(0, 90);
    w.lvSearchResults->header()->resizeSection(1, 91);
    StoreOn(w, {"edLeftCompareDirectory.Text", "edCompareFilter.Text", "rgFolderColors.ItemIndex",
                "cbSizeUnit.ItemIndex", "edNotes.Lines", "edCompareVolumes1.Text", "edDuplicatesMinSize.Value",
                "edSquareFactor.Value", "edReferenceDate.Date", "panelSearchResults.Width", "panelSearchResults.Height",
                "lvSearchResults.Items", "lvSearchResults.Columns"});
    w.window->show();
    EXPECT_EQ(w.edLeftCompareDirectory->text(), "");  // present but empty
    EXPECT_EQ(w.edCompareFilter->text(), "*.*");      // missing: only named inside another value
    EXPECT_EQ(w.rgFolderColors->itemIndex(), -1);     // empty
    EXPECT_EQ(w.cbSizeUnit->currentIndex(), -1);      // not a number
    EXPECT_EQ(w.edCompareVolumes1->text(), "/snapshots/a.snapshot");
    EXPECT_EQ(w.edDuplicatesMinSize->value(), 13);  // 12.5 rounded
    // An unparsable number reads as 0, replacing the 1.5 set above, rather than leaving the old
    // value in place.
    EXPECT_DOUBLE_EQ(w.edSquareFactor->value(), 0);
    EXPECT_EQ(w.edReferenceDate->dateTime(), QDateTime(QDate(2023, 7, 4), QTime(8, 9, 10)));
    // Text that is not a number gives width 0, while the missing Height keeps the panel's 41.
    EXPECT_EQ(w.panelSearchResults->width(), 0);
    EXPECT_EQ(w.panelSearchResults->height(), 41);  // missing
    ASSERT_EQ(w.lvSearchResults->topLevelItemCount(), 2);
    EXPECT_EQ(w.lvSearchResults->topLevelItem(0)->text(0), "old row");
    // The older '#'-separated row loads its caption alone as column 0 and comes back checked.
    EXPECT_EQ(w.lvSearchResults->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(w.lvSearchResults->topLevelItem(1)->text(0), "bare");
    EXPECT_EQ(w.lvSearchResults->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(w.lvSearchResults->header()->sectionSize(0), 90);
    EXPECT_EQ(w.lvSearchResults->header()->sectionSize(1), 91);
    EXPECT_EQ(w.lvSearchResults->header()->sectionSize(2), 77);
    EXPECT_TRUE(messages.shown.empty());
}

// Each faulty entry shows one message on load and one on save, and the valid entry after it still
// loads and saves.
TEST_F(SettingsStoreTest, BadEntriesReportOnceAndDoNotStopTheOthers) {
    platform::WriteFileBytes(SettingsPath(), kBom +
                                                 "[edNope.Text]\r\n>x\r\n"
                                                 "[edLeftCompareDirectory.Colour]\r\n>red\r\n"
                                                 "[cbAutoUpdateTreemap.Lines]\r\n>y\r\n"
                                                 "[edLeftCompareDirectory.Text]\r\n>/applied\r\n");
    TestWindow w;
    // The empty entry, the one with two points and the one with none produce no message at all;
    // only the three listed below do.
    TBrenixProject* store = StoreOn(w, {"edNope.Text", "", "a.b.c", "noPoint", "edLeftCompareDirectory.Colour",
                                        "cbAutoUpdateTreemap.Lines", "edLeftCompareDirectory.Text"});
    w.window->show();
    // The messages separate an unknown object, an unknown property name, and a known property on a
    // control type that lacks it.
    const std::vector<std::string> expected = {"Component edNope not found", "Unknown property: Colour",
                                               "Unknown class for object cbAutoUpdateTreemap"};
    EXPECT_EQ(messages.shown, expected);
    EXPECT_EQ(w.edLeftCompareDirectory->text(), "/applied");

    messages.shown.clear();
    w.edLeftCompareDirectory->setText("/saved");
    // Saving reports the same three faults again, and the file then holds only the one valid
    // entry.
    ASSERT_TRUE(store->SaveProjectX());
    EXPECT_EQ(messages.shown, expected);
    EXPECT_EQ(ReadBytes(SettingsPath()), kBom + "[edLeftCompareDirectory.Text]\r\n>/saved\r\n");
}

TEST_F(SettingsStoreTest, SaveEventsAndTheSecondSetUp) {
    TestWindow w;
    TBrenixProject* store = StoreOn(w, {"edLeftCompareDirectory.Text"});
    std::vector<std::string> events;
    // Runs before the values are collected, so a change made here reaches the file.
    store->OnProjectBeforeSave = [&] {
        events.push_back("before");
        w.edLeftCompareDirectory->setText("/from the view");
    };
    // Records whether the file exists when the event fires, which proves OnProjectSave runs after
    // the write.
    store->OnProjectSave = [&] { events.push_back(platform::FileExists(SettingsPath()) ? "saved" : "not yet"); };
    w.window->show();
    ASSERT_TRUE(store->SaveSettingsX());
    EXPECT_EQ(events, (std::vector<std::string>{"before", "saved"}));
    EXPECT_EQ(ReadBytes(SettingsPath()), kBom + "[edLeftCompareDirectory.Text]\r\n>/from the view\r\n");
    EXPECT_TRUE(messages.shown.empty());

    // The store was already set up when the window was shown, so a second setup is reported by
    // message.
    store->SetupSingleProject();
    EXPECT_EQ(messages.shown, (std::vector<std::string>{"setSingleProjectInitialized"}));
}

TEST_F(SettingsStoreTest, AFailedWriteIsReported) {
    TestWindow w;
    TBrenixProject* store = StoreOn(w, {"edLeftCompareDirectory.Text"});
    w.window->show();
    // A path in a folder that does not exist makes the write fail; the failure is reported with
    // the full path.
    store->ProjectFn = AppSettingsFolder() + "missing/folder/settings.ini";
    EXPECT_FALSE(store->SaveProjectX());
    EXPECT_EQ(messages.shown, (std::vector<std::string>{"Saving to " + store->ProjectFn + " FAILED"}));
}

// When the settings file exists but cannot be read, the store must neither apply defaults nor
// overwrite the file on save.
TEST_F(SettingsStoreTest, AnUnreadableFileIsNeverReplacedByDefaults) {
    const std::string stored = kBom + "[edLeftCompareDirectory.Text]\r\n>/keep/me\r\n";
    platform::WriteFileBytes(SettingsPath(), stored);
    // Every access to the settings file now fails until TearDown or the reset below lifts the
    // denial.
    platform::test_hooks::DenyAccessBelow(SettingsPath());
    TestWindow w;
    w.edLeftCompareDirectory->setText("default");
    TBrenixProject* store = StoreOn(w, {"edLeftCompareDirectory.Text"});
    int defaults = 0;
    store->OnSetProjectDefaultValues = [&] { ++defaults; };
    w.window->show();
    // The constructor's default stays, and the defaults event is not fired, since the file exists
    // and was not read.
    EXPECT_EQ(w.edLeftCompareDirectory->text(), "default");
    EXPECT_EQ(defaults, 0);

    // Saving is refused and reported once with the file's path, so the unread contents are not
    // replaced.
    EXPECT_FALSE(store->SaveProjectX());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].find(SettingsPath()), std::string::npos);
    platform::test_hooks::DenyAccessBelow("");
    EXPECT_EQ(ReadBytes(SettingsPath()), stored);

    // Once the file reads again, its values come back and saving works.
    ASSERT_TRUE(store->ReloadProject());
    EXPECT_EQ(w.edLeftCompareDirectory->text(), "/keep/me");
    w.edLeftCompareDirectory->setText("/changed");
    EXPECT_TRUE(store->SaveProjectX());
    EXPECT_EQ(ReadBytes(SettingsPath()), kBom + "[edLeftCompareDirectory.Text]\r\n>/changed\r\n");
}

TEST_F(SettingsStoreTest, ChangeDetection) {
    TestWindow w;
    TBrenixProject* store = StoreOn(w);
    w.window->show();
    // With no file on disk, there is nothing to compare against, so the store counts as changed.
    EXPECT_TRUE(store->IsProjectChanged());  // no file yet
    w.lbHistory->addItems({"/one", "/two"});
    ASSERT_TRUE(store->SaveProjectX());
    EXPECT_FALSE(store->IsProjectChanged());
    EXPECT_FALSE(store->ProjectModifiedExternally());

    w.edLeftCompareDirectory->setText("/elsewhere");
    EXPECT_TRUE(store->IsProjectChanged());
    ASSERT_TRUE(store->SaveProjectX());
    EXPECT_FALSE(store->IsProjectChanged());

    // Reordering a list is a change, even though every line is still there.
    w.lbHistory->insertItem(0, w.lbHistory->takeItem(1));
    EXPECT_TRUE(store->IsProjectChanged());
    ASSERT_TRUE(store->SaveProjectX());
    // Setting Modified forces a changed state even when the controls match the file.
    store->Modified = true;
    EXPECT_TRUE(store->IsProjectChanged());
    store->Modified = false;

    // No intermediate files are left behind.
    EXPECT_TRUE(ListFileNames(DataFolder(), "intermediate-*").empty());

    // Another instance wrote the file: a time ten seconds off counts.
    platform::FileTime written = 0;
    ASSERT_TRUE(platform::GetFileTimes(SettingsPath(), nullptr, &written));
    // Moves the last write time ten seconds later, at 10,000,000 file-time ticks per second,
    // imitating another instance writing the file.
    ASSERT_TRUE(platform::SetLastWriteTime(SettingsPath(), written + 10 * 10'000'000LL));
    EXPECT_TRUE(store->ProjectModifiedExternally());
    // Reloading takes the new write time as its reference, so the file no longer counts as
    // modified elsewhere.
    ASSERT_TRUE(store->ReloadProject());
    EXPECT_FALSE(store->ProjectModifiedExternally());
}

// Closing the window writes only the geometry line; typed values reach the settings file only
// through an explicit save.
TEST_F(SettingsStoreTest, NormalGeometryRoundTripsAndValuesAreNotSavedAtClose) {
    TestWindow first;
    StoreOn(first, {"edLeftCompareDirectory.Text"});
    first.window->show();
    first.window->setGeometry(100, 120, 500, 300);
    first.edLeftCompareDirectory->setText("/typed but never saved");
    first.window->close();
    // The line holds left, top, width, height and the window state.
    EXPECT_EQ(ReadBytes(SessionPath()), kBom + "[Form Position and Size]\r\n100,120,500,300,Normal\r\n");
    EXPECT_FALSE(platform::FileExists(SettingsPath()));

    TestWindow second;
    StoreOn(second, {"edLeftCompareDirectory.Text"});
    second.window->show();
    EXPECT_EQ(second.window->geometry(), QRect(100, 120, 500, 300));
    EXPECT_FALSE(second.window->isMaximized());
    EXPECT_EQ(second.edLeftCompareDirectory->text(), "");
}

TEST_F(SettingsStoreTest, MaximisedGeometryIsSavedInsideTheWorkAreaAndComesBackMaximised) {
    // An existing section in the session file must be kept when the geometry section is added
    // after it.
    platform::WriteFileBytes(SessionPath(), kBom + "[Other]\r\n>kept\r\n");
    TestWindow first;
    StoreOn(first);
    first.window->show();
    first.window->showMaximized();
    ASSERT_TRUE(first.window->isMaximized());
    const QRect area = WorkArea(first);
    first.window->close();
    // The maximised window is saved as a rectangle inset from the work area. For a 1920x1040 area
    // at 0,0, inX = 120 and inY = 130, giving "120,130,1680,780,Max".
    const int inX = area.width() / 16, inY = area.height() / 8;
    const std::string line = std::to_string(area.x() + inX) + "," + std::to_string(area.y() + inY) + "," +
                             std::to_string(area.width() - 2 * inX) + "," + std::to_string(area.height() - 2 * inY) +
                             ",Max";
    EXPECT_EQ(ReadBytes(SessionPath()), kBom + "[Other]\r\n>kept\r\n[Form Position and Size]\r\n" + line + "\r\n");

    TestWindow second;
    StoreOn(second);
    second.window->show();
    EXPECT_TRUE(second.window->isMaximized());
    // The Max flag makes the window open maximised, filling the work area instead of the inset
    // rectangle.
    ExpectFillsWorkArea(second);
}

// With no session file, the first show sizes the window to the work area without maximising it.
TEST_F(SettingsStoreTest, WithoutASessionTheWindowFillsTheWorkArea) {
    TestWindow w;
    StoreOn(w);
    w.window->show();
    ExpectFillsWorkArea(w);
    EXPECT_FALSE(w.window->isMaximized());
}

TEST_F(SettingsStoreTest, LegacyGeometryIsMergedIntoTheSessionFileAndDeleted) {
    // The session file of an older version differs in case only.
    const std::string oldCaseSession = AppSettingsFolder() + "legacy_app.session.ini";
    platform::WriteFileBytes(oldCaseSession, kBom + "[Other]\r\n>x\r\n");
    const std::string legacy = AppSettingsFolder() + "legacy_app.positions.ini";
    // The older geometry file holds the bare line with no section header.
    platform::WriteFileBytes(legacy, "30,40,300,200,Normal\r\n");
    TestWindow w;
    // The name ends in ".EXE": the extension is dropped and its case is kept for the new file
    // names.
    auto* store = new TBrenixProject(w.window.get(), "Legacy_App.EXE");
    store->PropertiesList = {"edLeftCompareDirectory.Text"};
    EXPECT_EQ(store->SessionFile(), AppSettingsFolder() + "Legacy_App.Session.ini");
    EXPECT_EQ(store->SettingsFile(), AppSettingsFolder() + "Legacy_App.ini");
    // The merge happens in the constructor, before the window is shown, and deletes both old
    // files.
    EXPECT_FALSE(platform::FileExists(legacy));
    EXPECT_FALSE(platform::FileExists(oldCaseSession));
    // The old geometry becomes the first section, ahead of the old session's contents.
    EXPECT_EQ(ReadBytes(store->SessionFile()),
              kBom + "[Form Position and Size]\r\n30,40,300,200,Normal\r\n[Other]\r\n>x\r\n");
    w.window->show();
    EXPECT_EQ(w.window->geometry(), QRect(30, 40, 300, 200));
}

TEST_F(SettingsStoreTest, AnUnreadableLegacyFileStaysUntilItCanBeMerged) {
    // The older geometry file is looked for under the lower-cased store name.
    const std::string legacy = AppSettingsFolder() + platform::LowerCase(base) + ".positions.ini";
    platform::WriteFileBytes(legacy, "30,40,300,200,Normal\r\n");
    platform::test_hooks::DenyAccessBelow(legacy);
    TestWindow w;
    StoreOn(w);
    // Construction reports the read failure with the path and keeps the legacy file, and no
    // session file is created from it.
    EXPECT_EQ(messages.shown, (std::vector<std::string>{"ReadFromFile_s_5x failed: " + legacy}));
    EXPECT_TRUE(platform::FileExists(legacy));
    EXPECT_FALSE(platform::FileExists(SessionPath()));
}

// Closing a window that was never shown must not overwrite the stored geometry with the unshown
// window's size.
TEST_F(SettingsStoreTest, AWindowClosedBeforeItWasShownKeepsTheStoredGeometry) {
    const std::string session = kBom + "[Form Position and Size]\r\n10,20,300,200,Normal\r\n";
    platform::WriteFileBytes(SessionPath(), session);
    TestWindow w;
    StoreOn(w);
    w.window->close();
    EXPECT_EQ(ReadBytes(SessionPath()), session);
}

TEST_F(SettingsStoreTest, OpenProjectTakesANameInsideTheSettingsFolder) {
    platform::WriteFileBytes(AppSettingsFolder() + "profile_two.ini",
                             kBom + "[edLeftCompareDirectory.Text]\r\n>/two\r\n");
    TestWindow w;
    TBrenixProject* store = StoreOn(w, {"edLeftCompareDirectory.Text"});
    w.window->show();
    int loads = 0;
    store->OnProjectLoad = [&] { ++loads; };
    // A bare name is resolved inside the settings folder with the current extension, and the new
    // file's values load with one load event.
    store->OpenProject("profile_two");
    EXPECT_EQ(store->ProjectFn, AppSettingsFolder() + "profile_two.ini");
    EXPECT_EQ(store->ProjectName, "profile_two");
    EXPECT_EQ(w.edLeftCompareDirectory->text(), "/two");
    EXPECT_EQ(loads, 1);

    // A missing leading dot is added, and the filter follows the extension until a filter is set
    // explicitly.
    store->SetProjectExtension("cfg");
    EXPECT_EQ(store->ProjectExtension(), ".cfg");
    EXPECT_EQ(store->Filter(), "Projects|*.cfg");
    store->SetFilter("Settings|*.set");
    EXPECT_EQ(store->Filter(), "Settings|*.set");
    // An absolute path is kept as given, with the current extension appended.
    store->OpenProject("/absolute/elsewhere");
    EXPECT_EQ(store->ProjectFn, "/absolute/elsewhere.cfg");
}

TEST_F(SettingsStoreTest, AnInactiveStoreWritesNothing) {
    TestWindow w;
    TBrenixProject* store = StoreOn(w);
    w.window->show();
    // An inactive store refuses saves and writes no geometry on close, and it shows no message for
    // either.
    store->Active = false;
    EXPECT_FALSE(store->SaveProjectX());
    w.window->close();
    EXPECT_FALSE(platform::FileExists(SessionPath()));
    EXPECT_FALSE(platform::FileExists(SettingsPath()));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SettingsStoreTest, AStoreWithoutAFileAsksWhereToSave) {
    TestWindow w;
    TBrenixProject* store = StoreOn(w, {"edLeftCompareDirectory.Text"});
    // Outside single-project mode, no file name is derived from the store name, so saving has to
    // ask for one.
    store->SingleProjectMode = false;
    w.window->show();
    EXPECT_TRUE(store->ProjectFn.empty());
    EXPECT_EQ(store->Filter(), "Projects|*.ini");

    const std::string chosen = AppSettingsFolder() + "chosen_by_user";
    // A zero-delay timer fires inside the modal dialog's own event loop, after the dialog opens,
    // and accepts the chosen file.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString(chosen));
        static_cast<QDialog*>(dialog)->accept();
    });
    w.edLeftCompareDirectory->setText("/asked");
    ASSERT_TRUE(store->SaveProjectX());
    // The chosen name gets the ".ini" extension from the filter, and the project name is the bare
    // file name.
    EXPECT_EQ(store->ProjectFn, chosen + ".ini");
    EXPECT_EQ(store->ProjectName, "chosen_by_user");
    EXPECT_EQ(ReadBytes(chosen + ".ini"), kBom + "[edLeftCompareDirectory.Text]\r\n>/asked\r\n");

    // Cancelling the dialog saves nothing.
    store->ProjectFn.clear();
    // Rejects the dialog if it opened; SaveProjectX must then return false without writing.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    EXPECT_FALSE(store->SaveProjectX());
}

TEST_F(SettingsStoreTest, OnlyAWindowCanOwnTheStore) {
    TestWindow w;
    // The owner is a line edit, not a top-level window, so the store reports this and never sets a
    // file name.
    auto* store = new TBrenixProject(w.edLeftCompareDirectory, base);
    store->PropertiesList = {"edLeftCompareDirectory.Text"};
    EXPECT_EQ(messages.shown, (std::vector<std::string>{"project: self.Owner is not TForm"}));
    w.window->show();
    EXPECT_TRUE(store->ProjectFn.empty());
}

}  // namespace
}  // namespace tandrel
