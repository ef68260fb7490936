/*
 * Runs a modal picker for either a folder or mount point to scan, or a stored snapshot file from
 * the snapshots folder. The Snapshot page lists "*.snapshot" files whose root path or description
 * contains the filter text. The Directory page lists volumes and a folder tree that reads each
 * folder's subfolders only when it is opened. Every choice passes through SetResult into
 * DirectoryEdit1, which keeps the raw path bytes for Result. FillVolumes runs at construction and
 * when system mounts are toggled. FormShow runs on the first show only, syncing drive box and
 * filter before setting initialized. bOKClick checks the choice only when FlagForceSelectSnapshot
 * is set.
 */
#include "gui/app/select_volumes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "common/date_time.h"
#include "common/files.h"
#include "common/format_numbers.h"
#include "common/messages.h"
#include "common/paths.h"
#include "gui/widgets/list_view_ex.h"
#include "platform/file_system.h"
#include "platform/text_collate.h"
#include "scan/snapshot_details.h"

namespace tandrel {

namespace {

// A stored description starts with the ">" of its file line; the user never typed it.
std::string ShownDescription(const std::string& stored) { return stored.starts_with('>') ? stored.substr(1) : stored; }

// QString::fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Item data of the folder tree: the path as the file system spells it, and
// whether the item's subfolders are listed yet.
constexpr int kPathRole = Qt::UserRole;
// Set once an item's subfolders have been listed, so each item is enumerated at most once.
constexpr int kLoadedRole = Qt::UserRole + 1;

// The size is passed explicitly so every stored byte comes back. An item without path data yields
// an empty string.
std::string ItemPath(const QTreeWidgetItem* item) {
    const QByteArray bytes = item->data(0, kPathRole).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Copies the bytes without decoding, so a path that is not valid UTF-8 survives the trip through
// item data unchanged.
QByteArray Bytes(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

// Normalizes the path and drops a trailing delimiter, so a folder written with and without one
// compares equal.
std::string SameFolderKey(const std::string& folder) { return RemoveTrailingBackslash(NormalizePath(folder)); }

}  // namespace

// The pages must exist before FillVolumes, because it fills the drive combo and drive list they
// create.
TFormSelectVolumes::TFormSelectVolumes(ScanModel& model, std::string snapshotsPath, QWidget* parent)
    : QDialog(parent), model_(model), snapshotsPath_(std::move(snapshotsPath)) {
    setObjectName("FormSelectVolumes");
    setWindowTitle("Select volumes / directories / snapshots");
    setModal(true);
    resize(960, 540);

    auto* layout = new QVBoxLayout(this);
    pcSelectVolumes = new QTabWidget(this);
    pcSelectVolumes->setObjectName("pcSelectVolumes");
    layout->addWidget(pcSelectVolumes, 1);
    CreateSnapshotsPage();
    CreateDirectoriesPage();

    cbShowSystemMounts = new QCheckBox("Show system mounts", this);
    cbShowSystemMounts->setObjectName("cbShowSystemMounts");
    layout->addWidget(cbShowSystemMounts);

    auto* bottom = new QHBoxLayout();
    auto* label = new QLabel("Selection:", this);
    bottom->addWidget(label);
    DirectoryEdit1 = new QLineEdit(this);
    DirectoryEdit1->setObjectName("DirectoryEdit1");
    DirectoryEdit1->setAccessibleName("Selection");
    label->setBuddy(DirectoryEdit1);
    bottom->addWidget(DirectoryEdit1, 1);
    bOK = new QPushButton("OK", this);
    bOK->setObjectName("bOK");
    bCancel = new QPushButton("Cancel", this);
    bCancel->setObjectName("bCancel");
    // Enter belongs to the edits: in the result it confirms, in the filter nothing.
    for (QPushButton* button : {bOK, bCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        bottom->addWidget(button);
    }
    layout->addLayout(bottom);

    connect(bOK, &QPushButton::clicked, this, &TFormSelectVolumes::bOKClick);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the result edit confirms, the same as OK.
    connect(DirectoryEdit1, &QLineEdit::returnPressed, this, &TFormSelectVolumes::bOKClick);
    // Toggling re-lists the volumes with or without system mounts and keeps the current drive
    // where it can.
    connect(cbShowSystemMounts, &QCheckBox::toggled, this, &TFormSelectVolumes::FillVolumes);

    // Run before the first show, so FormShow finds volumes_ and the combo already filled.
    FillVolumes();
}

TFormSelectVolumes::~TFormSelectVolumes() = default;

void TFormSelectVolumes::CreateSnapshotsPage() {
    tsSnapshots = new QWidget();
    tsSnapshots->setObjectName("tsSnapshots");
    pcSelectVolumes->addTab(tsSnapshots, "Snapshot");
    auto* layout = new QVBoxLayout(tsSnapshots);
    auto* top = new QHBoxLayout();
    auto* label = new QLabel("Snapshot filter:", tsSnapshots);
    top->addWidget(label);
    edVolumeFilter = new QLineEdit(tsSnapshots);
    edVolumeFilter->setObjectName("edVolumeFilter");
    edVolumeFilter->setAccessibleName("Snapshot filter:");
    label->setBuddy(edVolumeFilter);
    top->addWidget(edVolumeFilter, 1);
    JvDriveCombo1 = new QComboBox(tsSnapshots);
    JvDriveCombo1->setObjectName("JvDriveCombo1");
    JvDriveCombo1->setAccessibleName("Drive");
    JvDriveCombo1->setMinimumContentsLength(24);
    top->addWidget(JvDriveCombo1);
    layout->addLayout(top);

    lbSnapshots = new TListViewEx(tsSnapshots);
    lbSnapshots->setObjectName("lbSnapshots");
    lbSnapshots->setAccessibleName("Snapshots");
    // The file name column is hidden by its width only, so a screen reader
    // still reads each row's file name.
    lbSnapshots->SetDesignedColumns({"Snapshot:160:L:0", "Root path:220:L:0", "Date taken:140:L:0", "Age:110:L:0",
                                     "Description:200:L:0", "Files:80:R:0", "Folders:80:R:0", "Size:90:R:0"});
    lbSnapshots->setSelectionMode(QAbstractItemView::SingleSelection);
    lbSnapshots->horizontalHeader()->setSectionsClickable(false);
    // Rows are drawn from rows_ on demand. A row or column out of range gives an empty cell, so
    // rows_ and the item count must be changed together.
    lbSnapshots->OnGetText = [this](int row, int column) {
        if (row < 0 || row >= static_cast<int>(rows_.size())) return QString();
        const QStringList& cells = rows_[static_cast<std::size_t>(row)].cells;
        return column >= 0 && column < cells.size() ? cells[column] : QString();
    };
    layout->addWidget(lbSnapshots, 1);

    // Lets eventFilter take Up and Down in the filter to move through the snapshot list.
    edVolumeFilter->installEventFilter(this);
    // Every edit of the filter rereads the details of every snapshot file in the folder.
    connect(edVolumeFilter, &QLineEdit::textChanged, this, &TFormSelectVolumes::BuildSnapshotList);
    connect(JvDriveCombo1, &QComboBox::currentIndexChanged, this, &TFormSelectVolumes::JvDriveCombo1Change);
    // Only a selection sets the result. Losing the selection leaves the last result in place.
    connect(lbSnapshots, &TListViewEx::SelectItem, this, [this](int row, bool selected) {
        if (selected) lbSnapshotsSelectItem(row);
    });
    // A double-click selects the row and confirms at once, but bOKClick can still refuse the
    // choice.
    connect(lbSnapshots, &TListViewEx::DblClick, this, [this](int row) {
        if (row < 0 || row >= static_cast<int>(rows_.size())) return;
        lbSnapshotsSelectItem(row);
        bOKClick();
    });
}

void TFormSelectVolumes::CreateDirectoriesPage() {
    tsDirectories = new QWidget();
    tsDirectories->setObjectName("tsDirectories");
    pcSelectVolumes->addTab(tsDirectories, "Directory");
    auto* layout = new QHBoxLayout(tsDirectories);

    JvDriveList1 = new TListViewEx(tsDirectories);
    JvDriveList1->setObjectName("JvDriveList1");
    JvDriveList1->setAccessibleName("Drives");
    // This list holds its own rows added with AddRange, unlike the snapshot list, which draws from
    // rows_.
    JvDriveList1->SetOwnerData(false);
    JvDriveList1->SetDesignedColumns({"Drive:160:L:0", "Free:90:R:0", "Total:90:R:0"});
    JvDriveList1->setSelectionMode(QAbstractItemView::SingleSelection);
    JvDriveList1->horizontalHeader()->setSectionsClickable(false);
    layout->addWidget(JvDriveList1, 2);

    panelFolders = new QStackedWidget(tsDirectories);
    panelFolders->setObjectName("panelFolders");
    JvDirectoryListBox1 = new QTreeWidget(panelFolders);
    JvDirectoryListBox1->setObjectName("JvDirectoryListBox1");
    JvDirectoryListBox1->setAccessibleName("Folders");
    JvDirectoryListBox1->setHeaderHidden(true);
    lbNoFolders = new QListWidget(panelFolders);
    lbNoFolders->setObjectName("lbNoFolders");
    lbNoFolders->setAccessibleName("Folders (drive not readable)");
    panelFolders->addWidget(JvDirectoryListBox1);
    // The stack shows the tree at index 0 and lbNoFolders at index 1. ShowFolderTree switches
    // between them.
    panelFolders->addWidget(lbNoFolders);
    layout->addWidget(panelFolders, 3);

    connect(JvDriveList1, &TListViewEx::SelectItem, this, [this](int row, bool selected) {
        if (selected) JvDriveList1Change(row);
    });
    // A click on the drive already chosen chooses it again and reads its
    // folders afresh (a medium may have come or gone).
    connect(JvDriveList1, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { JvDriveList1Change(index.row()); });
    // Opening a node lists its subfolders the first time it is opened.
    connect(JvDirectoryListBox1, &QTreeWidget::itemExpanded, this, &TFormSelectVolumes::LoadFolderChildren);
    // Both signals set the result. A click on the item that is already current fires no
    // currentItemChanged, so itemClicked covers that case.
    connect(JvDirectoryListBox1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { FolderChosen(current); });
    connect(JvDirectoryListBox1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { FolderChosen(item); });
}

void TFormSelectVolumes::SetFilterText(const std::string& text) { edVolumeFilter->setText(Q(text)); }

std::string TFormSelectVolumes::FilterText() const { return edVolumeFilter->text().toStdString(); }

// Index 1 is the Directory page because CreateDirectoriesPage adds it second.
void TFormSelectVolumes::HideDirectoriesPage() { pcSelectVolumes->setTabVisible(1, false); }

// While the edit still shows exactly what SetResult put there, the stored bytes are returned. Once
// the user types, the edited text is returned as UTF-8, because the text no longer matches
// resultShown_.
std::string TFormSelectVolumes::Result() const {
    const QString text = DirectoryEdit1->text();
    return text == resultShown_ ? resultBytes_ : text.toStdString();
}

void TFormSelectVolumes::SetResult(const std::string& path) {
    resultBytes_ = path;
    resultShown_ = Q(path);
    DirectoryEdit1->setText(resultShown_);
}

// ---- volumes -----------------------------------------------------------------

void TFormSelectVolumes::FillVolumes() {
    const int oldIndex = JvDriveCombo1->currentIndex();
    // The current drive's mount path is remembered so the same volume can be reselected after
    // re-listing. "/" is used when nothing is selected.
    const std::string oldDrive =
        oldIndex >= 0 && oldIndex < static_cast<int>(volumes_.size()) ? volumes_[oldIndex].mount.path : "/";
    volumes_ = platform::ListVolumes(cbShowSystemMounts->isChecked());

    {
        // Refilling is no choice of the user: the filter stays.
        QSignalBlocker block(JvDriveCombo1);
        JvDriveCombo1->clear();
        for (const platform::Volume& volume : volumes_) {
            const QString text = Q(volume.name) + " (" + Q(volume.mount.path) + ")";
            JvDriveCombo1->addItem(text, Bytes(volume.mount.path));
        }
        // A negative index from VolumeHolding leaves the combo with no current item.
        JvDriveCombo1->setCurrentIndex(platform::VolumeHolding(volumes_, oldDrive));
    }

    JvDriveList1->Clear();
    for (const platform::Volume& volume : volumes_) {
        platform::MountSpace space;
        platform::GetMountSpace(volume.mount.path, space);
        // A negative size from GetMountSpace shows as an empty cell.
        auto bytes = [](std::int64_t n) { return n < 0 ? QString() : Q(FormatBytes(n)); };
        JvDriveList1->AddRange(
            {Q(volume.name) + " (" + Q(volume.mount.path) + ")", bytes(space.available), bytes(space.total)});
    }
}

void TFormSelectVolumes::JvDriveCombo1Change() {
    // Before the first show, a change of the drive box leaves the filter alone, so FormShow
    // decides the start filter.
    if (!initialized) return;
    const int index = JvDriveCombo1->currentIndex();
    if (index < 0 || index >= static_cast<int>(volumes_.size())) return;
    // Appends a trailing delimiter to the mount path. The resulting textChanged rebuilds the
    // snapshot list.
    SetFilterText(AddTrailingBackslash(volumes_[index].mount.path));
}

// ---- showing -----------------------------------------------------------------

void TFormSelectVolumes::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Later shows keep the filter, page and tree as the user left them.
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
}

void TFormSelectVolumes::FormShow() {
    pcSelectVolumes->setCurrentWidget(pcSelectVolumes->isTabVisible(0) ? tsSnapshots : tsDirectories);
    edVolumeFilter->setFocus();
    const std::string filter = FilterText();
    // With a caller's filter, the combo is moved to the drive holding it, with signals blocked so
    // the filter is not overwritten. Without one, the filter becomes the combo's drive root.
    if (FlagCustomVolumeX) {
        const int index = platform::VolumeHolding(volumes_, filter);
        if (index >= 0) {
            QSignalBlocker block(JvDriveCombo1);
            JvDriveCombo1->setCurrentIndex(index);
        }
    } else {
        const int index = JvDriveCombo1->currentIndex();
        // The index comes from the combo, which was filled one item per entry of volumes_, so it
        // is in range.
        if (index >= 0) SetFilterText(AddTrailingBackslash(volumes_[index].mount.path));
    }
    // Once even when the filter did not change.
    BuildSnapshotList();
    // From here on, drive box changes rewrite the filter.
    initialized = true;

    // The folder tree starts on the drive of the filter; the result stays as it is.
    const int drive = platform::VolumeHolding(volumes_, FilterText());
    const int shown = drive >= 0 ? drive : JvDriveCombo1->currentIndex();
    if (shown >= 0) {
        // With both signals blocked, selecting the drive and building its tree do not call
        // JvDriveList1Change or FolderChosen, so the result is left untouched.
        QSignalBlocker blockList(JvDriveList1);
        QSignalBlocker blockTree(JvDirectoryListBox1);
        JvDriveList1->SetSelectedRows({shown}, shown, true);
        ShowFolderTree(AddTrailingBackslash(volumes_[shown].mount.path));
    }
}

// ---- snapshots -----------------------------------------------------------------

void TFormSelectVolumes::BuildSnapshotList() {
    // Matching ignores case and looks for a substring. An empty filter lists every snapshot.
    const std::string filter = platform::LowerCase(FilterText());
    std::vector<std::string> files;
    // An empty or missing snapshots folder gives an empty list.
    if (!snapshotsPath_.empty() && platform::DirectoryExists(snapshotsPath_))
        files = ListFilePaths(snapshotsPath_, "*.snapshot");
    // Sorting by collated file name first gives the later stable date sort its tie order.
    std::stable_sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return platform::CollateCompare(ExtractFileName(a), ExtractFileName(b)) < 0;
    });

    std::vector<TSnapshotDetails> listed;
    for (const std::string& file : files) {
        // Details are read for every file before the filter is applied.
        TSnapshotDetails details = GetSnapshotDetails(model_, file);
        // A snapshot is kept if either its root path or its description contains the filter. For
        // example, the filter "Home" matches a root "/home/ann".
        if (!filter.empty() && platform::LowerCase(details.RootPath).find(filter) == std::string::npos &&
            platform::LowerCase(details.Description).find(filter) == std::string::npos)
            continue;
        listed.push_back(std::move(details));
    }
    // Newest first; snapshots of one moment keep their name order.
    std::stable_sort(listed.begin(), listed.end(), [](const TSnapshotDetails& a, const TSnapshotDetails& b) {
        return a.SnapshotCreatedDt > b.SnapshotCreatedDt;
    });

    const TDateTime now = Now();
    lbSnapshots->Clear();
    rows_.clear();
    for (const TSnapshotDetails& details : listed) {
        SnapshotRow row;
        row.file = details.SnapshotFn;
        row.name = ExtractFileName(details.SnapshotFn);
        // For a snapshot taken two hours ago, now + (now - created) lies two hours ahead of now,
        // and that is the span FormatRelativeTime formats.
        const TDateTime created = details.SnapshotCreatedDt;
        // The age as a plain duration: the time as far ahead as it lies behind.
        row.cells = {Q(row.name),
                     Q(details.RootPath),
                     Q(FormatDateTimeSec(created)),
                     Q(FormatRelativeTime(false, now + (now - created), now)),
                     Q(ShownDescription(details.Description)),
                     Q(FormatCount(details.FilesCount)),
                     Q(FormatCount(details.FoldersCount)),
                     Q(FormatBytes(details.SizeInBytes))};
        rows_.push_back(std::move(row));
    }
    // The count is set only after rows_ is complete, so OnGetText never reads past it.
    lbSnapshots->SetItemsCount(static_cast<int>(rows_.size()));
    lbSnapshots->Invalidate();
}

// Returns the paths in the filtered, date-sorted order the list shows.
std::vector<std::string> TFormSelectVolumes::ListedSnapshots() const {
    std::vector<std::string> files;
    for (const SnapshotRow& row : rows_) files.push_back(row.file);
    return files;
}

void TFormSelectVolumes::lbSnapshotsSelectItem(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    // The result is the file name only. bOKClick joins it onto snapshotsPath_.
    SetResult(rows_[static_cast<std::size_t>(row)].name);
}

// With no selection, any step picks row 0. Otherwise the row is clamped to the list, so with 5
// rows a Down on row 4 gives clamp(5, 0, 4) = 4 and stays put.
void TFormSelectVolumes::MoveSnapshotSelection(int step) {
    const int count = lbSnapshots->ItemsCount();
    if (count == 0) return;
    const int current = lbSnapshots->SelectedRow();
    const int next = current < 0 ? 0 : std::clamp(current + step, 0, count - 1);
    lbSnapshots->SelectItemIdCentered(next);
    lbSnapshotsSelectItem(next);
}

// Up and Down are consumed so the line edit never sees them. Every other key and object goes on to
// QDialog.
bool TFormSelectVolumes::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edVolumeFilter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            MoveSnapshotSelection(key == Qt::Key_Down ? 1 : -1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- folders -----------------------------------------------------------------

void TFormSelectVolumes::JvDriveList1Change(int row) {
    // Choosing a drive makes its root the result. The tree's signals are blocked while it is
    // rebuilt, so the new root item does not replace that result.
    if (row < 0 || row >= static_cast<int>(volumes_.size())) return;
    const std::string root = AddTrailingBackslash(volumes_[static_cast<std::size_t>(row)].mount.path);
    SetResult(root);
    QSignalBlocker block(JvDirectoryListBox1);
    ShowFolderTree(root);
}

void TFormSelectVolumes::ShowFolderTree(const std::string& root) {
    JvDirectoryListBox1->clear();
    {
        // The probe only tests that the root can be opened, and it closes at the brace before
        // LoadFolderChildren enumerates the same folder again.
        platform::FolderEnumerator probe(root);
        if (!probe.IsOpen()) {
            panelFolders->setCurrentWidget(lbNoFolders);
            return;
        }
    }
    // The root item shows the full root path, while child items show only their names.
    auto* item = new QTreeWidgetItem(JvDirectoryListBox1, {Q(root)});
    item->setData(0, kPathRole, Bytes(root));
    // Children are loaded before expanding, and kLoadedRole makes a repeated load from
    // itemExpanded return at once.
    LoadFolderChildren(item);
    item->setExpanded(true);
    panelFolders->setCurrentWidget(JvDirectoryListBox1);
}

// Subfolders are listed when their parent opens, so a drive costs one
// listing until the user goes deeper.
void TFormSelectVolumes::LoadFolderChildren(QTreeWidgetItem* item) {
    // The flag is set before listing, so an item is enumerated once even when its listing comes
    // back empty.
    if (!item || item->data(0, kLoadedRole).toBool()) return;
    item->setData(0, kLoadedRole, true);
    const std::string folder = ItemPath(item);
    std::vector<std::string> names;
    platform::FolderEnumerator folders(folder);
    platform::FindRecord record;
    while (folders.Next(record))
        if (record.IsDirectory()) names.push_back(record.name);
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return platform::CollateCompareLogical(a, b) < 0; });
    for (const std::string& name : names) {
        auto* child = new QTreeWidgetItem(item, {Q(name)});
        child->setData(0, kPathRole, Bytes(PathJoin(folder, name)));
        // Each child shows an expander before its own subfolders are known. Loading it switches
        // the expander off if it has none.
        child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TFormSelectVolumes::FolderChosen(QTreeWidgetItem* item) {
    // A null item, such as after the tree is cleared, leaves the result as it is.
    if (item) SetResult(ItemPath(item));
}

// ---- confirming ----------------------------------------------------------------

void TFormSelectVolumes::bOKClick() {
    // Without this flag any text is accepted, even an empty one.
    if (FlagForceSelectSnapshot) {
        const std::string text = Result();
        // A text starting with the path delimiter is used as is. Otherwise it is taken relative to
        // the snapshots folder, so "a.snapshot" checks snapshotsPath_/a.snapshot.
        const bool absolute = !text.empty() && text.front() == platform::PathDelim;
        const std::string file = absolute ? text : PathJoin(snapshotsPath_, text);
        // A folder is refused whether it is named directly or names a folder inside the snapshots
        // folder.
        if (!text.empty() && (platform::DirectoryExists(text) || platform::DirectoryExists(file))) {
            GetMessages().ShowMessage(MessageKind::Info, "Please select a snapshot, not a folder or drive");
            return;
        }
        // The file must sit directly in the snapshots folder. An absolute path to a snapshot
        // elsewhere is refused even if the file exists.
        const bool inside =
            !snapshotsPath_.empty() && SameFolderKey(ExtractFilePath(file)) == SameFolderKey(snapshotsPath_);
        // On refusal the message shows and the dialog stays open.
        if (text.empty() || !inside || !platform::FileExists(file)) {
            GetMessages().ShowMessage(MessageKind::Info, "Please select a snapshot");
            return;
        }
    }
    accept();
}

}  // namespace tandrel
