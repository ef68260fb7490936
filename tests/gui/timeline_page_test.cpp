/*
 * Drives the timeline page of the main window against a temporary folder of snapshot files and
 * checks what it shows. SetUp writes three snapshots of the root /d/ a month apart, plus one of
 * another root, then opens the window and points the page's snapshot field at the folder. Show
 * asks for a folder's history and waits for the page's Finished signal. Each test reads the result
 * back the way a user would meet it: through the accessibility table of the lists, the chart's
 * points and description, the Messages log and the signals the page emits.
 */
#include "gui/compare/timeline_page.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "common/text_file.h"
#include "gui/app/main_window.h"
#include "gui/widgets/list_view_ex.h"
#include "gui/widgets/timeline_chart.h"
#include "scan/scan_model.h"
#include "scan/snapshot_file.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::RecordingMessages;
using testing::TempDir;

// Builds one file line of a snapshot body from fields joined by '|'. Only the name and the size
// vary between the test files, so the sizes alone drive every total checked below.
std::string File(const std::string& name, std::int64_t size) {
    return name + "|" + std::to_string(size) + "|2024-01-01 00:00:00.000|2024-01-01 00:00:00.000|32";
}

class TimelinePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Sizes per snapshot: January has 10 + 100 = 110 bytes, February adds z in b/ for 5110,
        // and March grows y to 900 and z to 6000 for 6910. The fourth snapshot has a different
        // root and a date between the others, so it must be left out rather than sorted in.
        Snapshot("1.snapshot", "2024-01-01 10:00:00.000", {"|/d/", File("x", 10), "|/d/a/", File("y", 100)});
        Snapshot("2.snapshot", "2024-02-01 10:00:00.000",
                 {"|/d/", File("x", 10), "|/d/a/", File("y", 100), "|/d/b/", File("z", 5000)});
        Snapshot("3.snapshot", "2024-03-01 10:00:00.000",
                 {"|/d/", File("x", 10), "|/d/a/", File("y", 900), "|/d/b/", File("z", 6000)});
        Snapshot("other.snapshot", "2024-02-15 10:00:00.000", {"|/elsewhere/", File("q", 1)});
        window = std::make_unique<TFormMain>(model, StartRequest{});
        window->show();
        window->WidgetsForTest().TimerInit->stop();  // no scan of "/" beside ours
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        messages = std::make_unique<RecordingMessages>();
        // The page reads snapshots from the folder named in this field, so every Show below
        // searches the temp directory.
        page().WidgetsForTest().edTimelineSnapshots->setText(QString::fromStdString(dir.path()));
    }
    void TearDown() override {
        window.reset();
        messages.reset();
    }
    // The body is taken by value so the format marker can be put in front. After that, body[1] is
    // the first folder line, for example "|/d/", and its text after the leading '|' ("/d/")
    // becomes the root written into the header.
    void Snapshot(const std::string& name, const std::string& created, TStringList body) {
        body.insert(body.begin(), "|files.v2|");
        const std::string root = body[1].substr(1);
        ASSERT_TRUE(
            SaveExtendedVolume(body, dir.Path(name), LinesToText(BuildSnapshotHeader(root, created, name, {}))));
    }
    TFormTimeline& page() { return window->TimelineView(); }
    void Show(const std::string& folder) {
        // The spy is attached before ShowFolder so that a Finished emitted during the call is not
        // missed. The wait is skipped in that case, because waiting after the signal has already
        // come would only run out the 20 s limit.
        QSignalSpy done(&page(), &TFormTimeline::Finished);
        page().ShowFolder(folder);
        if (done.count() == 0) {
            ASSERT_TRUE(done.wait(20000));
        }
    }
    // The rows of a list as assistive technology reads them.
    static std::vector<std::vector<std::string>> Read(TListViewEx* list) {
        QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(list)->tableInterface();
        std::vector<std::vector<std::string>> rows;
        // Rows and columns come from the accessible table, so the texts are the cells as
        // displayed, units included, such as "110b".
        for (int row = 0; row < table->rowCount(); ++row) {
            rows.emplace_back();
            for (int column = 0; column < table->columnCount(); ++column)
                rows.back().push_back(table->cellAt(row, column)->text(QAccessible::Name).toStdString());
        }
        return rows;
    }

    TempDir dir;
    ScanModel model;
    std::unique_ptr<TFormMain> window;
    std::unique_ptr<RecordingMessages> messages;
};

TEST_F(TimelinePageTest, TheChartAndItsRowsShowTheFolderOverTheSnapshots) {
    window->miToolsMenuGenericClick(window->WidgetsForTest().miTimeline);
    EXPECT_TRUE(window->IsPageVisible(window->WidgetsForTest().tsTimeline));
    Show("/d");
    TFormTimelineUi& ui = page().WidgetsForTest();
    const std::vector<std::vector<std::string>> rows = Read(ui.lvTimelinePoints);
    // One row per snapshot holding /d: other.snapshot adds no row.
    ASSERT_EQ(rows.size(), 3u);
    // Date, Size, Files, Folders, Change, Snapshot.
    EXPECT_EQ(rows[0][0], "2024-01-01 10:00:00");
    // 110b is January's 10 + 100 bytes.
    EXPECT_EQ(rows[0][1], "110b");
    EXPECT_EQ(rows[1][2], "3");
    EXPECT_EQ(rows[1][3], "2");
    // Change is measured against the previous point: 5110 - 110 = 5000 bytes, shown as 5000 / 1024
    // = 4.88KB.
    EXPECT_EQ(rows[1][4], "+4.88KB");
    EXPECT_EQ(rows[2][5], dir.Path("3.snapshot"));
    ASSERT_EQ(ui.chartTimeline->Points().size(), 3u);
    // March holds 6910 bytes, and 6910 / 1024 = 6.75KB.
    EXPECT_EQ(ui.chartTimeline->Points()[2].yText.toStdString(), "6.75KB");
    EXPECT_NE(ui.chartTimeline->accessibleDescription().indexOf("3 snapshots"), -1);
    // The other root is left out, with a line in Messages.
    EXPECT_NE(window->WidgetsForTest().edErrorLog->toPlainText().indexOf("other.snapshot"), -1);

    // First to last: b/ appeared, a/ grew.
    EXPECT_EQ(Read(ui.lvTimelineGrowth), (std::vector<std::vector<std::string>>{{"/d/b/", "0b", "5.86KB", "+5.86KB"},
                                                                                {"/d/a/", "100b", "900b", "+800b"}}));
    // Two points chosen on the chart: the ranking follows them.
    const QPointF second = ui.chartTimeline->PointPosition(1);
    // Clicking the second and third points picks February and March as the pair. b/ then grows
    // from 5000 to 6000 bytes, +1000b, and still ranks above a/ with its +800b.
    const QPointF third = ui.chartTimeline->PointPosition(2);
    QTest::mouseClick(ui.chartTimeline, Qt::LeftButton, {}, second.toPoint());
    QTest::mouseClick(ui.chartTimeline, Qt::LeftButton, {}, third.toPoint());
    std::vector<std::vector<std::string>> ranked;
    // Each ranked row is read through the page's own cell text, four columns per row.
    for (int row = 0; row < ui.lvTimelineGrowth->ItemsCount(); ++row) {
        ranked.emplace_back();
        for (int column = 0; column < 4; ++column)
            ranked.back().push_back(page().GrowthCellText(row, column).toStdString());
    }
    EXPECT_EQ(ranked, (std::vector<std::vector<std::string>>{{"/d/b/", "4.88KB", "5.86KB", "+1000b"},
                                                             {"/d/a/", "100b", "900b", "+800b"}}));

    // A double-click compares the two snapshots, older on the left.
    QSignalSpy compare(&page(), &TFormTimeline::CompareRequested);
    // The signal's arguments are the older snapshot path, the newer one, and the folder with its
    // trailing slash.
    page().OpenComparison(1);
    ASSERT_EQ(compare.count(), 1);
    EXPECT_EQ(compare.at(0).at(0).toString().toStdString(), dir.Path("2.snapshot"));
    EXPECT_EQ(compare.at(0).at(1).toString().toStdString(), dir.Path("3.snapshot"));
    EXPECT_EQ(compare.at(0).at(2).toString().toStdString(), "/d/");
}

TEST_F(TimelinePageTest, AFolderNoSnapshotHoldsSaysSo) {
    Show("/nowhere");
    // No snapshot holds /nowhere, so the history is empty and the chart's accessible description
    // says so.
    EXPECT_TRUE(page().History().points.empty());
    EXPECT_EQ(page().WidgetsForTest().chartTimeline->accessibleDescription(), "No snapshot holds the folder");
    Show("relative/path");  // refused with a message, nothing run
    EXPECT_FALSE(messages->shown.empty());
}

}  // namespace
}  // namespace tandrel
