/*
 * Compares two snapshots, a left one and a newer right one, and shows the result as an overview
 * list plus file, folder and mixed lists split by kind: new, deleted, updated and renamed/moved.
 * Start resolves the two names and hands them to a worker run by runner_, which fills comparison_.
 * EndRun then fills the overview and filters comparison_'s merged rows into every list. Each
 * list's RowRecords holds only positions into comparison_.MergedFiles or MergedFolders, and the
 * text, colour, icon and sort callbacks read the merged entries through those positions. shown_
 * gates all of these callbacks, so nothing is read while a comparison is missing or being rebuilt;
 * the context menu acts on the path RowSelected last recorded or on the selected rows of the list
 * it opened on.
 */
#include "gui/compare/compare_snapshots_page.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "common/compare.h"
#include "common/date_time.h"
#include "common/format_numbers.h"
#include "common/messages.h"
#include "common/paths.h"
#include "compare/snapshot_compare.h"
#include "compare/snapshot_compare_thread.h"
#include "gui/shell/settings_binding.h"
#include "gui/shell/shell_services.h"
#include "gui/shell/thread_icons.h"
#include "gui/shell/view_host.h"
#include "gui/widgets/list_view_ex.h"
#include "platform/file_system.h"
#include "platform/text_collate.h"
#include "scan/scan_model.h"
#include "scan/snapshot_store.h"

namespace tandrel {

namespace {

// The rank of each sort key in byte order, equal keys sharing a rank.
std::vector<int> CollationRanks(const std::vector<std::string>& keys) {
    // order starts as 0..n-1 and is sorted by the key each index points to; the walk below then
    // gives consecutive ranks to distinct keys.
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)]; });
    // Example: keys {"b","a","b"} sort to order {1,0,2}, giving ranks {1,0,1}; std::sort is
    // unstable, but equal keys get one rank, so their order among themselves does not matter.
    std::vector<int> ranks(keys.size());
    int rank = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto slot = static_cast<std::size_t>(order[i]);
        // The rank rises only when a key differs from the one sorted just before it.
        if (i > 0 && keys[slot] != keys[static_cast<std::size_t>(order[i - 1])]) ++rank;
        ranks[slot] = rank;
    }
    return ranks;
}

// QString::fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// RowColour picks these, in order: present only on the right, present only on the left, sizes
// differ, dates differ by more than a second.
const QColor kNewColour(221, 221, 255);
const QColor kDeletedColour(255, 221, 221);
const QColor kChangedSizeColour(187, 255, 187);
const QColor kChangedTimeColour(221, 255, 221);

// Right-aligned columns also carry DescendingTag; SortList orders numeric columns largest first to
// match.
QString Line(const char* caption, int width, bool right = false) {
    return TListViewEx::ColumnLine(caption, width, right, right ? TListViewEx::DescendingTag : 0);
}

// CellText, DrawCell and SortList find a column by its caption text, so changing a caption here
// also changes which value that column shows and how it sorts.
const QStringList kTwoSideFileColumns = {Line("Filename", 360),         Line("Left size", 110, true),
                                         Line("Left date", 130, true),  Line("Right size", 110, true),
                                         Line("Right date", 130, true), Line("difference", 100, true),
                                         Line("% difference", 90, true)};

// The mixed list names a file in its first column and its folder in the
// second, so two files of one name are told apart.
QStringList MixedFileColumns() {
    // The result has eight columns: a narrower Filename, then Folder at index 1, then the six
    // numeric ones.
    QStringList columns = kTwoSideFileColumns;
    columns[0] = Line("Filename", 200);
    columns.insert(1, Line("Folder", 300));
    return columns;
}

// Only the first caption changes, e.g. "Path" for the folder lists, which CellText answers from
// the folder's own path.
QStringList TwoSideColumns(const char* first) {
    QStringList columns = kTwoSideFileColumns;
    columns[0] = Line(first, 360);
    return columns;
}

// A one-sided list's "Size" and "Date" read the left values in the deleted lists and the right
// values in all others.
QStringList OneSideColumns(const char* first) {
    return {Line(first, 480), Line("Size", 90, true), Line("Date", 130, true)};
}

// Moved lists show both sides' names; CellText takes the left one from the row's reference entry.
QStringList MovedColumns(const char* left, const char* right) {
    return {Line(left, 330), Line(right, 330), Line("Size", 90, true), Line("Date", 130, true)};
}

// A zero date means the side is absent and shows as an empty cell rather than a formatted zero
// date.
std::string DateText(TDateTime value) { return value == 0 ? std::string() : FormatDateTimeSec(value); }

// Builds a file row's full path from its parent path and name; the menu, the icons and the default
// Filename cell all use it.
std::string FileRowPath(const TMergedFileEntry& row) { return PathJoin(row.GetFileParentPathX2(), row.FileName); }

// The background by which sides are present, the sizes and the times.
QColor RowColour(bool left, bool right, std::int64_t sizeLeft, std::int64_t sizeRight, TDateTime dateLeft,
                 TDateTime dateRight) {
    // Presence is tested first, so a one-sided row never gets a size or time colour. Example:
    // equal sizes with dates 3 s apart give the time colour; 1 s apart gives white; sizes 100 and
    // 120 give the size colour whatever the dates.
    if (right && !left) return kNewColour;
    if (left && !right) return kDeletedColour;
    if (sizeLeft != sizeRight) return kChangedSizeColour;
    if (AbsSecondsBetween(dateRight, dateLeft) > 1) return kChangedTimeColour;
    return Qt::white;
}

// Every caption except Filename, Folder and those ending in "Filename" or "Path" counts as
// numeric: such columns are right-aligned in DrawCell and sorted by number in SortList.
bool NumericCaption(const QString& caption) {
    return caption != "Filename" && caption != "Folder" && !caption.endsWith("Filename") && !caption.endsWith("Path");
}

}  // namespace

// Parented to the host window, so Qt deletes the page object with it; runner_ takes the
// snapshot-comparison job slot.
TFormCompareSnapshots::TFormCompareSnapshots(TViewHost& host, QWidget* page)
    : QObject(host.HostWindow()),
      host_(host),
      comparison_(host.SnapshotComparison()),
      runner_(host, TJobSlot::SnapshotComparison) {
    setObjectName("FormCompareSnapshots");
    // Held by pointer in the menu: the list of lists never grows past this.
    lists_.reserve(10);
    // Reuses the page's vertical layout if it already has one; any other layout type, or none,
    // gets a new one.
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    if (!layout) layout = new QVBoxLayout(page);

    auto* inputs = new QGridLayout;
    // Builds one grid row: caption, edit and a "..." button; setBuddy lets the caption's mnemonic
    // move focus to the edit.
    auto input = [&](int row, const char* name, const char* label, QLineEdit*& edit, QPushButton*& select,
                     const char* selectName) {
        edit = new QLineEdit(page);
        edit->setObjectName(name);
        edit->setAccessibleName(label);
        auto* caption = new QLabel(label, page);
        caption->setBuddy(edit);
        select = new QPushButton("...", page);
        select->setObjectName(selectName);
        select->setToolTip("Select volumes");
        select->setAccessibleName("Select volumes");
        inputs->addWidget(caption, row, 0);
        inputs->addWidget(edit, row, 1);
        inputs->addWidget(select, row, 2);
    };
    // The window's picker knows the select buttons by these names.
    input(0, "dirEdit1", "Right snapshot:", dirEdit1, bSelectVolumes1, "bCompareSnapshotSelect1");
    // dirEdit1 is the right (newer) snapshot and dirEdit2 the left; bStartClick reads and swaps
    // them in that pairing.
    input(1, "dirEdit2", "Left snapshot:", dirEdit2, bSelectVolumes2, "bCompareSnapshotSelect2");
    bStart = new QPushButton("Start", page);
    bStart->setObjectName("bStart");
    bCancel = new QPushButton("Cancel", page);
    bCancel->setObjectName("bCancel");
    // Cancel stays hidden until bStartClick shows it; EndRun hides it again.
    bCancel->hide();
    inputs->addWidget(bStart, 0, 3);
    inputs->addWidget(bCancel, 1, 3);
    layout->addLayout(inputs);

    auto* filterRow = new QHBoxLayout;
    ed_Filter = new QLineEdit(page);
    ed_Filter->setObjectName("ed_Filter");
    ed_Filter->setAccessibleName("Filter:");
    auto* filterLabel = new QLabel("Filter:", page);
    filterLabel->setBuddy(ed_Filter);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(ed_Filter, 1);
    layout->addLayout(filterRow);

    pcPages = new QTabWidget(page);
    pcPages->setObjectName("pcPages");
    layout->addWidget(pcPages, 1);

    // The overview holds its own text rows (owner data off, filled by AddRange), unlike every
    // MakeList list, which draws through callbacks.
    lvOverview = new TListViewEx(pcPages);
    lvOverview->setObjectName("lvOverview");
    lvOverview->setAccessibleName("Overview");
    lvOverview->SetOwnerData(false);
    lvOverview->SetDesignedColumns({Line("Description", 160), Line("Left snapshot", 220), Line("Right snapshot", 220),
                                    Line("difference", 120, true), Line("% difference", 100, true)});
    pcPages->addTab(lvOverview, "Overview");

    // Moves the list into a holder; the optional totals label stays hidden until FilterFiles or
    // FilterFolders first writes it.
    auto tabWithTotals = [&](QTabWidget* tabs, TListViewEx* lv, QLabel** totals, const char* totalsName,
                             const QString& caption) {
        auto* holder = new QWidget(tabs);
        auto* v = new QVBoxLayout(holder);
        v->setContentsMargins(0, 0, 0, 0);
        lv->setParent(holder);
        v->addWidget(lv, 1);
        if (totals) {
            *totals = new QLabel(holder);
            (*totals)->setObjectName(totalsName);
            (*totals)->setAccessibleName(caption + " totals");
            (*totals)->hide();
            v->addWidget(*totals);
        }
        tabs->addTab(holder, caption);
    };

    // Tab order matters: FileListOnScreen takes pcPages index 1 as Files and index 3, inner index
    // 1, as the mixed Files list.
    pcFiles = new QTabWidget(pcPages);
    pcFiles->setObjectName("pcFiles");
    lvNewFiles = MakeList(pcFiles, "lvNewFiles", Kind::NewFiles, OneSideColumns("Filename"));
    lvDeletedFiles = MakeList(pcFiles, "lvDeletedFiles", Kind::DeletedFiles, OneSideColumns("Filename"));
    lvUpdatedFiles = MakeList(pcFiles, "lvUpdatedFiles", Kind::UpdatedFiles, kTwoSideFileColumns);
    lvMovedFiles = MakeList(pcFiles, "lvMovedFiles", Kind::MovedFiles, MovedColumns("Left Filename", "Right Filename"));
    tabWithTotals(pcFiles, lvNewFiles, &Label_Totals_New, "Label_Totals_New", "New files");
    tabWithTotals(pcFiles, lvDeletedFiles, &labelTotalsDeleted, "labelTotalsDeleted", "Deleted files");
    tabWithTotals(pcFiles, lvUpdatedFiles, &labelTotalsUpdated, "labelTotalsUpdated", "Updated files");
    tabWithTotals(pcFiles, lvMovedFiles, &labelTotalsMoved, "labelTotalsMoved", "Renamed/Moved files");
    pcPages->addTab(pcFiles, "Files");

    pcFolders = new QTabWidget(pcPages);
    pcFolders->setObjectName("pcFolders");
    lvNewDirectories = MakeList(pcFolders, "lvNewDirectories", Kind::NewFolders, OneSideColumns("Path"));
    lvDeletedDirectories = MakeList(pcFolders, "lvDeletedDirectories", Kind::DeletedFolders, OneSideColumns("Path"));
    lvUpdatedDirectories = MakeList(pcFolders, "lvUpdatedDirectories", Kind::UpdatedFolders, TwoSideColumns("Path"));
    lvMovedDirectories =
        MakeList(pcFolders, "lvMovedDirectories", Kind::MovedFolders, MovedColumns("Left Path", "Right Path"));
    // The first three folder tabs get no totals label; only moved folders have totals.
    tabWithTotals(pcFolders, lvNewDirectories, nullptr, nullptr, "New folders");
    tabWithTotals(pcFolders, lvDeletedDirectories, nullptr, nullptr, "Deleted folders");
    tabWithTotals(pcFolders, lvUpdatedDirectories, nullptr, nullptr, "Updated folders");
    tabWithTotals(pcFolders, lvMovedDirectories, &labelTotalsMovedFolders, "labelTotalsMovedFolders",
                  "Renamed/Moved folders");
    pcPages->addTab(pcFolders, "Folders");

    auto* mixed = new QWidget(pcPages);
    auto* mixedLayout = new QVBoxLayout(mixed);
    mixedLayout->setContentsMargins(0, 0, 0, 0);
    auto* switches = new QHBoxLayout;
    // Each switch refilters on toggle through ApplyShowSwitches, which does nothing until a result
    // is shown.
    auto check = [&](const char* name, const char* text, bool on) {
        auto* box = new QCheckBox(text, mixed);
        box->setObjectName(name);
        box->setChecked(on);
        // The row may be cut in a narrow window (the 600-pixel compare-files window shares the page control).
        box->setMinimumWidth(1);
        switches->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this] { ApplyShowSwitches(); });
        return box;
    };
    // Identical rows start hidden, every other kind shown.
    cbShowIdentical = check("cbShowIdentical", "Show identical", false);
    cbShowNew = check("cbShowNew", "Show new", true);
    cbShowDeleted = check("cbShowDeleted", "Show deleted", true);
    cbShowUpdated = check("cbShowUpdated", "Show updated", true);
    cbShowMoved = check("cbShowMoved", "Show renamed/moved", true);
    switches->addStretch(1);
    mixedLayout->addLayout(switches);
    pcMixed = new QTabWidget(mixed);
    pcMixed->setObjectName("pcMixed");
    lvDirectories = MakeList(pcMixed, "lvDirectories", Kind::AllFolders, TwoSideColumns("Path"));
    lvFiles = MakeList(pcMixed, "lvFiles", Kind::AllFiles, MixedFileColumns());
    tabWithTotals(pcMixed, lvDirectories, nullptr, nullptr, "Folders");
    tabWithTotals(pcMixed, lvFiles, nullptr, nullptr, "Files");
    mixedLayout->addWidget(pcMixed, 1);
    pcPages->addTab(mixed, "Mixed");

    // Filtering is debounced: every keystroke restarts this single-shot 500 ms timer, so filtering
    // runs once, half a second after the last edit.
    TimerFilter = new QTimer(this);
    TimerFilter->setObjectName("TimerFilter");
    TimerFilter->setInterval(500);
    TimerFilter->setSingleShot(true);
    connect(TimerFilter, &QTimer::timeout, this, &TFormCompareSnapshots::TimerFilterTimer);
    connect(ed_Filter, &QLineEdit::textChanged, this, [this] { TimerFilter->start(); });

    connect(bStart, &QPushButton::clicked, this, &TFormCompareSnapshots::bStartClick);
    connect(bCancel, &QPushButton::clicked, this, &TFormCompareSnapshots::bCancelClick);
    // Return in either field acts as Start; bStartClick ignores it while a comparison runs.
    connect(dirEdit1, &QLineEdit::returnPressed, this, &TFormCompareSnapshots::bStartClick);
    connect(dirEdit2, &QLineEdit::returnPressed, this, &TFormCompareSnapshots::bStartClick);
    // The clicked button is passed along so the receiver knows which field to fill.
    connect(bSelectVolumes1, &QPushButton::clicked, this, [this] { emit SelectVolumesRequested(bSelectVolumes1); });
    connect(bSelectVolumes2, &QPushButton::clicked, this, [this] { emit SelectVolumesRequested(bSelectVolumes2); });
    // Each field is bound to its own settings value, CompareVolumes1 for the right field and
    // CompareVolumes2 for the left.
    host_.Settings().Bind(dirEdit1, &TSettings::CompareVolumes1);
    host_.Settings().Bind(dirEdit2, &TSettings::CompareVolumes2);

    PopupMenu = new QMenu(page);
    PopupMenu->setObjectName("PopupMenu");
    // Each plain command acts on CurrentItem, the path RowSelected recorded for the list kind on
    // screen, and does nothing while that is empty.
    auto command = [this](const char* text, std::function<void(const std::string&)> run) {
        QAction* action = PopupMenu->addAction(text);
        connect(action, &QAction::triggered, this, [this, run = std::move(run)] {
            const std::string item = CurrentItem();
            if (!item.empty()) run(item);
        });
        return action;
    };
    command("Open", [](const std::string& item) {
        if (!ShellOpen(item)) GetMessages().ShowMessage(MessageKind::Info, "Could not open " + item);
    });
    command("Show in file manager", [](const std::string& item) { ShellLocate(item); });
    command("Open terminal here", [this](const std::string& item) {
        // For a file its folder: the text up to its last separator (the
        // terminal takes an existing file's own folder itself).
        std::string folder = item;
        // Only a file path is cut; a folder path goes to the terminal as it is.
        if (FileListOnScreen()) {
            const std::size_t slash = folder.find_last_of('/');
            // The separator is kept: "/a/b/c.txt" becomes "/a/b/". A path with no '/' stays
            // unchanged.
            if (slash != std::string::npos) folder.resize(slash + 1);
        }
        if (!ShellCommandPromptHere(folder))
            GetMessages().ShowMessage(MessageKind::Info, "No terminal program could be started");
    });
    command("Copy filename", [](const std::string& item) { CopyFilenameToClipboard(item); });
    command("Properties", [this](const std::string& item) { ShellProperties(item, host_.HostWindow()); });
    // Unlike the commands above, this one uses the focused row of the list the menu was opened on,
    // and works only on file lists.
    QAction* compare = PopupMenu->addAction("Compare left and right");
    connect(compare, &QAction::triggered, this, [this] {
        // menuList_ is null until ShowPopup first runs.
        if (!menuList_ || !menuList_->files) return;
        const int row = menuList_->lv->FocusedRow();
        if (row < 0 || row >= menuList_->lv->RowRecords().Count()) return;
        // RowRecords maps the display row to the merged file's position. For a moved row the left
        // file comes from its reference entry, the other half of the move.
        const TMergedFileEntry& r =
            *comparison_.MergedFiles[static_cast<std::size_t>(menuList_->lv->RowRecords()[row])];
        const std::string left =
            r.Status == MergedFile_Moved && r.ReferenceFile ? LeftFilePath(*r.ReferenceFile) : LeftFilePath(r);
        const std::string right = RightFilePath(r);
        // One-sided rows give an empty path on one side and start nothing.
        if (left.empty() || right.empty()) return;
        if (!StartExternalCompare(ComparisonProgram(), left, right))
            GetMessages().ShowMessage(MessageKind::Info, "The comparison program could not be started");
    });
    PopupMenu->addSeparator();
    command("Rename...", [this](const std::string& item) { host_.RenameFileDialog(item); });
    // Copy, move and delete act on every selected row of the menu's list, not only on CurrentItem.
    auto fileAction = [this](TFileAction action) {
        if (menuList_) host_.FileOperation(action, SelectedPaths(*menuList_));
    };
    connect(PopupMenu->addAction("Copy to..."), &QAction::triggered, this, [=] { fileAction(TFileAction::Copy); });
    connect(PopupMenu->addAction("Move to..."), &QAction::triggered, this, [=] { fileAction(TFileAction::Move); });
    connect(PopupMenu->addAction("Delete"), &QAction::triggered, this, [=] { fileAction(TFileAction::Delete); });
    connect(PopupMenu->addAction("Delete permanently"), &QAction::triggered, this,
            [=] { fileAction(TFileAction::DeletePermanently); });
}

TFormCompareSnapshots::~TFormCompareSnapshots() = default;

// Registers the list in lists_ and wires all its callbacks; the order of calls fixes each list's
// index there.
TListViewEx* TFormCompareSnapshots::MakeList(QWidget* parent, const char* name, Kind kind, const QStringList& columns) {
    auto* lv = new TListViewEx(parent);
    lv->setObjectName(name);
    lv->setAccessibleName(name);
    lv->SetDesignedColumns(columns);
    lv->FitSizeAndDateColumns();
    // Five kinds are file lists; the folder kinds and AllFolders read MergedFolders instead.
    const bool files = kind == Kind::NewFiles || kind == Kind::DeletedFiles || kind == Kind::UpdatedFiles ||
                       kind == Kind::MovedFiles || kind == Kind::AllFiles;
    lists_.push_back({lv, kind, files});
    const int index = static_cast<int>(lists_.size()) - 1;
    // Callbacks reach their ListInfo by index on every call, so they hold no reference into lists_
    // that could go stale.
    auto info = [this, index]() -> const ListInfo& { return lists_[static_cast<std::size_t>(index)]; };
    // Text goes through InfoOf by list pointer, because CellText is also called from DrawCell with
    // just the list.
    lv->OnGetText = [this, lv](int row, int column) { return CellText(lv, row, column); };
    lv->OnDrawCell = [this, info](QPainter& painter, const QRect& cell, int row, int column, bool selected,
                                  bool focused) { DrawCell(info(), painter, cell, row, column, selected, focused); };
    lv->OnGetIcon = [this, info](int row, int column) { return CellIcon(info(), row, column); };
    lv->OnSort = [this, info] { SortList(info()); };
    lv->OnSelectItem = [this, info](int row, bool selected) { RowSelected(info(), row, selected); };
    connect(lv, &TListViewEx::RowContextMenu, this, [this, info](const QPoint& pos, int) { ShowPopup(info(), pos); });
    return lv;
}

// Linear search over lists_; gives nullptr for lvOverview and any other list not made by MakeList.
const TFormCompareSnapshots::ListInfo* TFormCompareSnapshots::InfoOf(const TListViewEx* lv) const {
    for (const ListInfo& info : lists_)
        if (info.lv == lv) return &info;
    return nullptr;
}

// ---- running a comparison ----

void TFormCompareSnapshots::bStartClick() {
    // A second Start while running is ignored; a busy host is refused with a message.
    if (Running()) return;
    Messages& messages = GetMessages();
    if (host_.OperationInProgress()) {
        messages.ShowMessage(MessageKind::Info, "Another operation is in progress");
        return;
    }
    ScanModel& model = host_.Model();
    // A bare snapshot name is looked for in the snapshots folder first.
    auto resolve = [&](const std::string& text) {
        if (!model.SnapshotsPath.empty() && !text.empty()) {
            const std::string joined = PathJoin(model.SnapshotsPath, text);
            if (platform::FileExists(joined)) return joined;
        }
        return text;
    };
    std::string right = resolve(dirEdit1->text().toStdString());
    std::string left = resolve(dirEdit2->text().toStdString());
    // The right side may name an existing folder instead of a snapshot file; the left must be a
    // file.
    if (!platform::FileExists(right) && !platform::DirectoryExists(right)) {
        messages.ShowMessage(MessageKind::Info, "Snapshot not found: " + right);
        return;
    }
    if (!platform::FileExists(left)) {
        messages.ShowMessage(MessageKind::Info, "Snapshot not found: " + left);
        return;
    }
    // Only two files are checked for age. Example: left modified after right asks to swap; Cancel
    // stops the start, OK swaps both the paths and the field texts.
    if (platform::FileExists(right) && FileModificationTime(left) > FileModificationTime(right)) {
        if (messages.Ask(AskButtons::OkCancel,
                         "Right snapshot must be newer than left snapshot. Click OK to swap snapshots",
                         "Tandrel") != MessageAnswer::Ok)
            return;
        std::swap(left, right);
        dirEdit1->setText(Q(right));
        dirEdit2->setText(Q(left));
    }

    // Lists are cleared before the worker starts: ClearLists sets shown_ false, so no callback
    // reads comparison_ while it is rebuilt.
    bStart->setEnabled(false);
    bCancel->show();
    ClearLists();

    // The worker and, later, FillOverview read these two paths.
    comparison_.LeftPath = left;
    comparison_.RightPath = right;
    model.ProgressText.SetText("Working...");
    // The worker shows its own failure message.
    runner_.Run(std::make_unique<TThreadCompareSnapshots>(model, comparison_),
                {.pause = true, .reportsOwnFailure = true}, {.done = [this](TThreadCompareSnapshots&) { EndRun(); }});
}

// Setting the text fires textChanged, so the filter runs through the debounce timer like typing
// does.
void TFormCompareSnapshots::SetFilterText(const QString& words) { ed_Filter->setText(words); }

// Cancelling only signals the runner; EndRun still runs and sees CancelOperation.
void TFormCompareSnapshots::bCancelClick() { runner_.Cancel(); }

// EndRun is the runner's done callback, called for finished and cancelled runs alike.
void TFormCompareSnapshots::EndRun() {
    // A cancelled run leaves the lists empty and shown_ false; only a finished one fills them, and
    // shown_ turns true after every list is filled.
    if (!host_.Model().CancelOperation.load()) {
        FillOverview();
        host_.SetStatus(nullptr, "Filtering directories");
        FilterFolders();
        host_.SetStatus(nullptr, "Filtering files");
        FilterFiles();
        shown_ = true;
    }
    // Status, buttons and the Finished signal are reset on both paths.
    host_.SetStatus(nullptr, "");
    bStart->setEnabled(true);
    bCancel->hide();
    emit Finished();
}

// Besides the rows, the recorded folder and file paths go, so menu commands have no item until a
// row is selected again.
void TFormCompareSnapshots::ClearLists() {
    shown_ = false;
    selectedFolder_.clear();
    selectedFile_.clear();
    for (const ListInfo& info : lists_) {
        info.lv->RowRecords().Clear();
        info.lv->SetItemsCount(0);
    }
    lvOverview->ClearItems();
}

// An empty or damaged snapshot has no root folder: its path cell says so,
// and its totals and the differences stay empty.
void TFormCompareSnapshots::FillOverview() {
    // Each side's date comes from its snapshot path, with now passed as a fallback.
    lvOverview->ClearItems();
    const TDateTime now = Now();
    const TDateTime leftDate = ComparisonSideDate(comparison_.LeftPath, now);
    const TDateTime rightDate = ComparisonSideDate(comparison_.RightPath, now);
    for (TComparisonOverviewRow row : BuildComparisonOverview(comparison_, leftDate, rightDate, now)) {
        // Only the "Path:" row is overridden, and only for a side whose folder list is empty.
        if (row.description == "Path:") {
            if (comparison_.LeftFolders.Empty()) row.left = "(no folders: empty or damaged snapshot)";
            if (comparison_.RightFolders.Empty()) row.right = "(no folders: empty or damaged snapshot)";
        }
        lvOverview->AddRange({Q(row.description), Q(row.left), Q(row.right), Q(row.difference), Q(row.percent)});
    }
}

// Maps the five mixed-tab switches onto the filter's show flags.
TComparisonShow TFormCompareSnapshots::ShowSwitches() const {
    TComparisonShow show;
    show.identical = cbShowIdentical->isChecked();
    show.added = cbShowNew->isChecked();
    show.deleted = cbShowDeleted->isChecked();
    show.updated = cbShowUpdated->isChecked();
    show.moved = cbShowMoved->isChecked();
    return show;
}

namespace {

// Replaces the list's rows with positions into the merged array; setting the count and
// invalidating makes the view redraw from them.
void Fill(TListViewEx* lv, const std::vector<int>& positions) {
    lv->RowRecords().Clear();
    lv->RowRecords().Reserve(static_cast<int>(positions.size()));
    for (int p : positions) lv->RowRecords().Add(p);
    lv->SetItemsCount(lv->RowRecords().Count());
    lv->Invalidate();
}

}  // namespace

// One filter pass yields the mixed list and the four kind lists together.
void TFormCompareSnapshots::FilterFolders() {
    const TFolderRowLists rows = FilterFolderRows(comparison_, ShowSwitches(), ed_Filter->text().toStdString());
    Fill(lvDirectories, rows.all);
    Fill(lvNewDirectories, rows.added);
    Fill(lvDeletedDirectories, rows.deleted);
    Fill(lvUpdatedDirectories, rows.updated);
    Fill(lvMovedDirectories, rows.moved);
    // The moved-folders total counts the right-side size.
    labelTotalsMovedFolders->setText(Q(FolderTotalsText(rows.movedTotals.count, rows.movedTotals.sizeRight)));
    labelTotalsMovedFolders->show();
}

// The new and moved totals count right-side sizes, the deleted total left-side sizes; updated rows
// have a text of their own.
void TFormCompareSnapshots::FilterFiles() {
    const TFileRowLists rows = FilterFileRows(comparison_, ShowSwitches(), ed_Filter->text().toStdString());
    Fill(lvFiles, rows.all);
    Fill(lvNewFiles, rows.added);
    Fill(lvDeletedFiles, rows.deleted);
    Fill(lvUpdatedFiles, rows.updated);
    Fill(lvMovedFiles, rows.moved);
    Label_Totals_New->setText(Q(FileTotalsText(rows.addedTotals.count, rows.addedTotals.sizeRight)));
    labelTotalsDeleted->setText(Q(FileTotalsText(rows.deletedTotals.count, rows.deletedTotals.sizeLeft)));
    labelTotalsUpdated->setText(Q(UpdatedTotalsText(rows.updatedTotals)));
    labelTotalsMoved->setText(Q(FileTotalsText(rows.movedTotals.count, rows.movedTotals.sizeRight)));
    for (QLabel* label : {Label_Totals_New, labelTotalsDeleted, labelTotalsUpdated, labelTotalsMoved}) label->show();
}

// Switches refilter both lists but do not re-sort, unlike the filter timer.
void TFormCompareSnapshots::ApplyShowSwitches() {
    if (!shown_) return;
    FilterFolders();
    FilterFiles();
}

// Stopping the timer lets a refilter requested here restart it cleanly.
void TFormCompareSnapshots::TimerFilterTimer() {
    TimerFilter->stop();
    if (!shown_) return;
    FilterFiles();
    FilterFolders();
    // Refiltering rebuilds rows in filter order, so each kind list with a sort column is
    // re-sorted; the two mixed lists are left in filter order.
    for (const ListInfo& info : lists_)
        if (info.kind != Kind::AllFiles && info.kind != Kind::AllFolders && info.lv->SortState().column >= 0)
            SortList(info);
}

// ---- cells ----

QString TFormCompareSnapshots::CellText(const TListViewEx* lv, int row, int column) const {
    // Rows past the record count, unknown lists and the time before a result is shown all give
    // empty text.
    const ListInfo* info = InfoOf(lv);
    if (!info || !shown_ || row < 0 || row >= lv->RowRecords().Count()) return {};
    const auto p = static_cast<std::size_t>(lv->RowRecords()[row]);
    const QString caption = lv->ColumnCaption(column);
    // Mixed lists show left and right sizes as plain numbers; every other list shows them as byte
    // sizes.
    const bool all = info->kind == Kind::AllFiles || info->kind == Kind::AllFolders;
    const bool leftSide = info->kind == Kind::DeletedFiles || info->kind == Kind::DeletedFolders;
    auto size = [all](std::int64_t value) {
        return Q(all ? FormatCount(static_cast<double>(value)) : FormatBytes(value));
    };
    auto numbers = [&](std::int64_t sizeLeft, std::int64_t sizeRight, TDateTime dateLeft,
                       TDateTime dateRight) -> QString {
        if (caption == "Left size") return size(sizeLeft);
        if (caption == "Right size") return size(sizeRight);
        // One-sided lists read the left value in deleted lists, the right value otherwise, as
        // OneSideColumns promises.
        if (caption == "Size") return Q(FormatBytes(leftSide ? sizeLeft : sizeRight));
        if (caption == "Left date") return Q(DateText(dateLeft));
        if (caption == "Right date") return Q(DateText(dateRight));
        if (caption == "Date") return Q(DateText(leftSide ? dateLeft : dateRight));
        // Right minus left, signed: left 100, right 150 shows +50; left-only rows show minus their
        // size.
        if (caption == "difference") return Q(FormatCountSigned(static_cast<double>(sizeRight - sizeLeft)));
        if (caption == "% difference")
            return Q(FormatPercentChange(2, static_cast<double>(sizeRight), static_cast<double>(sizeLeft)));
        return {};
    };
    // The list kind, not the row, chooses between MergedFiles and MergedFolders for position p.
    if (info->files) {
        const TMergedFileEntry& r = *comparison_.MergedFiles[p];
        // The mixed list shows the bare name, its folder being in the next column; every other
        // file list shows the full path.
        if (caption == "Filename") return Q(info->kind == Kind::AllFiles ? r.FileName : FileRowPath(r));
        // A move's halves are one-sided rows: each gives the folder of its side.
        if (caption == "Folder") return Q(r.GetFileParentPathX2());
        // Without a reference entry the left name is empty.
        if (caption == "Left Filename") return Q(r.ReferenceFile ? LeftFilePath(*r.ReferenceFile) : "");
        if (caption == "Right Filename") return Q(RightFilePath(r));
        return numbers(r.SizeLeft, r.SizeRight, r.DateMLeft, r.DateMRight);
    }
    // Folder rows: "Path" and "Right Path" both show the row's own path.
    const TMergedFolderEntry& r = *comparison_.MergedFolders[p];
    if (caption == "Path" || caption == "Right Path") return Q(r.Path);
    if (caption == "Left Path") return Q(r.ReferenceFolder ? r.ReferenceFolder->Path : "");
    return numbers(r.SizeLeft, r.SizeRight, r.DateMLeft, r.DateMRight);
}

// Only column 0 carries an icon, and only once a result is shown.
QIcon TFormCompareSnapshots::CellIcon(const ListInfo& info, int row, int column) {
    if (column != 0 || !shown_ || row < 0 || row >= info.lv->RowRecords().Count()) return {};
    TThreadIcons* icons = host_.Icons();
    // Folder rows share one folder icon; with no host icon service the style's standard icons
    // stand in.
    if (!info.files) return icons ? icons->folderIcon : QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    if (!icons) return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    // Records this list as the host's last active one as a side effect of asking for a file icon.
    host_.SetLastActiveLV(info.lv);
    const TMergedFileEntry& r = *comparison_.MergedFiles[static_cast<std::size_t>(info.lv->RowRecords()[row])];
    return icons->GetIconForFile(FileRowPath(r));
}

void TFormCompareSnapshots::DrawCell(const ListInfo& info, QPainter& painter, const QRect& cell, int row, int column,
                                     bool selected, bool focused) {
    if (!shown_ || row < 0 || row >= info.lv->RowRecords().Count()) return;
    const auto p = static_cast<std::size_t>(info.lv->RowRecords()[row]);
    QColor background;
    if (info.files) {
        const TMergedFileEntry& r = *comparison_.MergedFiles[p];
        // Folder rows use the same colour rules, with folder presence in place of file presence.
        background = RowColour(r.FileLeft, r.FileRight, r.SizeLeft, r.SizeRight, r.DateMLeft, r.DateMRight);
    } else {
        const TMergedFolderEntry& r = *comparison_.MergedFolders[p];
        background = RowColour(r.DirLeft, r.DirRight, r.SizeLeft, r.SizeRight, r.DateMLeft, r.DateMRight);
    }
    // A selected row takes the list's selection background; only unselected rows show the status
    // colour.
    if (selected) {
        TListViewEx::FillCellBackground(painter, cell, true, focused);
    } else {
        painter.fillRect(cell, background);
        painter.setPen(Qt::black);
    }
    const QString text = CellText(info.lv, row, column);
    // Numeric captions are right-aligned; text columns are left-aligned, column 0 with a wider
    // left margin.
    if (NumericCaption(info.lv->ColumnCaption(column)))
        TListViewEx::_DrawTextW_Right(painter, cell, text, 2, 6);
    else
        TListViewEx::_DrawTextW_Left(painter, cell, text, column == 0 ? 25 : 2, 2);
}

// ---- sorting ----

// Each row's key is made once, so a million rows sort in one pass of
// comparisons over plain bytes and numbers rather than over built paths.
void TFormCompareSnapshots::SortList(const ListInfo& info) {
    // Sorting needs a result, rows and a clicked column; otherwise the order stays as filtered.
    TListViewEx& lv = *info.lv;
    const int count = lv.RowRecords().Count();
    if (count == 0 || lv.SortState().column < 0 || !shown_) return;
    // The clicked caption, not the column index, decides both the key and whether it is numeric.
    const QString caption = lv.ClickedCaption();
    const bool numeric = NumericCaption(caption);
    const bool leftSide = info.kind == Kind::DeletedFiles || info.kind == Kind::DeletedFolders;
    // The column is looked up once, not once per row.
    enum class Number { LeftSize, RightSize, Size, LeftDate, RightDate, Date, Difference };
    // Anything numeric not named here, "difference" or "% difference", sorts by right minus left.
    const Number what = caption == "Left size"    ? Number::LeftSize
                        : caption == "Right size" ? Number::RightSize
                        : caption == "Size"       ? Number::Size
                        : caption == "Left date"  ? Number::LeftDate
                        : caption == "Right date" ? Number::RightDate
                        : caption == "Date"       ? Number::Date
                                                  : Number::Difference;
    // Text columns sort by rank: a path shared by the rows of one folder, or
    // a name shared by many files, is collated once, not once per row.
    std::vector<int> slotOfRow(numeric ? 0 : static_cast<std::size_t>(count));
    // slotKeys holds one collation key per distinct folder (file lists) or per row (folder lists).
    std::vector<std::string> slotKeys;
    std::unordered_map<const TDirectoryEntry*, int> slotOfFolder;
    // numbers holds one value per row, and only for numeric columns.
    std::vector<double> numbers(numeric ? static_cast<std::size_t>(count) : 0);
    // The mixed list's Filename column holds the bare name: it sorts by name,
    // then folder. Every other file text column sorts by folder, then name.
    const bool byName = !numeric && info.kind == Kind::AllFiles && caption == "Filename";
    // File lists break equal folder ranks by name rank; folder lists have no second key.
    const bool useNames = !numeric && info.files;
    std::vector<int> nameSlotOfRow(useNames ? static_cast<std::size_t>(count) : 0);
    std::vector<std::string> nameKeys;
    std::unordered_map<std::string_view, int> slotOfName;
    // One pass gathers each row's key by its position in the merged array.
    for (int i = 0; i < count; ++i) {
        const auto p = static_cast<std::size_t>(lv.RowRecords()[i]);
        const auto k = static_cast<std::size_t>(i);
        std::int64_t sizeLeft, sizeRight;
        TDateTime dateLeft, dateRight;
        if (info.files) {
            const TMergedFileEntry& r = *comparison_.MergedFiles[p];
            sizeLeft = r.SizeLeft, sizeRight = r.SizeRight, dateLeft = r.DateMLeft, dateRight = r.DateMRight;
            if (!numeric) {
                // In a moved list the "Left Filename" column sorts by the reference entry's folder
                // and name.
                const TMergedFileEntry& keyRow = caption == "Left Filename" && r.ReferenceFile ? *r.ReferenceFile : r;
                // The folder comes from whichever side is present; rows with neither share the
                // null-folder slot.
                const TFileEntry* file = keyRow.FileLeft ? keyRow.FileLeft : keyRow.FileRight;
                const TDirectoryEntry* folder = file ? file->OwnerFolder : nullptr;
                // Rows of one folder share a slot, so its path is collated once: three rows in A
                // and two in B make two keys, slotOfRow {0,0,0,1,1}.
                const auto [slot, added] = slotOfFolder.try_emplace(folder, static_cast<int>(slotKeys.size()));
                if (added) slotKeys.push_back(platform::CollateSortKey(keyRow.GetFileParentPathX2()));
                slotOfRow[k] = slot->second;
                // The map views the row's own FileName string, which outlives this local map.
                const auto [nameSlot, named] =
                    slotOfName.try_emplace(keyRow.FileName, static_cast<int>(nameKeys.size()));
                if (named) nameKeys.push_back(platform::CollateSortKey(keyRow.FileName));
                nameSlotOfRow[k] = nameSlot->second;
            }
        } else {
            const TMergedFolderEntry& r = *comparison_.MergedFolders[p];
            sizeLeft = r.SizeLeft, sizeRight = r.SizeRight, dateLeft = r.DateMLeft, dateRight = r.DateMRight;
            if (!numeric) {
                // Every folder row gets its own slot; no key is shared.
                slotOfRow[k] = static_cast<int>(slotKeys.size());
                slotKeys.push_back(platform::CollateSortKey(
                    caption == "Left Path" && r.ReferenceFolder ? r.ReferenceFolder->Path : r.Path));
            }
        }
        // Text columns need no number; the loop moves on.
        if (!numeric) continue;
        double value;
        switch (what) {
            case Number::LeftSize:
                value = static_cast<double>(sizeLeft);
                break;
            case Number::RightSize:
                value = static_cast<double>(sizeRight);
                break;
            case Number::Size:
                value = static_cast<double>(leftSide ? sizeLeft : sizeRight);
                break;
            case Number::LeftDate:
                value = dateLeft;
                break;
            case Number::RightDate:
                value = dateRight;
                break;
            case Number::Date:
                value = leftSide ? dateLeft : dateRight;
                break;
            default:
                value = static_cast<double>(sizeRight - sizeLeft);
                break;
        }
        numbers[k] = value;
    }
    // Ranks turn slots into order numbers, so the comparator below compares integers, not strings.
    const std::vector<int> rankOfSlot = CollationRanks(slotKeys);
    const std::vector<int> rankOfName = CollationRanks(nameKeys);
    std::vector<int> ranks(slotOfRow.size()), tieRanks(nameSlotOfRow.size());
    for (std::size_t k = 0; k < slotOfRow.size(); ++k) ranks[k] = rankOfSlot[static_cast<std::size_t>(slotOfRow[k])];
    for (std::size_t k = 0; k < nameSlotOfRow.size(); ++k)
        tieRanks[k] = rankOfName[static_cast<std::size_t>(nameSlotOfRow[k])];
    // The mixed Filename column sorts by name first, folder second, so the two rank arrays swap
    // roles.
    if (byName) std::swap(ranks, tieRanks);
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    const bool inverse = lv.SortState().inverse;
    // Stable, so rows with equal keys keep their previous relative order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const auto ka = static_cast<std::size_t>(a), kb = static_cast<std::size_t>(b);
        int c;
        // Numeric values sort largest first by default: 300 before 200; an inverse sort flips this
        // to ascending.
        if (numeric) {
            c = numbers[ka] > numbers[kb] ? -1 : numbers[ka] < numbers[kb] ? 1 : 0;  // descending by nature
        } else {
            // Text columns sort by ascending rank, in byte order of the collation keys.
            c = ranks[ka] < ranks[kb] ? -1 : ranks[ka] > ranks[kb] ? 1 : 0;
            // Ties in the first key fall back to the second only in file lists.
            if (c == 0 && useNames) c = tieRanks[ka] < tieRanks[kb] ? -1 : tieRanks[ka] > tieRanks[kb] ? 1 : 0;
        }
        return (inverse ? -c : c) < 0;
    });
    // Only the row positions move; the merged entries themselves stay where they are.
    lv.RowRecords().Permute(order);
}

// ---- rows and commands ----

void TFormCompareSnapshots::RowSelected(const ListInfo& info, int row, bool selected) {
    // Before a result is shown, selection records nothing.
    if (!shown_) return;
    if (!selected || row < 0 || row >= info.lv->RowRecords().Count()) {
        if (!info.files) selectedFolder_.clear();
        return;
    }
    // Deselecting clears the recorded folder but keeps the last file path.
    const auto p = static_cast<std::size_t>(info.lv->RowRecords()[row]);
    // Each recorded path is what the menu's single-item commands will act on.
    if (info.files)
        selectedFile_ = FileRowPath(*comparison_.MergedFiles[p]);
    else
        selectedFolder_ = comparison_.MergedFolders[p]->Path;
}

// Page 1 is the Files tab; page 3 is Mixed, whose inner tab 1 is its Files list.
bool TFormCompareSnapshots::FileListOnScreen() const {
    const int page = pcPages->currentIndex();
    return page == 1 || (page == 3 && pcMixed->currentIndex() == 1);
}

// Picks the recorded file or folder path by the tab on screen, not by the list the menu opened on.
std::string TFormCompareSnapshots::CurrentItem() const { return FileListOnScreen() ? selectedFile_ : selectedFolder_; }

// Gives full paths of the selected rows, skipping rows beyond the record count.
std::vector<std::string> TFormCompareSnapshots::SelectedPaths(const ListInfo& info) const {
    std::vector<std::string> paths;
    for (int row : info.lv->SelectedRows()) {
        if (row >= info.lv->RowRecords().Count()) continue;
        const auto p = static_cast<std::size_t>(info.lv->RowRecords()[row]);
        paths.push_back(info.files ? FileRowPath(*comparison_.MergedFiles[p]) : comparison_.MergedFolders[p]->Path);
    }
    return paths;
}

// Read from settings at each use, so a changed setting applies to the next comparison.
std::string TFormCompareSnapshots::ComparisonProgram() const { return host_.Settings().Values().ComparisonProgram; }

// The stored pointer points into lists_, which reserve keeps from moving; the compare and file
// commands use it.
void TFormCompareSnapshots::ShowPopup(const ListInfo& info, const QPoint& globalPos) {
    menuList_ = &info;
    PopupMenu->popup(globalPos);
}

}  // namespace tandrel
