// The duplicates page's controls, menus and its folder-pair page, as built.
#include "gui/tools/duplicates_page.h"


#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/app_folders.h"
#include "common/command_line.h"
#include "common/date_time.h"
#include "common/format_numbers.h"
#include "common/message_routines.h"
#include "common/paths.h"
#include "common/text_file.h"
#include "common/strings.h"
#include "compare/compare_cache.h"
#include "compare/file_content_compare.h"
#include "gui/shell/settings_binding.h"
#include "gui/shell/shell_services.h"
#include "gui/shell/thread_icons.h"
#include "gui/shell/view_host.h"
#include "gui/widgets/accessible_names.h"
#include "gui/widgets/list_view_ex.h"
#include "platform/file_system.h"
#include "platform/text_collate.h"
#include "platform/trash.h"
#include "scan/scan_model.h"
#include "scan/scan_thread_x.h"

namespace tandrel {

namespace {

// Each entry is a colon-separated column spec handed to SetDesignedColumns. Its first field is the
// caption that handlers look columns up by, as the icon callback does with "Filename". The bottom
// list repeats these specs without "Group".
const QStringList kColumns = {"Filename:220:L:0", "Path:380:L:0", "Size:110:R:0", "Date:140:L:0", "Group:60:R:0"};
const QStringList kBottomColumns = {"Filename:220:L:0", "Path:380:L:0", "Size:110:R:0", "Date:140:L:0"};



// The captions here are the same strings that TFolderPairRows matches in CellText and SortBy: two
// paths, then byte and file counts for each folder, identical totals, and four ratios.
const QStringList kPairColumns = {"Path1:260:L:0",  "Path2:260:L:0",   "Size1:80:R:101",   "Files1:60:R:101",
                                  "Size2:80:R:101", "Files2:60:R:101", "Ident S:80:R:101", "Ident F:60:R:101",
                                  "s1:40:R:101",    "s2:40:R:101",     "f1:40:R:101",      "f2:40:R:101"};
}  // namespace

// Builds the main duplicates page from top to bottom: scan inputs, command row, sessions, group
// filter, the two lists and the selection tools. It then wires every control to its handler. It
// must run before BuildDeletePanel, which adds to the vertical layout installed here, and before
// any right-click, since the context-menu handlers use the menus made by BuildMenus.
void TFormDuplicates::BuildWidgets(QWidget* page) {
    const auto named = NameControl;
    // A label whose text carries its caption and its value: assistive
    // technology reads the text (an accessible name would hide it).
    auto described = [](QWidget* widget, const char* name, const QString& description) {
        widget->setObjectName(name);
        widget->setAccessibleDescription(description);
        return widget;
    };
    auto* grid = new QGridLayout;
    edPathList = new QLineEdit(page);
    named(edPathList, "edPathList", "Directories to scan:");
    edPathList->setPlaceholderText("supports multiple directories, separated by semicolon (;)");
    cbDuplicatesScanSubs = new QCheckBox("include subdirectories", page);
    named(cbDuplicatesScanSubs, "cbDuplicatesScanSubs", "include subdirectories");
    cbDuplicatesScanSubs->setChecked(true);
    grid->addWidget(new QLabel("Directories to scan:", page), 0, 0);
    grid->addWidget(edPathList, 0, 1, 1, 5);
    grid->addWidget(cbDuplicatesScanSubs, 0, 6);
    grid->addWidget(new QLabel("supports multiple directories, separated by semicolon (;)", page), 1, 1, 1, 5);

    edFileFilter = new QLineEdit("*.*", page);
    named(edFileFilter, "edFileFilter", "Filter:");
    edFileFilter->setPlaceholderText("e.g. *.mp3; *.wma");
    edExcludeFilter = new QLineEdit(page);
    named(edExcludeFilter, "edExcludeFilter", "Exclusions");
    grid->addWidget(new QLabel("Filter:", page), 2, 0);
    grid->addWidget(edFileFilter, 2, 1, 1, 2);
    grid->addWidget(new QLabel("Exclusions", page), 2, 3);
    grid->addWidget(edExcludeFilter, 2, 4, 1, 2);

    // Builds a spin box and unit combo pair and registers them with the host as one size input.
    // Each pair starts in "MB", so the minimum edit's default of 5 reads as 5 MB.
    auto sizeEdit = [&](QSpinBox*& edit, QComboBox*& unit, const char* name, const char* unitName,
                        const QString& caption, int value) {
        edit = new QSpinBox(page);
        named(edit, name, caption);
        // The upper bound of 1000000000 still fits in the int range of a QSpinBox.
        edit->setRange(0, 1000000000);
        edit->setValue(value);
        unit = new QComboBox(page);
        named(unit, unitName, caption + " unit");
        unit->addItems({"bytes", "KB", "MB", "GB"});
        unit->setCurrentText("MB");
        host_.RegisterSizeUnitEdit(edit, unit);
    };
    sizeEdit(edMinSize, cbMin, "edMinSize", "cbMin", "Size >=", 5);
    sizeEdit(edMaxSize, cbMax, "edMaxSize", "cbMax", "Size <=", 0);
    auto* sizes = new QHBoxLayout;
    sizes->addWidget(new QLabel("Size >=", page));
    sizes->addWidget(edMinSize);
    sizes->addWidget(cbMin);
    sizes->addWidget(new QLabel("Size <=", page));
    sizes->addWidget(edMaxSize);
    sizes->addWidget(cbMax);
    sizes->addStretch(1);
    grid->addLayout(sizes, 3, 0, 1, 7);

    auto* commands = new QHBoxLayout;
    bScanDuplicates = new QPushButton("Collect files", page);
    named(bScanDuplicates, "bScanDuplicates", "Collect files");
    bFindDuplicates = new QPushButton("Find duplicates", page);
    named(bFindDuplicates, "bFindDuplicates", "Find duplicates");
    // Only "Collect files" starts out visible in the command row; the find button and the cache
    // checkbox stay hidden until other code shows them.
    bFindDuplicates->hide();
    cbLoadFromPVCache = new QCheckBox("Load files from cache", page);
    named(cbLoadFromPVCache, "cbLoadFromPVCache", "Load files from cache");
    cbLoadFromPVCache->hide();
    // These labels show only a number, so the accessible description carries the "Cache" or "Disk"
    // caption that the visible text lacks.
    lblProcessedFromCache = new QLabel("0", page);
    named(lblProcessedFromCache, "lblProcessedFromCache", "Cache: 0");
    lblProcessedFromCache->setAccessibleDescription("Cache");
    lblProcessedFromDisk = new QLabel("0", page);
    named(lblProcessedFromDisk, "lblProcessedFromDisk", "Disk: 0");
    lblProcessedFromDisk->setAccessibleDescription("Disk");
    StaticText2x = new QLabel("Files in list: 0", page);
    described(StaticText2x, "StaticText2x", "Files in list");
    btnOptions = new QPushButton("options", page);
    named(btnOptions, "btnOptions", "options");
    btnOptions->setFlat(true);
    btnViewByPath = new QPushButton("[by path]", page);
    named(btnViewByPath, "btnViewByPath", "[by path]");
    btnViewByPath->setFlat(true);
    // The switch to the folder-pair page is only offered when the program is started with the
    // "debug" switch.
    btnViewByPath->setVisible(HasSwitch("debug"));
    commands->addWidget(bScanDuplicates);
    commands->addWidget(bFindDuplicates);
    commands->addWidget(cbLoadFromPVCache);
    commands->addWidget(new QLabel("Cache", page));
    commands->addWidget(lblProcessedFromCache);
    commands->addWidget(new QLabel("Disk", page));
    commands->addWidget(lblProcessedFromDisk);
    commands->addWidget(StaticText2x);
    commands->addStretch(1);
    commands->addWidget(btnViewByPath);
    commands->addWidget(btnOptions);

    auto* sessions = new QHBoxLayout;
    cbSessions = new QComboBox(page);
    named(cbSessions, "cbSessions", "Sessions");
    bLoadSession = new QPushButton("Load", page);
    named(bLoadSession, "bLoadSession", "Load");
    bDeleteSession = new QPushButton("Delete", page);
    named(bDeleteSession, "bDeleteSession", "Delete session");
    sessions->addWidget(new QLabel("Sessions", page));
    sessions->addWidget(cbSessions, 1);
    sessions->addWidget(bLoadSession);
    sessions->addWidget(bDeleteSession);

    auto* filters = new QHBoxLayout;
    edFilter = new QLineEdit(page);
    named(edFilter, "edFilter", "Filter");
    cbMatchFilename = new QCheckBox("Match filename", page);
    named(cbMatchFilename, "cbMatchFilename", "Match filename");
    cbMatchParentFolderName = new QCheckBox("Match parent folder name", page);
    named(cbMatchParentFolderName, "cbMatchParentFolderName", "Match parent folder name");
    filters->addWidget(new QLabel("Filter", page));
    filters->addWidget(edFilter, 1);
    filters->addWidget(cbMatchFilename);
    filters->addWidget(cbMatchParentFolderName);
    // Debounces the group filter. Every edit of the filter text or toggle of a match box restarts
    // this single-shot timer, so RunGroupFilter runs once, 300 ms after the last change. For
    // example, typing four characters 100 ms apart gives one run, not four.
    TimerLateFilter = new QTimer(this);
    TimerLateFilter->setObjectName("TimerLateFilter");
    TimerLateFilter->setInterval(300);
    TimerLateFilter->setSingleShot(true);

    lvDuplicates = new TListViewEx(page);
    named(lvDuplicates, "lvDuplicates", "Duplicate files");
    lvDuplicates->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvDuplicates->SetDesignedColumns(kColumns);
    lvDuplicates->FitSizeAndDateColumns();
    // The top list holds no item text of its own; each visible cell is asked for through CellText
    // by row and column.
    lvDuplicates->OnGetText = [this](int row, int column) { return CellText(row, column); };
    lvDuplicates->OnDrawCell = [this](QPainter& painter, const QRect& cell, int row, int column, bool selected,
                                      bool focused) { DrawCell(painter, cell, row, column, selected, focused); };
    // Returns an empty icon unless the host has an icon source, the row maps to an entry with a
    // non-empty file name, and the column is "Filename". Only then does it record this list as the
    // host's last active list and ask for the file's icon.
    lvDuplicates->OnGetIcon = [this](int row, int column) -> QIcon {
        TThreadIcons* icons = host_.Icons();
        const TFileEntryDuplicates* entry = RowEntry(row);
        if (!icons || !entry || entry->FileName().empty() || lvDuplicates->ColumnCaption(column) != "Filename")
            return {};
        host_.SetLastActiveLV(lvDuplicates);
        return icons->GetIconForFile(entry->FullFileName());
    };
    lvDuplicates->OnSelectItem = [this](int, bool) { SelectionChanged(); };
    lvDuplicates->installEventFilter(this);
    StaticText3x = new QLabel(page);
    described(StaticText3x, "StaticText3x", "Summary");
    labelDuplicatesOf = new QLabel("Duplicates of:", page);
    described(labelDuplicatesOf, "labelDuplicatesOf", "Duplicates of:");
    lvDuplicatesBottom = new TListViewEx(page);
    named(lvDuplicatesBottom, "lvDuplicatesBottom", "Duplicates of");
    // Unlike the top list, no OnGetText callback is installed, so the bottom list's rows are not
    // pulled from CellText.
    lvDuplicatesBottom->SetOwnerData(false);
    lvDuplicatesBottom->SetDesignedColumns(kBottomColumns);
    lvDuplicatesBottom->FitSizeAndDateColumns();
    // Selecting a bottom row runs the same action as the "Create Rule" menu entry; deselection is
    // ignored.
    lvDuplicatesBottom->OnSelectItem = [this](int, bool selected) {
        if (selected) CreateRuleClick();
    };

    auto* lower = new QGridLayout;
    edDuplicate_Filter_Secondary = new QLineEdit(page);
    named(edDuplicate_Filter_Secondary, "edDuplicate_Filter_Secondary", "Select duplicate files in:");
    edDuplicate_Filter_Master = new QLineEdit(page);
    named(edDuplicate_Filter_Master, "edDuplicate_Filter_Master", "where a copy exists in:");
    CheckBox1x = new QCheckBox("include subdirectories", page);
    named(CheckBox1x, "CheckBox1x", "include subdirectories");
    CheckBox1x->setChecked(true);
    lower->addWidget(new QLabel("Select duplicate files in:", page), 0, 0);
    lower->addWidget(edDuplicate_Filter_Secondary, 0, 1);
    lower->addWidget(CheckBox1x, 0, 2);
    lower->addWidget(new QLabel("where a copy exists in:", page), 1, 0);
    lower->addWidget(edDuplicate_Filter_Master, 1, 1);
    auto* lowerButtons = new QHBoxLayout;
    auto button = [&](QPushButton*& target, const char* name, const char* text) {
        target = new QPushButton(text, page);
        named(target, name, text);
        lowerButtons->addWidget(target);
    };
    button(bFilter, "bFilter", "Filter");
    button(bCleanupDeleted, "bCleanupDeleted", "Cleanup deleted");
    button(bExport, "bExport", "Export");
    button(bDeleteSelected, "bDeleteSelected", "Delete selected");
    button(bDeleteOthers, "bDeleteOthers", "Delete others");
    lowerButtons->addStretch(1);
    lower->addLayout(lowerButtons, 2, 0, 1, 3);

    // Reuses the page's vertical layout if it already has one; otherwise it installs a new one on
    // the page.
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    if (!layout) layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    layout->addLayout(commands);
    layout->addLayout(sessions);
    layout->addLayout(filters);
    // Keeps the group list at least ten text lines tall. The stretch factors of 3 and 1 then share
    // any extra height between the top and bottom lists in that ratio.
    lvDuplicates->setMinimumHeight(10 * lvDuplicates->fontMetrics().height());
    layout->addWidget(lvDuplicates, 3);
    layout->addWidget(StaticText3x);
    layout->addWidget(labelDuplicatesOf);
    layout->addWidget(lvDuplicatesBottom, 1);
    layout->addLayout(lower);

    // Pressing Enter in the directory field starts the same scan as the "Collect files" button.
    connect(edPathList, &QLineEdit::returnPressed, this, &TFormDuplicates::bScanDuplicatesClick);
    // When the typed paths exactly equal a saved session entry, that session becomes current in
    // the combo; a non-matching text leaves the selection as it was.
    connect(edPathList, &QLineEdit::textChanged, this, [this] {
        UpdateCacheOption();
        const int at = cbSessions->findText(edPathList->text());
        if (at >= 0) cbSessions->setCurrentIndex(at);
    });
    // The change handler is connected before the field is bound to its setting. If binding sets
    // the text, the cache option and session selection are updated at once.
    host_.Settings().Bind(edPathList, &TSettings::DuplicatesPathList);
    connect(btnViewByPath, &QPushButton::clicked, this, &TFormDuplicates::btnViewByPathClick);
    connect(bScanDuplicates, &QPushButton::clicked, this, &TFormDuplicates::bScanDuplicatesClick);
    connect(bFindDuplicates, &QPushButton::clicked, this, &TFormDuplicates::bFindDuplicatesClick);
    connect(bLoadSession, &QPushButton::clicked, this, &TFormDuplicates::bLoadSessionClick);
    connect(bDeleteSession, &QPushButton::clicked, this, &TFormDuplicates::bDeleteSessionClick);
    connect(btnOptions, &QPushButton::clicked, this, &TFormDuplicates::SettingsRequested);
    // Each of these three signals restarts the debounce timer, not the filter itself; qOverload
    // picks QTimer's no-argument start().
    connect(edFilter, &QLineEdit::textChanged, TimerLateFilter, qOverload<>(&QTimer::start));
    connect(cbMatchFilename, &QCheckBox::toggled, TimerLateFilter, qOverload<>(&QTimer::start));
    connect(cbMatchParentFolderName, &QCheckBox::toggled, TimerLateFilter, qOverload<>(&QTimer::start));
    connect(TimerLateFilter, &QTimer::timeout, this, &TFormDuplicates::RunGroupFilter);
    connect(bFilter, &QPushButton::clicked, this, &TFormDuplicates::bFilterClick);
    connect(bCleanupDeleted, &QPushButton::clicked, this, &TFormDuplicates::bCleanupDeletedClick);
    connect(bExport, &QPushButton::clicked, this, &TFormDuplicates::bExportClick);
    connect(bDeleteSelected, &QPushButton::clicked, this, &TFormDuplicates::DeleteFileClick);
    connect(bDeleteOthers, &QPushButton::clicked, this, &TFormDuplicates::KeepFileDeleteOthersClick);
    // The clicked row index is ignored. The popup opens at the position given by the list, using
    // the menu that BuildMenus created.
    connect(lvDuplicates, &TListViewEx::RowContextMenu, this,
            [this](const QPoint& at, int) { popupDuplicates->popup(at); });
    connect(lvDuplicatesBottom, &TListViewEx::RowContextMenu, this,
            [this](const QPoint& at, int) { popupBottom->popup(at); });
}

// Adds the hidden delete panel under the main page. It is a two-page stack: one page checks and
// deletes the files of one content group, the other lists the files in one path together with
// their other copies. The page's layout must already be a QVBoxLayout, which BuildWidgets
// guarantees.
void TFormDuplicates::BuildDeletePanel(QWidget* page) {
    const auto named = NameControl;
    auto described = [](QWidget* widget, const char* name, const QString& description) {
        widget->setObjectName(name);
        widget->setAccessibleDescription(description);
        return widget;
    };
    cpanelDeleteDuplicates = new QWidget(page);
    named(cpanelDeleteDuplicates, "cpanelDeleteDuplicates", "Delete duplicates");
    auto* panelLayout = new QVBoxLayout(cpanelDeleteDuplicates);
    pagesDelete = new QStackedWidget(cpanelDeleteDuplicates);
    pagesDelete->setObjectName("pagesDelete");
    panelLayout->addWidget(pagesDelete);
    auto button = [&](QWidget* parent, QHBoxLayout* row, QPushButton*& target, const char* name, const char* text) {
        target = new QPushButton(text, parent);
        named(target, name, text);
        row->addWidget(target);
    };

    tsDeleteGroup = new QWidget(pagesDelete);
    tsDeleteGroup->setObjectName("tsDeleteGroup");
    auto* group = new QVBoxLayout(tsDeleteGroup);
    labelChecksum = new QLabel("Files with the same content:", tsDeleteGroup);
    described(labelChecksum, "labelChecksum", "Files with the same content");
    lvDuplicates1 = new TListViewEx(tsDeleteGroup);
    named(lvDuplicates1, "lvDuplicates1", "Files of the group");
    lvDuplicates1->SetOwnerData(false);
    // The group page's list has check boxes, which the "Delete checked" button acts on, as opposed
    // to "Delete selected".
    lvDuplicates1->SetCheckboxes(true);
    lvDuplicates1->SetDesignedColumns({"Filename:500:L:0", "Status:100:L:0"});
    auto* groupButtons = new QHBoxLayout;
    button(tsDeleteGroup, groupButtons, bRefreshGroup, "bRefreshGroup", "Refresh");
    button(tsDeleteGroup, groupButtons, bDeleteSelectedGroup, "bDeleteSelectedGroup", "Delete selected");
    button(tsDeleteGroup, groupButtons, bCloseGroup, "bCloseGroup", "Close");
    button(tsDeleteGroup, groupButtons, bDeleteChecked, "bDeleteChecked", "Delete checked");
    group->addWidget(labelChecksum);
    group->addWidget(lvDuplicates1, 1);
    group->addLayout(groupButtons);
    pagesDelete->addWidget(tsDeleteGroup);

    tsDeleteFolder = new QWidget(pagesDelete);
    tsDeleteFolder->setObjectName("tsDeleteFolder");
    auto* folder = new QVBoxLayout(tsDeleteFolder);
    labelFilesInPath = new QLabel("Files in path:", tsDeleteFolder);
    described(labelFilesInPath, "labelFilesInPath", "Files in path:");
    labelFolderFiles = new QLabel("Files: ", tsDeleteFolder);
    described(labelFolderFiles, "labelFolderFiles", "Files");
    lvDuplicates2 = new TListViewEx(tsDeleteFolder);
    named(lvDuplicates2, "lvDuplicates2", "Files in path");
    lvDuplicates2->SetOwnerData(false);
    lvDuplicates2->SetDesignedColumns({"Filename:500:L:0", "Status:100:L:0"});
    // Only the folder page's file list reacts to selection; the "Other copies" list below it has
    // no selection handler here.
    lvDuplicates2->OnSelectItem = [this](int, bool) { FolderPageSelectionChanged(); };
    lvDuplicates3 = new TListViewEx(tsDeleteFolder);
    named(lvDuplicates3, "lvDuplicates3", "Other copies");
    lvDuplicates3->SetOwnerData(false);
    lvDuplicates3->SetDesignedColumns({"Filename:600:L:0"});
    auto* folderButtons = new QHBoxLayout;
    button(tsDeleteFolder, folderButtons, bRefreshFolder, "bRefreshFolder", "Refresh");
    button(tsDeleteFolder, folderButtons, bDeleteFiles, "bDeleteFiles", "Delete files");
    button(tsDeleteFolder, folderButtons, bCloseFolder, "bCloseFolder", "Close");
    button(tsDeleteFolder, folderButtons, bExportFolder, "bExportFolder", "Export");
    folder->addWidget(labelFilesInPath);
    folder->addWidget(labelFolderFiles);
    // The path's files get twice the extra height of the other-copies list.
    folder->addWidget(lvDuplicates2, 2);
    folder->addWidget(lvDuplicates3, 1);
    folder->addLayout(folderButtons);
    pagesDelete->addWidget(tsDeleteFolder);

    // Beside the groups, not in their place: the list keeps most of its rows.
    qobject_cast<QVBoxLayout*>(page->layout())->addWidget(cpanelDeleteDuplicates, 2);
    // The panel starts hidden and takes part in the layout only once other code shows it.
    cpanelDeleteDuplicates->hide();

    connect(bRefreshGroup, &QPushButton::clicked, this, &TFormDuplicates::bRefreshGroupClick);
    connect(bDeleteSelectedGroup, &QPushButton::clicked, this, &TFormDuplicates::bDeleteSelectedGroupClick);
    // Both Close buttons hide the panel directly; no handler of the form runs, so the lists keep
    // their contents.
    connect(bCloseGroup, &QPushButton::clicked, cpanelDeleteDuplicates, &QWidget::hide);
    connect(bDeleteChecked, &QPushButton::clicked, this, &TFormDuplicates::bDeleteCheckedClick);
    connect(bRefreshFolder, &QPushButton::clicked, this, &TFormDuplicates::bRefreshFolderClick);
    connect(bDeleteFiles, &QPushButton::clicked, this, &TFormDuplicates::bDeleteFilesClick);
    connect(bCloseFolder, &QPushButton::clicked, cpanelDeleteDuplicates, &QWidget::hide);
    connect(bExportFolder, &QPushButton::clicked, this, &TFormDuplicates::bExportFolderClick);
}

// Creates the context menus of the top and bottom duplicate lists as children of those lists, so
// it needs BuildWidgets to have run first.
void TFormDuplicates::BuildMenus() {
    // Each action is connected with the form as context, so a handler never runs after the form is
    // destroyed.
    auto add = [this](QMenu* menu, const QString& text, auto handler) {
        QAction* action = menu->addAction(text);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    popupDuplicates = new QMenu(lvDuplicates);
    popupDuplicates->setObjectName("popupDuplicates");
    add(popupDuplicates, "Open", [this] { OpenClick(); });
    // The top list's menu passes false to LocateClick, while the bottom list's menu passes true.
    add(popupDuplicates, "Show in file manager", [this] { LocateClick(false); });
    popupDuplicates->addSeparator();
    add(popupDuplicates, "Delete File", [this] { DeleteFileClick(); });
    add(popupDuplicates, "Keep File and delete all other copies", [this] { KeepFileDeleteOthersClick(); });
    add(popupDuplicates, "Delete All duplicates from this path", [this] { DeleteAllFromPathClick(); });
    popupDuplicates->addSeparator();
    add(popupDuplicates, "Compare Files with Tandrel", [this] { CompareFilesWithTandrel(); });
    add(popupDuplicates, "Compare with external program", [this] { CompareFilesExternal(); });
    add(popupDuplicates, "Compare in terminal (cmp)", [this] { CompareFilesCmp(); });
    add(popupDuplicates, "Compare Directories (Tandrel)", [this] { CompareDirectoriesClick(); });
    popupBottom = new QMenu(lvDuplicatesBottom);
    popupBottom->setObjectName("popupBottom");
    add(popupBottom, "Show in file manager", [this] { LocateClick(true); });
    // Also reachable by simply selecting a bottom row, through the OnSelectItem handler set in
    // BuildWidgets.
    add(popupBottom, "Create Rule", [this] { CreateRuleClick(); });
}

// Adds the folder-pair page to the given stack. It holds a toolbar with a percent threshold, a
// list of folder pairs whose text and sorting come from PairCellText and SortPairs, and a panel of
// three selectable labels for the selected pair.
void TFormDuplicates::BuildPairsPage(QStackedWidget* pages) {
    const auto named = NameControl;
    tsViewByPath = new QWidget(pages);
    tsViewByPath->setObjectName("tsViewByPath");
    auto* layout = new QVBoxLayout(tsViewByPath);
    auto* top = new QHBoxLayout;
    auto button = [&](QPushButton*& target, const char* name, const char* text) {
        target = new QPushButton(text, tsViewByPath);
        named(target, name, text);
        top->addWidget(target);
    };
    button(btnBackFromPaths, "btnBackFromPaths", " << Back");
    button(btnProcess, "btnProcess", "Process");
    SpinEdit1 = new QSpinBox(tsViewByPath);
    named(SpinEdit1, "SpinEdit1", "Threshold %");
    // The threshold is a whole percentage from 0 to 100.
    SpinEdit1->setRange(0, 100);
    top->addWidget(new QLabel("Threshold %", tsViewByPath));
    top->addWidget(SpinEdit1);
    button(btnOpenFolder1, "btnOpenFolder1", "open folder 1");
    button(btnOpenFolder2, "btnOpenFolder2", "open folder 2");
    button(btnTandrel, "btnTandrel", "Tandrel");
    top->addStretch(1);

    ListViewEx1 = new TListViewEx(tsViewByPath);
    named(ListViewEx1, "ListViewEx1", "Folder pairs");
    ListViewEx1->SetDesignedColumns(kPairColumns);
    ListViewEx1->FitSizeAndDateColumns();
    ListViewEx1->OnGetText = [this](int row, int column) { return PairCellText(row, column); };
    ListViewEx1->OnSort = [this] { SortPairs(); };
    ListViewEx1->OnSelectItem = [this](int, bool) { PairSelectionChanged(); };

    panelFolderPair = new QWidget(tsViewByPath);
    named(panelFolderPair, "panelFolderPair", "Statistics of the two folders");
    auto* pair = new QVBoxLayout(panelFolderPair);
    // The labels' text can be selected with the mouse, so a folder path can be copied out of the
    // panel.
    auto label = [&](QLabel*& target, const char* name, const char* accessible) {
        target = new QLabel(panelFolderPair);
        // Read by its text, which starts with the caption.
        target->setObjectName(name);
        target->setAccessibleDescription(accessible);
        target->setTextInteractionFlags(Qt::TextSelectableByMouse);
        pair->addWidget(target);
    };
    label(lblPairFolder1, "lblPairFolder1", "Folder 1");
    label(lblPairFolder2, "lblPairFolder2", "Folder 2");
    label(lblPairIdentical, "lblPairIdentical", "Identical");

    layout->addLayout(top);
    layout->addWidget(ListViewEx1, 1);
    layout->addWidget(panelFolderPair);
    pages->addWidget(tsViewByPath);
    // Runs once before any rows exist, so the statistics panel starts in its no-selection state.
    PairSelectionChanged();

    connect(btnBackFromPaths, &QPushButton::clicked, this, &TFormDuplicates::btnBackFromPathsClick);
    connect(btnProcess, &QPushButton::clicked, this, &TFormDuplicates::btnProcessClick);
    connect(btnOpenFolder1, &QPushButton::clicked, this, [this] { OpenPairFolderClick(false); });
    connect(btnOpenFolder2, &QPushButton::clicked, this, [this] { OpenPairFolderClick(true); });
    connect(btnTandrel, &QPushButton::clicked, this, &TFormDuplicates::btnTandrelClick);
}

}  // namespace tandrel
