/*
 * Builds the compare page's controls into the given page widget and compares the two typed files
 * byte for byte on a worker, through a TJobRunner that does not use the progress window. A click
 * checks that both files exist and are two different files. It then shows Pause and Cancel in
 * place of Compare and starts a TThreadCompareFile. Each tick copies the job's byte counters into
 * the bar, the label and the host's second status field. The done callback stores the verdict,
 * colours the result box and restores the buttons through Finish, which every path ends in. Pause
 * flips the model's PauseOperation flag, and Cancel goes to the runner.
 */
#include "gui/tools/compare_files_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/messages.h"
#include "compare/compare_cache.h"
#include "compare/file_compare_thread.h"
#include "compare/file_content_compare.h"
#include "gui/shell/view_host.h"
#include "platform/file_system.h"
#include "scan/scan_model.h"

namespace tandrel {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Sets the edit's base and text colours; the result box uses this for its neutral, green and red
// looks.
void Colour(QLineEdit* edit, const QColor& background, const QColor& text) {
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Text, text);
    edit->setPalette(palette);
}

}  // namespace

// Parenting the page object to the host window makes Qt delete it with the window; the runner
// takes the Tools job slot.
TFormCompareFiles::TFormCompareFiles(TViewHost& host, QWidget* page)
    : QObject(host.HostWindow()), host_(host), model_(host.Model()), runner_(host, TJobSlot::Tools) {
    setObjectName("FormCompareFiles");
    auto* grid = new QGridLayout;
    FilenameEditA1 = new QLineEdit(page);
    FilenameEditA1->setObjectName("FilenameEditA1");
    FilenameEditA2 = new QLineEdit(page);
    FilenameEditA2->setObjectName("FilenameEditA2");
    grid->addWidget(new QLabel("File1", page), 0, 0);
    grid->addWidget(FilenameEditA1, 0, 1);
    grid->addWidget(new QLabel("File2", page), 1, 0);
    grid->addWidget(FilenameEditA2, 1, 1);
    auto* buttons = new QHBoxLayout;
    bCompareFiles = new QPushButton("Compare", page);
    bCompareFiles->setObjectName("bCompareFiles");
    bPauseCompareFiles = new QPushButton("Pause", page);
    bPauseCompareFiles->setObjectName("bPauseCompareFiles");
    // Pause and Cancel stay hidden until a comparison starts; Finish hides them again.
    bPauseCompareFiles->hide();
    bCancelCompareFiles = new QPushButton("Cancel", page);
    bCancelCompareFiles->setObjectName("bCancelCompareFiles");
    bCancelCompareFiles->hide();
    buttons->addWidget(bCompareFiles);
    buttons->addWidget(bPauseCompareFiles);
    buttons->addWidget(bCancelCompareFiles);
    buttons->addStretch(1);
    progressBarCompareFile = new QProgressBar(page);
    progressBarCompareFile->setObjectName("progressBarCompareFile");
    // The bar holds a percentage, which ShowProgress computes.
    progressBarCompareFile->setRange(0, 100);
    progressBarCompareFile->setValue(0);
    progressBarCompareFile->hide();
    labelCompareStatus = new QLabel(page);
    labelCompareStatus->setObjectName("labelCompareStatus");
    edFileCompareResult = new QLineEdit(page);
    edFileCompareResult->setObjectName("edFileCompareResult");
    edFileCompareResult->setReadOnly(true);

    // The controls are appended to the page's vertical layout when it already has one.
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    if (!layout) layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addWidget(progressBarCompareFile);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(new QLabel("Compare status:", page));
    statusRow->addWidget(labelCompareStatus, 1);
    layout->addLayout(statusRow);
    layout->addWidget(edFileCompareResult);
    layout->addStretch(1);

    connect(bCompareFiles, &QPushButton::clicked, this, &TFormCompareFiles::bCompareFilesClick);
    connect(bPauseCompareFiles, &QPushButton::clicked, this, [this] {
        ScanModel& model = host_.Model();
        // The caption follows the flag's new value, so it reads Resume while paused.
        model.PauseOperation = !model.PauseOperation.load();
        bPauseCompareFiles->setText(model.PauseOperation.load() ? "Resume" : "Pause");
    });
    connect(bCancelCompareFiles, &QPushButton::clicked, this, [this] { runner_.Cancel(); });
}

TFormCompareFiles::~TFormCompareFiles() = default;

void TFormCompareFiles::SetStandalone(const std::string& file1, const std::string& file2) {
    FilenameEditA1->setText(Q(file1));
    FilenameEditA2->setText(Q(file2));
}

void TFormCompareFiles::bCompareFilesClick() {
    // A second click while a comparison runs is ignored.
    if (Running()) return;
    ScanModel& model = host_.Model();
    // The controls are reset before the checks, so an early return through Finish still leaves
    // them in their idle state.
    Colour(edFileCompareResult, Qt::white, Qt::black);
    edFileCompareResult->setText("Comparing...");
    labelCompareStatus->clear();
    bCompareFiles->hide();
    progressBarCompareFile->setValue(0);
    progressBarCompareFile->show();
    bCancelCompareFiles->show();
    bPauseCompareFiles->show();
    bPauseCompareFiles->setText("Pause");

    const std::string file1 = FilenameEditA1->text().toStdString();
    const std::string file2 = FilenameEditA2->text().toStdString();
    // Each refused start clears the result box, so Finish copies an empty text to the status line.
    if (!platform::FileExists(file1)) {
        host_.AddErrorLine("file: " + file1 + " not found");
        edFileCompareResult->clear();
        Finish();
        return;
    }
    if (!platform::FileExists(file2)) {
        host_.AddErrorLine("file: " + file2 + " not found");
        edFileCompareResult->clear();
        Finish();
        return;
    }
    // Two names of one file are refused, because comparing a file with itself proves nothing.
    if (SameFilePath(file1, file2)) {
        GetMessages().ShowMessage(MessageKind::Info, "File 1 and 2, both refer to the same file.");
        edFileCompareResult->clear();
        Finish();
        return;
    }
    result_ = FC_EMPTY;
    // The page compares what is on disk now: the cache is not asked.
    auto job = std::make_unique<TThreadCompareFile>(model, host_.Comparisons());
    job->Init(file1, file2, false);
    // The page's own bar and buttons stand for the progress window.
    runner_.Run(std::move(job), {.window = false},
                {.tick = [this](TThreadCompareFile& running) { ShowProgress(running); },
                 .done =
                     [this](TThreadCompareFile& ended) {
                         // The counters are shown once more, so the bar reflects the last bytes
                         // read before the verdict replaces it.
                         ShowProgress(ended);
                         result_ = ended.compareStatus.load();
                         // Clears the second status field that the ticks kept filling.
                         host_.SetStatus2(nullptr, "");
                         ShowResult(result_.load());
                         Finish();
                     }});
}

void TFormCompareFiles::ShowProgress(TThreadCompareFile& job) {
    const auto done = static_cast<std::int64_t>(job.totalBytesRead.load());
    const auto size = static_cast<std::int64_t>(job.fileSize.load());
    // A size of zero or less (not yet known) leaves the display as it is, which also keeps the
    // division below from dividing by zero.
    if (size <= 0) return;
    const std::string text = BlockProgressInMiB(done, size);
    host_.SetStatus2(nullptr, text);
    labelCompareStatus->setText(Q(text));
    // The division is done in 64 bits: for example, 50 MiB read of 200 MiB gives 50 * 100 / 200 =
    // 25.
    progressBarCompareFile->setValue(static_cast<int>(done * 100 / size));
}

void TFormCompareFiles::ShowResult(TFileCompareResult result) {
    // A cancelled comparison has no verdict: neither green nor red.
    if (result == FC_CANCELLED) {
        edFileCompareResult->setText("Cancelled");
        Colour(edFileCompareResult, Qt::white, Qt::black);
        return;
    }
    // Every result other than identical or cancelled, errors included, is shown in red with its
    // text from CompareResultText.
    edFileCompareResult->setText(Q(std::string(CompareResultText(result))));
    if (result == FC_IDENTICAL)
        Colour(edFileCompareResult, QColor(0, 128, 0), Qt::white);
    else
        Colour(edFileCompareResult, Qt::red, Qt::white);
}

void TFormCompareFiles::Finish() {
    // The main status line takes over the result box's text, which is the verdict after a run and
    // empty after a refused start.
    host_.SetStatus(nullptr, edFileCompareResult->text().toStdString());
    bCompareFiles->show();
    progressBarCompareFile->hide();
    bCancelCompareFiles->hide();
    bPauseCompareFiles->hide();
    // Finished is emitted on every path, carrying whatever result_ holds at this point.
    emit Finished(result_.load());
}

}  // namespace tandrel
