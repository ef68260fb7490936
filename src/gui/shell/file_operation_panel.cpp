/*
 * Runs the panel for copying, moving, deleting and renaming scanned items, and for changing file
 * dates. The panel holds a stack of pages: OpenFor or RenameFileDialog fills one page, shows it
 * and sizes the panel to it, and that page's buttons, or keys in its edits, carry out the action.
 * Copies and moves of a list run as a background job through runner_; its worker thread asks about
 * name conflicts on the window's thread and waits for the answer. Single copies, deletes and
 * renames run directly. Each of these reports what left and what arrived through FilesChanged.
 * Folders that cannot be made are retried by an elevated second run of the program, which reads
 * them from a list file.
 */
#include "gui/shell/file_operation_panel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "common/command_line.h"
#include "common/app_folders.h"
#include "common/date_time.h"
#include "common/files.h"
#include "common/format_numbers.h"
#include "common/message_routines.h"
#include "common/messages.h"
#include "common/paths.h"
#include "common/strings.h"
#include "common/text_file.h"
#include "fileops/file_operation_thread.h"
#include "fileops/item_deleter.h"
#include "gui/shell/settings_binding.h"
#include "gui/shell/shell_services.h"
#include "gui/widgets/please_wait.h"
#include "platform/file_system.h"
#include "platform/processes.h"
#include "scan/scan_model.h"

namespace tandrel {

namespace {

// Converts between std::string, which the panel's logic and the platform calls use, and QString,
// which the widgets need.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// OpenFor rewrites the phrase "copied or moved" in this text to the single verb of the action
// being opened.
const char kCopyOrMoveText[] =
    "<br>The following files will be <b>copied or moved</b> to the destination folder. \r\n<br>The original "
    "structure will not be retained. Please select the destination folder. ";
// Used as the line break inside the confirmation and conflict texts.
const std::string kCrLf = "\r\n";
// The caption bar and the panel's margins around a page.
constexpr int kCaptionAndMargins = 48;
// The copy, move and delete pages show lists.
constexpr int kMinimumHeight = 300;

// A function-local static, so the hook exists before first use. When it is set, AskConflict
// returns its answer and shows no dialog.
TFileOperationPanel::ConflictAsker& ConflictHook() {
    static TFileOperationPanel::ConflictAsker hook;
    return hook;
}

// Strips every trailing delimiter but keeps a lone one. Example: "/a/b//" becomes "/a/b", while
// "/" stays "/".
std::string WithoutTrailingDelimiter(std::string path) {
    while (path.size() > 1 && path.back() == platform::PathDelim) path.pop_back();
    return path;
}

// Keeps the delimiter at the end. Example: "/a/b.txt" gives "/a/", and "b.txt" with no delimiter
// gives "".
std::string FolderPart(const std::string& path) {
    std::size_t slash = path.find_last_of(platform::PathDelim);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The counterpart of FolderPart. Example: "/a/b.txt" gives "b.txt", and a path without a delimiter
// is returned whole.
std::string NamePart(const std::string& path) {
    std::size_t slash = path.find_last_of(platform::PathDelim);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Builds a list widget with its object name and accessible name set, so the pages need one line
// per list.
QListWidget* MakeList(QWidget* parent, const char* name, const QString& accessibleName) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setAccessibleName(accessibleName);
    return list;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

// The answer a worker waits for, shared so that neither side outlives it.
struct PendingAnswer {
    std::mutex lock;
    std::condition_variable ready;
    bool answered = false;
    // Stays Cancel unless the window's thread writes an answer under the lock.
    platform::ConflictAnswer answer = platform::ConflictAnswer::Cancel;
};

}  // namespace

// Replaces the conflict hook for all panels. An empty hook brings the message box back.
void TFileOperationPanel::SetConflictAnswerHook(ConflictAsker hook) { ConflictHook() = std::move(hook); }

// runner_ runs jobs in the host's Tools slot. The panel starts hidden until OpenFor or
// RenameFileDialog shows a page.
TFileOperationPanel::TFileOperationPanel(TViewHost& host, QWidget* parent)
    : TCaptionPanelK("Copy files", parent), host_(host), runner_(host, TJobSlot::Tools) {
    // Lets std::vector<std::string> values be carried through queued signal connections.
    qRegisterMetaType<std::vector<std::string>>();
    setObjectName("cpanelFileOperation");
    setAccessibleName("File operations");
    pcFileOperation = new QStackedWidget(this);
    pcFileOperation->setObjectName("pcFileOperation");
    Body()->addWidget(pcFileOperation, 1);
    // The order of these calls sets the page order: copy/move, then delete, then rename.
    CreateCopyMovePage();
    CreateDeletePage();
    CreateRenamePage();
    // The caption bar's button closes the panel just as the Close buttons do.
    OnCaptionButton = [this] { HidePanel(); };
    setMinimumHeight(kMinimumHeight);
    resize(560, 340);
    hide();
}

TFileOperationPanel::~TFileOperationPanel() = default;

void TFileOperationPanel::CreateCopyMovePage() {
    tsCopyMove = new QWidget(pcFileOperation);
    tsCopyMove->setObjectName("tsCopyMove");
    pcFileOperation->addWidget(tsCopyMove);
    auto* layout = new QVBoxLayout(tsCopyMove);
    HTLabelCopyOrMove = new QLabel(kCopyOrMoveText, tsCopyMove);
    HTLabelCopyOrMove->setObjectName("HTLabelCopyOrMove");
    HTLabelCopyOrMove->setTextFormat(Qt::RichText);
    HTLabelCopyOrMove->setWordWrap(true);
    layout->addWidget(HTLabelCopyOrMove);
    lbCopyMoveFiles = MakeList(tsCopyMove, "lbCopyMoveFiles", "Files");
    layout->addWidget(lbCopyMoveFiles, 1);
    Label70 = new QLabel("Destination folder:", tsCopyMove);
    Label70->setObjectName("Label70");
    layout->addWidget(Label70);
    auto* row = new QHBoxLayout;
    edDestinationDirectory = new QLineEdit(tsCopyMove);
    edDestinationDirectory->setObjectName("edDestinationDirectory");
    edDestinationDirectory->setAccessibleName("Destination folder");
    // eventFilter takes this edit's keys and drops: Enter, Escape, Up, Down and folder drops.
    edDestinationDirectory->installEventFilter(this);
    Label70->setBuddy(edDestinationDirectory);
    row->addWidget(edDestinationDirectory, 1);
    bBrowseDestination = new QToolButton(tsCopyMove);
    bBrowseDestination->setObjectName("bBrowseDestination");
    bBrowseDestination->setText("...");
    bBrowseDestination->setAccessibleName("Browse for the destination folder");
    // A folder picked in the dialog replaces the edit's text; cancelling leaves the text as it
    // was.
    connect(bBrowseDestination, &QToolButton::clicked, this, [this] {
        const QString folder =
            QFileDialog::getExistingDirectory(this, "Destination folder", edDestinationDirectory->text());
        if (!folder.isEmpty()) edDestinationDirectory->setText(folder);
    });
    row->addWidget(bBrowseDestination);
    bCopyFiles = MakeButton(tsCopyMove, "bCopyFiles", "Copy Files");
    bMoveFiles = MakeButton(tsCopyMove, "bMoveFiles", "Move Files");
    bCloseCopyMoveFiles = MakeButton(tsCopyMove, "bCloseCopyMoveFiles", "Close");
    row->addWidget(bCopyFiles);
    row->addWidget(bMoveFiles);
    row->addWidget(bCloseCopyMoveFiles);
    layout->addLayout(row);
    lbHistory = MakeList(tsCopyMove, "lbHistory", "Destination history");
    layout->addWidget(lbHistory, 1);
    host_.Settings().Bind(lbHistory, &TSettings::DestinationHistory);
    connect(bCopyFiles, &QPushButton::clicked, this, &TFileOperationPanel::ActionCopyFilesExecute);
    connect(bMoveFiles, &QPushButton::clicked, this, &TFileOperationPanel::ActionMoveFilesExecute);
    connect(bCloseCopyMoveFiles, &QPushButton::clicked, this, &TFileOperationPanel::HidePanel);
    // A click on a history entry copies it into the destination edit without starting anything.
    connect(lbHistory, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { edDestinationDirectory->setText(item->text()); });
    // Folders dropped from a file manager land in the edit.
    edDestinationDirectory->setAcceptDrops(true);
}

void TFileOperationPanel::CreateDeletePage() {
    tsDelete = new QWidget(pcFileOperation);
    tsDelete->setObjectName("tsDelete");
    pcFileOperation->addWidget(tsDelete);
    auto* layout = new QVBoxLayout(tsDelete);
    LabelDelete = new QLabel(tsDelete);
    LabelDelete->setObjectName("LabelDelete");
    LabelDelete->setTextFormat(Qt::RichText);
    layout->addWidget(LabelDelete);
    lbDeleteFiles = MakeList(tsDelete, "lbDeleteFiles", "Files to delete");
    layout->addWidget(lbDeleteFiles, 1);
    auto* row = new QHBoxLayout;
    // Writes the delete list to a text file and opens it; see bExport1Click.
    bExport1 = MakeButton(tsDelete, "bExport1", "Export");
    row->addWidget(bExport1);
    row->addStretch(1);
    bDeleteSelected = MakeButton(tsDelete, "bDeleteSelected", "Delete Files");
    bCloseDeleteFiles = MakeButton(tsDelete, "bCloseDeleteFiles", "Close");
    row->addWidget(bDeleteSelected);
    row->addWidget(bCloseDeleteFiles);
    layout->addLayout(row);
    connect(bDeleteSelected, &QPushButton::clicked, this, &TFileOperationPanel::bDeleteSelectedClick);
    connect(bCloseDeleteFiles, &QPushButton::clicked, this, &TFileOperationPanel::HidePanel);
    connect(bExport1, &QPushButton::clicked, this, &TFileOperationPanel::bExport1Click);
}

void TFileOperationPanel::CreateRenamePage() {
    tsRename = new QWidget(pcFileOperation);
    tsRename->setObjectName("tsRename");
    pcFileOperation->addWidget(tsRename);
    auto* grid = new QGridLayout(tsRename);
    auto* folderLabel = new QLabel("Folder:", tsRename);
    edRename_Path = new QLineEdit(tsRename);
    edRename_Path->setObjectName("edRename_Path");
    edRename_Path->setReadOnly(true);
    edRename_Path->setAccessibleName("Folder");
    folderLabel->setBuddy(edRename_Path);
    LabelRename1 = new QLabel("File name:", tsRename);
    LabelRename1->setObjectName("LabelRename1");
    edRenameOldFilename = new QLineEdit(tsRename);
    edRenameOldFilename->setObjectName("edRenameOldFilename");
    edRenameOldFilename->setReadOnly(true);
    edRenameOldFilename->setAccessibleName("Old name");
    LabelRename1->setBuddy(edRenameOldFilename);
    LabelRename2 = new QLabel("New file name:", tsRename);
    LabelRename2->setObjectName("LabelRename2");
    edRenameNewFilename = new QLineEdit(tsRename);
    edRenameNewFilename->setObjectName("edRenameNewFilename");
    edRenameNewFilename->setAccessibleName("New name");
    edRenameNewFilename->installEventFilter(this);
    LabelRename2->setBuddy(edRenameNewFilename);
    grid->addWidget(folderLabel, 0, 0);
    grid->addWidget(edRename_Path, 0, 1);
    grid->addWidget(LabelRename1, 1, 0);
    grid->addWidget(edRenameOldFilename, 1, 1);
    grid->addWidget(LabelRename2, 2, 0);
    grid->addWidget(edRenameNewFilename, 2, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    bDoRenameFile = MakeButton(tsRename, "bDoRenameFile", "Rename");
    bCloseRename = MakeButton(tsRename, "bCloseRename", "Cancel");
    row->addWidget(bDoRenameFile);
    row->addWidget(bCloseRename);
    grid->addLayout(row, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    connect(bDoRenameFile, &QPushButton::clicked, this, &TFileOperationPanel::bDoRenameFileClick);
    connect(bCloseRename, &QPushButton::clicked, this, &TFileOperationPanel::HidePanel);
}

// Lays the date tools out on the page the caller supplies. The first edit is the file to change,
// the second is the file whose date is copied.
void TFileOperationPanel::CreateDateTools(QWidget* page) {
    auto* grid = new QGridLayout(page);
    auto* label1 = new QLabel("File:", page);
    edChangeDateFile1 = new QLineEdit(page);
    edChangeDateFile1->setObjectName("edChangeDateFile1");
    edChangeDateFile1->setAccessibleName("File to change");
    label1->setBuddy(edChangeDateFile1);
    auto* label2 = new QLabel("Date from file:", page);
    edChangeDateFile2 = new QLineEdit(page);
    edChangeDateFile2->setObjectName("edChangeDateFile2");
    edChangeDateFile2->setAccessibleName("File with the date");
    label2->setBuddy(edChangeDateFile2);
    bChangeMDate = MakeButton(page, "bChangeMDate", "Change MDate");
    auto* label3 = new QLabel("Files:", page);
    edFilesList = new QPlainTextEdit(page);
    edFilesList->setObjectName("edFilesList");
    edFilesList->setAccessibleName("Files to change");
    label3->setBuddy(edFilesList);
    bChangeMDateList = MakeButton(page, "bChangeMDateList", "Change MDate");
    bChangeMDateList->setAccessibleName("Change MDate of the listed files");
    grid->addWidget(label1, 0, 0);
    grid->addWidget(edChangeDateFile1, 0, 1);
    grid->addWidget(label2, 1, 0);
    grid->addWidget(edChangeDateFile2, 1, 1);
    grid->addWidget(bChangeMDate, 1, 2);
    grid->addWidget(label3, 2, 0, Qt::AlignTop);
    grid->addWidget(edFilesList, 2, 1);
    grid->addWidget(bChangeMDateList, 2, 2, Qt::AlignTop);
    connect(bChangeMDate, &QPushButton::clicked, this, &TFileOperationPanel::bChangeMDateClick);
    connect(bChangeMDateList, &QPushButton::clicked, this, &TFileOperationPanel::bChangeMDateListClick);
}

// ---- opening ----

void TFileOperationPanel::ShowInFront() {
    // Undoes any fit made by RenameFileDialog, so every page counts again toward the panel's
    // height.
    FitPagesHeight(nullptr);
    if (height() < kMinimumHeight) resize(width(), kMinimumHeight);
    ShowCentred();
}

// A stacked widget's size hint spans all of its pages. A page whose vertical policy is Ignored
// drops out of the height, so only the given page, or every page when only is null, sets the
// panel's height. The minimum height is lifted only while one page is fitted.
void TFileOperationPanel::FitPagesHeight(QWidget* only) {
    for (int i = 0; i < pcFileOperation->count(); ++i) {
        QWidget* page = pcFileOperation->widget(i);
        const bool counts = !only || page == only;
        page->setSizePolicy(QSizePolicy::Preferred, counts ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    setMinimumHeight(only ? 0 : kMinimumHeight);
}

void TFileOperationPanel::HidePanel() { hide(); }

// Blank paths are dropped first. The rest become the list shown and the list acted on:
// deleteItems_ for the two delete actions, copyMoveItems_ otherwise.
void TFileOperationPanel::OpenFor(TFileAction action, const std::vector<std::string>& paths) {
    action_ = action;
    TStringList lines = paths;
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const std::string& line) { return line.empty(); }),
                lines.end());
    ShowInFront();
    // Both delete actions share one page. action_ tells bDeleteSelectedClick whether to use the
    // trash or delete permanently.
    if (action == TFileAction::Delete || action == TFileAction::DeletePermanently) {
        const bool permanently = action == TFileAction::DeletePermanently;
        const QString caption = permanently ? "Delete files permanently" : "Delete files";
        setWindowTitle(caption);
        SetCaption(caption);
        LabelDelete->setText(permanently ? "The following files will be <b><font color=#c00000>deleted "
                                           "permanently</font></b>; they cannot be restored"
                                         : "The following files will be <b><font color=#0000ff>moved to the "
                                           "trash</font></b>");
        bDeleteSelected->setText(permanently ? "Delete Permanently" : "Delete Files");
        deleteItems_ = lines;
        lbDeleteFiles->clear();
        for (const std::string& line : lines) lbDeleteFiles->addItem(Q(line));
        pcFileOperation->setCurrentWidget(tsDelete);
        bDeleteSelected->setFocus();
        return;
    }
    const bool copy = action == TFileAction::Copy;
    SetCaption(copy ? "Copy files" : "Move files");
    QString text = HTLabelCopyOrMove->text();
    // Every verb goes back to a placeholder first, so reopening works after earlier rewrites.
    // Example: a page last opened for Copy shows "copied"; opening it for Move turns that into
    // "$s" and then into "moved".
    text.replace("copied or moved", "$s").replace("copied", "$s").replace("moved", "$s");
    text.replace("$s", copy ? "copied" : "moved");
    HTLabelCopyOrMove->setText(text);
    copyMoveItems_ = lines;
    lbCopyMoveFiles->clear();
    for (const std::string& line : lines) lbCopyMoveFiles->addItem(Q(line));
    pcFileOperation->setCurrentWidget(tsCopyMove);
    // Only one of the two buttons is visible, and eventFilter's Enter key picks whichever one is.
    bCopyFiles->setVisible(copy);
    bMoveFiles->setVisible(!copy);
    // With a single copy, an empty destination makes ActionCopyFilesExecute duplicate the item
    // beside itself.
    Label70->setText(copy && lines.size() == 1 ? "Destination folder or file (leave empty to duplicate selected file)"
                                               : "Destination folder:");
    edDestinationDirectory->setFocus();
}

// Example: "/a/b/" becomes item "/a/b", with folder "/a/" and name "b". The new-name edit starts
// as the old name, all selected, so typing replaces it.
void TFileOperationPanel::RenameFileDialog(const std::string& path) {
    const std::string item = WithoutTrailingDelimiter(path);
    renameFolder_ = FolderPart(item);
    renameOldName_ = NamePart(item);
    edRename_Path->setText(Q(renameFolder_));
    edRenameOldFilename->setText(Q(renameOldName_));
    edRenameNewFilename->setText(Q(renameOldName_));
    const bool folder = platform::DirectoryExists(item);
    LabelRename1->setText(folder ? "Directory name:" : "File name:");
    LabelRename2->setText(folder ? "New directory name:" : "New file name:");
    SetCaption("Rename file");
    pcFileOperation->setCurrentWidget(tsRename);
    // Three lines and the buttons: the panel takes their height, not the
    // height of the copy page's lists.
    FitPagesHeight(tsRename);
    ShowCentred();
    // The height is set after ShowCentred, so the panel is sized to the fitted page even if
    // showing resized it.
    resize(width(), tsRename->sizeHint().height() + kCaptionAndMargins);
    edRenameNewFilename->selectAll();
    edRenameNewFilename->setFocus();
}

// Key presses consumed here do not reach the edits. Events from other objects, and keys not
// handled here, go to the base class.
bool TFileOperationPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edDestinationDirectory) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
                case Qt::Key_Escape:
                    HidePanel();
                    return true;
                case Qt::Key_Return:
                case Qt::Key_Enter:
                    // OpenFor shows only one of these buttons, so Enter runs the action the page
                    // was opened for.
                    if (bCopyFiles->isVisible())
                        ActionCopyFilesExecute();
                    else if (bMoveFiles->isVisible())
                        ActionMoveFilesExecute();
                    return true;
                case Qt::Key_Down:
                    // Down steps forward through the history. With no current row (-1) it lands on
                    // the first entry; Up from the first entry is clamped back to it.
                    SelectHistory(lbHistory->currentRow() + 1);
                    return true;
                case Qt::Key_Up:
                    SelectHistory(lbHistory->currentRow() - 1);
                    return true;
                default:
                    break;
            }
        } else if (event->type() == QEvent::DragEnter) {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            // A drag is accepted only if it carries URLs, so the drop below can only see URL data.
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const QList<QUrl> urls = drop->mimeData()->urls();
            // Only the first URL is used, and only if it is a local path; other drops fall through
            // to the base class.
            if (!urls.isEmpty() && urls.front().isLocalFile()) {
                edDestinationDirectory->setText(urls.front().toLocalFile());
                drop->acceptProposedAction();
                return true;
            }
        }
    } else if (watched == edRenameNewFilename && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            bDoRenameFileClick();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            HidePanel();
            return true;
        }
    }
    return TCaptionPanelK::eventFilter(watched, event);
}

// An empty list returns early, because std::clamp needs its lower bound no greater than its upper
// bound, and count() - 1 would be -1.
void TFileOperationPanel::SelectHistory(int row) {
    if (lbHistory->count() == 0) return;
    row = std::clamp(row, 0, lbHistory->count() - 1);
    lbHistory->setCurrentRow(row);
    edDestinationDirectory->setText(lbHistory->item(row)->text());
}

// The match is on exact text. A known destination keeps its place, and a new one goes to the top.
void TFileOperationPanel::AddToHistory(const std::string& destination) {
    const QString text = Q(destination);
    for (int i = 0; i < lbHistory->count(); ++i)
        if (lbHistory->item(i)->text() == text) return;
    lbHistory->insertItem(0, text);
}

// ---- copy and move ----

void TFileOperationPanel::ActionCopyFilesExecute() {
    // A copy of the list is taken, so the action works on the items as they were when the button
    // was pressed.
    const std::vector<std::string> items = copyMoveItems_;
    std::string destination = S(edDestinationDirectory->text());
    // One item with an empty edit copies the item onto itself. CopyOne then turns that into a
    // time-stamped duplicate.
    if (items.size() == 1 && destination.empty()) destination = items.front();
    // A single item goes to CopyOne when the destination is not an existing folder and has a dot
    // anywhere in it. Example: "/d/a.txt" to "/e/b.txt" is a file copy, while "/e/new" goes to
    // CopyOrMoveMany as a folder.
    if (items.size() == 1 && !platform::DirectoryExists(destination) && destination.find('.') != std::string::npos) {
        CopyOne(items.front(), destination);
    } else if (!destination.empty()) {
        CopyOrMoveMany("copy", items, destination);
        AddToHistory(destination);
    }
    // The panel closes here even when the destination was empty and nothing ran.
    HidePanel();
}

void TFileOperationPanel::ActionMoveFilesExecute() {
    // The destination is trimmed. An empty one returns with the panel still open.
    const std::string destination = S(edDestinationDirectory->text().trimmed());
    if (destination.empty()) return;
    CopyOrMoveMany("move", copyMoveItems_, destination);
    AddToHistory(destination);
    HidePanel();
}

// The destination gets AddTrailingBackslash before the checks, so it is always handled as a
// folder. It may be created after a confirmation and is checked again afterwards. Sources lose
// their trailing delimiters before the job starts.
void TFileOperationPanel::CopyOrMoveMany(const std::string& action, const std::vector<std::string>& items,
                                         std::string destination) {
    if (Trim(destination).empty()) return;
    if (action != "copy" && action != "move") throw TandrelError("Unknown action: " + action);
    destination = AddTrailingBackslash(destination);
    if (!platform::DirectoryExists(destination)) {
        if (ConfirmCancelled("Directory " + destination + " does not exist. Create?")) return;
        CreateFolders({destination});
    }
    // A second check, because CreateFolders may still have failed, even through the elevated run.
    if (!platform::DirectoryExists(destination)) {
        host_.AddErrorLine("Directory " + destination + " not found");
        return;
    }
    if (ConfirmCancelled("Are you sure you want to " + action + " the selected files to " + kCrLf + kCrLf +
                         destination + " ?"))
        return;
    std::vector<std::string> sources;
    for (const std::string& item : items) sources.push_back(WithoutTrailingDelimiter(item));
    StartJob(action == "move" ? platform::TreeOperation::Move : platform::TreeOperation::Copy, sources, destination);
}

// Only one job runs at a time, whether started here or anywhere in the host. A refused start
// leaves a status error and returns.
void TFileOperationPanel::StartJob(platform::TreeOperation operation, std::vector<std::string> items,
                                   const std::string& destination) {
    if (Running() || host_.OperationInProgress()) {
        host_.SetStatusError("Another operation is in progress");
        return;
    }
    ScanModel& model = host_.Model();
    auto job = std::make_unique<TThreadFileOperation>(model);
    job->Init(operation, std::move(items), destination);
    QPointer<TFileOperationPanel> self(this);
    // Runs on the worker thread. The question is posted to the window's thread; if the panel is
    // gone, qApp receives the post and the answer is Cancel. The worker waits in 100 ms slices and
    // checks StopRequested between them, so a cancel ends the wait even if no answer comes.
    job->OnConflict = [self, &model](const std::string& source, const std::string& target) {
        // Asked on the window's thread; the worker waits, but never past a cancel.
        auto pending = std::make_shared<PendingAnswer>();
        QMetaObject::invokeMethod(
            self.data() ? static_cast<QObject*>(self.data()) : qApp,
            [self, pending, source, target] {
                // self is checked again when the closure runs, because the panel may be deleted
                // between posting and running.
                platform::ConflictAnswer answer =
                    self ? self->AskConflict(source, target) : platform::ConflictAnswer::Cancel;
                std::lock_guard<std::mutex> lock(pending->lock);
                pending->answer = answer;
                pending->answered = true;
                pending->ready.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock<std::mutex> lock(pending->lock);
        while (!pending->answered) {
            if (model.StopRequested()) return platform::ConflictAnswer::Cancel;
            pending->ready.wait_for(lock, std::chrono::milliseconds(100));
        }
        return pending->answer;
    };
    const QString title = operation == platform::TreeOperation::Move ? "Moving files" : "Copying files";
    // The wait window is given the job's title. On each tick the job's buffered lines go to the
    // host's error list and its progress goes to the status bar; when the job ends, FinishJob
    // runs.
    runner_.Run(std::move(job),
                {.pause = true, .setup = [title](TFormPleaseWait& wait) { wait.setWindowTitle(title); }},
                {.tick =
                     [this](TThreadFileOperation& running) {
                         for (const std::string& line : running.TakeLines()) host_.AddErrorLine(line);
                         // The job's own progress line, not the model's.
                         host_.SetStatus(runner_.Window(), running.Progress().GetText());
                         host_.SetStatus2(runner_.Window(), FormatBytes(running.bytesDone.load()) + " copied");
                     },
                 .done = [this](TThreadFileOperation& ended) { FinishJob(ended); }});
}

// An installed hook answers instead of the dialog. Otherwise a modal box offers four buttons, with
// Keep both as the default.
platform::ConflictAnswer TFileOperationPanel::AskConflict(const std::string& source, const std::string& target) {
    if (ConflictHook()) return ConflictHook()(source, target);
    QMessageBox box(QMessageBox::Question, "Tandrel",
                    Q("The destination already holds " + target + "." + kCrLf + kCrLf + "Replace it with " + source +
                      ", skip this item, or keep both?"),
                    QMessageBox::NoButton, host_.HostWindow());
    QAbstractButton* replace = box.addButton("Replace", QMessageBox::DestructiveRole);
    QAbstractButton* skip = box.addButton("Skip", QMessageBox::RejectRole);
    QAbstractButton* both = box.addButton("Keep both", QMessageBox::AcceptRole);
    QAbstractButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(static_cast<QPushButton*>(both));
    box.exec();
    if (box.clickedButton() == replace) return platform::ConflictAnswer::Replace;
    if (box.clickedButton() == skip) return platform::ConflictAnswer::Skip;
    if (box.clickedButton() == both) return platform::ConflictAnswer::KeepBoth;
    (void)cancel;
    // Any close other than Replace, Skip or Keep both counts as Cancel.
    return platform::ConflictAnswer::Cancel;
}

bool TFileOperationPanel::Running() const { return runner_.Running(); }

// report.outcomes and report.targets line up with job.Items() by index. The loop stops at the
// shorter of outcomes and items. Only items marked Done count: a move also reports its source as
// removed, and a target is reported only if that index exists.
void TFileOperationPanel::FinishJob(TThreadFileOperation& job) {
    for (const std::string& line : job.TakeLines()) host_.AddErrorLine(line);
    // What left its place and what arrived, for the views to follow.
    std::vector<TDiskChange> changes;
    const platform::TreeCopyReport& report = job.report;
    const bool move = job.Operation() == platform::TreeOperation::Move;
    for (std::size_t i = 0; i < report.outcomes.size() && i < job.Items().size(); ++i) {
        if (report.outcomes[i] != platform::ItemOutcome::Done) continue;
        if (move) changes.push_back({TFileOperation::foRemoved, WithoutTrailingDelimiter(job.Items()[i]), {}});
        if (i < report.targets.size()) changes.push_back({TFileOperation::foAdded, report.targets[i], {}});
    }
    // Clears the progress text that the tick callback left in the status bar.
    host_.SetStatus(nullptr, "");
    if (!changes.empty()) emit FilesChanged(changes);
}

// Copies one file under a new name. A missing folder is offered for creation, a target that only
// names a folder takes the source's name, and an existing target gets a time stamp.
void TFileOperationPanel::CopyOne(const std::string& source, std::string target) {
    const std::string folder = ExtractFilePath(target);
    if (!platform::DirectoryExists(folder)) {
        if (ConfirmCancelled("Directory " + folder + " does not exist. Create?")) return;
        CreateFolders({folder});
        if (!platform::DirectoryExists(folder)) {
            host_.AddErrorLine("Directory " + folder + " not found");
            return;
        }
    }
    // Example: target "/d/" has folder "/d/". The two match, so the target becomes "/d/" plus the
    // source's name.
    if (AddTrailingBackslash(target) == AddTrailingBackslash(folder))
        target = AddTrailingBackslash(folder) + ExtractFileName(WithoutTrailingDelimiter(source));
    // Copying a file onto itself yields a time-stamped duplicate beside it.
    if (platform::PathExists(target)) target = AddTimestampToFileName(target);
    if (ConfirmCancelled("Are you sure you want to copy :\r\n" + source + kCrLf + "to" + kCrLf + target + "?")) return;
    // The target is a new name: an existing file is never overwritten here.
    if (!platform::CopyFile(source, target, true) || !platform::PathExists(target)) {
        host_.AddErrorLine("Could not copy file to : " + target);
        return;
    }
    emit FilesChanged({{TFileOperation::foAdded, target, {}}});
}

// ---- delete ----

void TFileOperationPanel::bDeleteSelectedClick() {
    const bool permanently = action_ == TFileAction::DeletePermanently;
    if (ConfirmCancelled(permanently ? "Are you sure you want to permanently delete the selected files? They cannot "
                                       "be restored."
                                     : "Are you sure you want to move the selected files to the trash?"))
        return;
    TItemDeleter deleter(permanently ? TDeleteMode::Permanently : TDeleteMode::ToTrash);
    std::vector<TDiskChange> deleted;
    for (const std::string& path : deleteItems_) {
        switch (deleter.Delete(path)) {
            case TDeleteOutcome::Trashed:
            case TDeleteOutcome::Deleted:
                deleted.push_back({TFileOperation::foRemoved, path, {}});
                break;
            case TDeleteOutcome::Failed:
                host_.AddErrorLine("Could not delete " + path + ": " + deleter.Reason());
                break;
            case TDeleteOutcome::Kept:
            case TDeleteOutcome::Missing:
                break;
        }
        if (deleter.Cancelled() || GetMessages().IsCtrlHeld()) break;
    }
    // The panel is hidden before FilesChanged, so listeners see it closed.
    HidePanel();
    if (!deleted.empty()) emit FilesChanged(deleted);
}

void TFileOperationPanel::bExport1Click() {
    // Writes the delete list to export.txt in the data folder and opens it with the system's
    // handler; a failed write is logged and nothing opens.
    const std::string file = DataFile("export.txt");
    if (!SaveTextFile(deleteItems_, file)) {
        host_.AddErrorLine("Could not write " + file);
        return;
    }
    ShellOpen(file);
}

// ---- rename ----

void TFileOperationPanel::bDoRenameFileClick() {
    const std::string newName = S(edRenameNewFilename->text());
    const std::string oldPath = renameFolder_ + renameOldName_;
    const std::string newPath = renameFolder_ + newName;
    // An unchanged name returns without a message and leaves the panel open.
    if (oldPath == newPath) return;
    // Rejects names that are empty, "." or "..", or that hold a delimiter or a NUL. Any of these
    // would point somewhere other than a sibling of the old item.
    if (newName.empty() || newName == "." || newName == ".." ||
        newName.find(platform::PathDelim) != std::string::npos || newName.find('\0') != std::string::npos) {
        ShowError("A name may not be empty, \".\" or \"..\", nor hold \"/\": " + newName);
        return;
    }
    const std::string kind = platform::DirectoryExists(oldPath) ? "directory" : "file";
    if (ConfirmCancelled("Are you sure you want to rename " + kind + kCrLf + renameOldName_ + kCrLf + "to" + kCrLf +
                         newName + "?"))
        return;
    // Checked after the confirmation, because the item may vanish while the question is open.
    if (!platform::PathExists(oldPath)) {
        host_.AddErrorLine("File or directory does not exist: " + oldPath);
        return;
    }
    bool ok = platform::MoveFile(oldPath, newPath);
    // On a file system that ignores case, renaming "readme" to "README" fails with EEXIST. The
    // lstat device and inode match only when both names are the same item, so only then is the
    // rename done in two steps through a time-stamped name.
    if (!ok && platform::LastError() == EEXIST) {
        // A file system that ignores case sees the new name as taken by the
        // item itself: go through a free name.
        struct stat a, b;
        if (lstat(oldPath.c_str(), &a) == 0 && lstat(newPath.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
            a.st_ino == b.st_ino) {
            const std::string between = AddTimestampToFileName(oldPath);
            ok = platform::MoveFile(oldPath, between) && platform::MoveFile(between, newPath);
        }
    }
    if (!ok) {
        host_.AddErrorLine("Could not rename " + kind + ". " + platform::LastErrorText());
        return;
    }
    // The new path is checked again before the panel closes and the rename is reported.
    if (!platform::PathExists(newPath)) {
        host_.AddErrorLine("File or directory does not exist: " + oldPath);
        return;
    }
    HidePanel();
    emit FilesChanged({{TFileOperation::foRenamed, oldPath, newPath}});
}

// ---- date tools ----

void TFileOperationPanel::bChangeMDateClick() {
    // As the confirmation says, the date of the first edit's file is taken from the second edit's
    // file.
    const std::string file1 = S(edChangeDateFile1->text()), file2 = S(edChangeDateFile2->text());
    if (ConfirmCancelled("Are you sure you want to change the date of file " + file1 + kCrLf + " from file " + file2))
        return;
    if (!CopyFileTime(file2, file1)) host_.AddErrorLine("Could not change the date of file " + file1);
}

// Applies the second edit's file date to each line of the list. Blank lines and paths that are not
// existing files are skipped without a message; only failed changes are logged.
void TFileOperationPanel::bChangeMDateListClick() {
    const std::string file2 = S(edChangeDateFile2->text());
    if (ConfirmCancelled("Are you sure you want to change the date of these files \r\n from file " + file2)) return;
    for (const std::string& file : TextToLines(S(edFilesList->toPlainText())))
        if (!file.empty() && platform::FileExists(file) && !CopyFileTime(file2, file))
            host_.AddErrorLine("Could not change the date of file " + file);
}

// ---- routines for other views ----

namespace {
// Blank entries count as present, matching CreateFolders, which skips them.
bool AllExist(const TStringList& folders) {
    return std::all_of(folders.begin(), folders.end(),
                       [](const std::string& folder) { return folder.empty() || platform::DirectoryExists(folder); });
}
}  // namespace

// Tries to make every folder here first. If any is still missing, it writes the list to a
// time-stamped file and, unless already running as an administrator, starts an elevated run with
// /CreateFolders. That run deletes the file only on success, so a file still present afterwards
// means failure: it is deleted and false is returned. An administrator never starts the second
// run, so the file remains and false follows.
bool CreateFolders(const TStringList& folders) {
    for (const std::string& folder : folders)
        if (!folder.empty()) platform::ForceFolders(folder);
    if (AllExist(folders)) return true;
    const std::string listFile = AddTimestampToFileName(DataFile("CreateFolders.ini"));
    if (!SaveTextFile(folders, listFile)) return false;
    // An administrator already failed to make them: another run as one cannot
    // do better, so only others ask for elevation.
    const bool administrator = platform::IsAdministrator() || HasSwitch("is_admin");
    const bool started =
        !administrator && platform::StartElevated({platform::ExecutablePath(), "/CreateFolders=\"" + listFile + "\""},
                                                  {}, true, false) == platform::ElevatedStart::Started;
    if (platform::PathExists(listFile)) {
        if (started) ShowInfo("error creating folders");
        platform::DeleteFile(listFile);
        return false;
    }
    // Reaching this line means the list file is gone. True follows only if the elevated run was
    // started and every folder now exists.
    return started && AllExist(folders);
}

// The entry point of the elevated run. It returns 1 if the list cannot be read or a folder is
// still missing. It returns 0, and deletes the list file, only when all folders exist;
// CreateFolders reads the file's absence as success.
int RunCreateFoldersMode(std::string listFile) {
    // The path arrives quoted, as CreateFolders passes it in "/CreateFolders=\"...\"".
    listFile = Unquote(listFile);
    TStringList folders;
    if (!LoadTextFile(folders, listFile)) return 1;
    for (const std::string& folder : folders)
        if (!folder.empty()) platform::ForceFolders(folder);
    if (!AllExist(folders)) return 1;
    platform::DeleteFile(listFile);
    return 0;
}

}  // namespace tandrel
