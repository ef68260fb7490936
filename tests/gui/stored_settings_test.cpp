// A settings file holding every key, as the program has written it since its
// first release: each value reaches the control that shows it, and saving
// again writes the very same bytes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>
#include <filesystem>
#include <memory>

#include "common/app_folders.h"
#include "common/paths.h"
#include "compare/duplicate_finder.h"
#include "gui/app/main_window.h"
#include "gui/app/brenix_project.h"
#include "gui/widgets/radio_group.h"
#include "platform/file_system.h"
#include "scan/scan_model.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::ReadBytes;

// Each test starts with the settings folder removed, so nothing saved by an earlier run can mix
// with the stored file under test.
class StoredSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::remove_all(AppSettingsFolder()); }

    // Looks up a child of the window by object name and type. When none is found, it records a
    // non-fatal failure naming the control and returns null, so the remaining checks still run.
    template <typename T = QLineEdit>
    T* Control(const char* name) {
        T* control = window->findChild<T*>(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    // Yields an empty string for a missing control, whose failure Control has already recorded.
    std::string Text(const char* name) {
        QLineEdit* edit = Control(name);
        return edit ? edit->text().toStdString() : std::string();
    }
    // A missing control reads as unchecked, so an EXPECT_FALSE on it adds no second failure beyond
    // the one Control records.
    bool Checked(const char* name) {
        auto* box = Control<QAbstractButton>(name);
        return box && box->isChecked();
    }
    // A null list yields an empty list, which then fails the comparison instead of crashing.
    static QStringList Items(const QListWidget* list) {
        QStringList items;
        for (int i = 0; list && i < list->count(); ++i) items << list->item(i)->text();
        return items;
    }

    ScanModel model;
    testing::RecordingMessages messages;
    // Members are destroyed in reverse order, so the window goes before the model it was built on.
    std::unique_ptr<TFormMain> window;
};

TEST_F(StoredSettingsTest, EveryKeyReachesItsControlAndSavesBackToTheSameBytes) {
    const std::string stored = ReadBytes(TANDREL_TEST_DATA "/settings_every_key.ini");
    ASSERT_FALSE(stored.empty());
    // The window is built before the file is written because its settings object supplies the
    // file's path. The checks after show() rely on the values being taken from the file written
    // here.
    window = std::make_unique<TFormMain>(model, StartRequest{});
    const std::string ini = window->ApplicationSettings()->SettingsFile();
    // SetUp removed the settings folder, so the folder has to be created again before the write.
    ASSERT_TRUE(platform::ForceFolders(ExtractFilePath(ini)));
    ASSERT_TRUE(platform::WriteFileBytes(ini, stored));
    // Kept duplicate searches are listed only while their results exist.
    for (const char* search : {"/srv/photos;/srv/backup", "/srv/music"})
        ASSERT_TRUE(platform::WriteFileBytes(DuplicatesResultsFile(search), "results"));

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    EXPECT_EQ(Text("edLeftCompareDirectory"), "/srv/left/");
    EXPECT_EQ(Text("edRightCompareDirectory"), "/srv/right/");
    EXPECT_EQ(Text("edCompareFilter"), "*.jpg");
    EXPECT_EQ(Text("edRenameFilter"), "*.txt");
    EXPECT_EQ(Text("edRenameDirectory"), "/srv/Ünïcode 名");
    EXPECT_EQ(Text("edBrenixRCSPath"), "/srv/rcs/");
    EXPECT_EQ(Text("edBrenixRCS_Extensions"), "*.cpp; *.h");
    EXPECT_EQ(Text("edBrenixRCSFilter_exclude"), "build;/tmp");
    EXPECT_EQ(Text("edBrenixRCSFilter_include"), "[src]");
    EXPECT_EQ(Text("edBrenixRCSProgram"), "rcsdiff");
    EXPECT_EQ(Text("edTreemapDirectory"), "/srv/tree");
    EXPECT_EQ(Text("dirEdit1"), "/srv/older.snapshot");
    EXPECT_EQ(Text("dirEdit2"), "/srv/live");
    EXPECT_EQ(Text("edWinMergePath"), "kdiff3");
    // Not every key lands in a control: this one is checked on the model.
    EXPECT_EQ(model.SnapshotsPath, "/tmp");
    // Where Control returns null the value check is skipped, since the missing control has already
    // failed the test.
    if (auto* minSize = Control<QSpinBox>("edDuplicatesMinSize")) {
        EXPECT_EQ(minSize->value(), 12);
    }
    if (auto* colors = Control<TRadioGroup>("rgFolderColors")) {
        EXPECT_EQ(colors->itemIndex(), 1);
    }
    EXPECT_EQ(Items(Control<QListWidget>("lbHistory")), QStringList({"/srv/dest one", "/srv/dest two"}));
    if (auto* results = Control<QWidget>("panelSearchResults")) {
        EXPECT_EQ(results->geometry(), QRect(30, 140, 320, 200));
    }
    EXPECT_TRUE(Checked("cbCloseOnSelect"));
    EXPECT_TRUE(Checked("cbShowDynamicMenu"));
    EXPECT_FALSE(Checked("cbAutoUpdateTreemap"));
    EXPECT_FALSE(Checked("cbIncludeFreeSpace"));
    EXPECT_TRUE(Checked("cbMonitorChanges"));
    EXPECT_TRUE(Checked("cbHardLinksOnce"));

    // The duplicates page takes the last search and the kept ones when shown.
    TFormMainUi& ui = window->WidgetsForTest();
    ui.miDuplicateFiles->trigger();
    EXPECT_EQ(Text("edPathList"), "/srv/photos;/srv/backup");
    // The combo lists exactly the two searches whose results files were written above, in this
    // order.
    if (auto* sessions = Control<QComboBox>("cbSessions")) {
        QStringList listed;
        for (int i = 0; i < sessions->count(); ++i) listed << sessions->itemText(i);
        EXPECT_EQ(listed, QStringList({"/srv/photos;/srv/backup", "/srv/music"}));
    }

    // Equal bytes mean every key is written back with the same name, value, order and encoding as
    // in the stored file.
    ASSERT_TRUE(window->ApplicationSettings()->SaveProjectX());
    EXPECT_EQ(ReadBytes(ini), stored);
}

}  // namespace
}  // namespace tandrel
