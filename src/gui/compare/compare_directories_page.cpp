/*
 * Lets the user compare two folders in two worker stages: Scan lists the file pairs under both
 * roots into entries_, and Compare then sets a status on each pending row. entries_ owns every
 * row; lx_.LvItems holds pointers to the rows on display, which Refilter rebuilds from entries_
 * using the six status boxes and the words filter. The delete, date-change and empty-folder
 * commands act on rows on display and use the roots saved by the last Scan, not the edit texts.
 * Editing a folder after a scan marks the result stale (resultStale_), which blocks Compare and
 * every follow-up command until the next Scan. ScanThenCompare chains both stages through
 * compareAfterScan_ and the ScanFinished signal.
 */
#include "gui/compare/compare_directories_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/command_line.h"
#include "common/compare.h"
#include "common/date_time.h"
#include "common/format_numbers.h"
#include "common/message_routines.h"
#include "common/paths.h"
#include "common/split.h"
#include "common/strings.h"
#include "common/text_filter.h"
#include "compare/compare_cache.h"
#include "compare/emptied_folders.h"
#include "compare/file_content_compare.h"
#include "compare/folder_pair_listing.h"
#include "fileops/item_deleter.h"
#include "gui/shell/file_operation_panel.h"
#include "gui/shell/settings_binding.h"
#include "gui/shell/shell_services.h"
#include "gui/shell/thread_icons.h"
#include "gui/shell/view_host.h"
#include "gui/widgets/accessible_names.h"
#include "gui/widgets/list_view_ex.h"
#include "gui/widgets/please_wait.h"
#include "platform/file_system.h"
#include "scan/scan_model.h"

namespace tandrel {

namespace {

// QString::fromStdString reads the bytes as UTF-8, and S writes UTF-8 back.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// The caption before the first colon is what CellText, DrawCell, RowIcon and CompareRows match on,
// so renaming a caption here also changes how that column is filled, drawn and sorted.
const QStringList kColumns = {"Filename:250:L:0", "Size:110:R:101", "Path:400:L:0", "Date:140:L:101", "Status:140:L:0"};

// Goes through QString so that QString::trimmed decides which characters count as white space at
// either end.
std::string Trimmed(const std::string& text) { return S(Q(text).trimmed()); }

// A line edit that takes a folder dropped on it.
class FolderDropFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true consumes both drag events. Only the first dropped URL is looked at, and only
    // a local path that is an existing directory replaces the edit's text. A dropped file is
    // accepted but leaves the text unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (!edit) return false;
        if (event->type() == QEvent::DragEnter) {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const QList<QUrl> urls = drop->mimeData()->urls();
            if (!urls.isEmpty() && urls.first().isLocalFile()) {
                const std::string path = S(urls.first().toLocalFile());
                if (platform::DirectoryExists(path)) edit->setText(Q(path));
            }
            drop->acceptProposedAction();
            return true;
        }
        return false;
    }
};

// Two paths that reach one file (a link, a bind mount, the same folder
// under two names): deleting "the copy" would delete the only one.
bool SameFileOnDisk(const std::string& a, const std::string& b) {
    // The error_code overload does not throw. A missing or unreadable path sets the error, so the
    // result is true only when both paths exist and resolve to one file.
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace

// Never-compared and identical rows stay white. Every status not named here, such as a size
// difference, cancelled or deleted, shares the default colour.
QColor CompareStatusColor(TFileCompareResult status) {
    switch (status) {
        case FC_EMPTY:
        case FC_IDENTICAL:
            return Qt::white;
        case FC_LOOSE_COPY:
            return QColor(255, 221, 221);
        case FC_ACCESS_VIOLATION:
            return QColor(255, 170, 170);
        case FC_RIGHT_MISSING:
            return QColor(221, 255, 221);
        case FC_LEFT_MISSING:
            return QColor(255, 242, 204);
        default:
            return QColor(221, 221, 255);
    }
}

// The statuses are named from the missing side: FC_RIGHT_MISSING is a file found only on the left,
// so the Left-only box shows it. Any status not named here (not compared, cancelled, deleted,
// unreadable) follows the Other box.
bool StatusShown(TFileCompareResult status, const TCompareStatusBoxes& boxes) {
    switch (status) {
        case FC_IDENTICAL:
            return boxes.identical;
        case FC_RIGHT_MISSING:
            return boxes.leftOnly;
        case FC_LEFT_MISSING:
            return boxes.rightOnly;
        case FC_SIZE_DIFFERENT:
            return boxes.differentSize;
        case FC_LOOSE_COPY:
            return boxes.looseCopy;
        default:
            return boxes.other;
    }
}

// BuildWidgets must run first because it creates lvFilesList, which lx_ and the context menu
// (parented to the list) both need.
TFormCompareDirectories::TFormCompareDirectories(TViewHost& host, QWidget* page)
    : QObject(host.HostWindow()), host_(host), model_(host.Model()), lx_(nullptr), runner_(host, TJobSlot::Tools) {
    setObjectName("FormCompareDirectories");
    BuildWidgets(page);
    lx_.lv = lvFilesList;
    BuildMenu();
}

TFormCompareDirectories::~TFormCompareDirectories() {
    // The worker must stop before lx_ drops its row pointers, or it could still be writing
    // statuses into rows being freed.
    runner_.Stop();  // the compare worker holds rows of the list
    lx_.Clear();
}

void TFormCompareDirectories::BuildWidgets(QWidget* page) {
    const auto named = NameControl;
    auto* grid = new QGridLayout;
    edLeftCompareDirectory = new QLineEdit(page);
    named(edLeftCompareDirectory, "edLeftCompareDirectory", "Left directory:");
    edRightCompareDirectory = new QLineEdit(page);
    named(edRightCompareDirectory, "edRightCompareDirectory", "Right directory:");
    // One filter object, owned by the page, serves both edits. It finds its edit through the
    // watched object.
    auto* drop = new FolderDropFilter(this);
    for (QLineEdit* edit : {edLeftCompareDirectory, edRightCompareDirectory}) {
        edit->setAcceptDrops(true);
        edit->installEventFilter(drop);
    }
    labelSwapFolders = new QPushButton("swap", page);
    named(labelSwapFolders, "labelSwapFolders", "swap");
    labelSwapFolders->setFlat(true);
    cb_subdirs_directorycompare = new QCheckBox("subdirectories", page);
    named(cb_subdirs_directorycompare, "cb_subdirs_directorycompare", "subdirectories");
    // The scan is recursive unless this is unchecked. Its state is copied into
    // flagScanSubdirectories when Scan starts.
    cb_subdirs_directorycompare->setChecked(true);
    grid->addWidget(new QLabel("Left directory:", page), 0, 0);
    grid->addWidget(edLeftCompareDirectory, 0, 1);
    grid->addWidget(labelSwapFolders, 0, 2, 2, 1);
    grid->addWidget(new QLabel("Right directory:", page), 1, 0);
    grid->addWidget(edRightCompareDirectory, 1, 1);
    grid->addWidget(cb_subdirs_directorycompare, 0, 3);

    auto* filters = new QHBoxLayout;
    edCompareFilter = new QLineEdit("*.*", page);
    named(edCompareFilter, "edCompareFilter", "Filter:");
    edCompareFilter_Exclude = new QLineEdit(page);
    named(edCompareFilter_Exclude, "edCompareFilter_Exclude", "Exclusions:");
    edMinSize = new QSpinBox(page);
    named(edMinSize, "edMinSize", "File Size >=");
    // The number is in the unit chosen in cbMin. MinSizeBytes combines the two when the scan
    // starts.
    edMinSize->setRange(0, 1000000000);
    cbMin = new QComboBox(page);
    named(cbMin, "cbMin", "Size unit");
    cbMin->addItems({"bytes", "KB", "MB", "GB"});
    cbMin->setCurrentText("MB");
    host_.RegisterSizeUnitEdit(edMinSize, cbMin);
    TSettingsBinding& settings = host_.Settings();
    // Only the two folders and the include filter are bound to settings here. The exclusions and
    // the size limit start from their defaults on each run.
    settings.Bind(edLeftCompareDirectory, &TSettings::LeftCompareDirectory);
    settings.Bind(edRightCompareDirectory, &TSettings::RightCompareDirectory);
    settings.Bind(edCompareFilter, &TSettings::CompareFilter);
    filters->addWidget(new QLabel("Filter:", page));
    filters->addWidget(edCompareFilter, 1);
    filters->addWidget(new QLabel("Exclusions:", page));
    filters->addWidget(edCompareFilter_Exclude, 1);
    filters->addWidget(new QLabel("File Size >=", page));
    filters->addWidget(edMinSize);
    filters->addWidget(cbMin);

    auto* commands = new QHBoxLayout;
    btnScanSource = new QPushButton("Scan", page);
    named(btnScanSource, "btnScanSource", "Scan");
    bCompareFolders = new QPushButton("Compare", page);
    named(bCompareFolders, "bCompareFolders", "Compare");
    bCancelCompareDirectories = new QPushButton("Cancel", page);
    named(bCancelCompareDirectories, "bCancelCompareDirectories", "Cancel");
    // Shown only while a worker runs; SetWorking switches it.
    bCancelCompareDirectories->hide();
    cbProcessMode = new QComboBox(page);
    named(cbProcessMode, "cbProcessMode", "Process mode");
    cbProcessMode->addItems({"compare all", "compare selected"});
    // Only UpdateProcessMode enables this, when more than one row is selected and no compare runs.
    // Compare reads the selection itself, not this choice.
    cbProcessMode->setEnabled(false);
    bDeleteFromDisk = new QPushButton("Delete identical (left directory)", page);
    named(bDeleteFromDisk, "bDeleteFromDisk", "Delete identical (left directory)");
    // Stays hidden until a compare has ended. Scan and a stale result hide it again.
    bDeleteFromDisk->hide();
    btnChangeFileDates = new QPushButton("Change file dates (left)", page);
    named(btnChangeFileDates, "btnChangeFileDates", "Change file dates (left)");
    // Outside debug mode it is hidden here and by each Scan, and shown again by EndCompare.
    btnChangeFileDates->setVisible(HasSwitch("debug"));
    for (QWidget* w : std::initializer_list<QWidget*>{btnScanSource, bCompareFolders, bCancelCompareDirectories,
                                                      cbProcessMode, bDeleteFromDisk, btnChangeFileDates})
        commands->addWidget(w);

    auto* boxes = new QHBoxLayout;
    // Every status box starts checked, so all rows show after a scan. Toggling any box rebuilds
    // the rows on display.
    auto box = [&](QCheckBox*& target, const char* name, const char* text) {
        target = new QCheckBox(text, page);
        named(target, name, text);
        target->setChecked(true);
        boxes->addWidget(target);
        connect(target, &QCheckBox::toggled, this, [this] { Refilter(); });
    };
    box(cbShowIdentical, "cbShowIdentical", "Identical");
    box(cbShowLeftOnly, "cbShowLeftOnly", "Left-only");
    box(cbDifferentSize, "cbDifferentSize", "Different size");
    box(cbLooseCopy, "cbLooseCopy", "Different content");
    box(cbShowRightOnly, "cbShowRightOnly", "Right-only");
    box(cbOther, "cbOther", "Other");
    cbOther->setToolTip("Not compared yet, cancelled, deleted, and files that could not be read");
    edFilter = new QLineEdit(page);
    named(edFilter, "edFilter", "Filter:");
    boxes->addStretch(1);
    // The words filter ends the command row: the six boxes and a field on
    // one line would make the window wider than a small screen's.
    commands->addWidget(new QLabel("Filter:", page));
    commands->addWidget(edFilter, 1);

    // The list keeps no data of its own. Each callback gets a row index on display, which
    // lx_.Record turns into an entry.
    lvFilesList = new TListViewEx(page);
    named(lvFilesList, "lvFilesList", "Compared files");
    lvFilesList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvFilesList->SetDesignedColumns(kColumns);
    lvFilesList->FitSizeAndDateColumns();
    lvFilesList->OnGetText = [this](int row, int column) { return CellText(row, column); };
    lvFilesList->OnDrawCell = [this](QPainter& painter, const QRect& cell, int row, int column, bool selected,
                                     bool focused) { DrawCell(painter, cell, row, column, selected, focused); };
    lvFilesList->OnGetIcon = [this](int row, int column) { return RowIcon(row, column); };
    // A change of selection can change the count that enables the process-mode box.
    lvFilesList->OnSelectItem = [this](int, bool) { UpdateProcessMode(); };
    lvFilesList->OnSort = [this] { SortRows(); };
    labelTotals = new QLabel(page);
    named(labelTotals, "labelTotals", "Totals");

    cpanelEmptyFolders = new QWidget(page);
    named(cpanelEmptyFolders, "cpanelEmptyFolders", "Delete empty folders");
    auto* emptyLayout = new QVBoxLayout(cpanelEmptyFolders);
    // The buttons head the panel, beside its title: the Messages panel,
    // which the deletes may open, floats over the bottom right of the window.
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel("<b>Delete empty folders</b>", cpanelEmptyFolders));
    bDeleteEmptyFolders = new QPushButton("Delete", cpanelEmptyFolders);
    named(bDeleteEmptyFolders, "bDeleteEmptyFolders", "Delete");
    bCancelEmptyFolders = new QPushButton("Cancel", cpanelEmptyFolders);
    named(bCancelEmptyFolders, "bCancelEmptyFolders", "Cancel");
    head->addWidget(bDeleteEmptyFolders);
    head->addWidget(bCancelEmptyFolders);
    head->addStretch(1);
    emptyLayout->addLayout(head);
    emptyLayout->addWidget(new QLabel("The following folders are empty. Delete these folders?", cpanelEmptyFolders));
    lbEmptyFolders = new QListWidget(cpanelEmptyFolders);
    named(lbEmptyFolders, "lbEmptyFolders", "Empty folders");
    emptyLayout->addWidget(lbEmptyFolders, 1);
    cpanelEmptyFolders->hide();

    // Reuses the page's vertical layout when it has one, so the rows are added below anything
    // already there.
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    if (!layout) layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    layout->addLayout(filters);
    layout->addLayout(commands);
    layout->addLayout(boxes);
    layout->addWidget(lvFilesList, 1);
    layout->addWidget(labelTotals);
    layout->addWidget(cpanelEmptyFolders);

    connect(labelSwapFolders, &QPushButton::clicked, this, &TFormCompareDirectories::SwapFolders);
    connect(edLeftCompareDirectory, &QLineEdit::textChanged, this, &TFormCompareDirectories::FoldersEdited);
    connect(edRightCompareDirectory, &QLineEdit::textChanged, this, &TFormCompareDirectories::FoldersEdited);
    connect(btnScanSource, &QPushButton::clicked, this, &TFormCompareDirectories::btnScanSourceClick);
    connect(bCompareFolders, &QPushButton::clicked, this, &TFormCompareDirectories::bCompareFoldersClick);
    connect(bCancelCompareDirectories, &QPushButton::clicked, this, &TFormCompareDirectories::bCancelClick);
    connect(bDeleteFromDisk, &QPushButton::clicked, this, &TFormCompareDirectories::bDeleteFromDiskClick);
    connect(btnChangeFileDates, &QPushButton::clicked, this, &TFormCompareDirectories::btnChangeFileDatesClick);
    connect(bDeleteEmptyFolders, &QPushButton::clicked, this, &TFormCompareDirectories::bDeleteEmptyFoldersClick);
    // Cancel only hides the panel. emptyFolders_ stays as it was until the next ShowEmptyFolders
    // or delete.
    connect(bCancelEmptyFolders, &QPushButton::clicked, cpanelEmptyFolders, &QWidget::hide);
    connect(edFilter, &QLineEdit::textChanged, this, [this] { Refilter(); });
    // The listed path, not the row's text: a name that is not valid UTF-8
    // does not come back from the text as it was.
    connect(lbEmptyFolders, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // The list rows and emptyFolders_ share one order because ShowEmptyFolders adds the items
        // in vector order. The bounds check guards against an index with no folder behind it.
        const int row = lbEmptyFolders->row(item);
        if (row >= 0 && static_cast<std::size_t>(row) < emptyFolders_.size()) ShellOpenFolder(emptyFolders_[row]);
    });
    connect(lvFilesList, &TListViewEx::DblClick, this, [this](int row) { ExternalCompare(row); });
    // The click position is all the menu gets. Its commands then use the focused or the selected
    // rows.
    connect(lvFilesList, &TListViewEx::RowContextMenu, this, [this](const QPoint& at, int) { popupFiles->popup(at); });
}

void TFormCompareDirectories::BuildMenu() {
    popupFiles = new QMenu(lvFilesList);
    popupFiles->setObjectName("popupFiles");
    // Each action is connected with the page as context, so its handler is dropped when the page
    // is destroyed.
    auto add = [this](QMenu* menu, const QString& text, auto handler) {
        QAction* action = menu->addAction(text);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    // Uses the focused row, which may differ from the row under the mouse when the menu opened.
    add(popupFiles, "Compare with external program", [this] { ExternalCompare(lvFilesList->FocusedRow()); });
    QMenu* open = popupFiles->addMenu("Open file");
    add(open, "left", [this] { OpenFile(false); });
    add(open, "right", [this] { OpenFile(true); });
    QMenu* folder = popupFiles->addMenu("Open folder");
    add(folder, "left", [this] { OpenFolder(false); });
    add(folder, "right", [this] { OpenFolder(true); });
    QMenu* copy = popupFiles->addMenu("Copy filenames");
    // 0 copies left paths, 1 right paths, 2 both on one line, separated by a tab.
    add(copy, "left", [this] { CopySelectedNames(0); });
    add(copy, "right", [this] { CopySelectedNames(1); });
    add(popupFiles, "Copy Left + Right filenames", [this] { CopySelectedNames(2); });
    QMenu* properties = popupFiles->addMenu("Properties");
    add(properties, "left", [this] { Properties(false); });
    add(properties, "right", [this] { Properties(true); });
    popupFiles->addSeparator();
    add(popupFiles, "Reset failed", [this] { ResetFailed(); });
    add(popupFiles, "Reset selected", [this] { ResetSelected(); });
    if (HasSwitch("debug")) {
        // Forces the status on selected rows only, without touching any file. The list is
        // repainted so the new colours show.
        add(popupFiles, "Debug - set selected to DIFFERENT-SIZE", [this] {
            for (int row : lvFilesList->SelectedRows())
                if (TFileEntryCompare* entry = lx_.Record(row)) entry->SetStatus(FC_SIZE_DIFFERENT);
            lvFilesList->Invalidate();
        });
    }
}

// ---- cells ----

QString TFormCompareDirectories::CellText(int row, int column) const {
    // Columns are found by caption, not by position, so moving a column keeps its content. A row
    // with no record gives empty text.
    const TFileEntryCompare* entry = lx_.Record(row);
    if (!entry) return {};
    const QString caption = lvFilesList->ColumnCaption(column);
    if (caption == "Filename") return Q(entry->FileName);
    if (caption == "Path") return Q(entry->Path);
    if (caption == "Size") return Q(FormatCount(static_cast<double>(entry->Size)));
    // A DateM of 0 means no known date, and the cell is left blank.
    if (caption == "Date") return entry->DateM == 0 ? QString() : Q(FormatDateTimeSec(entry->DateM));
    if (caption == "Status") return Q(std::string(CompareResultText(entry->Status())));
    return {};
}

// A selected cell uses the list's own selection fill. Any other cell takes its status colour, or
// white when the row has no entry, in which case nothing more is drawn.
void TFormCompareDirectories::DrawCell(QPainter& painter, const QRect& cell, int row, int column, bool selected,
                                       bool focused) {
    const TFileEntryCompare* entry = lx_.Record(row);
    if (selected) {
        TListViewEx::FillCellBackground(painter, cell, true, focused);
    } else {
        painter.fillRect(cell, entry ? CompareStatusColor(entry->Status()) : QColor(Qt::white));
        painter.setPen(Qt::black);
    }
    if (!entry) return;
    const QString text = CellText(row, column);
    const QString caption = lvFilesList->ColumnCaption(column);
    if (caption == "Size")
        TListViewEx::_DrawTextW_Right(painter, cell, text);
    else
        TListViewEx::_DrawTextW_Left(painter, cell, text, caption == "Filename" ? TListViewEx::IconLeft + 20 : 2);
}

QIcon TFormCompareDirectories::RowIcon(int row, int column) {
    TThreadIcons* icons = host_.Icons();
    // Icons are only drawn in the Filename column and only when the host has an icon loader.
    if (!icons || lvFilesList->ColumnCaption(column) != "Filename") return {};
    const TFileEntryCompare* entry = lx_.Record(row);
    if (!entry) return {};
    host_.SetLastActiveLV(lvFilesList);
    return icons->GetIconForFile(entry->Path + entry->FileName);  // the listed file, on either side
}

// ---- scan ----

std::int64_t TFormCompareDirectories::MinSizeBytes() const {
    // Converts the spin box value in the unit chosen in cbMin to bytes.
    return SizeInUnitToBytes(S(cbMin->currentText()), edMinSize->value());
}

// Every OpenWait needs a CloseWait. Both tell the host that the busy state changed, so it can
// update whatever depends on it.
TFormPleaseWait* TFormCompareDirectories::OpenWait(bool withPause) {
    TFormPleaseWait* wait =
        OpenToolPleaseWait(host_.PleaseWaitSlot(TJobSlot::Tools), model_, host_.HostWindow(), withPause);
    host_.BusyChanged();
    return wait;
}

void TFormCompareDirectories::CloseWait() {
    CloseToolPleaseWait(host_.PleaseWaitSlot(TJobSlot::Tools));
    host_.BusyChanged();
}

// Also refreshes the process-mode box, whose enabled state depends on flagComparing.
void TFormCompareDirectories::SetWorking(bool working) {
    btnScanSource->setEnabled(!working);
    bCompareFolders->setEnabled(!working);
    bCancelCompareDirectories->setVisible(working);
    UpdateProcessMode();
}

// Every refusal clears compareAfterScan_ and still emits ScanFinished, so a caller waiting on the
// signal is released and no compare follows.
void TFormCompareDirectories::btnScanSourceClick() {
    if (host_.OperationInProgress() || Running()) {
        Notify("Another operation is in progress");
        compareAfterScan_ = false;
        emit ScanFinished();
        return;
    }
    const std::string left = Trimmed(S(edLeftCompareDirectory->text()));
    const std::string right = Trimmed(S(edRightCompareDirectory->text()));
    auto refuse = [this](const std::string& text) {
        ShowInfo(text);
        compareAfterScan_ = false;
        emit ScanFinished();
    };
    if (!platform::DirectoryExists(left))
        return refuse("Left directory not found: " + S(edLeftCompareDirectory->text()));
    if (!platform::DirectoryExists(right))
        return refuse("Right directory not found: " + S(edRightCompareDirectory->text()));
    // Rewriting the edits fires FoldersEdited against the previous scan's roots, which can mark
    // the result stale and clear the list. resultStale_ is reset below, after the new roots are
    // stored.
    edLeftCompareDirectory->setText(Q(FolderWithSlash(left)));
    edRightCompareDirectory->setText(Q(FolderWithSlash(right)));
    // Equal texts, or two names of one folder (a link, a bind mount): the
    // delete command would otherwise remove the only copy.
    const bool same = FolderWithSlash(left) == FolderWithSlash(right) || SameFileOnDisk(left, right);
    // Debug mode lets one folder be scanned against itself. RootsAreSame still blocks the
    // destructive commands later.
    if (same && !HasSwitch("debug")) return refuse("Directories point to the same location");
    scannedDirectoryLEFT = FolderWithSlash(left);
    scannedDirectoryRIGHT = FolderWithSlash(right);
    resultStale_ = false;
    flagScanSubdirectories = cb_subdirs_directorycompare->isChecked();

    // lx_ points into entries_, so it must be emptied before entries_ is handed to the worker
    // below.
    lx_.Clear();
    lx_.UpdateItemsCount();
    lvFilesList->Invalidate();
    labelTotals->clear();
    SetWorking(true);
    bDeleteFromDisk->hide();
    if (!HasSwitch("debug")) btnChangeFileDates->hide();
    cpanelEmptyFolders->hide();
    host_.SetStatus(nullptr, "Building files list");
    TFolderPairFilters filters;
    filters.recursive = flagScanSubdirectories;
    filters.include = S(edCompareFilter->text());
    filters.exclude = S(edCompareFilter_Exclude->text());
    filters.minSize = MinSizeBytes();
    auto job = std::make_unique<TThreadListFolderPair>(model_);
    job->Init(scannedDirectoryLEFT, scannedDirectoryRIGHT, filters);
    job->discard = std::move(entries_);  // a million rows are freed on the worker, not here
    // The moved-from vector is cleared so it is known to be empty while the scan runs.
    entries_.clear();
    model_.ProgressText.SetText("Working...");
    // The done callback runs EndScan when the worker ends, whether it finished or was cancelled.
    runner_.Run(std::move(job), {.pause = true}, {.done = [this](TThreadListFolderPair& ended) { EndScan(ended); }});
}

void TFormCompareDirectories::EndScan(TThreadListFolderPair& job) {
    // After a cancel, the listed rows stay with the job and entries_ stays empty, so the list
    // shows nothing.
    const bool listed = !model_.CancelOperation.load();
    if (listed) entries_ = std::move(job.rows);
    // Every row, whatever the boxes say: Compare takes the rows on display.
    lx_.LvItems.clear();
    for (const auto& entry : entries_) lx_.LvItems.push_back(entry.get());
    lx_.UpdateItemsCount();
    // Keeps any column sort the user chose, before the first paint.
    SortByClickedColumn();
    lvFilesList->Invalidate();
    ++refills_;
    ShowTotals();
    SetWorking(false);
    host_.SetStatus(nullptr, "Ready");
    // Read before the flag is cleared and ScanFinished is emitted, so a handler of that signal
    // cannot change whether the compare follows. A cancelled scan never goes on to Compare.
    const bool thenCompare = compareAfterScan_ && listed;
    compareAfterScan_ = false;
    emit ScanFinished();
    if (thenCompare) bCompareFoldersClick();
}

// Setting the texts first means the scan reads these folders. The flag makes EndScan start Compare
// once the listing finishes without a cancel.
void TFormCompareDirectories::ScanThenCompare(const std::string& left, const std::string& right) {
    edLeftCompareDirectory->setText(Q(left));
    edRightCompareDirectory->setText(Q(right));
    compareAfterScan_ = true;
    btnScanSourceClick();
}

// ---- compare ----

void TFormCompareDirectories::bCompareFoldersClick() {
    // Refusals still emit CompareFinished so a waiting caller is released.
    if (host_.OperationInProgress() || Running() || RefusedAsStale()) {
        emit CompareFinished();
        return;
    }
    host_.SetStatus(nullptr, "Comparing files");
    SetWorking(true);
    flagComparing = true;
    std::vector<TFileEntryCompare*> work;
    const std::vector<int> selected = lvFilesList->SelectedRows();
    // Only rows never compared or cancelled are taken, so a second Compare continues where the
    // first stopped. The Reset commands put rows back to FC_EMPTY so they are taken again.
    auto wanted = [](const TFileEntryCompare* entry) {
        return entry->Status() == FC_EMPTY || entry->Status() == FC_CANCELLED;
    };
    // With a selection only the selected rows are compared. Otherwise every row on display is,
    // which excludes rows hidden by the boxes or the words filter.
    if (!selected.empty()) {
        for (int row : selected)
            if (TFileEntryCompare* entry = lx_.Record(row); entry && wanted(entry)) work.push_back(entry);
    } else {
        for (TFileEntryCompare* entry : lx_.LvItems)
            if (wanted(entry)) work.push_back(entry);
    }
    model_.ProgressText.SetText("");
    ProgressText2().SetText("");
    auto job = std::make_unique<TThreadCompareX>(model_, host_.Comparisons());
    job->Init(std::move(work), scannedDirectoryLEFT, scannedDirectoryRIGHT);
    model_.ProgressText.SetText("Working...");
    // The worker changes statuses in place. Each tick repaints the viewport so the new colours
    // appear and copies the second progress line to the status bar.
    runner_.Run(std::move(job), {.pause = true},
                {.tick =
                     [this](TThreadCompareX&) {
                         host_.SetStatus2(runner_.Window(), ProgressText2().GetText());
                         lvFilesList->viewport()->update();
                     },
                 .done = [this](TThreadCompareX&) { EndCompare(); }});
}

void TFormCompareDirectories::EndCompare() {
    host_.SetStatus(nullptr, "");
    host_.SetStatus(nullptr, "Ready");
    host_.SetStatus2(nullptr, "");
    flagComparing = false;
    SetWorking(false);
    // Both follow-up commands become available only once a compare has ended.
    bDeleteFromDisk->show();
    btnChangeFileDates->show();
    // Statuses changed, so rows may move in or out of the checked boxes.
    Refilter();
    emit CompareFinished();
}

void TFormCompareDirectories::bCancelClick() { runner_.Cancel(); }

// After a scan, each setText runs FoldersEdited. Once the left text no longer matches the scanned
// left root, the result is marked stale.
void TFormCompareDirectories::SwapFolders() {
    const QString left = edLeftCompareDirectory->text();
    edLeftCompareDirectory->setText(edRightCompareDirectory->text());
    edRightCompareDirectory->setText(left);
}

void TFormCompareDirectories::FoldersEdited() {
    // Does nothing before the first scan, while a worker runs, or when the result is already
    // stale.
    if (resultStale_ || Running() || scannedDirectoryLEFT.empty()) return;
    // Both sides are normalised as Scan does. Adding or removing a trailing slash, or spaces
    // around the path, does not make the result stale.
    if (FolderWithSlash(Trimmed(S(edLeftCompareDirectory->text()))) == scannedDirectoryLEFT &&
        FolderWithSlash(Trimmed(S(edRightCompareDirectory->text()))) == scannedDirectoryRIGHT)
        return;
    // The rows are dropped from display but kept in entries_; Refilter refuses to show them again
    // until a new Scan clears the flag.
    resultStale_ = true;
    lx_.Clear();
    lx_.UpdateItemsCount();
    lvFilesList->Invalidate();
    bDeleteFromDisk->hide();
    if (!HasSwitch("debug")) btnChangeFileDates->hide();
    cpanelEmptyFolders->hide();
    labelTotals->setText("The folders changed: press Scan to compare them");
}

bool TFormCompareDirectories::RefusedAsStale() const {
    if (!resultStale_) return false;
    ShowInfo("The folders changed since the last Scan: press Scan first");
    return true;
}

void TFormCompareDirectories::UpdateProcessMode() {
    // More than one selected row switches the box to "compare selected" (index 1); otherwise it
    // shows "compare all" (index 0).
    const bool many = !flagComparing && lvFilesList->SelectedCount() > 1;
    cbProcessMode->setEnabled(many);
    cbProcessMode->setCurrentIndex(many ? 1 : 0);
}

// ---- sort ----

namespace {

// A column's natural order: names and texts A to Z, sizes and dates largest
// and newest first; ties go by folder, then name.
int CompareRows(const QString& caption, const TFileEntryCompare& a, const TFileEntryCompare& b) {
    // A caption not handled here, such as Path, leaves c at 0, so that column sorts by the path
    // and name tie-breaks alone.
    int c = 0;
    if (caption == "Size") {
        c = CompareInt64Desc(a.Size, b.Size);
    } else if (caption == "Date") {
        // Newer first: a later DateM gives -1 and sorts the row earlier.
        c = a.DateM > b.DateM ? -1 : (a.DateM < b.DateM ? 1 : 0);
    } else if (caption == "Status") {
        c = CompareTextLocale(CompareResultText(a.Status()), CompareResultText(b.Status()));
    } else if (caption == "Filename") {
        c = CompareTextLocale(a.FileName, b.FileName);
    }
    if (c == 0) c = ComparePaths(a.Path, b.Path);
    if (c == 0) c = CompareTextLocale(a.FileName, b.FileName);
    return c;
}

}  // namespace

void TFormCompareDirectories::SortRows() {
    // Sorting moves rows, so the selection is saved and restored by entry rather than by row
    // index.
    lx_.SaveSelectionEx();
    SortByClickedColumn();
    lx_.RestoreSelectionEx();
    lvFilesList->Invalidate();
}

void TFormCompareDirectories::SortByClickedColumn() {
    // Before any column header is clicked, the rows keep the order of entries_.
    if (lvFilesList->SortState().column < 0) return;
    lx_.SortByClickedColumn([this](int column, bool inverse, const TFileEntryCompare& a, const TFileEntryCompare& b) {
        const int c = CompareRows(lvFilesList->ColumnCaption(column), a, b);
        // A reversed sort negates the result, and the tie-breaks are reversed with it.
        return inverse ? -c : c;
    });
}

// ---- filter ----

void TFormCompareDirectories::Refilter() {
    if (resultStale_) return;  // the rows belong to folders no longer named
    // The filter text is split on spaces into separate words.
    const TextFilter words = PrepareTextFilter(SplitList(S(edFilter->text()), " "));
    TCompareStatusBoxes boxes;
    boxes.identical = cbShowIdentical->isChecked();
    boxes.leftOnly = cbShowLeftOnly->isChecked();
    boxes.differentSize = cbDifferentSize->isChecked();
    boxes.looseCopy = cbLooseCopy->isChecked();
    boxes.rightOnly = cbShowRightOnly->isChecked();
    boxes.other = cbOther->isChecked();
    lx_.SaveSelectionEx();
    // The rows on display are rebuilt from all of entries_, not narrowed from the current list, so
    // clearing a filter brings rows back.
    lx_.Clear();
    // The rows of one folder come together: its path is lowered and searched
    // once.
    PrefixedTextFilter matcher(words);
    std::string lowered;
    // The pointer check is quick; the string compare below still lets two entries with equal path
    // texts share one prefix.
    const std::string* path = nullptr;
    for (const auto& entry : entries_) {
        if (!StatusShown(entry->Status(), boxes)) continue;
        // With no words, only the status boxes decide.
        if (!words.MatchesEverything()) {
            if (!path || *path != entry->Path) {
                path = &entry->Path;
                lowered.clear();
                AppendLowerCase(lowered, entry->Path);
                // The text searched is the lowered path, a space, then the lowered file name.
                lowered += ' ';
                matcher.SetPrefix(lowered);
            }
            AppendLowerCase(matcher.NewSuffix(), entry->FileName);
            if (!matcher.MatchesSuffix()) continue;
        }
        lx_.LvItems.push_back(entry.get());
    }
    lx_.UpdateItemsCount();
    SortByClickedColumn();  // a sort the user chose holds for the new rows too
    lx_.RestoreSelectionEx();
    lvFilesList->Invalidate();
    ++refills_;
    ShowTotals();
}

void TFormCompareDirectories::ShowTotals() {
    // Counts only rows on display. Right-only rows are counted apart, so the first figure covers
    // rows that have a left file.
    std::int64_t leftFiles = 0, leftBytes = 0, rightOnlyFiles = 0, rightOnlyBytes = 0;
    for (const TFileEntryCompare* entry : lx_.LvItems) {
        (entry->RightOnly ? rightOnlyFiles : leftFiles) += 1;
        (entry->RightOnly ? rightOnlyBytes : leftBytes) += entry->Size;
    }
    std::string totals = "Total files: " + FormatCount(static_cast<double>(leftFiles)) +
                         ", Size: " + FormatBytes(leftBytes) + ", " + FormatCount(static_cast<double>(leftBytes)) +
                         " bytes";
    // For 2 left rows and 1 right-only row of 10 bytes the text ends with "; Right-only files: 1,
    // Size: ..., 10 bytes". With no right-only rows that part is left out.
    if (rightOnlyFiles > 0)
        totals += "; Right-only files: " + FormatCount(static_cast<double>(rightOnlyFiles)) +
                  ", Size: " + FormatBytes(rightOnlyBytes) + ", " + FormatCount(static_cast<double>(rightOnlyBytes)) +
                  " bytes";
    labelTotals->setText(Q(totals));
    host_.SetStatus(nullptr, totals);
}

// ---- follow-up commands ----

bool TFormCompareDirectories::RootsAreSame() const {
    // Checked again before destructive commands because debug mode lets a scan run with one folder
    // on both sides.
    if (scannedDirectoryLEFT == scannedDirectoryRIGHT || SameFileOnDisk(scannedDirectoryLEFT, scannedDirectoryRIGHT)) {
        ShowError("Right directory = Source directory. Cannot delete files ");
        return true;
    }
    return false;
}

std::string TFormCompareDirectories::RightFileOfEntry(const TFileEntryCompare& entry) const {
    return RightFileOf(entry, scannedDirectoryLEFT, scannedDirectoryRIGHT);
}

void TFormCompareDirectories::bDeleteFromDiskClick() {
    // Refuses silently while any operation runs or before any scan.
    if (Running() || host_.OperationInProgress() || scannedDirectoryLEFT.empty()) return;
    if (RefusedAsStale()) return;
    if (RootsAreSame()) return;
    if (AskOkCancel("You are about to delete identical files from " + scannedDirectoryLEFT + "?") != MessageAnswer::Ok)
        return;
    // Messages run between files: the window may be gone by the next one.
    const QPointer<TFormPleaseWait> wait = OpenWait(false);
    // Cleared here so a cancel left over from an earlier job does not stop this loop at once.
    model_.CancelOperation = false;
    FileContentComparer comparer(model_);
    // To the trash, as every delete of the program.
    TItemDeleter deleter(TDeleteMode::ToTrash);
    // A copy, because processEvents below can run Refilter (for example after a box is toggled),
    // which rebuilds lx_.LvItems during the loop.
    const std::vector<TFileEntryCompare*> rows = lx_.LvItems;
    const std::string count = FormatCount(static_cast<double>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TFileEntryCompare* entry = rows[i];
        // Only identical rows on display are deleted; identical rows hidden by the boxes or the
        // words filter are kept.
        if (entry->Status() != FC_IDENTICAL) continue;
        const std::string left = LeftFileOf(*entry);
        const std::string right = RightFileOfEntry(*entry);
        host_.SetStatus(wait, "Deleting item " + FormatCount(static_cast<double>(i + 1)) + " of " + count);
        host_.SetStatus2(wait, left);
        // Lets Cancel, repaints and the closing of the program be seen between files.
        QApplication::processEvents();
        if (model_.CancelOperation.load() || model_.AppClosing.load()) break;
        // The verdict is from the comparison; the right copy may have gone or
        // changed since. Only a copy that still matches byte for byte, and is
        // not the left file itself under another name, lets the left one go.
        TFileCompareResult now = FC_RIGHT_MISSING;
        if (platform::FileExists(right)) {
            if (SameFileOnDisk(left, right))
                now = FC_ACCESS_VIOLATION;
            else
                now = comparer.CompareContents(left, right);
        }
        // A cancelled content compare ends the loop. Any other result is stored on the row, so it
        // leaves Identical and is not offered for deletion again.
        if (now != FC_IDENTICAL) {
            if (now == FC_CANCELLED) break;
            entry->SetStatus(now);
            host_.AddErrorLine("Not deleted, the right file is missing or differs: " + left);
            continue;
        }
        // An outcome other than trashed, deleted or failed leaves the row's status as it was, with
        // no message.
        const TDeleteOutcome outcome = deleter.Delete(left);
        if (outcome == TDeleteOutcome::Trashed || outcome == TDeleteOutcome::Deleted)
            entry->SetStatus(FC_DELETED);
        else if (outcome == TDeleteOutcome::Failed)
            ShowInfo("Could not delete file: " + left + " (" + deleter.Reason() + ")");
        // The deleter's own cancel ends the whole loop, not just this file.
        if (deleter.Cancelled()) break;
    }
    host_.SetStatus2(wait, "");
    // Runs also when the loop was cancelled, so folders emptied before the cancel are still
    // offered.
    ShowEmptyFolders();
    lvFilesList->Invalidate();
    CloseWait();
    host_.SetStatus(nullptr, "Ready");
}

void TFormCompareDirectories::ShowEmptyFolders() {
    // Only what the deletes emptied: other empty folders were there before
    // and are none of this comparison's business.
    std::vector<std::string> deletedFrom;
    // Takes every deleted row in entries_, also rows hidden by the filter and rows deleted by an
    // earlier run.
    for (const auto& entry : entries_) {
        if (entry->Status() == FC_DELETED) deletedFrom.push_back(entry->Path);
    }
    // The result replaces the previous list, and the panel is shown only when it is not empty.
    emptyFolders_ = FoldersEmptiedBelow(scannedDirectoryLEFT, deletedFrom);
    lbEmptyFolders->clear();
    for (const std::string& folder : emptyFolders_) lbEmptyFolders->addItem(Q(folder));
    cpanelEmptyFolders->setVisible(!emptyFolders_.empty());
}

void TFormCompareDirectories::bDeleteEmptyFoldersClick() {
    if (RefusedAsStale()) return;
    if (AskOkCancel("Are you sure you want to delete empty folders?") != MessageAnswer::Ok) return;
    // Removes the folders as listed when the panel was filled, then forgets them.
    RemoveEmptiedFolders(emptyFolders_);
    emptyFolders_.clear();
    lbEmptyFolders->clear();
    cpanelEmptyFolders->hide();
}

void TFormCompareDirectories::btnChangeFileDatesClick() {
    if (Running() || host_.OperationInProgress() || scannedDirectoryLEFT.empty()) return;
    if (RefusedAsStale()) return;
    if (RootsAreSame()) return;
    if (AskOkCancel("You are about to change file dates from " + scannedDirectoryLEFT + " to match file dates from " +
                    scannedDirectoryRIGHT) != MessageAnswer::Ok)
        return;
    // Messages run between files: the window may be gone by the next one.
    const QPointer<TFormPleaseWait> wait = OpenWait(false);
    model_.CancelOperation = false;
    // Same choice of rows as the delete: identical rows on display, copied because events run
    // during the loop.
    const std::vector<TFileEntryCompare*> rows = lx_.LvItems;
    const std::string count = FormatCount(static_cast<double>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TFileEntryCompare* entry = rows[i];
        if (entry->Status() != FC_IDENTICAL) continue;
        const std::string left = LeftFileOf(*entry);
        const std::string right = RightFileOfEntry(*entry);
        // A missing file on either side stops the whole run instead of skipping the row.
        if (!platform::FileExists(left)) {
            ShowInfo("left file not found\r\r" + left);
            break;
        }
        if (!platform::FileExists(right)) {
            ShowInfo("right file not found\r\r" + right);
            break;
        }
        host_.SetStatus(wait, "Changing date " + FormatCount(static_cast<double>(i + 1)) + " of " + count);
        host_.SetStatus2(wait, left);
        QApplication::processEvents();
        if (model_.CancelOperation.load() || model_.AppClosing.load()) break;
        platform::FileTime written = 0;
        // Copies the right file's last-write time onto the left file. A failure is logged and the
        // loop goes on to the next row.
        if (!platform::GetFileTimes(right, nullptr, &written) || !platform::SetLastWriteTime(left, written))
            host_.AddErrorLine("Could not change the date of " + left + ": " + platform::LastErrorText());
    }
    host_.SetStatus2(wait, "");
    lvFilesList->Invalidate();
    CloseWait();
    host_.SetStatus(nullptr, "Ready");
}

// A right-only row keeps its status: there is no pair to compare again.
void TFormCompareDirectories::ResetFailed() {
    // Every status but Identical goes back to not compared, left-only and deleted rows included,
    // so the next Compare takes them up again. Rows hidden by the filter are reset too.
    for (const auto& entry : entries_)
        if (entry->Status() != FC_IDENTICAL && !entry->RightOnly) entry->SetStatus(FC_EMPTY);
    Refilter();
}

void TFormCompareDirectories::ResetSelected() {
    // Unlike ResetFailed, this also resets identical rows, but only selected rows on display.
    for (int row : lvFilesList->SelectedRows())
        if (TFileEntryCompare* entry = lx_.Record(row); entry && !entry->RightOnly) entry->SetStatus(FC_EMPTY);
    Refilter();
}

// ---- row commands ----

TFileEntryCompare* TFormCompareDirectories::FocusedEntry() const { return lx_.Record(lvFilesList->FocusedRow()); }

void TFormCompareDirectories::ExternalCompare(int row) {
    const TFileEntryCompare* entry = lx_.Record(row);
    if (!entry || entry->RightOnly) return;  // no left file to compare with
    const std::string tool = host_.Settings().Values().ComparisonProgram;
    // Does nothing while no comparison program is set in the settings.
    if (Trimmed(tool).empty()) return;
    if (!StartExternalCompare(tool, LeftFileOf(*entry), RightFileOfEntry(*entry)))
        host_.AddErrorLine("Could not start " + tool);
}

void TFormCompareDirectories::OpenFile(bool right) {
    const TFileEntryCompare* entry = FocusedEntry();
    if (!entry) return;
    // The file must still exist before the shell is asked to open it.
    const std::string path = right ? RightFileOfEntry(*entry) : LeftFileOf(*entry);
    if (!platform::FileExists(path)) return ShowInfo("File not found: " + path);
    ShellOpen(path);
}

void TFormCompareDirectories::OpenFolder(bool right) {
    const TFileEntryCompare* entry = FocusedEntry();
    if (!entry) return;
    const std::string path = right ? RightFileOfEntry(*entry) : LeftFileOf(*entry);
    const std::string folder = right ? RightFolderOf(*entry, scannedDirectoryLEFT, scannedDirectoryRIGHT)
                                     : LeftFolderOf(*entry, scannedDirectoryLEFT, scannedDirectoryRIGHT);
    // The folder must exist. Its file is selected when still there, otherwise the folder itself is
    // opened.
    if (!platform::DirectoryExists(folder)) return ShowInfo("Directory not found: " + folder);
    if (platform::FileExists(path))
        ShellLocate(path);
    else
        ShellOpenFolder(folder);
}

void TFormCompareDirectories::Properties(bool right) {
    const TFileEntryCompare* entry = FocusedEntry();
    if (!entry) return;
    const std::string path = right ? RightFileOfEntry(*entry) : LeftFileOf(*entry);
    if (!platform::FileExists(path)) return ShowInfo("File not found: " + path);
    ShellProperties(path, host_.HostWindow());
}

// One line per selected row, joined by newlines. For a right-only row the left path is still
// built, even though that file may not exist.
void TFormCompareDirectories::CopySelectedNames(int which) {
    QStringList lines;
    for (int row : lvFilesList->SelectedRows()) {
        const TFileEntryCompare* entry = lx_.Record(row);
        if (!entry) continue;
        const std::string left = LeftFileOf(*entry);
        const std::string right = RightFileOfEntry(*entry);
        lines << Q(which == 0 ? left : which == 1 ? right : left + "\t" + right);
    }
    QApplication::clipboard()->setText(lines.join("\n"));
}

}  // namespace tandrel
