/*
 * Tests TBrenixProject, which stores the values of a TSettingsBinding in "<base>.ini" and the
 * window geometry in "<base>.Session.ini", both in the app settings folder. Showing the window
 * loads the settings file, or runs the defaults callback when there is no file. SaveProjectX
 * writes the values, and closing a shown window writes its geometry. Both files start with a byte
 * order mark and use CR LF line ends. Each value sits under a "[key]" line, and text lines carry a
 * leading '>'. Every fixture test uses its own name as the base, so the tests never share files.
 */
#include "gui/app/brenix_project.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <memory>

#include "common/app_folders.h"
#include "common/files.h"
#include "common/retry.h"
#include "gui/shell/settings.h"
#include "gui/shell/settings_binding.h"
#include "gui/widgets/radio_group.h"
#include "platform/file_system.h"
#include "platform/text_collate.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::ReadBytes;
using testing::RecordingMessages;

// The UTF-8 byte order mark; files the store writes start with it, and so do the files these tests
// write by hand.
const std::string kBom = "\xEF\xBB\xBF";

// A top-level window holding one control of each kind the pages bind, with
// the pages' defaults, one level down as on the real pages.
struct TestWindow {
    TestWindow() : window(std::make_unique<QWidget>()) {
        auto* page = new QWidget(window.get());
        edLeftCompareDirectory = new QLineEdit(page);
        edCompareFilter = new QLineEdit("*.*", page);
        rgFolderColors = new TRadioGroup(page);
        rgFolderColors->setItems({"Default colors", "Velmora colors"});
        rgFolderColors->setItemIndex(0);
        cbAutoUpdateTreemap = new QCheckBox(page);
        cbAutoUpdateTreemap->setChecked(true);
        lbHistory = new QListWidget(page);
        edDuplicatesMinSize = new QSpinBox(page);
        edDuplicatesMinSize->setRange(0, 1000000);
        edDuplicatesMinSize->setValue(5);
        // The panel is a direct child of the window. Its height of 41 is what remains when a file
        // has no Height key (see the hand-written file test).
        panelSearchResults = new QWidget(window.get());
        panelSearchResults->setGeometry(40, 156, 240, 41);
        window->resize(400, 300);

        // Each Bind ties one control to one TSettings field, so an edit shows in Values() at once.
        // The keys written to the file come from the settings table, which WriteSettings uses
        // below without any binding.
        settings.Bind(edLeftCompareDirectory, &TSettings::LeftCompareDirectory);
        settings.Bind(edCompareFilter, &TSettings::CompareFilter);
        settings.Bind(rgFolderColors, &TSettings::FolderColors);
        settings.Bind(cbAutoUpdateTreemap, &TSettings::AutoUpdateTreemap);
        settings.Bind(lbHistory, &TSettings::DestinationHistory);
        settings.Bind(edDuplicatesMinSize, &TSettings::DuplicatesMinSize);
        // Place binds four separate optional fields, so a file can restore the panel's left edge
        // while leaving its height as it was.
        settings.Bind(panelSearchResults,
                      TSettingsBinding::Place{&TSettings::SearchResultsLeft, &TSettings::SearchResultsTop,
                                              &TSettings::SearchResultsWidth, &TSettings::SearchResultsHeight});
    }

    TSettingsBinding settings;
    std::unique_ptr<QWidget> window;
    QLineEdit* edLeftCompareDirectory;
    QLineEdit* edCompareFilter;
    TRadioGroup* rgFolderColors;
    QCheckBox* cbAutoUpdateTreemap;
    QListWidget* lbHistory;
    QSpinBox* edDuplicatesMinSize;
    QWidget* panelSearchResults;
};

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The retry helper's sleep becomes a no-op, so tests that make reads or writes fail do not
        // wait between attempts.
        test_hooks::SetRetrySleep([](int) {});
        // The test's own name is the base, so each test gets its own settings and session files.
        base = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override {
        // This puts back the normal sleep and lifts any access denial, the same call the tests use
        // to let files read again, so one failed test cannot break the tests after it.
        test_hooks::SetRetrySleep({});
        platform::test_hooks::DenyAccessBelow("");
    }

    // The window passed first is the owner the store checks for; together with base it fixes the
    // two file paths below.
    TBrenixProject* StoreOn(TestWindow& w) { return new TBrenixProject(w.window.get(), w.settings, base); }
    std::string SettingsPath() const { return AppSettingsFolder() + base + ".ini"; }
    // Geometry goes to this separate file; for example, base "Foo" gives Foo.ini for values and
    // Foo.Session.ini for the window.
    std::string SessionPath() const { return AppSettingsFolder() + base + ".Session.ini"; }
    // The value lines of one key in the settings file, as stored.
    std::string Stored(std::string_view key) const {
        TStringList lines;
        LoadSettingsLines(SettingsPath(), lines);
        // Text values come back as stored, with their leading '>', for example ">/changed".
        return ReadSection(lines, key);
    }
    static QRect WorkArea(const TestWindow& w) { return w.window->screen()->availableGeometry(); }
    // The platform keeps the window frame on the screen, so the inner
    // rectangle may be shifted by the frame's width.
    static void ExpectFillsWorkArea(const TestWindow& w) {
        // The frame's corner is compared because the platform may push the inner rectangle in by
        // the frame width, while the size is compared on the inner rectangle.
        EXPECT_EQ(w.window->frameGeometry().topLeft(), WorkArea(w).topLeft());
        EXPECT_EQ(w.window->geometry().size(), WorkArea(w).size());
    }

    RecordingMessages messages;
    std::string base;
};

// Works on WriteSettings and ReadSettings alone, with no window, store or file.
TEST(SettingsTableTest, EveryKeyIsWrittenInFileOrderAndReadBack) {
    TSettings values;
    values.LeftCompareDirectory = "/home/ann/left dir";
    values.DuplicatesMinSize = 4096;
    values.DuplicateSessions = {"/a;/b", "", "/c"};
    values.SearchResultsLeft = 11;
    // -1 means no item is chosen; it must still be written as "-1" and read back unchanged.
    values.FolderColors = -1;
    values.HardLinksOnce = true;
    const TStringList lines = WriteSettings(values);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "[edLeftCompareDirectory.Text]");
    EXPECT_EQ(lines.back(), "1");  // cbHardLinksOnce.Checked, the last key
    // Whole numbers are written with five decimals, so 4096 is stored as "4096.00000".
    EXPECT_EQ(ReadSection(lines, "edDuplicatesMinSize.Value"), "4096.00000");
    EXPECT_EQ(ReadSection(lines, "panelSearchResults.Left"), "11");
    // SearchResultsTop is optional and was never set, so no section is written for it.
    EXPECT_FALSE(HasSection(lines, "panelSearchResults.Top")) << "a part never known is not written";
    EXPECT_EQ(ReadSection(lines, "rgFolderColors.ItemIndex"), "-1");
    // This box is never set above, so its "1" is the default TSettings holds.
    EXPECT_EQ(ReadSection(lines, "cbIncludeFreeSpace.Checked"), "1");

    TSettings back;
    // The preset 99 shows that a key missing from the lines leaves the field as it was.
    back.SearchResultsTop = 99;
    ReadSettings(lines, back);
    EXPECT_EQ(back.LeftCompareDirectory, values.LeftCompareDirectory);
    EXPECT_EQ(back.DuplicatesMinSize, 4096);
    EXPECT_EQ(back.DuplicateSessions, values.DuplicateSessions);
    EXPECT_EQ(back.SearchResultsLeft, 11);
    EXPECT_EQ(back.SearchResultsTop, 99);
    EXPECT_EQ(back.FolderColors, -1);
    EXPECT_TRUE(back.HardLinksOnce);
    // Top is cleared again, because the 99 would otherwise add a section that the original lines
    // lack.
    back.SearchResultsTop.reset();
    EXPECT_EQ(WriteSettings(back), lines) << "read and written again, nothing changes";
}

TEST_F(SettingsStoreTest, BoundControlsAndPlainValuesRoundTrip) {
    TestWindow first;
    TBrenixProject* store = StoreOn(first);
    int defaults = 0, loads = 0;
    store->OnSetProjectDefaultValues = [&] { ++defaults; };
    store->OnProjectLoad = [&] { ++loads; };
    // There is no file yet for this base, so showing the window runs the defaults callback once
    // and then the load callback once.
    first.window->show();
    EXPECT_EQ(store->ProjectFn, SettingsPath());
    EXPECT_EQ(store->ProjectName, base);
    EXPECT_EQ(defaults, 1);
    EXPECT_EQ(loads, 1);

    first.edLeftCompareDirectory->setText("/home/ann/left dir");
    first.edCompareFilter->setText("*.cpp; *.h");
    first.rgFolderColors->setItemIndex(1);
    first.cbAutoUpdateTreemap->setChecked(false);
    // The empty middle entry checks that an empty line inside a list survives the round trip.
    first.lbHistory->addItems({"/backup/one", "", "/backup/two"});
    first.edDuplicatesMinSize->setValue(4096);
    first.panelSearchResults->setGeometry(11, 22, 333, 44);
    // These fields have no control, yet they are saved and loaded like bound ones.
    first.settings.Values().DuplicateSessions = {"/photos;/music"};
    first.settings.Values().LastTreeMapTab = "1";
    EXPECT_EQ(first.settings.Values().LeftCompareDirectory, "/home/ann/left dir") << "edits are seen at once";
    ASSERT_TRUE(store->SaveProjectX());
    // gtest evaluates the streamed message only on failure, and it fails only when the list is
    // non-empty, so calling front() is fine here.
    EXPECT_TRUE(messages.shown.empty()) << messages.shown.front();
    EXPECT_EQ(Stored("edDuplicatesMinSize.Value"), "4096.00000");
    EXPECT_EQ(Stored("panelSearchResults.Width"), "333");

    TestWindow second;
    int toggles = 0;
    // Connected before the store exists, so any signal sent while values are restored would be
    // counted.
    QObject::connect(second.cbAutoUpdateTreemap, &QCheckBox::toggled, [&] { ++toggles; });
    TBrenixProject* reader = StoreOn(second);
    int secondDefaults = 0;
    reader->OnSetProjectDefaultValues = [&] { ++secondDefaults; };
    second.window->show();
    // The first store saved a file, so this load finds it and does not run the defaults.
    EXPECT_EQ(secondDefaults, 0);
    EXPECT_EQ(second.edLeftCompareDirectory->text(), "/home/ann/left dir");
    EXPECT_EQ(second.edCompareFilter->text(), "*.cpp; *.h");
    EXPECT_EQ(second.rgFolderColors->itemIndex(), 1);
    EXPECT_FALSE(second.cbAutoUpdateTreemap->isChecked());
    EXPECT_EQ(toggles, 0) << "a restored box is not a click";
    ASSERT_EQ(second.lbHistory->count(), 3);
    EXPECT_EQ(second.lbHistory->item(1)->text(), "");
    EXPECT_EQ(second.lbHistory->item(2)->text(), "/backup/two");
    EXPECT_EQ(second.edDuplicatesMinSize->value(), 4096);
    EXPECT_EQ(second.panelSearchResults->geometry(), QRect(11, 22, 333, 44));
    EXPECT_EQ(second.settings.Values().DuplicateSessions, TStringList{"/photos;/music"});
    EXPECT_EQ(second.settings.Values().LastTreeMapTab, "1");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SettingsStoreTest, EscapedValuesInTheFileBytes) {
    TestWindow w;
    TBrenixProject* store = StoreOn(w);
    w.window->show();
    // The leading '>' keeps a value that looks like a header from being read as one.
    w.edLeftCompareDirectory->setText("[not a header]");
    // Leading and trailing spaces are dropped, so the value is stored as ">padded".
    w.edCompareFilter->setText("  padded  ");
    // Blank lines at both ends are dropped and each line in between gets its own '>'; reading
    // joins them with CR LF, as checked further down.
    w.settings.Values().EditorFilename = "\n\nfirst\n\n   \nlast\n";
    // An empty value writes no value line, so its header is followed directly by the next '['.
    w.settings.Values().CompareVolumes1 = "";
    w.rgFolderColors->setItemIndex(-1);
    ASSERT_TRUE(store->SaveProjectX());
    const std::string bytes = ReadBytes(SettingsPath());
    EXPECT_EQ(bytes.substr(0, 3), kBom);
    for (const char* expected :
         {"[edLeftCompareDirectory.Text]\r\n>[not a header]\r\n", "[edCompareFilter.Text]\r\n>padded\r\n",
          "[edEditorFilename.Text]\r\n>first\r\n>\r\n>   \r\n>last\r\n", "[edCompareVolumes1.Text]\r\n[",
          "[lbHistory.Items]\r\n[", "[rgFolderColors.ItemIndex]\r\n-1\r\n"})
        EXPECT_NE(bytes.find(expected), std::string::npos) << expected;

    TestWindow back;
    // These non-empty defaults show that an empty stored value replaces them instead of leaving
    // them in place.
    back.lbHistory->addItem("default");
    back.settings.Values().CompareVolumes1 = "default";
    StoreOn(back);
    back.window->show();
    EXPECT_EQ(back.edLeftCompareDirectory->text(), "[not a header]");
    EXPECT_EQ(back.edCompareFilter->text(), "padded");
    EXPECT_EQ(back.settings.Values().EditorFilename, "first\r\n\r\n   \r\nlast");
    EXPECT_EQ(back.settings.Values().CompareVolumes1, "");
    EXPECT_EQ(back.lbHistory->count(), 0);
    EXPECT_EQ(back.rgFolderColors->itemIndex(), -1);
}

TEST_F(SettingsStoreTest, ValuesReadFromAHandWrittenFile) {
    // The hand-written file covers several cases: an empty value, a value that is not a number, a
    // key named only inside another value, an older key name, a comma decimal, and an unknown key.
    platform::WriteFileBytes(SettingsPath(), kBom +
                                                 "[edLeftCompareDirectory.Text]\r\n"
                                                 "[rgFolderColors.ItemIndex]\r\n>two\r\n"
                                                 "[edEditorFilename.Text]\r\n>notes on edCompareFilter.Text\r\n"
                                                 "[dirEdit_CompareVolumes1.Text]\r\n>/snapshots/a.snapshot\r\n"
                                                 "[edDuplicatesMinSize.Value]\r\n>12,5\r\n"
                                                 "[panelSearchResults.Width]\r\nwide\r\n"
                                                 "[edNope.Text]\r\n>unknown keys are left out\r\n");
    TestWindow w;
    w.edLeftCompareDirectory->setText("default");
    TBrenixProject* store = StoreOn(w);
    w.window->show();
    EXPECT_EQ(w.edLeftCompareDirectory->text(), "");  // present but empty
    EXPECT_EQ(w.edCompareFilter->text(), "*.*");      // missing: only named inside another value
    EXPECT_EQ(w.rgFolderColors->itemIndex(), -1);     // not a number
    EXPECT_EQ(w.settings.Values().CompareVolumes1, "/snapshots/a.snapshot");  // an older key's name
    EXPECT_EQ(w.edDuplicatesMinSize->value(), 13);                             // 12.5 rounded
    // A width that is not a number reads as 0, while the radio group's non-number reads as -1.
    EXPECT_EQ(w.panelSearchResults->width(), 0);
    EXPECT_EQ(w.panelSearchResults->height(), 41);  // missing
    EXPECT_TRUE(messages.shown.empty());

    ASSERT_TRUE(store->SaveProjectX());
    // Unknown keys are not kept on the next save.
    EXPECT_EQ(ReadBytes(SettingsPath()).find("edNope"), std::string::npos);
}

TEST_F(SettingsStoreTest, SaveEventsAndTheSecondSetUp) {
    TestWindow w;
    TBrenixProject* store = StoreOn(w);
    std::vector<std::string> events;
    // The before-save callback runs first, and the edit it makes is included in what is written.
    store->OnProjectBeforeSave = [&] {
        events.push_back("before");
        w.edLeftCompareDirectory->setText("/from the view");
    };
    // This records whether the file exists yet, which proves the save callback fires after the
    // write.
    store->OnProjectSave = [&] { events.push_back(platform::FileExists(SettingsPath()) ? "saved" : "not yet"); };
    w.window->show();
    // SaveSettingsX runs the same before-save and save events.
    ASSERT_TRUE(store->SaveSettingsX());
    EXPECT_EQ(events, (std::vector<std::string>{"before", "saved"}));
    EXPECT_EQ(Stored("edLeftCompareDirectory.Text"), ">/from the view");
    EXPECT_TRUE(messages.shown.empty());

    // Called again after the store has set itself up, this shows exactly this one message.
    store->SetupSingleProject();
    EXPECT_EQ(messages.shown, (std::vector<std::string>{"setSingleProjectInitialized"}));
}

TEST_F(SettingsStoreTest, AFailedWriteIsReported) {
    TestWindow w;
    TBrenixProject* store = StoreOn(w);
    w.window->show();
    // The folder does not exist, so the write fails and SaveProjectX returns false with one
    // message.
    store->ProjectFn = AppSettingsFolder() + "missing/folder/settings.ini";
    EXPECT_FALSE(store->SaveProjectX());
    EXPECT_EQ(messages.shown, (std::vector<std::string>{"Saving to " + store->ProjectFn + " FAILED"}));
}

TEST_F(SettingsStoreTest, AnUnreadableFileIsNeverReplacedByDefaults) {
    const std::string stored = kBom + "[edLeftCompareDirectory.Text]\r\n>/keep/me\r\n";
    platform::WriteFileBytes(SettingsPath(), stored);
    // Makes the stored file unreadable, so loading fails instead of finding no file.
    platform::test_hooks::DenyAccessBelow(SettingsPath());
    TestWindow w;
    w.edLeftCompareDirectory->setText("default");
    TBrenixProject* store = StoreOn(w);
    int defaults = 0;
    store->OnSetProjectDefaultValues = [&] { ++defaults; };
    w.window->show();
    // A failed read neither applies values nor runs the defaults, so the control keeps the text it
    // had.
    EXPECT_EQ(w.edLeftCompareDirectory->text(), "default");
    EXPECT_EQ(defaults, 0);

    // Saving is refused while the file could not be read, and the message names the file; its
    // bytes are still unchanged afterwards.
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
    EXPECT_EQ(Stored("edLeftCompareDirectory.Text"), ">/changed");
}

TEST_F(SettingsStoreTest, ChangeDetection) {
    TestWindow w;
    TBrenixProject* store = StoreOn(w);
    w.window->show();
    // With no file on disk, the project counts as changed.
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
    // So is a value no control shows.
    w.settings.Values().DirectoryToAnalyze = "/analyze";
    EXPECT_TRUE(store->IsProjectChanged());
    ASSERT_TRUE(store->SaveProjectX());
    // Setting Modified by hand marks the project changed even when the values match the file.
    store->Modified = true;
    EXPECT_TRUE(store->IsProjectChanged());
    store->Modified = false;

    // No intermediate files are left behind.
    EXPECT_TRUE(ListFileNames(DataFolder(), "intermediate-*").empty());

    // Another instance wrote the file: a time ten seconds off counts.
    platform::FileTime written = 0;
    ASSERT_TRUE(platform::GetFileTimes(SettingsPath(), nullptr, &written));
    // The file time is counted in 100-nanosecond ticks, so 10 × 10,000,000 is the ten seconds.
    ASSERT_TRUE(platform::SetLastWriteTime(SettingsPath(), written + 10 * 10'000'000LL));
    EXPECT_TRUE(store->ProjectModifiedExternally());
    // A reload takes the file's current time as known, so the outside change is no longer
    // reported.
    ASSERT_TRUE(store->ReloadProject());
    EXPECT_FALSE(store->ProjectModifiedExternally());
}

TEST_F(SettingsStoreTest, NormalGeometryRoundTripsAndValuesAreNotSavedAtClose) {
    TestWindow first;
    StoreOn(first);
    first.window->show();
    // The geometry is set after show, so it is the shown window's normal position that the session
    // file records.
    first.window->setGeometry(100, 120, 500, 300);
    first.edLeftCompareDirectory->setText("/typed but never saved");
    // Closing writes only the session file; values are saved only by an explicit save.
    first.window->close();
    EXPECT_EQ(ReadBytes(SessionPath()), kBom + "[Form Position and Size]\r\n100,120,500,300,Normal\r\n");
    EXPECT_FALSE(platform::FileExists(SettingsPath()));

    TestWindow second;
    StoreOn(second);
    second.window->show();
    EXPECT_EQ(second.window->geometry(), QRect(100, 120, 500, 300));
    EXPECT_FALSE(second.window->isMaximized());
    EXPECT_EQ(second.edLeftCompareDirectory->text(), "");
}

TEST_F(SettingsStoreTest, MaximisedGeometryIsSavedInsideTheWorkAreaAndComesBackMaximised) {
    // A section already in the session file is kept, and the position section is added after it.
    platform::WriteFileBytes(SessionPath(), kBom + "[Other]\r\n>kept\r\n");
    TestWindow first;
    StoreOn(first);
    first.window->show();
    first.window->showMaximized();
    ASSERT_TRUE(first.window->isMaximized());
    const QRect area = WorkArea(first);
    first.window->close();
    // A maximised window is stored inset from the work area by a sixteenth of its width and an
    // eighth of its height on each side. For a 1920×1040 area at 0,0 this gives
    // "120,130,1680,780,Max".
    const int inX = area.width() / 16, inY = area.height() / 8;
    const std::string line = std::to_string(area.x() + inX) + "," + std::to_string(area.y() + inY) + "," +
                             std::to_string(area.width() - 2 * inX) + "," + std::to_string(area.height() - 2 * inY) +
                             ",Max";
    EXPECT_EQ(ReadBytes(SessionPath()), kBom + "[Other]\r\n>kept\r\n[Form Position and Size]\r\n" + line + "\r\n");

    TestWindow second;
    StoreOn(second);
    second.window->show();
    EXPECT_TRUE(second.window->isMaximized());
    // The inset rectangle is stored with "Max", so the window comes back maximised and filling the
    // work area.
    ExpectFillsWorkArea(second);
}

TEST_F(SettingsStoreTest, WithoutASessionTheWindowFillsTheWorkArea) {
    TestWindow w;
    StoreOn(w);
    w.window->show();
    // With no session file, the window is sized to the work area but not maximised.
    ExpectFillsWorkArea(w);
    EXPECT_FALSE(w.window->isMaximized());
}

TEST_F(SettingsStoreTest, LegacyGeometryIsMergedIntoTheSessionFileAndDeleted) {
    // The session file of an older version differs in case only.
    const std::string oldCaseSession = AppSettingsFolder() + "legacy_app.session.ini";
    // This file name differs from the store's session name only in case.
    platform::WriteFileBytes(oldCaseSession, kBom + "[Other]\r\n>x\r\n");
    const std::string legacy = AppSettingsFolder() + "legacy_app.positions.ini";
    // The legacy file has no byte order mark and no header, only the geometry line.
    platform::WriteFileBytes(legacy, "30,40,300,200,Normal\r\n");
    TestWindow w;
    // The base is taken as "Legacy_App.EXE" and the ".EXE" is dropped, which gives Legacy_App.ini
    // and Legacy_App.Session.ini.
    auto* store = new TBrenixProject(w.window.get(), w.settings, "Legacy_App.EXE");
    EXPECT_EQ(store->SessionFile(), AppSettingsFolder() + "Legacy_App.Session.ini");
    EXPECT_EQ(store->SettingsFile(), AppSettingsFolder() + "Legacy_App.ini");
    EXPECT_FALSE(platform::FileExists(legacy));
    EXPECT_FALSE(platform::FileExists(oldCaseSession));
    // After the merge, the position section comes first and the old session file's sections follow
    // it.
    EXPECT_EQ(ReadBytes(store->SessionFile()),
              kBom + "[Form Position and Size]\r\n30,40,300,200,Normal\r\n[Other]\r\n>x\r\n");
    w.window->show();
    EXPECT_EQ(w.window->geometry(), QRect(30, 40, 300, 200));
}

TEST_F(SettingsStoreTest, AnUnreadableLegacyFileStaysUntilItCanBeMerged) {
    // The legacy name uses the lower-cased base.
    const std::string legacy = AppSettingsFolder() + platform::LowerCase(base) + ".positions.ini";
    platform::WriteFileBytes(legacy, "30,40,300,200,Normal\r\n");
    platform::test_hooks::DenyAccessBelow(legacy);
    TestWindow w;
    StoreOn(w);
    // When the read fails, a message is shown, the legacy file stays, and no session file is
    // created from it.
    EXPECT_EQ(messages.shown, (std::vector<std::string>{"ReadFromFile_s_5x failed: " + legacy}));
    EXPECT_TRUE(platform::FileExists(legacy));
    EXPECT_FALSE(platform::FileExists(SessionPath()));
}

TEST_F(SettingsStoreTest, AWindowClosedBeforeItWasShownKeepsTheStoredGeometry) {
    const std::string session = kBom + "[Form Position and Size]\r\n10,20,300,200,Normal\r\n";
    platform::WriteFileBytes(SessionPath(), session);
    TestWindow w;
    StoreOn(w);
    // The window was never shown, so closing it leaves the stored geometry untouched.
    w.window->close();
    EXPECT_EQ(ReadBytes(SessionPath()), session);
}

TEST_F(SettingsStoreTest, OpenProjectTakesANameInsideTheSettingsFolder) {
    platform::WriteFileBytes(AppSettingsFolder() + "profile_two.ini",
                             kBom + "[edLeftCompareDirectory.Text]\r\n>/two\r\n");
    TestWindow w;
    TBrenixProject* store = StoreOn(w);
    w.window->show();
    int loads = 0;
    store->OnProjectLoad = [&] { ++loads; };
    // A bare name resolves inside the settings folder, with the extension added.
    store->OpenProject("profile_two");
    EXPECT_EQ(store->ProjectFn, AppSettingsFolder() + "profile_two.ini");
    EXPECT_EQ(store->ProjectName, "profile_two");
    EXPECT_EQ(w.edLeftCompareDirectory->text(), "/two");
    EXPECT_EQ(loads, 1);

    // An extension given without a dot gets one, and the filter follows the extension until
    // SetFilter replaces it.
    store->SetProjectExtension("cfg");
    EXPECT_EQ(store->ProjectExtension(), ".cfg");
    EXPECT_EQ(store->Filter(), "Projects|*.cfg");
    store->SetFilter("Settings|*.set");
    EXPECT_EQ(store->Filter(), "Settings|*.set");
    store->OpenProject("/absolute/elsewhere");
    // An absolute path is kept as given, with only the extension appended.
    EXPECT_EQ(store->ProjectFn, "/absolute/elsewhere.cfg");
}

TEST_F(SettingsStoreTest, AnInactiveStoreWritesNothing) {
    TestWindow w;
    TBrenixProject* store = StoreOn(w);
    w.window->show();
    // An inactive store saves nothing and shows no message, and closing the window writes no
    // session file either.
    store->Active = false;
    EXPECT_FALSE(store->SaveProjectX());
    w.window->close();
    EXPECT_FALSE(platform::FileExists(SessionPath()));
    EXPECT_FALSE(platform::FileExists(SettingsPath()));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SettingsStoreTest, AStoreWithoutAFileAsksWhereToSave) {
    TestWindow w;
    TBrenixProject* store = StoreOn(w);
    // Outside single-project mode the store has no file after show, so a save must ask for one.
    store->SingleProjectMode = false;
    w.window->show();
    EXPECT_TRUE(store->ProjectFn.empty());
    EXPECT_EQ(store->Filter(), "Projects|*.ini");

    const std::string chosen = AppSettingsFolder() + "chosen_by_user";
    // The timer fires inside the modal dialog's event loop, while SaveProjectX is blocked waiting
    // for the dialog.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString(chosen));
        static_cast<QDialog*>(dialog)->accept();
    });
    w.edLeftCompareDirectory->setText("/asked");
    ASSERT_TRUE(store->SaveProjectX());
    // The chosen name had no extension, so ".ini" is added.
    EXPECT_EQ(store->ProjectFn, chosen + ".ini");
    EXPECT_EQ(store->ProjectName, "chosen_by_user");
    TStringList saved;
    LoadSettingsLines(chosen + ".ini", saved);
    EXPECT_EQ(ReadSection(saved, "edLeftCompareDirectory.Text"), ">/asked");

    // Cancelling the dialog saves nothing.
    store->ProjectFn.clear();
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    EXPECT_FALSE(store->SaveProjectX());
}

TEST_F(SettingsStoreTest, OnlyAWindowCanOwnTheStore) {
    TestWindow w;
    // A line edit is not a top-level window, so the store shows this message and, after show,
    // still has no file.
    auto* store = new TBrenixProject(w.edLeftCompareDirectory, w.settings, base);
    EXPECT_EQ(messages.shown, (std::vector<std::string>{"project: self.Owner is not TForm"}));
    w.window->show();
    EXPECT_TRUE(store->ProjectFn.empty());
}

}  // namespace
}  // namespace tandrel
