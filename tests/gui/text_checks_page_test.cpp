/*
 * Drives the text-checks page of the main window through its buttons and checks what lands on
 * disk, in the results list and in the messages. The fixture shows a window, stops its start-up
 * scan, opens the file operations tab and points the page at one temporary folder, with the log
 * files in another. Click presses a button and waits for the page's Finished signal.
 * ReadAsScreenReader reads the results back as assistive technology sees them. RecordingMessages
 * answers the confirmation questions and keeps the questions asked and the messages shown.
 */
#include "gui/tools/text_checks_page.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>

#include "gui/app/main_window.h"
#include "gui/widgets/list_view_ex.h"
#include "scan/scan_model.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::ReadBytes;
using testing::RecordingMessages;
using testing::TempDir;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The list as assistive technology reads it: per file name, its cells by
// column header.
using Table = std::map<QString, std::map<QString, QString>>;
// Rows are keyed by their File cell. Two listed files with the same name in different folders
// would collapse into one entry, and a row without a File column lands under the empty key.
Table ReadAsScreenReader(TListViewEx& lv) {
    // A model reset drops the cells the accessibility layer keeps only while a
    // screen reader listens; read through a fresh table interface.
    if (QAccessibleInterface* old = QAccessible::queryAccessibleInterface(&lv))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&lv);
    Table table;
    // Without an accessible table the result is empty, which fails the size checks in the tests.
    if (!list || !list->tableInterface()) return table;
    QAccessibleTableInterface* cells = list->tableInterface();
    for (int row = 0; row < cells->rowCount(); ++row) {
        std::map<QString, QString> byHeader;
        for (int column = 0; column < cells->columnCount(); ++column) {
            QAccessibleInterface* cell = cells->cellAt(row, column);
            if (!cell || !cell->tableCellInterface()) continue;
            const QList<QAccessibleInterface*> headers = cell->tableCellInterface()->columnHeaderCells();
            // Only cells with exactly one column header are recorded, mapping the header name to
            // the cell text.
            if (headers.size() == 1) byHeader[headers[0]->text(QAccessible::Name)] = cell->text(QAccessible::Name);
            // Handed over unowned and unregistered: registered only to be freed.
            for (QAccessibleInterface* header : headers)
                QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(header));
        }
        table[byHeader["File"]] = byHeader;
    }
    return table;
}

// Returns the permission bits together with the setuid, setgid and sticky bits, or 0 when stat
// fails, so a lost file fails a comparison with 0755.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class TextChecksPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<TFormMain>(model, StartRequest{});
        window->show();
        // The first show starts a scan of "/" shortly after; none beside ours.
        if (auto* init = window->findChild<QTimer*>("TimerInit")) init->stop();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        messages = std::make_unique<RecordingMessages>();
        TFormMainUi& ui = window->WidgetsForTest();
        ui.pcMain->setCurrentWidget(ui.tsFileOperations);
        TTextCheckOptions options;
        // The logs sit in their own temporary folder, apart from the folder that is searched.
        options.logs = {logs.Path("x.log"), logs.Path("error1.log"), logs.Path("error2.log")};
        Page().SetOptionsForTest(options);
        Ui().DirectoryEdit3->setText(Q(dir.path()));
        Ui().edFilesWithTabFilter->setText("*");
    }
    // The window goes before the message recorder, the reverse of the order SetUp made them in.
    void TearDown() override {
        window.reset();
        messages.reset();
    }

    TFormTextChecks& Page() { return window->TextChecksView(); }
    TFormTextChecksUi& Ui() { return Page().WidgetsForTest(); }
    TFormMainUi& MainUi() { return window->WidgetsForTest(); }

    // The spy is made before the click, so a Finished emitted during click() still counts. The
    // loop gives up after about 10 seconds (1000 waits of 10 ms), and exactly one emission is
    // required.
    void Click(QPushButton* button) {
        QSignalSpy finished(&Page(), &TFormTextChecks::Finished);
        button->click();
        for (int i = 0; i < 1000 && finished.count() == 0; ++i) QTest::qWait(10);
        ASSERT_EQ(finished.count(), 1);
    }

    ScanModel model;
    std::unique_ptr<TFormMain> window;
    std::unique_ptr<RecordingMessages> messages;
    TempDir dir, logs;
};

TEST_F(TextChecksPageTest, ListsCrLfFilesInColumnsAndConvertsThemOnlyAfterAsking) {
    const std::string lf = dir.WriteFile("notes.txt", "a\nb\n");
    const std::string dos = dir.WriteFile("dos.txt", "a\r\nb\r\n");
    const std::string mixed = dir.WriteFile("sub/mixed.txt", "a\r\nb\nc\r\n");
    const std::string script = dir.WriteFile("run.sh", "#!/bin/sh\r\necho hi\r\n");
    // Made executable so the conversion can be shown to keep the mode, which is checked as 0755
    // later.
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    const std::string locked = dir.WriteFile("locked.txt", "x\r\n");
    // Made read-only so the first conversion has to refuse it.
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);

    EXPECT_EQ(Ui().bFindCrLfFiles->text(), "Find files with CR LF line ends");
    EXPECT_EQ(Ui().bConvertCrLfToLf->text(), "Convert CR LF to LF");
    Click(Ui().bFindCrLfFiles);
    Table table = ReadAsScreenReader(*Ui().lvTextCheckResults);
    // Four rows: dos.txt, mixed.txt, run.sh and locked.txt; notes.txt has only LF ends.
    ASSERT_EQ(table.size(), 4u);
    // mixed.txt holds a\r\nb\nc\r\n: 2 CR LF ends, 1 LF end, and 3 + 2 + 3 = 8 bytes. Its Modified
    // cell is copied from the table because the time varies, and it is checked by its year prefix
    // instead.
    const std::map<QString, QString> mixedRow = {{"File", "mixed.txt"},
                                                 {"Folder", Q(dir.Path("sub/"))},
                                                 {"CR LF line ends", "2"},
                                                 {"LF line ends", "1"},
                                                 {"Size", "8"},
                                                 {"Modified", table["mixed.txt"]["Modified"]}};
    EXPECT_EQ(table["mixed.txt"], mixedRow);
    EXPECT_TRUE(table["mixed.txt"]["Modified"].startsWith(QString::number(QDate::currentDate().year())));
    EXPECT_EQ(table["run.sh"]["CR LF line ends"], "2");
    EXPECT_FALSE(table.count("notes.txt"));
    TListViewEx& lv = *Ui().lvTextCheckResults;
    // By name the order is dos.txt, locked.txt, mixed.txt, run.sh, so run.sh is the last row.
    ColumnClick(lv, lv.ColumnIndexOfCaption("File"));
    EXPECT_EQ(lv.GetText_K(0, 0), "dos.txt");
    EXPECT_EQ(lv.GetText_K(3, 0), "run.sh");
    // Counts start with the largest.
    ColumnClick(lv, lv.ColumnIndexOfCaption("CR LF line ends"));
    // locked.txt has 1 CR LF end against 2 for each other file, so it sorts last.
    EXPECT_EQ(lv.GetText_K(3, 0), "locked.txt");

    // Cancel changes nothing.
    messages->answer = MessageAnswer::Cancel;
    Click(Ui().bConvertCrLfToLf);
    ASSERT_EQ(messages->questions.size(), 1u);
    const std::string& question = messages->questions[0];
    // The question gives the count of 4 and names each listed path.
    EXPECT_TRUE(question.starts_with("Are you sure you want to convert the CR LF line ends of 4 files to LF?"))
        << question;
    for (const std::string& file : {dos, mixed, script, locked})
        EXPECT_NE(question.find(file), std::string::npos) << file;
    EXPECT_EQ(ReadBytes(dos), "a\r\nb\r\n");
    EXPECT_EQ(ReadBytes(mixed), "a\r\nb\nc\r\n");
    EXPECT_EQ(ReadBytes(script), "#!/bin/sh\r\necho hi\r\n");
    // All four rows stay listed after Cancel.
    EXPECT_EQ(Ui().lvTextCheckResults->ItemsCount(), 4);

    messages->answer = MessageAnswer::Ok;
    // With Ok a second question is asked and three files are converted, while the mode of run.sh
    // and the LF-only notes.txt stay untouched.
    Click(Ui().bConvertCrLfToLf);
    EXPECT_EQ(messages->questions.size(), 2u);
    EXPECT_EQ(ReadBytes(dos), "a\nb\n");
    EXPECT_EQ(ReadBytes(mixed), "a\nb\nc\n");
    EXPECT_EQ(ReadBytes(script), "#!/bin/sh\necho hi\n");
    EXPECT_EQ(ModeOf(script), 0755u);
    EXPECT_EQ(ReadBytes(lf), "a\nb\n");
    // The read-only file is refused, said so, and stays listed.
    EXPECT_EQ(ReadBytes(locked), "x\r\n");
    EXPECT_TRUE(MainUi().edErrorLog->toPlainText().contains(Q("File is read-only, not changed: " + locked)));
    // The status counts 3, leaving out the refused read-only file.
    EXPECT_EQ(MainUi().LabelStatus->text(), "Files converted to LF: 3");
    table = ReadAsScreenReader(*Ui().lvTextCheckResults);
    // Converted files leave the list, so only the refused one remains.
    ASSERT_EQ(table.size(), 1u);
    EXPECT_TRUE(table.count("locked.txt"));

    // With the read-only flag to be removed, and Ok still set as the answer, the remaining file is
    // converted and leaves the list. A fresh search then finds no CR LF file on disk.
    Ui().chkRemoveReadOnlyFlag->setChecked(true);
    Click(Ui().bConvertCrLfToLf);
    EXPECT_EQ(ReadBytes(locked), "x\n");
    EXPECT_EQ(Ui().lvTextCheckResults->ItemsCount(), 0);
    Click(Ui().bFindCrLfFiles);
    EXPECT_EQ(Ui().lvTextCheckResults->ItemsCount(), 0);
}

TEST_F(TextChecksPageTest, ListsFilesWithTabsInColumnsAndConvertsNothingFromThatList) {
    dir.WriteFile("tab.php", "<?php\r\n\techo 1;\r\n");
    dir.WriteFile("none.php", "<?php\n  echo 1;\n");
    EXPECT_EQ(Ui().bFindFilesWithTab->text(), "Find files with tabs");
    Click(Ui().bFindFilesWithTab);
    const Table table = ReadAsScreenReader(*Ui().lvTextCheckResults);
    ASSERT_EQ(table.size(), 1u);
    const std::map<QString, QString>& row = table.at("tab.php");
    EXPECT_EQ(row.at("Folder"), Q(dir.path() + "/"));
    EXPECT_EQ(row.at("Lines with tabs"), "1");
    EXPECT_EQ(row.at("First line with a tab"), "2");
    EXPECT_EQ(row.at("Size"), "17");
    // The tab results carry no line-end columns even though tab.php has CR LF ends.
    EXPECT_EQ(row.count("CR LF line ends"), 0u);

    // The list holds no line-end findings: nothing is asked, nothing changes.
    Click(Ui().bConvertCrLfToLf);
    EXPECT_TRUE(messages->questions.empty());
    // A message is shown in place of the question.
    ASSERT_EQ(messages->shown.size(), 1u);
    EXPECT_EQ(ReadBytes(dir.Path("tab.php")), "<?php\r\n\techo 1;\r\n");

    // A folder that does not exist gives a message naming it, and the list from the last search
    // stays as it was.
    Ui().DirectoryEdit3->setText(Q(dir.Path("missing")));
    Click(Ui().bFindFilesWithTab);
    ASSERT_EQ(messages->shown.size(), 2u);
    EXPECT_EQ(messages->shown[1], "Folder not found: " + dir.Path("missing"));
    EXPECT_EQ(Ui().lvTextCheckResults->ItemsCount(), 1);
}

}  // namespace
}  // namespace tandrel
