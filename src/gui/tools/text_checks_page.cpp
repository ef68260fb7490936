/*
 * Runs three background jobs on the host's tools slot through a TThreadTextChecks worker: finding
 * files with CR LF line ends, finding files with tabs, and converting the listed CR LF files to
 * LF. A search fills files_, and rows_.LvItems holds pointers into it. The virtual list view draws
 * each cell through CellText and reorders rows through SortRows. shown_ records which search the
 * list holds; it picks the column set and the meaning of the two count columns, and conversion is
 * allowed only when it is the CR LF search. Each entry point emits Finished once, at once on a
 * refusal, or from End when the runner reports the worker done.
 */
#include "gui/tools/text_checks_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>
#include <string>

#include "common/compare.h"
#include "common/date_time.h"
#include "common/format_numbers.h"
#include "common/message_routines.h"
#include "common/strings.h"
#include "gui/shell/view_host.h"
#include "gui/widgets/accessible_names.h"
#include "gui/widgets/list_view_ex.h"
#include "platform/file_system.h"
#include "scan/scan_model.h"

namespace tandrel {

namespace {

// Both conversions go through UTF-8, the encoding QString::fromStdString and toStdString use.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// Both searches show name, folder, two counts, size and time; the counts
// differ.
enum TResultColumn { ColName, ColFolder, ColCount1, ColCount2, ColSize, ColModified };
// Each entry's text before the first colon is the caption that DesignedColumn matches; only the
// two count captions differ between the lists.
const QStringList kCrLfColumns = {"File:220:L:0",           "Folder:380:L:0", "CR LF line ends:110:R:101",
                                  "LF line ends:100:R:101", "Size:90:R:101",  "Modified:150:L:101"};
const QStringList kTabColumns = {
    "File:220:L:0",  "Folder:380:L:0",    "Lines with tabs:110:R:101", "First line with a tab:140:R:0",
    "Size:90:R:101", "Modified:150:L:101"};

// The question lists this many files at most, then how many more.
constexpr std::size_t kListedInQuestion = 20;

// For tabs, the number of lines with tabs; for CR LF, the number of CR LF ends.
std::int64_t Count1(TTextCheckJob search, const TTextCheckFile& file) {
    return search == TTextCheckJob::FindTabs ? file.tabs.lines : file.lineEnds.crLf;
}

// For tabs, the first line holding a tab; for CR LF, the number of bare LF ends.
std::int64_t Count2(TTextCheckJob search, const TTextCheckFile& file) {
    return search == TTextCheckJob::FindTabs ? file.tabs.firstLine : file.lineEnds.lf;
}

// Compares instead of subtracting, so the 64-bit difference can never overflow an int result.
int CompareInt64(std::int64_t a, std::int64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// An unknown column makes every pair equal.
int CompareColumn(TTextCheckJob search, int column, const TTextCheckFile& a, const TTextCheckFile& b) {
    switch (column) {
        case ColName:
            return CompareLogical(a.name, b.name);
        case ColFolder:
            return ComparePaths(a.folder, b.folder);
        case ColCount1:
            return CompareInt64(Count1(search, a), Count1(search, b));
        case ColCount2:
            return CompareInt64(Count2(search, a), Count2(search, b));
        case ColSize:
            return CompareInt64(a.size, b.size);
        case ColModified:
            return a.modified < b.modified ? -1 : a.modified > b.modified ? 1 : 0;
        default:
            return 0;
    }
}

const QStringList& DesignedColumns(TTextCheckJob search) {
    return search == TTextCheckJob::FindTabs ? kTabColumns : kCrLfColumns;
}

// The designed place of a column the user may have moved, -1 for none.
int DesignedColumn(const QStringList& designed, const QString& caption) {
    for (int i = 0; i < designed.size(); ++i)
        if (designed[i].section(':', 0, 0) == caption) return i;
    return -1;
}

// The sort column is cleared first, so a sort chosen on the other search's columns is not carried
// over.
void SetColumns(TListViewEx& lv, const QStringList& lines) {
    lv.ClearSortColumn();
    lv.ReplaceDesignedColumns(lines);
}

// For 23 files the question lists the first 20 paths, then "... and 3 more"; exactly one file
// gives the singular "file".
std::string ConvertQuestion(const TStringList& files) {
    std::string text = "Are you sure you want to convert the CR LF line ends of " +
                       FormatCount(static_cast<double>(files.size())) + (files.size() == 1 ? " file" : " files") +
                       " to LF?\n";
    for (std::size_t i = 0; i < files.size() && i < kListedInQuestion; ++i) text += "\n" + files[i];
    if (files.size() > kListedInQuestion)
        text += "\n... and " + FormatCount(static_cast<double>(files.size() - kListedInQuestion)) + " more";
    return text;
}

}  // namespace

TFormTextChecks::TFormTextChecks(TViewHost& host, QWidget* page)
    : QObject(host.HostWindow()), host_(host), model_(host.Model()), runner_(host, TJobSlot::Tools) {
    setObjectName("FormTextChecks");
    const auto named = NameControl;
    auto* box = new QGroupBox("Text file checks", page);
    box->setObjectName("gbTextFileChecks");
    auto* layout = new QVBoxLayout(box);
    // The tools beside the two edits: a row of their own would make the
    // whole window taller, one long row wider.
    auto* grid = new QGridLayout;
    DirectoryEdit3 = new QLineEdit(box);
    named(DirectoryEdit3, "DirectoryEdit3", "Folder:");
    edFilesWithTabFilter = new QLineEdit("*.pas; *.php; *.dfm", box);
    named(edFilesWithTabFilter, "edFilesWithTabFilter", "Files:");
    auto* folderLabel = new QLabel("Folder:", box);
    folderLabel->setBuddy(DirectoryEdit3);
    auto* filesLabel = new QLabel("Files:", box);
    filesLabel->setBuddy(edFilesWithTabFilter);
    grid->addWidget(folderLabel, 0, 0);
    grid->addWidget(DirectoryEdit3, 0, 1);
    grid->addWidget(filesLabel, 1, 0);
    grid->addWidget(edFilesWithTabFilter, 1, 1);
    auto button = [&](QPushButton*& target, const char* name, const QString& caption, int row, int column) {
        target = new QPushButton(caption, box);
        named(target, name, caption);
        grid->addWidget(target, row, column);
    };
    button(bFindCrLfFiles, "bFindCrLfFiles", "Find files with CR LF line ends", 0, 2);
    button(bConvertCrLfToLf, "bConvertCrLfToLf", "Convert CR LF to LF", 0, 3);
    button(bFindFilesWithTab, "bFindFilesWithTab", "Find files with tabs", 1, 2);
    // Under the conversion it governs.
    chkRemoveReadOnlyFlag = new QCheckBox("Remove read-only flag", box);
    named(chkRemoveReadOnlyFlag, "chkRemoveReadOnlyFlag", "Remove read-only flag");
    grid->addWidget(chkRemoveReadOnlyFlag, 1, 3);
    // Only the edits' column stretches, so the buttons keep their natural width.
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    lvTextCheckResults = new TListViewEx(box);
    named(lvTextCheckResults, "lvTextCheckResults", "Files found");
    rows_.lv = lvTextCheckResults;
    SetColumns(*lvTextCheckResults, kCrLfColumns);
    lvTextCheckResults->OnGetText = [this](int row, int column) { return CellText(row, column); };
    // The selection is saved and restored around the sort, so the same files stay selected after
    // the rows move.
    lvTextCheckResults->OnSort = [this] {
        rows_.SaveSelectionEx();
        SortRows();
        rows_.RestoreSelectionEx();
    };
    layout->addWidget(lvTextCheckResults, 1);

    auto* pageLayout = qobject_cast<QVBoxLayout*>(page->layout());
    if (!pageLayout) pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(box, 1);

    connect(bFindCrLfFiles, &QPushButton::clicked, this, &TFormTextChecks::FindCrLfFilesClick);
    connect(bConvertCrLfToLf, &QPushButton::clicked, this, &TFormTextChecks::ConvertCrLfToLfClick);
    connect(bFindFilesWithTab, &QPushButton::clicked, this, &TFormTextChecks::FindFilesWithTabClick);
}

TFormTextChecks::~TFormTextChecks() = default;

void TFormTextChecks::FindCrLfFilesClick() { Start(TTextCheckJob::FindCrLf, {}); }
void TFormTextChecks::FindFilesWithTabClick() { Start(TTextCheckJob::FindTabs, {}); }

void TFormTextChecks::ConvertCrLfToLfClick() {
    // The conversion reuses Start's refusal checks here, before its question is asked.
    if (host_.OperationInProgress() || Running()) {
        Notify("Another operation is in progress");
        emit Finished();
        return;
    }
    // Converts exactly the files now listed, in their shown order, rather than searching again; it
    // needs a CR LF result with at least one row.
    if (shown_ != TTextCheckJob::FindCrLf || rows_.Count() == 0) {
        ShowInfo("No files with CR LF line ends are listed; find them first");
        emit Finished();
        return;
    }
    TStringList files;
    for (const TTextCheckFile* file : rows_.LvItems) files.push_back(file->FullPath());
    if (AskOkCancel(ConvertQuestion(files), "Convert CR LF to LF") != MessageAnswer::Ok) {
        emit Finished();
        return;
    }
    Start(TTextCheckJob::FixCrLf, std::move(files));
}

void TFormTextChecks::Start(TTextCheckJob job, TStringList files) {
    if (host_.OperationInProgress() || Running()) {
        Notify("Another operation is in progress");
        emit Finished();
        return;
    }
    const std::string folder = Trim(S(DirectoryEdit3->text()));
    // Only searches need the folder, because a conversion receives full paths.
    if (job != TTextCheckJob::FixCrLf && !platform::DirectoryExists(folder)) {
        ShowInfo("Folder not found: " + folder);
        emit Finished();
        return;
    }
    // The three buttons stay disabled until End re-enables them.
    for (QWidget* w : {bFindCrLfFiles, bConvertCrLfToLf, bFindFilesWithTab}) w->setEnabled(false);
    // A conversion keeps the list and files_, so DropConverted can remove the files it handled.
    if (job != TTextCheckJob::FixCrLf) {
        rows_.Clear();
        files_.clear();
    }
    model_.ProgressText.SetText("Working...");
    auto worker = std::make_unique<TThreadTextChecks>(model_, &model_.ProgressText);
    worker->Init(job, folder, S(edFilesWithTabFilter->text()), std::move(files), chkRemoveReadOnlyFlag->isChecked(),
                 options_);
    runner_.Run(std::move(worker), {.pause = true}, {.done = [this](TThreadTextChecks& ended) { End(ended); }});
}

void TFormTextChecks::End(TThreadTextChecks& job) {
    for (QWidget* w : {bFindCrLfFiles, bConvertCrLfToLf, bFindFilesWithTab}) w->setEnabled(true);
    std::string status;
    // Counts Fixed results and logs every outcome other than Fixed and Unchanged as an error line.
    if (job.job == TTextCheckJob::FixCrLf) {
        int fixed = 0;
        for (const TFixResult& result : job.fixes) {
            if (result.outcome == TFixOutcome::Fixed)
                ++fixed;
            else if (result.outcome != TFixOutcome::Unchanged)
                host_.AddErrorLine(FixResultText(result));
        }
        DropConverted(job.fixes);
        status = "Files converted to LF: " + FormatCount(fixed);
    } else {
        for (const std::string& path : job.found.unreadable) host_.AddErrorLine("Could not read " + path);
        ShowFindings(job.job, std::move(job.found));
        status = "Files found: " + FormatCount(rows_.Count());
    }
    // A cancel replaces whichever count the status would have shown.
    if (model_.CancelOperation.load()) status = "Cancelled";
    host_.SetStatus(nullptr, status);
    emit Finished();
}

void TFormTextChecks::ShowFindings(TTextCheckJob search, TTextCheckFindings findings) {
    rows_.Clear();
    files_ = std::move(findings.files);
    // Columns are replaced only when the kind of search changes, so repeating the same search
    // keeps the user's sort, which RefillRows applies again.
    if (shown_ != search) SetColumns(*lvTextCheckResults, DesignedColumns(search));
    shown_ = search;
    RefillRows();
}

void TFormTextChecks::DropConverted(const std::vector<TFixResult>& fixes) {
    // Fixed, Unchanged and Missing files leave the list; any other outcome keeps its file listed,
    // so it can be converted again.
    std::set<std::string> done;
    for (const TFixResult& result : fixes)
        if (result.outcome == TFixOutcome::Fixed || result.outcome == TFixOutcome::Unchanged ||
            result.outcome == TFixOutcome::Missing)
            done.insert(result.file);
    // Cleared before the erase, because LvItems points into files_ and erase_if moves its
    // elements.
    rows_.Clear();
    std::erase_if(files_, [&](const TTextCheckFile& file) { return done.count(file.FullPath()) > 0; });
    RefillRows();
}

// The pointers stay valid only while files_ keeps its size, so any change to files_ must be
// followed by a refill.
void TFormTextChecks::RefillRows() {
    rows_.LvItems.clear();
    for (TTextCheckFile& file : files_) rows_.LvItems.push_back(&file);
    if (lvTextCheckResults->SortState().column >= 0) SortRows();
    rows_.UpdateItemsCount();
    lvTextCheckResults->Invalidate();
}

QString TFormTextChecks::CellText(int row, int column) const {
    const TTextCheckFile* file = rows_.Record(row);
    if (!file) return {};
    const TTextCheckJob search = Shown();
    switch (DesignedColumn(DesignedColumns(search), lvTextCheckResults->ColumnCaption(column))) {
        case ColName:
            return Q(file->name);
        case ColFolder:
            return Q(file->folder);
        case ColCount1:
            return Q(FormatCount(static_cast<double>(Count1(search, *file))));
        case ColCount2:
            return Q(FormatCount(static_cast<double>(Count2(search, *file))));
        case ColSize:
            return Q(FormatCount(static_cast<double>(file->size)));
        case ColModified:
            // A time of 0 is shown as an empty cell.
            return file->modified == 0 ? QString() : Q(FormatDateTimeSec(file->modified));
        default:
            return {};
    }
}

// The order is reversed when exactly one of these holds: the column carries DescendingTag, or the
// sort state is inverse. So a Size sort that is not inverse lists the largest first, and an
// inverse one lists the smallest first; a name sort that is not inverse runs A to Z.
void TFormTextChecks::SortRows() {
    const TListViewEx& lv = *lvTextCheckResults;
    const TTextCheckJob search = Shown();
    const int column = DesignedColumn(DesignedColumns(search), lv.ClickedCaption());
    // Counts, sizes and times start with the largest, newest.
    const bool descending = lv.ColumnTag(lv.SortState().column) == TListViewEx::DescendingTag;
    const bool inverse = lv.SortState().inverse != descending;
    rows_.SortX([&](const TTextCheckFile& a, const TTextCheckFile& b) {
        const int order = CompareColumn(search, column, a, b);
        return inverse ? -order : order;
    });
}

}  // namespace tandrel
