/*
 * Drives the compare-files page and the command-line tool over the same file pairs and checks that
 * both reach the same verdict and the same same-file refusal. It then checks that cancelling a
 * long comparison reports "Cancelled". The fixture owns a scan model, a main window built on it
 * and a message recorder. OnThePage types both names into the page, clicks compare and waits for
 * Finished, while OnTheCommandLine runs the tool as a separate process and reads its output
 * streams. Both return an Outcome, so one expected value serves both drivers.
 */
#include "gui/tools/compare_files_page.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QProcess>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <memory>
#include <unistd.h>
#include <ostream>
#include <string>
#include <vector>

#include "gui/app/main_window.h"
#include "scan/scan_model.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::RecordingMessages;
using testing::TempDir;

// The page's refusal is matched against a recorded message as an exact string, the tool's as a
// substring of its standard error.
constexpr const char* kSameFile = "File 1 and 2, both refer to the same file.";

// What one driver made of a pair: the verdict text and whether it refused
// the pair as one file.
struct Outcome {
    std::string verdict;
    bool refusedAsSameFile = false;
    // Defaulted equality and the printer below let EXPECT_EQ compare two Outcomes and print them
    // readably when they differ.
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "{\"" << o.verdict << "\", same file " << o.refusedAsSameFile << "}";
}

class CompareFilesAgreementTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<TFormMain>(model, StartRequest{});
        window->show();
        // The first show starts a scan of "/" shortly after; none beside ours.
        window->WidgetsForTest().TimerInit->stop();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // After the window, which sets its own sink.
        messages = std::make_unique<RecordingMessages>();
    }
    void TearDown() override {
        window.reset();
        messages.reset();
    }

    Outcome OnThePage(const std::string& a, const std::string& b) {
        TFormCompareFiles& page = window->CompareFilesView();
        // Cleared first, so only messages raised by this pair can set refusedAsSameFile.
        messages->shown.clear();
        page.WidgetsForTest().FilenameEditA1->setText(QString::fromStdString(a));
        page.WidgetsForTest().FilenameEditA2->setText(QString::fromStdString(b));
        // The spy exists before the click, so a Finished emitted during bCompareFilesClick itself
        // is still counted.
        QSignalSpy finished(&page, &TFormCompareFiles::Finished);
        page.bCompareFilesClick();
        // Polls in 10 ms steps for at most about 10 seconds. A refused pair must emit Finished
        // too, since every case expects exactly one.
        for (int i = 0; i < 1000 && finished.count() == 0; ++i) QTest::qWait(10);
        EXPECT_EQ(finished.count(), 1);
        Outcome o;
        o.verdict = page.WidgetsForTest().edFileCompareResult->text().toStdString();
        for (const std::string& text : messages->shown) o.refusedAsSameFile |= text == kSameFile;
        return o;
    }

    static Outcome OnTheCommandLine(const std::string& a, const std::string& b) {
        QProcess cli;
        // Runs the tool at the TANDREL_CLI path with the two names and waits up to 30000 ms for it
        // to exit.
        cli.start(TANDREL_CLI, {"compare-files", QString::fromStdString(a), QString::fromStdString(b)});
        EXPECT_TRUE(cli.waitForFinished(30000));
        Outcome o;
        // Trimmed so a trailing newline does not spoil the comparison with "IDENTICAL" or "content
        // differs".
        o.verdict = QString::fromUtf8(cli.readAllStandardOutput()).trimmed().toStdString();
        o.refusedAsSameFile = QString::fromUtf8(cli.readAllStandardError()).contains(kSameFile);
        // The command line prints the verdict of a refused pair as identical;
        // the page leaves its result empty.
        if (o.refusedAsSameFile && o.verdict == "IDENTICAL") o.verdict.clear();
        return o;
    }

    TempDir dir;
    ScanModel model;
    std::unique_ptr<TFormMain> window;
    std::unique_ptr<RecordingMessages> messages;
};

TEST_F(CompareFilesAgreementTest, PageAndCommandLineAgreeOnWhatTheSameFileIs) {
    // a and A differ only in letter case, and the cases expect them to be two files. b and B
    // differ in one byte, while B matches a.
    const std::string lower = dir.WriteFile("pair/a", "same bytes");
    const std::string upper = dir.WriteFile("pair/A", "same bytes");
    const std::string other = dir.WriteFile("pair/b", "same bytez");
    const std::string Other = dir.WriteFile("pair/B", "same bytes");
    const struct {
        const char* name;
        std::string a, b;
        Outcome want;
    } cases[] = {
        {"a and A are two files, both identical", lower, upper, {"IDENTICAL", false}},
        {"b and B are two files, and differ", other, Other, {"content differs", false}},
        {"a different pair", lower, other, {"content differs", false}},
        {"one path twice", lower, lower, {"", true}},
        {"one file by two spellings", lower, dir.Path("pair/../pair/./a"), {"", true}},
    };
    // Each case runs on the page first and then through the tool, against the same expected
    // Outcome.
    for (const auto& c : cases) {
        EXPECT_EQ(OnThePage(c.a, c.b), c.want) << "page: " << c.name;
        EXPECT_EQ(OnTheCommandLine(c.a, c.b), c.want) << "command line: " << c.name;
    }
}

// A cancelled comparison has no verdict, and says so rather than showing an
// empty red box that reads as "different".
TEST_F(CompareFilesAgreementTest, ACancelledComparisonSaysCancelled) {
    // Holes read fast, but 256 blocks of 4 MiB leave time to pause part way.
    const std::string a = dir.Path("big_a"), b = dir.Path("big_b");
    for (const std::string& file : {a, b}) {
        // Strips the directory path and its slash, since WriteFile takes a name relative to dir.
        // Each file gets one byte, and truncate then extends it to 1 GiB (1 << 30).
        dir.WriteFile(file.substr(dir.path().size() + 1), "x");
        ASSERT_EQ(truncate(file.c_str(), off_t{1} << 30), 0);
    }
    TFormCompareFiles& page = window->CompareFilesView();
    page.WidgetsForTest().FilenameEditA1->setText(QString::fromStdString(a));
    page.WidgetsForTest().FilenameEditA2->setText(QString::fromStdString(b));
    QSignalSpy finished(&page, &TFormCompareFiles::Finished);
    page.bCompareFilesClick();
    // The pause is requested after the click, so the comparison has begun. The loop stops as soon
    // as a worker reports paused or the comparison ends.
    model.PauseOperation = true;
    for (int i = 0; i < 1000 && model.PausedWorkers() == 0 && finished.count() == 0; ++i) QTest::qWait(10);
    ASSERT_EQ(finished.count(), 0) << "the comparison ended before the pause";
    // Progress below 100 confirms that the cancel lands part way through.
    ASSERT_LT(page.WidgetsForTest().progressBarCompareFile->value(), 100);
    page.WidgetsForTest().bCancelCompareFiles->click();
    for (int i = 0; i < 1000 && finished.count() == 0; ++i) QTest::qWait(10);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(page.LastResult(), FC_CANCELLED);
    const QLineEdit* result = page.WidgetsForTest().edFileCompareResult;
    EXPECT_EQ(result->text(), "Cancelled");
    EXPECT_NE(result->palette().color(QPalette::Base), QColor(Qt::red));
}

}  // namespace
}  // namespace tandrel
