/*
 * Builds the pending check-ins page and runs its commands. BuildWidgets lays out settings-bound
 * edits, three buttons, a Results tab with a virtual list and a Stats tab with three read-only
 * memos, and the list's context menu. bCheckRepositoryClick starts a TThreadCheckIns job through
 * runner_ in the Tools job slot; EndCheck copies its lists into the memos and keeps the raw result
 * lines. The filter step turns those lines into rows_, which the list reads by index. It runs
 * after each check and 300 ms after a filter edit. The menu, button and key commands all act on
 * CurrentRow's path.
 */
#include "gui/tools/brenix_rcs_page.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>

#include "common/message_routines.h"
#include "common/messages.h"
#include "common/paths.h"
#include "common/split.h"
#include "common/strings.h"
#include "common/text_file.h"
#include "gui/shell/settings_binding.h"
#include "gui/shell/shell_services.h"
#include "gui/shell/view_host.h"
#include "gui/widgets/accessible_names.h"
#include "gui/widgets/list_view_ex.h"
#include "platform/file_system.h"
#include "platform/user_home.h"
#include "scan/scan_model.h"

namespace tandrel {

namespace {

// Conversion both ways is UTF-8, through QString's std::string functions.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// Lines joined with line breaks; an empty list gives an empty text.
QString Lines(const TStringList& lines) {
    QStringList list;
    for (const std::string& line : lines) list << Q(line);
    return list.join('\n');
}

// A program given by name is looked for on PATH, as a shell would.
std::string ProgramPath(const std::string& program) {
    // A name holding a path delimiter, or an empty name, is used as given. Otherwise the PATH
    // folders are tried in order, skipping empty entries, and the first existing file wins. When
    // none is found the name comes back unchanged.
    if (program.empty() || program.find(platform::PathDelim) != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    for (const std::string& folder : SplitString(path ? path : "", ":", false)) {
        if (folder.empty()) continue;
        const std::string candidate = AddTrailingBackslash(folder) + program;
        if (platform::FileExists(candidate)) return candidate;
    }
    return program;
}

// ShellOpen splits its parameters as a command line, so the quotes keep a path with spaces as one
// argument.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// Parented to the host window, so it is deleted with it. runner_ uses the Tools slot, so the
// host's busy guard covers this page's job too.
TFormBrenixRCS::TFormBrenixRCS(TViewHost& host, QWidget* page)
    : QObject(host.HostWindow()), host_(host), model_(host.Model()), runner_(host, TJobSlot::Tools) {
    setObjectName("FormBrenixRCS");
    BuildWidgets(page);
}

TFormBrenixRCS::~TFormBrenixRCS() = default;

void TFormBrenixRCS::BuildWidgets(QWidget* page) {
    const auto named = NameControl;
    FormPanel_BrenixRCS = new QWidget(page);
    FormPanel_BrenixRCS->setObjectName("FormPanel_BrenixRCS");
    auto* layout = new QVBoxLayout(FormPanel_BrenixRCS);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel("<b>BrenixRCS pending check-ins</b>", FormPanel_BrenixRCS));

    // The fallback is the text the edit starts with before Bind ties it to the setting.
    auto edit = [&](const char* name, const QString& label, std::string TSettings::*value, const QString& fallback) {
        auto* e = new QLineEdit(fallback, FormPanel_BrenixRCS);
        named(e, name, label);
        host_.Settings().Bind(e, value);
        return e;
    };
    edBrenixRCSPath = edit("edBrenixRCSPath", "RCS path", &TSettings::CheckInsPath,
                           Q(PathJoin(platform::UserHomeFolder(), "backups/rcs/")));
    edBrenixRCS_Extensions = edit("edBrenixRCS_Extensions", "Extensions:", &TSettings::CheckInsExtensions,
                                  "*.php; *.pas; *.dfm; *.dpr; *.cs; *.cpp; *.aspx; *.js; *.css; *.config; *.php");
    edBrenixRCSFilter_include =
        edit("edBrenixRCSFilter_include", "Include Filter (;)", &TSettings::CheckInsIncludeFilter, "");
    edBrenixRCSFilter_exclude =
        edit("edBrenixRCSFilter_exclude", "Exclude Filter (;)", &TSettings::CheckInsExcludeFilter, "webwork;/lz");
    edBrenixRCSProgram = edit("edBrenixRCSProgram", "Check-in program:", &TSettings::CheckInsProgram, "");
    edBrenixRCSProgram->setPlaceholderText("program that gets the folder to check in");
    auto* grid = new QGridLayout;
    int line = 0;
    for (QLineEdit* e : {edBrenixRCSPath, edBrenixRCS_Extensions, edBrenixRCSFilter_include, edBrenixRCSFilter_exclude,
                         edBrenixRCSProgram}) {
        // Each label is the accessible name that NameControl was given, so the label and the name
        // cannot differ.
        grid->addWidget(new QLabel(e->accessibleName(), FormPanel_BrenixRCS), line, 0);
        grid->addWidget(e, line++, 1);
    }
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    bCheckRepository = new QPushButton("Check repository", FormPanel_BrenixRCS);
    named(bCheckRepository, "bCheckRepository", "Check repository");
    bProcessFolder = new QPushButton("Process Folder", FormPanel_BrenixRCS);
    named(bProcessFolder, "bProcessFolder", "Process Folder");
    bCopyToClipboard = new QPushButton("Copy to clipboard", FormPanel_BrenixRCS);
    named(bCopyToClipboard, "bCopyToClipboard", "Copy to clipboard");
    buttons->addWidget(bCheckRepository);
    buttons->addWidget(bProcessFolder);
    buttons->addWidget(bCopyToClipboard);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    pcBrenixRCS = new QTabWidget(FormPanel_BrenixRCS);
    named(pcBrenixRCS, "pcBrenixRCS", "Pending check-ins");
    tsResults = new QWidget(pcBrenixRCS);
    tsResults->setObjectName("tsResults");
    auto* resultsLayout = new QVBoxLayout(tsResults);
    lvBrenixRCS_results = new TListViewEx(tsResults);
    named(lvBrenixRCS_results, "lvBrenixRCS_results", "Pending check-ins");
    lvBrenixRCS_results->SetDesignedColumns(
        {"Source file:420:L:0", "Source Date:160:L:0", "Repository Date:160:L:0", "Not updated for:110:R:0"});
    // The list is virtual: it asks for each cell by row and column. Rows outside rows_ give an
    // empty text, so a draw that comes before SetItemsCount catches up does not read past the end.
    lvBrenixRCS_results->OnGetText = [this](int row, int column) -> QString {
        if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
        const TCheckInRow& r = rows_[static_cast<std::size_t>(row)];
        switch (column) {
            case 0:
                return Q(r.path);
            case 1:
                return Q(r.sourceDate);
            case 2:
                return Q(r.repositoryDate);
            case 3:
                return Q(r.notUpdatedFor);
            default:
                return {};
        }
    };
    resultsLayout->addWidget(lvBrenixRCS_results);
    // Holds the unfiltered result lines; it is filled in EndCheck but never shown.
    memoBrenixRCS_results = new QPlainTextEdit(tsResults);
    named(memoBrenixRCS_results, "memoBrenixRCS_results", "Result lines");
    memoBrenixRCS_results->setReadOnly(true);
    memoBrenixRCS_results->hide();
    pcBrenixRCS->addTab(tsResults, "Results");

    tsStats = new QWidget(pcBrenixRCS);
    tsStats->setObjectName("tsStats");
    auto* statsLayout = new QHBoxLayout(tsStats);
    // target is a reference to a member pointer, so each call fills the named member.
    auto memo = [&](QPlainTextEdit*& target, const char* name, const QString& caption) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(caption, tsStats));
        target = new QPlainTextEdit(tsStats);
        named(target, name, caption);
        target->setReadOnly(true);
        target->setLineWrapMode(QPlainTextEdit::NoWrap);
        column->addWidget(target, 1);
        statsLayout->addLayout(column, 1);
    };
    memo(memoMissingFiles, "memoMissingFiles", "Missing from repository");
    memo(memoSourceDirectories, "memoSourceDirectories", "Source directories");
    memo(memoSourceFiles, "memoSourceFiles", "Source files");
    pcBrenixRCS->addTab(tsStats, "Stats");
    pcBrenixRCS->setCurrentWidget(tsResults);
    layout->addWidget(pcBrenixRCS, 1);

    // Reuses the page's vertical layout when it has one; any other page gets a new one.
    auto* pageLayout = qobject_cast<QVBoxLayout*>(page->layout());
    if (!pageLayout) pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(FormPanel_BrenixRCS, 1);

    TimerBrenixRCSFilter = new QTimer(this);
    TimerBrenixRCSFilter->setObjectName("TimerBrenixRCSFilter");
    TimerBrenixRCSFilter->setSingleShot(true);
    TimerBrenixRCSFilter->setInterval(300);
    connect(TimerBrenixRCSFilter, &QTimer::timeout, this, &TFormBrenixRCS::TimerBrenixRCSFilterTimer);
    // Each keystroke restarts the single-shot timer, so filtering runs once, 300 ms after the last
    // change to either filter.
    for (QLineEdit* e : {edBrenixRCSFilter_include, edBrenixRCSFilter_exclude})
        connect(e, &QLineEdit::textChanged, TimerBrenixRCSFilter, qOverload<>(&QTimer::start));

    popupBrenixRCS = new QMenu(lvBrenixRCS_results);
    popupBrenixRCS->setObjectName("popupBrenixRCS");
    // Each action is also added to the list with a widget-only context, so its shortcut fires only
    // while the list has the focus.
    auto item = [&](QAction*& action, const char* name, const QString& text, const QKeySequence& keys,
                    void (TFormBrenixRCS::*handler)()) {
        action = popupBrenixRCS->addAction(text);
        action->setObjectName(name);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetShortcut);
        // The shortcuts work while the list has the focus, as in the menu.
        lvBrenixRCS_results->addAction(action);
        connect(action, &QAction::triggered, this, handler);
    };
    item(pi_BrenixRCS, "pi_BrenixRCS", "RCS folder", QKeySequence("Ctrl+R"), &TFormBrenixRCS::pi_BrenixRCSClick);
    item(pi_OpenFolder, "pi_OpenFolder", "Open folder", {}, &TFormBrenixRCS::pi_OpenFolderClick);
    item(pi_EditFile, "pi_EditFile", "Edit file", QKeySequence("Ctrl+E"), &TFormBrenixRCS::pi_EditFileClick);
    item(pi_TouchFile, "pi_TouchFile", "Touch file (append CR-LN)", QKeySequence("Ctrl+T"),
         &TFormBrenixRCS::pi_TouchFileClick);
    // Return and Enter on the list run the check-in program, as do a double click and the Process
    // Folder button.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), lvBrenixRCS_results);
        enter->setContext(Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this, &TFormBrenixRCS::pi_BrenixRCSClick);
    }
    connect(lvBrenixRCS_results, &TListViewEx::RowContextMenu, this,
            [this](const QPoint& at, int) { popupBrenixRCS->popup(at); });
    connect(lvBrenixRCS_results, &TListViewEx::DblClick, this, [this](int) { pi_BrenixRCSClick(); });
    connect(bCheckRepository, &QPushButton::clicked, this, &TFormBrenixRCS::bCheckRepositoryClick);
    connect(bProcessFolder, &QPushButton::clicked, this, &TFormBrenixRCS::pi_BrenixRCSClick);
    connect(bCopyToClipboard, &QPushButton::clicked, this, &TFormBrenixRCS::bCopyToClipboardClick);
}

// ---- the check ----

void TFormBrenixRCS::bCheckRepositoryClick() {
    // CheckFinished is emitted on every exit, refusals included, so whoever waits for it always
    // gets exactly one per click.
    if (host_.OperationInProgress() || Running()) {
        Notify("Another operation is in progress");
        emit CheckFinished();
        return;
    }
    // The path is trimmed and given a trailing delimiter, and the normalized text is written back
    // to the edit.
    const std::string repository = AddTrailingBackslash(Trim(S(edBrenixRCSPath->text())));
    if (repository.empty()) {
        // An empty path would walk the whole file system from its root.
        ShowInfo("Enter the RCS path first");
        emit CheckFinished();
        return;
    }
    edBrenixRCSPath->setText(Q(repository));

    // Stays disabled until EndCheck, which the job's done callback calls.
    bCheckRepository->setEnabled(false);
    model_.ProgressText.SetText("Please Wait");
    auto job = std::make_unique<TThreadCheckIns>(model_, &model_.ProgressText);
    // The job gets the repository folder and the extension text as typed.
    job->Init(repository, S(edBrenixRCS_Extensions->text()));
    runner_.Run(std::move(job), {.pause = true}, {.done = [this](TThreadCheckIns& ended) { EndCheck(ended); }});
}

// The memos show what the job collected, also after a cancel. The filter runs directly so rows_ is
// current before the status reports its size.
void TFormBrenixRCS::EndCheck(TThreadCheckIns& job) {
    bCheckRepository->setEnabled(true);
    const TCheckInsRun& run = job.run;
    memoSourceDirectories->setPlainText(Lines(run.sourceDirectories));
    memoSourceFiles->setPlainText(Lines(run.sourceFiles));
    memoMissingFiles->setPlainText(Lines(run.missingFiles));
    resultLines_ = run.resultLines;
    memoBrenixRCS_results->setPlainText(Lines(resultLines_));
    TimerBrenixRCSFilterTimer();
    // The count is of the filtered rows, not of all result lines.
    host_.SetStatus(nullptr, run.cancelled ? "Cancelled" : "Pending check-ins: " + std::to_string(rows_.size()));
    emit CheckFinished();
}

void TFormBrenixRCS::TimerBrenixRCSFilterTimer() {
    // Stopped first, so a call from EndCheck also cancels a filter run still pending from an edit.
    TimerBrenixRCSFilter->stop();
    rows_ = FilterCheckIns(resultLines_, S(edBrenixRCSFilter_include->text()), S(edBrenixRCSFilter_exclude->text()));
    lvBrenixRCS_results->Clear();
    lvBrenixRCS_results->SetItemsCount(static_cast<int>(rows_.size()));
    lvBrenixRCS_results->Invalidate();
}

// ---- commands ----

int TFormBrenixRCS::CurrentRow() const {
    // The focused row counts only while it is selected. Otherwise the list's selected row is used,
    // and -1 when there is none or it lies outside rows_.
    const int focused = lvBrenixRCS_results->FocusedRow();
    if (focused >= 0 && lvBrenixRCS_results->IsRowSelected(focused)) return focused;
    const int row = lvBrenixRCS_results->SelectedRow();
    return row >= 0 && row < static_cast<int>(rows_.size()) ? row : -1;
}

void TFormBrenixRCS::bCopyToClipboardClick() {
    QStringList paths;
    // One path per line, in the list's selection order. Rows beyond rows_ are skipped, and an
    // empty selection puts an empty text.
    for (const int row : lvBrenixRCS_results->SelectedRows())
        if (row < static_cast<int>(rows_.size())) paths << Q(rows_[static_cast<std::size_t>(row)].path);
    QApplication::clipboard()->setText(paths.join('\n'));
}

void TFormBrenixRCS::pi_BrenixRCSClick() {
    const int row = CurrentRow();
    if (row < 0) return;
    // The check-in program gets the folder part of the row's path, not the file.
    const std::string folder = ExtractFilePath(rows_[static_cast<std::size_t>(row)].path);
    const std::string program = Trim(S(edBrenixRCSProgram->text()));
    if (program.empty()) {
        ShowInfo("No check-in program is set (Check-in program:)");
        return;
    }
    // The program must resolve to an existing file before it is started. A missing one and a
    // failed start get different messages.
    const std::string path = ProgramPath(program);
    if (!platform::FileExists(path)) {
        ShowError("Could not find the check-in program: " + program);
        return;
    }
    // ShellOpen with parameters starts the program directly rather than through the desktop's
    // handler.
    if (!ShellOpen(path, Quoted(folder))) ShowError("Could not start the check-in program: " + program);
}

void TFormBrenixRCS::pi_OpenFolderClick() {
    const int row = CurrentRow();
    // The result is ignored: nothing tells the user when the item cannot be shown.
    if (row >= 0) ShellLocate(rows_[static_cast<std::size_t>(row)].path);
}

void TFormBrenixRCS::pi_EditFileClick() {
    const int row = CurrentRow();
    if (row < 0) return;
    const std::string file = rows_[static_cast<std::size_t>(row)].path;
    // The editor of the settings; without one the desktop's handler opens the file.
    const std::string editor = Trim(host_.Settings().Values().EditorFilename);
    if (editor.empty()) {
        if (!ShellOpen(file)) ShowError("Could not open " + file);
        return;
    }
    const std::string path = ProgramPath(editor);
    // A missing editor and one that fails to start both give the same message.
    if (!platform::FileExists(path) || !ShellOpen(path, Quoted(file)))
        ShowError("Could not start the editor: " + editor);
}

void TFormBrenixRCS::pi_TouchFileClick() {
    const int row = CurrentRow();
    if (row < 0) return;
    const std::string file = rows_[static_cast<std::size_t>(row)].path;
    // Confirmation comes first; the format checks below run only after the user agreed.
    if (GetMessages().Ask(AskButtons::OkCancel, "Append CR/LF to " + file + "?", "Confirm") != MessageAnswer::Ok)
        return;
    // A file starting with a UTF-16 little-endian byte order mark is refused, because the two
    // single bytes appended below would not form a UTF-16 line break.
    if (HasUtf16LeBom(file)) {
        ShowInfo("File is in unicode format. Please convert to ANSI");
        return;
    }
    if (IsBinaryFile(file)) {
        ShowInfo("File is binary.");
        return;
    }
    // Only to an existing file: appending must never create one.
    platform::File out;
    // The existence check comes first, so the append open is never reached for a missing file. A
    // failure at any step goes to the messages log rather than a dialog.
    if (!platform::FileExists(file) || !out.Open(file, platform::File::Mode::Append) || !out.Write("\r\n") ||
        !out.Close())
        host_.AddErrorLine("Could not append to " + file);
}

}  // namespace tandrel
