/*
 * Builds three pages over one shared scan model: a folder tree with a bar chart of the chosen
 * folder's children, a folder statistics list filtered by level, and a file list filtered by name,
 * folder, size and date. All three lists are virtual, so their OnGetText, OnDrawCell and OnSort
 * callbacks fetch records by row and take Model().csTreemap while they read them. A scan first
 * calls DirectoryAnalysis_Init to drop every row and cached date, then calls
 * DirectoryAnalysis_ProcessIncremental during the run and once at its end. Choosing a tree node
 * refills the chart with its children. The context menus resolve their target record only when an
 * action fires, and they run shell commands after the lock is released.
 */
#include "gui/disk/directory_analysis_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <functional>
#include <mutex>

#include "common/app_folders.h"
#include "common/date_time.h"
#include "common/format_numbers.h"
#include "common/messages.h"
#include "common/types.h"
#include "gui/disk/tree_size_item_model.h"
#include "gui/shell/view_host.h"
#include "gui/shell/shell_services.h"
#include "gui/shell/thread_icons.h"
#include "platform/file_system.h"
#include "scan/disk_dates.h"
#include "scan/file_statistics.h"
#include "scan/folder_statistics.h"
#include "scan/statistics_comparators.h"
#include "scan/tree_edits.h"

namespace tandrel {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Navy is the folder statistics bar, and grey is any bar in a selected row.
const QColor kNavy(0x00, 0x00, 0x80);
const QColor kSelectedBar(0x88, 0x88, 0x88);
// The chart bar's front, its slanted top face and its right face.
const QColor kChartGreen(0x00, 0x80, 0x00);
const QColor kChartTop(0x00, 0x5E, 0x00);
const QColor kChartSide(0xBB, 0x00, 0x00);
// Chart rows are tall enough to hold the 3D bars. kIndentPerLevel shifts a folder statistics
// "Path" cell right by this much for each level.
constexpr int kChartRowHeight = 40;
constexpr int kIndentPerLevel = 16;

// The designed chart columns. Only the caption, which is the text before the first ':', is read in
// this file. SortChartRows passes a caption's index in this list to SortDirectoryChartRows, so
// reordering entries changes which key a column sorts by.
const QStringList kChartColumns = {"Path:360:L:0",         "Bar:150:L:101",       "Total Size:110:R:101",
                                   "% of parent:80:R:101", "Total Dirs:80:R:101", "Total Files:80:R:101",
                                   "Root Size:110:R:101",  "Root Dirs:80:R:101",  "Root Files:80:R:101",
                                   "Date:140:R:0",         "Full Path:300:L:0",   "level:50:R:0"};
// The designed folder statistics columns. Their sort key comes from the caption
// (DirectoryAnalysisKeyOfCaption), so SetExtraColumns can drop entries without shifting any key.
const QStringList kFolderColumns = {"Path:300:L:0",        "Full Path:400:L:0",    "level:50:R:0",
                                    "Bar:150:L:101",       "Total Size:110:R:101", "% of parent:80:R:101",
                                    "Total Dirs:80:R:101", "Total Files:80:R:101", "Root Size:110:R:101",
                                    "Root Dirs:80:R:101",  "Root Files:80:R:101",  "Date:140:R:0"};
// The designed file columns. FileAnalysisKeyOfColumn takes the index in this list, except
// "Created", which SortFileRows sorts itself.
const QStringList kFileColumns = {"Filename:250:L:0", "Path:400:L:0", "Size:110:R:0", "Created:140:R:101",
                                  "Modified:140:R:101"};

// The position of a caption in a designed column list: the comparators key
// on the designed order, whatever order the user dragged the columns into.
int DesignedColumn(const QStringList& designed, const QString& caption) {
    // It matches the whole caption and returns the first hit, or -1 when none is found. For
    // example, "Bar" in kChartColumns gives 1, and "Path" in kFolderColumns gives 0, not the index
    // of "Full Path".
    for (int i = 0; i < designed.size(); ++i)
        if (designed[i].section(':', 0, 0) == caption) return i;
    return -1;
}

std::string MegabytesText(std::int64_t bytes) {
    // It divides by 1048576 (2^20), so 3,145,728 bytes becomes 3 before formatting.
    return FormatGrouped(1, static_cast<double>(bytes) / 1048576.0) + " MB";
}

// The date at midnight, in the form the file filter's After and Before expect.
TDateTime DateOf(const QDate& date) { return EncodeDateTime(date.year(), date.month(), date.day(), 0, 0, 0, 0); }

// The time of day is dropped, because a QDate holds only the calendar day.
QDate QDateOf(TDateTime value) {
    const platform::CalendarFields f = DecodeDateTime(value);
    return QDate(f.year, f.month, f.day);
}

// A non-negative count edit for the size filter, holding 0 up to INT_MAX.
QSpinBox* SizeEdit(QWidget* parent, const char* name, int value) {
    auto* edit = new QSpinBox(parent);
    edit->setObjectName(name);
    edit->setRange(0, INT_MAX);
    edit->setValue(value);
    return edit;
}

QLabel* Caption(QWidget* parent, const char* text) { return new QLabel(QString::fromUtf8(text), parent); }

}  // namespace

// A "[files]" record stands for the loose files of its parent folder. Its folder commands
// therefore use the parent's path, provided ParentIdx is set. Any other record uses its own path.
std::string FolderCommandPath(const TDirectoryEntry& record) {
    if (record.FolderName == "[files]" && record.ParentIdx) return record.ParentIdx->CalcPath();
    return record.CalcPath();
}

// Parented to the host window, so Qt deletes it with the window. The pages are built before the
// menus, and the page lambdas reach popupChart1, popupChart2 and the other menus only when a
// request fires, after CreateMenus has run.
TFormDirectoryAnalysis::TFormDirectoryAnalysis(TViewHost& host, QWidget* treeSizePage, QWidget* folderStatisticsPage,
                                               QWidget* fileStatisticsPage, bool showExtraColumns)
    : QObject(host.HostWindow()), host_(host) {
    CreateTreeSizePage(treeSizePage);
    CreateFolderStatisticsPage(folderStatisticsPage, showExtraColumns);
    CreateFileStatisticsPage(fileStatisticsPage);
    CreateMenus();
}

TFormDirectoryAnalysis::~TFormDirectoryAnalysis() = default;

// The host owns the model. Any read of its records or of list records in this file is made while
// holding Model().csTreemap.
ScanModel& TFormDirectoryAnalysis::Model() { return host_.Model(); }

// ---- building ----

void TFormDirectoryAnalysis::CreateTreeSizePage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, page);
    splitter->setObjectName("splitterTreesize");
    layout->addWidget(splitter);

    // A tree of folders with no header. Its context menu, popupChart1, acts on the current node.
    treeview1 = new QTreeView(splitter);
    treeview1->setObjectName("treeview1");
    treeview1->setHeaderHidden(true);
    treeview1->setUniformRowHeights(true);
    treeview1->setContextMenuPolicy(Qt::CustomContextMenu);
    treeModel = new TTreeSizeItemModel(treeview1);
    treeModel->SetFont(treeview1->font());
    treeview1->setModel(treeModel);
    // The viewport pointer is kept so that eventFilter can recognise it even while the tree is
    // being torn down.
    treeViewport_ = treeview1->viewport();
    treeViewport_->installEventFilter(this);
    // refreshingTree_ is set around model clears and updates, so a current index moved by the
    // model is not taken as the user's choice. Only a real change refills the chart, with fromUser
    // true.
    connect(treeview1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && !refreshingTree_) treeview1Change(true);
            });
    connect(treeview1, &QTreeView::customContextMenuRequested, this,
            [this](const QPoint& pos) { popupChart1->popup(treeview1->viewport()->mapToGlobal(pos)); });

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    panelTreesizeTop = new QLabel(right);
    panelTreesizeTop->setObjectName("panelTreesizeTop");
    panelTreesizeTop->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rightLayout->addWidget(panelTreesizeTop);
    // The chart of the chosen folder's children, one tall row per child.
    lvDirectoryChart = new TListViewEx(right);
    lvDirectoryChart->setObjectName("lvDirectoryChart");
    lvDirectoryChart->SetDesignedColumns(kChartColumns);
    lvDirectoryChart->SetRowHeight(kChartRowHeight);
    rightLayout->addWidget(lvDirectoryChart, 1);
    // The wrapper holds the chart's records in LvItems, and it saves and restores the selection by
    // record.
    lvDirectoryChartLx = std::make_unique<TLvX<TDirectoryEntry>>(lvDirectoryChart);
    // The selection is saved by record before the sort and restored after it, so the same folders
    // stay selected when their rows move.
    lvDirectoryChart->OnSort = [this] {
        lvDirectoryChartLx->SaveSelectionEx();
        SortChartRows();
        lvDirectoryChartLx->RestoreSelectionEx();
    };
    lvDirectoryChart->OnDrawCell = [this](QPainter& p, const QRect& cell, int row, int column, bool selected,
                                          bool focused) { DrawChartCell(p, cell, row, column, selected, focused); };
    lvDirectoryChart->OnGetText = [this](int row, int column) { return ChartText(row, column); };
    // The path is copied under the lock and the shell is called after the lock is released, so
    // opening a folder never holds the model lock.
    connect(lvDirectoryChart, &TListViewEx::DblClick, this, [this](int row) {
        std::string path;
        {
            std::lock_guard lock(Model().csTreemap);
            if (TDirectoryEntry* record = lvDirectoryChartLx->Record(row)) path = FolderCommandPath(*record);
        }
        if (!path.empty()) ShellOpen(path);
    });
    connect(lvDirectoryChart, &TListViewEx::RowContextMenu, this,
            [this](const QPoint& at, int) { popupChart2->popup(at); });
    // The tree takes one share of extra width, and the chart and its heading take two.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
}

void TFormDirectoryAnalysis::CreateFolderStatisticsPage(QWidget* page, bool showExtraColumns) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QWidget(page);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(4, 2, 4, 2);
    topLayout->addWidget(Caption(top, "Visible levels Threshold:"));
    // The level threshold handed to FolderStatisticsRows, from 0 to 9999 and starting at 1.
    edLevels = new QSpinBox(top);
    edLevels->setObjectName("edLevels");
    edLevels->setRange(0, 9999);
    edLevels->setValue(1);
    topLayout->addWidget(edLevels);
    bExportDirectoryAnalysis = new QPushButton(" Export", top);
    bExportDirectoryAnalysis->setObjectName("bExportDirectoryAnalysis");
    topLayout->addWidget(bExportDirectoryAnalysis);
    topLayout->addStretch(1);
    layout->addWidget(top);
    // Each step of the spin box refilters the folder statistics at once.
    connect(edLevels, &QSpinBox::valueChanged, this, [this] { bDirectoryAnalysis_ApplyFilterClick(); });
    connect(bExportDirectoryAnalysis, &QPushButton::clicked, this, [this] { bExportDirectoryAnalysisClick(); });

    lvDirectoryAnalysis = new TListViewEx(page);
    lvDirectoryAnalysis->setObjectName("lvDirectoryAnalysis");
    // This needs lvDirectoryAnalysis to exist, because it sets that list's columns.
    SetExtraColumns(showExtraColumns);
    layout->addWidget(lvDirectoryAnalysis, 1);
    // The folder statistics rows are int indices into Model().DirectoryEntries, held in
    // RowRecords(). The XX variants save and restore the selection for that form.
    lvDirectoryAnalysis->OnSort = [this] {
        lvDirectoryAnalysis->SaveSelectionExXX();
        SortFolderRows();
        lvDirectoryAnalysis->RestoreSelectionExXX();
    };
    lvDirectoryAnalysis->OnDrawCell = [this](QPainter& p, const QRect& cell, int row, int column, bool selected,
                                             bool focused) { DrawFolderCell(p, cell, row, column, selected, focused); };
    lvDirectoryAnalysis->OnGetText = [this](int row, int column) { return FolderText(row, column); };
    // The row argument is ignored and the selected row is used, which is the one the double-click
    // just chose.
    connect(lvDirectoryAnalysis, &TListViewEx::DblClick, this, [this](int) {
        std::string path;
        {
            std::lock_guard lock(Model().csTreemap);
            if (TDirectoryEntry* record = FolderRowRecord()) path = FolderCommandPath(*record);
        }
        if (!path.empty()) ShellOpen(path);
    });
    connect(lvDirectoryAnalysis, &TListViewEx::RowContextMenu, this,
            [this](const QPoint& at, int) { popupDirectoryAnalysis->popup(at); });
}

void TFormDirectoryAnalysis::CreateFileStatisticsPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // Two rows of filter controls that may be cut on a narrow window rather
    // than widen it.
    auto* filter = new QWidget(page);
    // The Ignored horizontal policy lets the two filter rows be clipped instead of forcing a
    // minimum window width.
    filter->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* rows = new QVBoxLayout(filter);
    rows->setContentsMargins(4, 2, 4, 2);
    auto* row = new QHBoxLayout;
    rows->addLayout(row);
    row->addWidget(Caption(filter, "Filename:"));
    edFilename = new QLineEdit(filter);
    edFilename->setObjectName("edFilename");
    edFilename->setPlaceholderText("words or wildcards: report -draft *.jpg");
    edFilename->setAccessibleName("Filename filter");
    row->addWidget(edFilename, 2);
    row->addWidget(Caption(filter, "Directory:"));
    edDirectory = new QLineEdit(filter);
    edDirectory->setObjectName("edDirectory");
    edDirectory->setPlaceholderText("words of the folder's path");
    edDirectory->setAccessibleName("Folder filter");
    row->addWidget(edDirectory, 2);
    row = new QHBoxLayout;
    rows->addLayout(row);
    row->addWidget(Caption(filter, "Size more than:"));
    // The size filter starts at "more than 5" and "less than 0", with the unit combo on MB (index
    // 2). FilterFiles reads the number and the unit text as they stand.
    edtSizeFrom = SizeEdit(filter, "edtSizeFrom", 5);
    row->addWidget(edtSizeFrom);
    row->addWidget(Caption(filter, "Size less than:"));
    edtSizeTo = SizeEdit(filter, "edtSizeTo", 0);
    row->addWidget(edtSizeTo);
    cbbByteUnit = new QComboBox(filter);
    cbbByteUnit->setObjectName("cbbByteUnit");
    cbbByteUnit->addItems({"bytes", "kb", "MB", "GB"});
    cbbByteUnit->setCurrentIndex(2);
    row->addWidget(cbbByteUnit);
    cbbDateMode = new QComboBox(filter);
    cbbDateMode->setObjectName("cbbDateMode");
    cbbDateMode->addItems({"modified", "created"});
    cbbDateMode->setAccessibleName("Date the filter tests");
    cbbDateMode->setToolTip(
        "The date \"after:\" and \"before:\" test: last modified, or created (birth time "
        "where the file system keeps one, else last modified)");
    row->addWidget(cbbDateMode);
    // Each date bound counts only while its box is ticked. Editing the date ticks the box.
    chkDateAfter = new QCheckBox("after:", filter);
    chkDateAfter->setObjectName("chkDateAfter");
    row->addWidget(chkDateAfter);
    dtpDateAfter = new QDateEdit(QDate::currentDate(), filter);
    dtpDateAfter->setObjectName("dtpDateAfter");
    dtpDateAfter->setCalendarPopup(true);
    dtpDateAfter->setDisplayFormat("yyyy-MM-dd");
    row->addWidget(dtpDateAfter);
    chkDateBefore = new QCheckBox("before:", filter);
    chkDateBefore->setObjectName("chkDateBefore");
    row->addWidget(chkDateBefore);
    dtpDateBefore = new QDateEdit(QDate::currentDate(), filter);
    dtpDateBefore->setObjectName("dtpDateBefore");
    dtpDateBefore->setCalendarPopup(true);
    dtpDateBefore->setDisplayFormat("yyyy-MM-dd");
    row->addWidget(dtpDateBefore);
    bDateMenu = new QToolButton(filter);
    bDateMenu->setObjectName("bDateMenu");
    bDateMenu->setText("...");
    bDateMenu->setPopupMode(QToolButton::InstantPopup);
    auto* dateMenu = new QMenu(bDateMenu);
    // Each item captures its own day count by value, because the loop variable goes when the loop
    // ends.
    for (const TDateMenuItem& item : DateMenuItems()) {
        const int days = item.Days;
        dateMenu->addAction(Q(std::string(item.Caption)), this, [this, days] { ApplyDateMenu(days); });
    }
    bDateMenu->setMenu(dateMenu);
    row->addWidget(bDateMenu);
    bFilterFiles = new QPushButton("Filter", filter);
    bFilterFiles->setObjectName("bFilterFiles");
    row->addWidget(bFilterFiles);
    row->addStretch(1);
    layout->addWidget(filter);

    connect(bFilterFiles, &QPushButton::clicked, this, [this] { FilterFiles(); });
    // Enter in either text field runs the filter.
    for (QLineEdit* edit : {edFilename, edDirectory})
        connect(edit, &QLineEdit::returnPressed, this, [this] { FilterFiles(); });
    for (QSpinBox* edit : {edtSizeFrom, edtSizeTo}) {
        // editingFinished fires both on Enter and when focus leaves. Only Enter keeps the focus,
        // so leaving the field does not refilter.
        connect(edit, &QSpinBox::editingFinished, this, [this, edit] {
            if (edit->hasFocus()) FilterFiles();  // Enter, not leaving the field
        });
        host_.RegisterSizeUnitEdit(edit, cbbByteUnit);
    }
    // The checkbox is the connection context, so the connection goes when the box goes.
    // ApplyDateMenu blocks these signals so it can set the ticks itself.
    connect(dtpDateAfter, &QDateEdit::dateChanged, chkDateAfter, [this] { chkDateAfter->setChecked(true); });
    connect(dtpDateBefore, &QDateEdit::dateChanged, chkDateBefore, [this] { chkDateBefore->setChecked(true); });

    lvFileAnalysis = new TListViewEx(page);
    lvFileAnalysis->setObjectName("lvFileAnalysis");
    lvFileAnalysis->SetDesignedColumns(kFileColumns);
    layout->addWidget(lvFileAnalysis, 1);
    // The file list's records are the scan's tree map nodes, held in LvItems.
    lvFileAnalysisLx = std::make_unique<TLvX<TDiskTreeMapEntry>>(lvFileAnalysis);
    lvFileAnalysis->OnSort = [this] {
        lvFileAnalysisLx->SaveSelectionEx();
        SortFileRows();
        lvFileAnalysisLx->RestoreSelectionEx();
    };
    lvFileAnalysis->OnDrawCell = [this](QPainter& p, const QRect& cell, int row, int column, bool selected,
                                        bool focused) { DrawFileCell(p, cell, row, column, selected, focused); };
    lvFileAnalysis->OnGetText = [this](int row, int column) { return FileText(row, column); };
    lvFileAnalysis->OnGetIcon = [this](int row, int column) { return FileIcon(row, column); };
    connect(lvFileAnalysis, &TListViewEx::RowContextMenu, this,
            [this](const QPoint& at, int) { popupFile->popup(at); });
    connect(lvFileAnalysis, &TListViewEx::DblClick, this, &TFormDirectoryAnalysis::lvFileAnalysisDblClick);
}

// The node is looked up under the lock and dropped if IsRemovedNode says it was removed. The
// signal is emitted after the lock is released, carrying the node pointer.
void TFormDirectoryAnalysis::lvFileAnalysisDblClick(int row) {
    TDiskTreeMapEntry* node = nullptr;
    {
        std::lock_guard lock(Model().csTreemap);
        node = lvFileAnalysisLx->Record(row);
        if (node && IsRemovedNode(node)) node = nullptr;
    }
    if (node) emit ShowInMapRequested(node);
}

void TFormDirectoryAnalysis::CreateMenus() {
    // The folder a tree, chart or folder-statistics command acts on, with
    // the path "Copy filename" copies.
    struct Target {
        // folder is the path the commands act on, and copied is the record's own path. They differ
        // only for a "[files]" record, as shown by FolderCommandPath. Both empty means there is no
        // record.
        std::string folder, copied;
    };
    // Each action calls target() when it fires, not when the menu is built, so it acts on whatever
    // is selected at that moment. An empty path makes the action do nothing.
    const auto folderMenu = [this](const char* name, const char* openCaption, std::function<Target()> target) {
        auto* menu = new QMenu(host_.HostWindow());
        menu->setObjectName(name);
        menu->addAction(openCaption, this, [this, target] {
            if (const Target t = target(); !t.folder.empty()) OpenFolderPath(t.folder);
        });
        menu->addAction("Open terminal here", this, [this, target] {
            if (const Target t = target(); !t.folder.empty()) CommandPromptHere(t.folder);
        });
        menu->addAction("Copy filename", this, [target] {
            if (const Target t = target(); !t.copied.empty()) CopyFilenameToClipboard(t.copied);
        });
        menu->addAction("Properties", this, [this, target] {
            if (const Target t = target(); !t.folder.empty()) ShellProperties(t.folder, host_.HostWindow());
        });
        return menu;
    };
    // A null record gives an empty Target, so every action of the menu does nothing.
    const auto ofRecord = [](TDirectoryEntry* record) {
        if (!record) return Target{};
        return Target{FolderCommandPath(*record), record->CalcPath()};
    };
    // Each target lambda holds the lock only while it resolves the record. The Target it returns
    // holds copied strings, so the shell command later runs without the lock.
    popupChart1 = folderMenu("popupChart1", "Open Folder", [this, ofRecord] {
        std::lock_guard lock(Model().csTreemap);
        return ofRecord(SelectedFolderRecord());
    });
    // The chart menu acts on the chart's selected row, not on the tree node.
    popupChart2 = folderMenu("popupChart2", "Open Folder", [this, ofRecord] {
        std::lock_guard lock(Model().csTreemap);
        return ofRecord(lvDirectoryChartLx->Record(lvDirectoryChart->SelectedRow()));
    });
    popupDirectoryAnalysis = folderMenu("popupDirectoryAnalysis", "Open folder", [this, ofRecord] {
        std::lock_guard lock(Model().csTreemap);
        return ofRecord(FolderRowRecord());
    });

    popupFile = new QMenu(host_.HostWindow());
    popupFile->setObjectName("popupFile");
    // An empty string when no file row is selected, which makes each file action do nothing.
    const auto filePath = [this] {
        std::lock_guard lock(Model().csTreemap);
        TDiskTreeMapEntry* node = FileRowNode();
        return node ? GetNodeFullPath(Model(), node) : std::string();
    };
    // The three file actions use the file's full path from GetNodeFullPath.
    popupFile->addAction("Show in file manager", this, [filePath] {
        if (const std::string path = filePath(); !path.empty()) ShellLocate(path);
    });
    popupFile->addAction("Copy filename", this, [filePath] {
        if (const std::string path = filePath(); !path.empty()) CopyFilenameToClipboard(path);
    });
    popupFile->addAction("Properties", this, [this, filePath] {
        if (const std::string path = filePath(); !path.empty()) ShellProperties(path, host_.HostWindow());
    });
}

bool TFormDirectoryAnalysis::eventFilter(QObject* watched, QEvent* event) {
    // Any button first selects the node under the pointer, so the menu acts on it.
    // Compared by the pointer kept: the view may be half destroyed when
    // its viewport's last events arrive.
    if (watched == treeViewport_ && event->type() == QEvent::MouseButtonPress) {
        // position() is in viewport coordinates, which is what indexAt expects.
        const QModelIndex index = treeview1->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        // The index is set only when it differs, so pressing the current node does not refill the
        // chart again.
        if (index.isValid() && index != treeview1->currentIndex()) treeview1->setCurrentIndex(index);
    }
    // The base class returns false, so the press still reaches the tree for its own selection and
    // context menu handling.
    return QObject::eventFilter(watched, event);
}

void TFormDirectoryAnalysis::SetExtraColumns(bool show) {
    // A copy, so that kFolderColumns keeps the full designed set for a later call with show true.
    QStringList columns = kFolderColumns;
    if (!show) {
        // The first "Path" and the first "Bar" go; every key stays with its caption.
        for (const char* caption : {"Path", "Bar"}) {
            // DesignedColumn matches whole captions, so "Full Path" is never taken for "Path". A
            // missing caption gives -1 and is skipped.
            const int at = DesignedColumn(columns, caption);
            if (at >= 0) columns.removeAt(at);
        }
    }
    lvDirectoryAnalysis->ReplaceDesignedColumns(columns);
}

// ---- refresh ----

void TFormDirectoryAnalysis::DirectoryAnalysis_Init() {
    ScanModel& model = Model();
    std::lock_guard lock(model.csTreemap);
    // The scan depth restarts at 0 for the new run.
    model.ScanDepth = 0;
    // The rows go before the records they point at.
    lvDirectoryAnalysis->RowRecords().Clear();
    lvDirectoryAnalysis->SetItemsCount(0);
    lvDirectoryChartLx->Clear();
    lvFileAnalysisLx->Clear();
    // -1 means no largest sibling yet, so DrawChartCell draws no bar.
    largestSiblingSize_ = -1;
    // The tree nodes this points into are cleared just below, so the pointer is dropped first.
    selectedTreeNode_ = nullptr;
    // This keeps the tree's currentChanged from calling treeview1Change while the model empties.
    refreshingTree_ = true;
    treeModel->Clear();
    refreshingTree_ = false;
    // Cached disk dates belong to the old scan and are read again on demand.
    diskDates_.Clear();
    model.ResetDirectoryEntries();
}

void TFormDirectoryAnalysis::DirectoryAnalysis_ProcessIncremental(bool complete) {
    ScanModel& model = Model();
    // A cancel stops the periodic refreshes; the pass at the end of the run
    // still shows what was scanned.
    if (!complete && model.CancelOperation.load()) return;
    // Everything below reads or reorders records, so it all happens under the model lock.
    std::lock_guard lock(model.csTreemap);
    if (complete) host_.SetStatus(nullptr, "Sorting treeview...");
    ResortChangedDirectoryChildren(model);
    if (complete) host_.SetStatus(nullptr, "Preparing treeview...");
    if (!model.DirectoryEntries.Empty()) {
        refreshingTree_ = true;
        // Update reports whether the tree was empty before. On the first fill the top node is
        // expanded and made current, and currentChanged (with refreshingTree_ now false) fills the
        // chart.
        const bool wasEmpty = treeModel->Update(model);
        refreshingTree_ = false;
        if (wasEmpty && treeModel->Tree().Top()) {
            const QModelIndex top = treeModel->IndexOf(treeModel->Tree().Top());
            treeview1->expand(top);
            treeview1->setCurrentIndex(top);  // shows its chart
        } else if (selectedTreeNode_) {
            treeview1Change(false);
        }
    }
    // On the final pass the level goes back to 1 with its signal blocked, and the filter is
    // applied once, explicitly, instead of through the spin box.
    if (complete) {
        host_.SetStatus(nullptr, "");
        const QSignalBlocker block(edLevels);
        edLevels->setValue(1);
        bDirectoryAnalysis_ApplyFilterClick();
    }
    // With no sort column yet, a ColumnClick on "Full Path" starts one. Otherwise the rows are
    // re-sorted by the current column.
    if (lvDirectoryAnalysis->SortState().column >= 0) {
        SortFolderRows();
    } else {
        ColumnClick(*lvDirectoryAnalysis, lvDirectoryAnalysis->ColumnIndexOfCaption("Full Path"));
    }
    lvDirectoryAnalysis->Invalidate();
}

TDirectoryEntry* TFormDirectoryAnalysis::SelectedFolderRecord() const {
    // Null while no tree node has been chosen since the last DirectoryAnalysis_Init.
    return selectedTreeNode_ ? selectedTreeNode_->Record : nullptr;
}

void TFormDirectoryAnalysis::SelectTreeRecord(const TDirectoryEntry* record) {
    // Nothing happens for a null record or one with no tree node. TreeNodeX is taken to be a
    // TTreeSizeNode.
    if (!record || !record->TreeNodeX) return;
    // Making the node current goes through currentChanged, which refills the chart.
    treeview1->setCurrentIndex(treeModel->IndexOf(static_cast<const TTreeSizeNode*>(record->TreeNodeX)));
}

void TFormDirectoryAnalysis::treeview1Change(bool fromUser) {
    std::lock_guard lock(Model().csTreemap);
    TTreeSizeNode* node = TTreeSizeItemModel::NodeAt(treeview1->currentIndex());
    if (!node) return;
    selectedTreeNode_ = node;
    // The selection is copied out because the "Bar" sort below may go through ColumnClick, which
    // saves a selection of its own.
    lvDirectoryChartLx->SaveSelectionEx();
    const std::vector<TDirectoryEntry*> selection = lvDirectoryChartLx->selectedRecordId;
    // The chart shows the node's children, held in a copy of their pointers.
    lvDirectoryChartLx->LvItems = node->Record->ChildrenEntries;
    largestSiblingSize_ = -1;
    // The largest child's TotalSize scales every bar. With children of 10, 40 and 20, the child of
    // 20 gets half the full bar length.
    for (const TDirectoryEntry* child : lvDirectoryChartLx->LvItems)
        largestSiblingSize_ = std::max(largestSiblingSize_, child->TotalSize);
    lvDirectoryChartLx->UpdateItemsCount();
    // A choice made by the user clears the sort column, so the children start sorted by "Bar", and
    // the heading shows the node's path.
    if (fromUser) {
        lvDirectoryChart->ClearSortColumn();
        panelTreesizeTop->setText(Q(node->Record->CalcPath()));
    }
    if (lvDirectoryChart->SortState().column >= 0) {
        SortChartRows();
    } else {
        ColumnClick(*lvDirectoryChart, lvDirectoryChart->ColumnIndexOfCaption("Bar"));
    }
    lvDirectoryChart->Invalidate();
    lvDirectoryChartLx->selectedRecordId = selection;
    lvDirectoryChartLx->RestoreSelectionEx();
}

void TFormDirectoryAnalysis::bDirectoryAnalysis_ApplyFilterClick() {
    ScanModel& model = Model();
    // FolderStatisticsRows returns indices into DirectoryEntries for the level threshold. They
    // replace the rows, and a sort is reapplied only if one is set.
    std::lock_guard lock(model.csTreemap);
    lvDirectoryAnalysis->SaveSelectionExXX();
    lvDirectoryAnalysis->RowRecords().Clear();
    const std::vector<int> rows = FolderStatisticsRows(model, edLevels->value());
    lvDirectoryAnalysis->RowRecords().Reserve(static_cast<int>(rows.size()));
    for (int row : rows) lvDirectoryAnalysis->RowRecords().Add(row);
    lvDirectoryAnalysis->SetItemsCount(lvDirectoryAnalysis->RowRecords().Count());
    if (lvDirectoryAnalysis->SortState().column >= 0) SortFolderRows();
    lvDirectoryAnalysis->RestoreSelectionExXX();
    lvDirectoryAnalysis->Invalidate();
}

void TFormDirectoryAnalysis::FilterFiles() {
    ScanModel& model = Model();
    std::lock_guard lock(model.csTreemap);
    lvFileAnalysisLx->SaveSelectionEx();
    // The first sort below goes through a column click, which saves a
    // selection of its own.
    const std::vector<TDiskTreeMapEntry*> selection = lvFileAnalysisLx->selectedRecordId;
    // The old rows go before filtering so no row points at records the filter replaces.
    lvFileAnalysisLx->Clear();
    TFileFilterInput input;
    input.NameWords = edFilename->text().toStdString();
    input.FolderWords = edDirectory->text().toStdString();
    input.SizeFrom = edtSizeFrom->value();
    input.SizeTo = edtSizeTo->value();
    input.ByteUnit = cbbByteUnit->currentText().toStdString();
    // An unticked bound leaves After or Before as TFileFilterInput has it.
    if (chkDateAfter->isChecked()) input.After = DateOf(dtpDateAfter->date());
    if (chkDateBefore->isChecked()) input.Before = DateOf(dtpDateBefore->date());
    // Index 1 is "created" in cbbDateMode's list. Any other index tests the modified date.
    input.DateKind = cbbDateMode->currentIndex() == 1 ? TFileDateKind::Created : TFileDateKind::Modified;
    // Created dates are read from disk again for the new rows.
    diskDates_.Clear();
    // A TandrelError from the filter leaves an empty list and shows its message. The saved
    // selection is still restored below.
    try {
        lvFileAnalysisLx->LvItems = tandrel::FilterFiles(model, input);
        lvFileAnalysisLx->UpdateItemsCount();
        if (lvFileAnalysis->SortState().column >= 0) {
            SortFileRows();
        } else {
            // With no sort column yet, the first filter sorts by "Size" through ColumnClick.
            ColumnClick(*lvFileAnalysis, lvFileAnalysis->ColumnIndexOfCaption("Size"));
        }
    } catch (const TandrelError& error) {
        lvFileAnalysisLx->Clear();
        GetMessages().ShowMessage(MessageKind::Error, error.what());
    }
    lvFileAnalysisLx->selectedRecordId = selection;
    lvFileAnalysisLx->RestoreSelectionEx();
    lvFileAnalysis->Invalidate();
}

void TFormDirectoryAnalysis::ApplyDateMenu(int days) {
    // LastDaysChoice works out both dates and whether each bound applies, counted from now.
    const TDateMenuChoice choice = LastDaysChoice(days, Now());
    {
        // The blockers keep dateChanged from ticking both boxes, so the ticks come only from the
        // choice. The braces end the blocking before the boxes are set.
        const QSignalBlocker blockAfter(dtpDateAfter), blockBefore(dtpDateBefore);
        dtpDateAfter->setDate(QDateOf(choice.After));
        dtpDateBefore->setDate(QDateOf(choice.Before));
    }
    chkDateAfter->setChecked(choice.AfterTicked);
    chkDateBefore->setChecked(choice.BeforeTicked);
}

// It exports the folder statistics rows shown, in their current order, and returns the file path,
// or an empty string on failure. When open is true the file is opened after writing.
std::string TFormDirectoryAnalysis::bExportDirectoryAnalysisClick(bool open) {
    std::string file;
    {
        std::lock_guard lock(Model().csTreemap);
        std::vector<const TDirectoryEntry*> rows;
        rows.reserve(static_cast<std::size_t>(lvDirectoryAnalysis->RowRecords().Count()));
        // RowRecords holds indices into DirectoryEntries, so each is turned into its record here
        // while the lock is held.
        for (int index : lvDirectoryAnalysis->RowRecords()) rows.push_back(Model().DirectoryEntries[index]);
        file = ExportFolderStatistics(rows, DataFolder(), Now());
    }
    // The message and the shell call run after the lock is released.
    if (file.empty()) {
        GetMessages().ShowMessage(MessageKind::Error, "Could not write the export file in " + DataFolder());
    } else if (open) {
        ShellOpen(file);
    }
    return file;
}

// ---- sorting ----

void TFormDirectoryAnalysis::SortFolderRows() {
    TListViewEx& lv = *lvDirectoryAnalysis;
    std::lock_guard lock(Model().csTreemap);
    // The key comes from the clicked caption, so it is right in any column order and with the
    // extra columns hidden.
    const DirectoryAnalysisKey key = DirectoryAnalysisKeyOfCaption(lv.ClickedCaption().toStdString());
    const TOwningStore<TDirectoryEntry>& entries = Model().DirectoryEntries;
    const bool inverse = lv.SortState().inverse;
    // Only the indices move. The comparator reads the records they point at.
    lv.RowRecords().Sort([&](int a, int b) { return CompareDirectoryAnalysis(key, inverse, *entries[a], *entries[b]); });
}

void TFormDirectoryAnalysis::SortChartRows() {
    TListViewEx& lv = *lvDirectoryChart;
    std::lock_guard lock(Model().csTreemap);
    // The chart's key is the caption's index in kChartColumns, whatever order the columns are
    // shown in.
    SortDirectoryChartRows(lvDirectoryChartLx->LvItems, DesignedColumn(kChartColumns, lv.ClickedCaption()),
                           lv.SortState().inverse);
}

void TFormDirectoryAnalysis::SortFileRows() {
    TListViewEx& lv = *lvFileAnalysis;
    std::lock_guard lock(Model().csTreemap);
    // The birth times are not in the scan, so this sort reads them from diskDates_ instead of
    // calling SortFileNodes.
    if (lv.ClickedCaption() == "Created") {
        // The birth times come from the disk, newest first; equal ones by name.
        std::vector<TDiskTreeMapEntry*>& rows = lvFileAnalysisLx->LvItems;
        // The name sort comes first so that stable_sort keeps name order among equal dates. For a
        // (5 Jan), b (5 Jan) and c (9 Jan): by name a, b, c; then newest first c, a, b; inverse
        // reverses all of it to b, a, c.
        SortFileNodes(rows, FileNodeKey::Name, false);
        std::vector<std::pair<TDateTime, TDiskTreeMapEntry*>> keyed;
        keyed.reserve(rows.size());
        for (TDiskTreeMapEntry* node : rows) keyed.emplace_back(diskDates_.Created(NodeFullPath(node)), node);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = keyed[i].second;
        if (lv.SortState().inverse) std::reverse(rows.begin(), rows.end());
        return;
    }
    SortFileNodes(lvFileAnalysisLx->LvItems, FileAnalysisKeyOfColumn(DesignedColumn(kFileColumns, lv.ClickedCaption())),
                  lv.SortState().inverse);
}

// ---- drawing ----

namespace {

// A date of 0 or less counts as none and shows as an empty cell.
QString DateText(TDateTime date) { return date > 0 ? Q(FormatDateTimeSec(date)) : QString(); }

// The texts of the cells the folder statistics and the chart show alike;
// empty for a caption without text. "Full Path" is drawn on the left, the
// others on the right. "Date" is the folder's last change on disk now: the
// records keep no dates.
QString RecordCellText(const QString& caption, const TDirectoryEntry& r, TDiskDateCache& dates) {
    // The counts are formatted from the record's totals and its own "Root" values. "% of parent"
    // has two decimals.
    if (caption == "Total Size") return Q(FormatCount(static_cast<double>(r.TotalSize)));
    if (caption == "Total Dirs") return Q(FormatCount(r.TotalDirs));
    if (caption == "Total Files") return Q(FormatCount(r.TotalFiles));
    if (caption == "Root Size") return Q(FormatCount(static_cast<double>(r.RootSize)));
    if (caption == "Root Dirs") return Q(FormatCount(r.RootDirs));
    if (caption == "Root Files") return Q(FormatCount(r.RootFiles));
    if (caption == "% of parent") return Q(FormatFixed(2, r.PercentOfParent()));
    if (caption == "level") return Q(FormatCount(r.Level));
    if (caption == "Full Path") return Q(r.CalcPath());
    if (caption == "Date") return DateText(dates.Modified(FolderCommandPath(r)));
    return {};
}

void DrawRecordCell(QPainter& painter, const QRect& cell, const QString& caption, const TDirectoryEntry& r,
                    TDiskDateCache& dates) {
    const QString text = RecordCellText(caption, r, dates);
    // "Full Path" is left-aligned, and every other caption is right-aligned with the same margins.
    if (caption == "Full Path")
        TListViewEx::_DrawTextW_Left(painter, cell, text);
    else
        TListViewEx::_DrawTextW_Right(painter, cell, text, 6, 2);
}

// The folder statistics' "Path": the size padded to a column, then the name.
QString FolderPathText(const QFontMetrics& metrics, const TDirectoryEntry& r) {
    // The size is padded on the left to width 60 with the list's font metrics, so the names line
    // up after it.
    return PadLeftToWidth(metrics, Q(MegabytesText(r.TotalSize)), 60) + "  " + Q(r.FolderName);
}

QString FolderCellText(const QFontMetrics& metrics, const QString& caption, const TDirectoryEntry& r,
                       TDiskDateCache& dates) {
    if (caption == "Path") return FolderPathText(metrics, r);
    // "Bar" is painted, not written, so it has no text.
    if (caption == "Bar") return {};
    return RecordCellText(caption, r, dates);
}

// The chart's "Path" is drawn in two pieces, the size in bold and the name.
QString ChartSizeText(const TDirectoryEntry& r) { return Q(MegabytesText(r.TotalSize)); }
// DrawChartCell draws these two pieces separately. ChartCellText joins them for the text form.
QString ChartNameText(const TDirectoryEntry& r) { return Q(r.FolderName); }

QString ChartCellText(const QString& caption, const TDirectoryEntry& r, TDiskDateCache& dates) {
    // The text form of the chart's "Path" joins the size and the name with two spaces.
    if (caption == "Path") return ChartSizeText(r) + "  " + ChartNameText(r);
    if (caption == "Bar") return {};
    return RecordCellText(caption, r, dates);
}

// "Created" is the birth time on disk (the scan keeps none), else the last
// write where the file system records no birth. The caller holds the model lock.
QString FileCellText(const QString& caption, const TDiskTreeMapEntry& node, TDiskDateCache& dates) {
    // "Path" is the parent folder's path, given a trailing '/' when it has none, so an empty path
    // shows as "/".
    if (caption == "Filename") return Q(node.Name);
    if (caption == "Path") {
        std::string folder = NodeFullPath(node.ParentNodeIdx);
        if (folder.empty() || folder.back() != '/') folder += '/';
        return Q(folder);
    }
    if (caption == "Size") return Q(FormatCount(static_cast<double>(node.SizeTotal)));
    // "Modified" is the scan's own date, while "Created" is read from disk through the cache.
    if (caption == "Modified") return Q(FormatDateTimeSec(node.DateM));
    if (caption == "Created") return DateText(dates.Created(NodeFullPath(&node)));
    return {};
}

}  // namespace

const TDirectoryEntry* TFormDirectoryAnalysis::FolderRowAt(int row) {
    // Both the row and the index it holds are checked, so a stale row gives null instead of a
    // wrong record. The caller holds the model lock.
    if (row < 0 || row >= lvDirectoryAnalysis->RowRecords().Count()) return nullptr;
    const int index = lvDirectoryAnalysis->RowRecords()[row];
    if (index < 0 || index >= Model().DirectoryEntries.Count()) return nullptr;
    return Model().DirectoryEntries[index];
}

QString TFormDirectoryAnalysis::FolderText(int row, int column) {
    std::lock_guard lock(Model().csTreemap);
    const TDirectoryEntry* r = FolderRowAt(row);
    // The font metrics go to the "Path" padding, so its text matches what DrawFolderCell pads.
    return r ? FolderCellText(lvDirectoryAnalysis->fontMetrics(), lvDirectoryAnalysis->ColumnCaption(column), *r,
                              diskDates_)
             : QString();
}

QString TFormDirectoryAnalysis::ChartText(int row, int column) {
    std::lock_guard lock(Model().csTreemap);
    const TDirectoryEntry* r = lvDirectoryChartLx->Record(row);
    return r ? ChartCellText(lvDirectoryChart->ColumnCaption(column), *r, diskDates_) : QString();
}

QString TFormDirectoryAnalysis::FileText(int row, int column) {
    std::lock_guard lock(Model().csTreemap);
    const TDiskTreeMapEntry* node = lvFileAnalysisLx->Record(row);
    return node ? FileCellText(lvFileAnalysis->ColumnCaption(column), *node, diskDates_) : QString();
}

QIcon TFormDirectoryAnalysis::FileIcon(int row, int column) {
    // There is no icon without the icon service or outside the "Filename" column.
    TThreadIcons* icons = host_.Icons();
    if (!icons || lvFileAnalysis->ColumnCaption(column) != "Filename") return {};
    // The host is told this list is the last active one whenever it asks for a file icon.
    host_.SetLastActiveLV(lvFileAnalysis);
    std::string path;
    {
        std::lock_guard lock(Model().csTreemap);
        const TDiskTreeMapEntry* node = lvFileAnalysisLx->Record(row);
        if (!node) return {};
        path = NodeFullPath(node);
    }
    // The path was copied under the lock, so the icon lookup runs without it.
    return icons->GetIconForFile(path);
}

void TFormDirectoryAnalysis::DrawFolderCell(QPainter& painter, const QRect& cell, int row, int column, bool selected,
                                            bool focused) {
    std::lock_guard lock(Model().csTreemap);
    // The background is filled before the row check, so a stale row still paints as a plain cell.
    TListViewEx::FillCellBackground(painter, cell, selected, focused);
    const TDirectoryEntry* record = FolderRowAt(row);
    if (!record) return;
    const TDirectoryEntry& r = *record;
    const QString caption = lvDirectoryAnalysis->ColumnCaption(column);
    if (caption == "Path") {
        // Each level indents by 16 pixels. At level 2 the icon starts 35 pixels in and the text
        // 57.
        const int indent = r.Level * kIndentPerLevel;
        const QRect iconRect(cell.left() + indent + 3, cell.top() + (cell.height() - 16) / 2, 16, 16);
        const TThreadIcons* icons = host_.Icons();
        // A "[files]" row gets the style's file icon. A folder uses the host's folder icon when
        // the icon service exists, and the style's otherwise.
        if (r.FolderName == "[files]")
            QApplication::style()->standardIcon(QStyle::SP_FileIcon).paint(&painter, iconRect);
        else if (icons)
            icons->folderIcon.paint(&painter, iconRect);
        else
            QApplication::style()->standardIcon(QStyle::SP_DirIcon).paint(&painter, iconRect);
        TListViewEx::_DrawTextW_Left(painter, cell, FolderPathText(painter.fontMetrics(), r), indent + 25, 2);
    } else if (caption == "Bar") {
        // The share is clamped to 0–100 and the bar is at least 20 pixels. In a cell 222 wide, 50%
        // gives 20 + 50 × 200 / 100 = 120.
        const double share = std::clamp(static_cast<double>(r.PercentOfParent()), 0.0, 100.0);
        const int width = 20 + static_cast<int>(share * (cell.width() - 22) / 100.0);
        painter.fillRect(QRect(cell.left() + 2, cell.top() + 2, width, cell.height() - 4),
                         selected ? kSelectedBar : kNavy);
    } else {
        DrawRecordCell(painter, cell, caption, r, diskDates_);
    }
}

void TFormDirectoryAnalysis::DrawChartCell(QPainter& painter, const QRect& cell, int row, int column, bool selected,
                                           bool focused) {
    std::lock_guard lock(Model().csTreemap);
    TListViewEx::FillCellBackground(painter, cell, selected, focused);
    const TDirectoryEntry* record = lvDirectoryChartLx->Record(row);
    if (!record) return;
    const TDirectoryEntry& r = *record;
    const QString caption = lvDirectoryChart->ColumnCaption(column);
    // Texts sit a little above the middle of the tall rows.
    const QRect text = cell.translated(0, -6);
    if (caption == "Path") {
        QFont bold = painter.font();
        bold.setBold(true);
        const QFont normal = painter.font();
        painter.setFont(bold);
        // The bold size gets the first 100 pixels at most, right-aligned. The name starts 115
        // pixels in and is drawn only when that much room exists.
        const QRect size(text.left(), text.top(), std::min(100, text.width()), text.height());
        TListViewEx::_DrawTextW_Right(painter, size, ChartSizeText(r), 0, 0);
        painter.setFont(normal);
        if (text.width() > 115) {
            const QRect name(text.left() + 115, text.top(), text.width() - 115, text.height());
            TListViewEx::_DrawTextW_Left(painter, name, ChartNameText(r), 0, 2);
        }
    } else if (caption == "Bar") {
        // The bar is scaled to the largest sibling. With a cell 200 wide, 178 is available, and a
        // child of 30 beside a largest of 60 gets 89.
        const int available = std::max(0, cell.width() - 22);
        if (largestSiblingSize_ <= 0) return;  // an empty bar
        const int length = static_cast<int>(static_cast<double>(available) * static_cast<double>(r.TotalSize) /
                                            static_cast<double>(largestSiblingSize_));
        if (length <= 0) return;
        // The 3-pixel drop at the top leaves room for the slanted top face above the bar.
        const int left = cell.left() + 2, top = cell.top() + 2 + 3, bottom = cell.bottom() - 2;
        const int right = left + length;
        painter.fillRect(QRect(QPoint(left, top), QPoint(right, bottom)), selected ? kSelectedBar : kChartGreen);
        painter.setPen(Qt::NoPen);
        // A slanted top face and right face give the bar some depth.
        painter.setBrush(kChartTop);
        // Both faces are shifted 3 pixels up and to the right of the front rectangle's top and
        // right edges.
        painter.drawPolygon(
            QPolygon({QPoint(left, top), QPoint(left + 3, top - 3), QPoint(right + 3, top - 3), QPoint(right, top)}));
        painter.setBrush(kChartSide);
        painter.drawPolygon(QPolygon(
            {QPoint(right, top), QPoint(right + 3, top - 3), QPoint(right + 3, bottom - 3), QPoint(right, bottom)}));
    } else {
        DrawRecordCell(painter, text, caption, r, diskDates_);
    }
}

void TFormDirectoryAnalysis::DrawFileCell(QPainter& painter, const QRect& cell, int row, int column, bool selected,
                                          bool focused) {
    std::lock_guard lock(Model().csTreemap);
    TListViewEx::FillCellBackground(painter, cell, selected, focused);
    const TDiskTreeMapEntry* node = lvFileAnalysisLx->Record(row);
    if (!node) return;
    const QString caption = lvFileAnalysis->ColumnCaption(column);
    const QString text = FileCellText(caption, *node, diskDates_);
    // "Filename" text starts 25 pixels in, "Path" is left-aligned, and other captions are
    // right-aligned.
    if (caption == "Filename")
        TListViewEx::_DrawTextW_Left(painter, cell, text, 25, 2);
    else if (caption == "Path")
        TListViewEx::_DrawTextW_Left(painter, cell, text);
    else
        TListViewEx::_DrawTextW_Right(painter, cell, text, 6, 2);
}

// ---- commands ----

TDirectoryEntry* TFormDirectoryAnalysis::FolderRowRecord() const {
    // Null when no row is selected or the index is out of range. The callers hold the model lock.
    const int row = lvDirectoryAnalysis->SelectedRow();
    if (row < 0 || row >= lvDirectoryAnalysis->RowRecords().Count()) return nullptr;
    const int index = lvDirectoryAnalysis->RowRecords()[row];
    // Model() is not const, so the const method casts to reach it.
    ScanModel& model = const_cast<TFormDirectoryAnalysis*>(this)->Model();
    return index >= 0 && index < model.DirectoryEntries.Count() ? model.DirectoryEntries[index] : nullptr;
}

TDiskTreeMapEntry* TFormDirectoryAnalysis::FileRowNode() const {
    // The selected file row's node, or whatever Record gives for no selection. The callers hold
    // the model lock.
    return lvFileAnalysisLx->Record(lvFileAnalysis->SelectedRow());
}

void TFormDirectoryAnalysis::OpenFolderPath(const std::string& path) { ShellOpen(path); }

void TFormDirectoryAnalysis::CommandPromptHere(const std::string& path) {
    // A false return from ShellCommandPromptHere shows this error.
    if (!ShellCommandPromptHere(path)) GetMessages().ShowMessage(MessageKind::Error, "No terminal program found");
}

}  // namespace tandrel
