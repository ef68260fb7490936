// The window's parts as they are built: pages, main switch, actions, menus,
// floating panels, the status line and the settings store.
#include "gui/app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "common/app_folders.h"
#include "common/command_line.h"
#include "common/date_time.h"
#include "common/files.h"
#include "common/message_routines.h"
#include "common/paths.h"
#include "common/strings.h"
#include "compare/compare_cache.h"
#include "compare/snapshot_compare.h"
#include "gui/compare/compare_directories_page.h"
#include "gui/tools/duplicates_page.h"
#include "gui/compare/compare_snapshots_page.h"
#include "gui/disk/directory_analysis_view.h"
#include "gui/disk/disk_treemap_view.h"
#include "gui/disk/scan_run.h"
#include "gui/disk/treemap_painter.h"
#include "gui/shell/file_operation_panel.h"
#include "gui/app/save_snapshot_panel.h"
#include "gui/app/select_volumes.h"
#include "gui/app/settings_panel.h"
#include "gui/app/brenix_project.h"
#include "gui/shell/settings_binding.h"
#include "gui/shell/thread_icons.h"
#include "gui/shell/window_messages.h"
#include "gui/tools/brenix_rcs_page.h"
#include "gui/tools/compare_files_page.h"
#include "gui/tools/multi_rename_page.h"
#include "gui/tools/text_checks_page.h"
#include "gui/compare/timeline_page.h"
#include "gui/widgets/caption_panel_k.h"
#include "gui/widgets/list_view_ex.h"
#include "gui/widgets/elided_label.h"
#include "gui/widgets/please_wait.h"
#include "gui/widgets/radio_group.h"
#include "platform/file_system.h"
#include "platform/text_collate.h"
#include "platform/user_home.h"
#include "scan/debug_snapshot.h"
#include "scan/scan_model.h"
#include "scan/scan_overview.h"
#include "scan/snapshot_store.h"

namespace tandrel {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// ---- creation ----

void TFormMain::FormCreate() {
    // At most 80 % of the work area.
    if (QScreen* screen = this->screen()) {
        // The window starts at 80 % of the screen's work area, capped at 1100 x 760. A 1920 x 1040
        // area gives min(1100, 1536) x min(760, 832) = 1100 x 760. A 1280 x 720 area gives 1024 x
        // 576.
        const QRect area = screen->availableGeometry();
        resize(std::min(1100, static_cast<int>(0.8 * area.width())),
               std::min(760, static_cast<int>(0.8 * area.height())));
    }
    // The window owns the message sink through messages_, and SetMessages receives only the raw
    // pointer. Every line reported through it ends up in AddErrorLine.
    messages_ = std::make_unique<WindowMessages>(this, [this](const std::string& line) { AddErrorLine(line); });
    SetMessages(messages_.get());
    // Before the pages, which bind their controls to it.
    settings_ = new TSettingsBinding(this);

    // The order of these calls matters. CreatePages builds the save and compare buttons that
    // ConnectScanViews binds. CreateFloatingPanels adds widgets to the layouts of tsDebug and
    // tsFileOperations, which AddToolPage made. The lambdas in CreateMainSwitch and AddToolPage
    // read the menu actions only when they fire, so those actions may be created later, in
    // CreateMenus.
    CreatePages();
    CreateActions();
    CreateMenus();
    CreateStatusPanel();
    CreateFloatingPanels();
    CreateNavigationPanel();

    // TimerInit is single-shot. FormShowOnce starts it, and 200 ms later TimerInitTimer runs the
    // command line with act set to true.
    TimerInit = new QTimer(this);
    TimerInit->setObjectName("TimerInit");
    TimerInit->setInterval(200);
    TimerInit->setSingleShot(true);
    connect(TimerInit, &QTimer::timeout, this, &TFormMain::TimerInitTimer);
    // TimerHandleMenu is not single-shot, so once started it fires every 100 ms until it is
    // stopped.
    TimerHandleMenu = new QTimer(this);
    TimerHandleMenu->setObjectName("TimerHandleMenu");
    TimerHandleMenu->setInterval(100);
    connect(TimerHandleMenu, &QTimer::timeout, this, &TFormMain::TimerHandleMenuTimer);
    TimerQueryShellStatus = new QTimer(this);
    TimerQueryShellStatus->setObjectName("TimerQueryShellStatus");
    TimerQueryShellStatus->setInterval(200);
    // The poll stops itself on each tick and restarts only while the settings panel is visible.
    // Hiding the panel therefore ends the polling after at most one more query.
    connect(TimerQueryShellStatus, &QTimer::timeout, this, [this] {
        TimerQueryShellStatus->stop();
        if (panelSettings->isVisible()) {
            panelSettings->QueryShellStatus();
            TimerQueryShellStatus->start();
        }
    });
    // This needs panelSettings, which CreateFloatingPanels has already built. Any registration
    // change starts the 200 ms shell-status poll.
    panelSettings->OnRegistrationChanged = [this] { TimerQueryShellStatus->start(); };

    // The settings store must exist before HandleCommandLine, because the unattended modes switch
    // applicationSettings_->Active off.
    CreateSettingsStore();
    // This first pass only picks pages and writes the inputs into the settings. The work itself
    // starts in the second pass, HandleCommandLine(true), which TimerInitTimer runs.
    HandleCommandLine(false);
}

// Creates an empty page parented to the stack and appends it. The caption is stored as the page's
// window title, and the page gets no layout.
QWidget* TFormMain::AddPage(QStackedWidget* control, const char* name, const QString& caption) {
    auto* page = new QWidget(control);
    page->setObjectName(name);
    page->setWindowTitle(caption);
    control->addWidget(page);
    return page;
}

// Builds a tool page with a vertical layout and a header row: a back button, then the bold
// caption, which takes the remaining width. Callers append their content below the header in the
// same layout.
QWidget* TFormMain::AddToolPage(const char* name, const QString& caption, const char* backButton) {
    QWidget* page = AddPage(pcMain, name, caption);
    auto* layout = new QVBoxLayout(page);
    auto* header = new QHBoxLayout;
    auto* back = new QPushButton(" << Back", page);
    back->setObjectName(backButton);
    // The back button always returns to the disk tree map. miTreeMap is read at click time, so it
    // does not matter that the menus are created after this.
    connect(back, &QPushButton::clicked, this, [this] { miToolsMenuGenericClick(miTreeMap); });
    auto* title = new QLabel("<b>" + caption + "</b>", page);
    // Each page and its back button are remembered here so HideBackButton can find them.
    backButtons_.emplace_back(page, back);
    header->addWidget(back);
    header->addWidget(title, 1);
    layout->addLayout(header);
    return page;
}

// Hides every back button recorded for the page. For a page made with AddPage nothing matches, and
// nothing happens.
void TFormMain::HideBackButton(QWidget* toolPage) {
    for (const auto& [page, back] : backButtons_)
        if (page == toolPage) back->hide();
}

void TFormMain::CreatePages() {
    // The outer stack holds the disk page tsDiskX and the tool pages. tsDiskX in turn holds the
    // header host, the main switch and the inner stack of five disk views.
    pcMain = new QStackedWidget(this);
    pcMain->setObjectName("pcMain");
    setCentralWidget(pcMain);

    tsDiskX = AddPage(pcMain, "tsDiskX", "Disk Tree Map");
    auto* diskLayout = new QVBoxLayout(tsDiskX);
    diskLayout->setContentsMargins(0, 0, 0, 0);
    panelTreemapHeaderHost = new QWidget(tsDiskX);
    panelTreemapHeaderHost->setObjectName("panelTreemapHeaderHost");
    diskLayout->addWidget(panelTreemapHeaderHost);
    panelMainSwitch = new QWidget(tsDiskX);
    panelMainSwitch->setObjectName("panelMainSwitch");
    diskLayout->addWidget(panelMainSwitch);
    pcTreeMapTreeSize = new QStackedWidget(tsDiskX);
    pcTreeMapTreeSize->setObjectName("pcTreeMapTreeSize");
    // A stretch factor of 1 gives the inner stack all the height the header and the switch leave.
    diskLayout->addWidget(pcTreeMapTreeSize, 1);
    tsTreeMap = AddPage(pcTreeMapTreeSize, "tsTreeMap", "Tree Map");
    tsTreeSize = AddPage(pcTreeMapTreeSize, "tsTreeSize", "Tree Size");
    tsDirectoryStatistics = AddPage(pcTreeMapTreeSize, "tsDirectoryStatistics", "Folder Statistics");
    tsFileStatistics = AddPage(pcTreeMapTreeSize, "tsFileStatistics", "File Statistics");
    tsVolumeStatistics = AddPage(pcTreeMapTreeSize, "tsVolumeStatistics", "Overview");

    tsCompareSnapshots = AddToolPage("tsCompareSnapshots", "Compare Snapshots", "bBackCompareSnapshots");
    tsCompareDirectories = AddToolPage("tsCompareDirectories", "Compare Directories", "bBackCompareDirectories");
    tsDuplicates = AddToolPage("tsDuplicates", "Duplicates", "bBackDuplicates");
    tsTimeline = AddToolPage("tsTimeline", "Timeline", "bBackTimeline");
    tsMultipleRename = AddToolPage("tsMultipleRename", "Multi-Rename", "bBackMultipleRename");
    tsCompareFiles = AddToolPage("tsCompareFiles", "Compare files", "bBackCompareFiles");
    tsBrenixRCS_Check = AddToolPage("tsBrenixRCS_Check", "BrenixRCS", "bBackBrenixRCS");
    tsDebug = AddToolPage("tsDebug", "Debug", "bBackDebug");
    // tsPanels is made with AddPage, so unlike the tool pages it has no layout, header or back
    // button.
    tsPanels = AddPage(pcMain, "tsPanels", "_Panels");
    tsFileOperations = AddToolPage("tsFileOperations", "File operations", "bBackFileOperations");
    // Reached by their menu entries or keys only, not from the navigation bar.
    for (QWidget* page : {tsDebug, tsPanels, tsFileOperations}) page->setProperty(kUnlistedPage, true);

    // The switch is built before the views and the menus; its handlers look up the menu actions
    // only when a button toggles.
    CreateMainSwitch(panelMainSwitch);

    // The map view draws into tsTreeMap and places its header in panelTreemapHeaderHost above the
    // switch.
    FormDiskTreeMap = new TFormDiskTreeMap(*this, tsTreeMap, panelTreemapHeaderHost);
    FormDirectoryAnalysis =
        new TFormDirectoryAnalysis(*this, tsTreeSize, tsDirectoryStatistics, tsFileStatistics, false);
    // The scan run needs the map view, and ConnectScanViews needs both the run and
    // FormDirectoryAnalysis. That is why these lines come in this order.
    scanRun_ = new TScanRun(*this, *FormDiskTreeMap, this);
    CreateOverviewPage();
    ConnectScanViews();
    FormCompareFiles = new TFormCompareFiles(*this, tsCompareFiles);
    FormMultiRename = new TFormMultiRename(*this, tsMultipleRename);
    FormCompareSnapshots = new TFormCompareSnapshots(*this, tsCompareSnapshots);
    connect(FormCompareSnapshots, &TFormCompareSnapshots::SelectVolumesRequested, this,
            [this](QObject* sender) { bTreeMap_GENERIC_SelectVolumesClick(sender); });
    FormCompareDirectories = new TFormCompareDirectories(*this, tsCompareDirectories);
    FormBrenixRCS = new TFormBrenixRCS(*this, tsBrenixRCS_Check);
    FormTextChecks = new TFormTextChecks(*this, tsFileOperations);
    FormDuplicates = new TFormDuplicates(*this, tsDuplicates);
    // The duplicates page's settings request opens the file-comparison settings, the same as the
    // Options menu entry.
    connect(FormDuplicates, &TFormDuplicates::SettingsRequested, this,
            [this] { miShellOptionsClick(miFileComparisonSettings); });
    FormTimeline = new TFormTimeline(*this, tsTimeline);
    connect(FormTimeline, &TFormTimeline::CompareRequested, this,
            [this](const QByteArray& older, const QByteArray& newer, const QByteArray& folder) {
                // The timeline passes byte arrays; they are converted to std::string for the
                // snapshot comparison of that folder.
                CompareSnapshotsOfFolder(older.toStdString(), newer.toStdString(), folder.toStdString());
            });
    connect(FormDiskTreeMap, &TFormDiskTreeMap::TimelineRequested, this, [this](const QByteArray& folder) {
        // The page is switched to the timeline before the folder is handed over.
        miToolsMenuGenericClick(miTimeline);
        FormTimeline->ShowFolder(folder.toStdString());
    });

    // Both stacks report to pcMainChangeX. A switch of the tool page and a switch between disk
    // views are therefore handled in one place.
    connect(pcMain, &QStackedWidget::currentChanged, this, [this] { pcMainChangeX(); });
    connect(pcTreeMapTreeSize, &QStackedWidget::currentChanged, this, [this] { pcMainChangeX(); });
}

void TFormMain::CreateMainSwitch(QWidget* host) {
    auto* layout = new QHBoxLayout(host);
    layout->setContentsMargins(4, 2, 4, 2);
    // The buttons share a parent and are checkable and auto-exclusive. Checking one unchecks the
    // other four.
    auto speed = [&](const char* name, const QString& text) {
        auto* button = new QToolButton(host);
        button->setObjectName(name);
        button->setText(text);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        layout->addWidget(button);
        return button;
    };
    btnTreeSize = speed("btnTreeSize", " TreeSize");
    btnTreeMap = speed("btnTreeMap", " TreeMap");
    btnDirectoryStatistics = speed("btnDirectoryStatistics", " Folder Statistics");
    btnFileStatistics = speed("btnFileStatistics", " File Statistics");
    btnOverview = speed("btnOverview", " Overview");
    layout->addStretch(1);
    // Both buttons start disabled. The signals of the scan run, bound in ConnectScanViews, enable
    // them.
    bTreeMap_SaveAsSnapshot3 = new QPushButton("Save as snapshot", host);
    bTreeMap_SaveAsSnapshot3->setObjectName("bTreeMap_SaveAsSnapshot3");
    bTreeMap_SaveAsSnapshot3->setEnabled(false);
    bTreeMap_CompareSnapshotWith = new QPushButton("Compare with snapshot", host);
    bTreeMap_CompareSnapshotWith->setObjectName("bTreeMap_CompareSnapshotWith");
    bTreeMap_CompareSnapshotWith->setEnabled(false);
    layout->addWidget(bTreeMap_SaveAsSnapshot3);
    layout->addWidget(bTreeMap_CompareSnapshotWith);
    connect(bTreeMap_SaveAsSnapshot3, &QPushButton::clicked, this,
            [this] { panelSaveSnapshot->bTreeMap_SaveAsSnapshotClick(); });
    connect(bTreeMap_CompareSnapshotWith, &QPushButton::clicked, this, [this] {
        // The scanned folder becomes the live right side; the user picks the
        // older snapshot to hold it against.
        const std::string folder = FormDiskTreeMap->Folder();
        // A folder that does not exist (or an empty one) leaves CompareVolumes1 at its previous
        // value. The compare page opens either way.
        if (platform::DirectoryExists(folder)) settings_->SetText(&TSettings::CompareVolumes1, folder);
        miToolsMenuGenericClick(miCompareSnapshots);
    });
    // Bound to toggled, not clicked: the keyboard and the accessibility
    // layer's "Toggle" action check the button without a click. Checking
    // the button of the page already shown (as pcMainChangeX does) switches nothing.
    // The menu items are made later: each is read when its button toggles.
    struct Switch {
        QToolButton* button;
        // This is a pointer to a member, not to an action. It is resolved on each toggle, so it
        // yields the action CreateMenus stored there.
        QAction* TFormMainUi::*item;
        QWidget* page;
    };
    for (const Switch& s : {Switch{btnTreeSize, &TFormMainUi::miTreeSize, tsTreeSize},
                            Switch{btnTreeMap, &TFormMainUi::miTreeMap, tsTreeMap},
                            Switch{btnDirectoryStatistics, &TFormMainUi::miDirectoryStatistics, tsDirectoryStatistics},
                            Switch{btnFileStatistics, &TFormMainUi::miFileStatistics, tsFileStatistics},
                            Switch{btnOverview, &TFormMainUi::miOverview, tsVolumeStatistics}}) {
        connect(s.button, &QToolButton::toggled, this, [this, item = s.item, page = s.page](bool checked) {
            // The window is used through its TFormMainUi base so that the member pointer can be
            // applied to it.
            TFormMainUi& ui = *this;
            // Unchecking does nothing. Checking the button of the page already shown is ignored
            // too, which keeps pcMainChangeX from switching pages again.
            if (checked && !IsPageVisible(page)) miToolsMenuGenericClick(ui.*item);
        });
    }
}

void TFormMain::CreateActions() {
    ActionSelectAll = new QAction("Select all", this);
    ActionSelectAll->setObjectName("ActionSelectAll");
    ActionSelectAll->setShortcut(QKeySequence("Ctrl+A"));
    ActionSelectAll->setShortcutContext(Qt::WindowShortcut);
    // Ctrl+A works anywhere in the window. It selects all text only in a focused QLineEdit or
    // QPlainTextEdit; any other focused widget is left alone.
    connect(ActionSelectAll, &QAction::triggered, this, [] {
        QWidget* focused = QApplication::focusWidget();
        if (auto* edit = qobject_cast<QLineEdit*>(focused))
            edit->selectAll();
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(focused))
            memo->selectAll();
    });
    ActionDebug = new QAction("Debug", this);
    ActionDebug->setObjectName("ActionDebug");
    ActionDebug->setShortcut(QKeySequence("Ctrl+Shift+D"));
    // On the tree map page, Ctrl+Shift+D opens the map's debug panels; on any other page it shows
    // the unlisted debug page.
    connect(ActionDebug, &QAction::triggered, this, [this] {
        if (IsPageVisible(tsTreeMap))
            FormDiskTreeMap->ShowDebugPanels();
        else
            ShowPage(tsDebug);
    });
    ActionF5 = new QAction("Refresh", this);
    ActionF5->setObjectName("ActionF5");
    ActionF5->setShortcut(QKeySequence(Qt::Key_F5));
    // F5 re-runs the pending check-ins check while its page is shown.
    connect(ActionF5, &QAction::triggered, this, [this] {
        if (IsPageVisible(tsBrenixRCS_Check)) FormBrenixRCS->bCheckRepositoryClick();
    });
    // The shortcuts live on the window itself, so they work without any menu entry.
    addAction(ActionSelectAll);
    addAction(ActionDebug);
    addAction(ActionF5);
}

void TFormMain::CreateMenus() {
    // Creates the menu entry and stores it through the reference. Each trigger is dispatched by
    // comparing the action with the stored members at trigger time. The four Options entries go to
    // miShellOptionsClick, Open, Exit and About have their own handling, and every other entry
    // goes to miToolsMenuGenericClick.
    auto item = [this](QMenu* menu, QAction*& action, const char* name, const QString& text) {
        action = menu->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, [this, action] {
            if (action == miExit)
                close();
            else if (action == miTreemapSettings || action == miShellOptions || action == miFileComparisonSettings ||
                     action == miGeneralSettings)
                miShellOptionsClick(action);
            else if (action == miOpen)
                OpenSnapshotFile();
            else if (action == miAbout)
                QMessageBox::about(this, "About Tandrel", "Tandrel\nDisk usage and file management.");
            else
                miToolsMenuGenericClick(action);
        });
    };
    QMenu* file = menuBar()->addMenu("&File");
    item(file, miOpen, "miOpen", "&Open snapshot or ncdu export...");
    // QKeySequence::Open is the platform's standard open key.
    miOpen->setShortcut(QKeySequence::Open);
    file->addSeparator();
    item(file, miTreeMap, "miTreeMap", "Disk Tree Map");
    item(file, miTreeSize, "miTreeSize", "Disk Tree Size");
    item(file, miDirectoryStatistics, "miDirectoryStatistics", "Directory Statistics");
    item(file, miFileStatistics, "miFileStatistics", "File Statistics");
    item(file, miOverview, "miOverview", "Overview");
    file->addSeparator();
    item(file, miExit, "miExit", "Exit");
    QMenu* tools = menuBar()->addMenu("&Tools");
    item(tools, miCompareSnapshots, "miCompareSnapshots", "Compare snapshots");
    item(tools, miCompareDirectories, "miCompareDirectories", "Compare directories");
    item(tools, miDuplicateFiles, "miDuplicateFiles", "Locate Duplicate Files");
    item(tools, miRenameFiles, "miRenameFiles", "Rename files");
    item(tools, miTimeline, "miTimeline", "Timeline");
    QMenu* options = menuBar()->addMenu("&Options");
    item(options, miTreemapSettings, "miTreemapSettings", "Treemap settings");
    item(options, miShellOptions, "miShellOptions", "Shell Options");
    item(options, miFileComparisonSettings, "miFileComparisonSettings", "File Comparison settings");
    item(options, miGeneralSettings, "miGeneralSettings", "External applications settings");
    QMenu* help = menuBar()->addMenu("&Help");
    item(help, miAbout, "miAbout", "&About");
}

void TFormMain::CreateStatusPanel() {
    panelBottomStatus = new QWidget(this);
    panelBottomStatus->setObjectName("panelBottomStatus");
    auto* layout = new QHBoxLayout(panelBottomStatus);
    layout->setContentsMargins(6, 2, 6, 2);
    auto* lines = new QVBoxLayout;
    // Both labels use plain text, so a path that contains '<' or '&' is shown as written and not
    // read as markup.
    LabelStatus = new QLabel(panelBottomStatus);
    LabelStatus->setObjectName("LabelStatus");
    LabelStatus->setTextFormat(Qt::PlainText);
    LabelStatus2 = new QLabel(panelBottomStatus);
    LabelStatus2->setObjectName("LabelStatus2");
    LabelStatus2->setTextFormat(Qt::PlainText);
    // The second status line starts hidden, and so does the status bar as a whole.
    LabelStatus2->hide();
    lines->addWidget(LabelStatus);
    lines->addWidget(LabelStatus2);
    layout->addLayout(lines, 1);
    bCancelBottom = new QPushButton("Cancel", panelBottomStatus);
    bCancelBottom->setObjectName("bCancelBottom");
    // Cancel only raises the model's flag. A running operation stops when it reads the flag, and
    // RunSaveAndExitScan checks the same flag to choose its exit code.
    connect(bCancelBottom, &QPushButton::clicked, this, [this] { model_.CancelOperation = true; });
    layout->addWidget(bCancelBottom);
    statusBar()->addWidget(panelBottomStatus, 1);
    statusBar()->hide();
}

void TFormMain::CreateFloatingPanels() {
    // The floating message log. The caption button hides it and also clears its text, while the
    // clear button only clears.
    cpanelErrorLog = new TCaptionPanelK("Messages", this);
    cpanelErrorLog->setObjectName("cpanelErrorLog");
    edErrorLog = new QPlainTextEdit(cpanelErrorLog);
    edErrorLog->setObjectName("edErrorLog");
    edErrorLog->setReadOnly(true);
    edErrorLog->setMinimumSize(420, 140);
    auto* clear = new QPushButton("clear", cpanelErrorLog);
    clear->setObjectName("bClearLog");
    connect(clear, &QPushButton::clicked, edErrorLog, &QPlainTextEdit::clear);
    cpanelErrorLog->Body()->addWidget(edErrorLog, 1);
    cpanelErrorLog->Body()->addWidget(clear, 0, Qt::AlignRight);
    cpanelErrorLog->OnCaptionButton = [this] {
        cpanelErrorLog->hide();
        edErrorLog->clear();
    };
    cpanelErrorLog->resize(460, 220);

    panelSaveSnapshot = new TSaveSnapshotPanel(*this);
    connect(panelSaveSnapshot, &TSaveSnapshotPanel::Saved, this,
            [this] { bTreeMap_SaveAsSnapshot3->setEnabled(false); });
    cpanelFileOperation = new TFileOperationPanel(*this, this);
    // The map follows what the panel did to the scanned tree.
    connect(cpanelFileOperation, &TFileOperationPanel::FilesChanged, this,
            [this](const std::vector<TDiskChange>& changes) { FormDiskTreeMap->ApplyDiskChanges(changes); });
    auto* dateTools = new QWidget(tsFileOperations);
    tsFileOperations->layout()->addWidget(dateTools);
    // The cast holds because AddToolPage gave the page a QVBoxLayout. The stretch keeps the date
    // tools just below the header.
    static_cast<QVBoxLayout*>(tsFileOperations->layout())->addStretch(1);
    cpanelFileOperation->CreateDateTools(dateTools);
    auto* debugFileOperations = new QPushButton("File operations", tsDebug);
    debugFileOperations->setObjectName("bDebugFileOperations");
    tsDebug->layout()->addWidget(debugFileOperations);
    connect(debugFileOperations, &QPushButton::clicked, this, [this] { ShowPage(tsFileOperations); });
    // The snapshot body format of a folder, written as text for a look at it.
    auto* debugFolder = new QLineEdit(tsDebug);
    debugFolder->setObjectName("edDebugSnapshotFolder");
    debugFolder->setPlaceholderText("Folder to write in the snapshot format");
    debugFolder->setAccessibleName("Folder to write in the snapshot format");
    tsDebug->layout()->addWidget(debugFolder);
    auto* debugSnapshot = new QPushButton("Generate snapshot - new format", tsDebug);
    debugSnapshot->setObjectName("bDebugGenerateSnapshot");
    tsDebug->layout()->addWidget(debugSnapshot);
    // Three outcomes: a missing folder gets an info message, a failed write an error naming the
    // file, and a success a status line naming the file.
    connect(debugSnapshot, &QPushButton::clicked, this, [this, debugFolder] {
        const std::string folder = debugFolder->text().toStdString();
        if (!platform::DirectoryExists(folder)) {
            ShowInfo("Folder not found: " + folder);
        } else if (!WriteDebugSnapshot(folder)) {
            ShowError("Could not write " + DebugSnapshotFile());
        } else {
            SetStatus(nullptr, "Written to " + DebugSnapshotFile());
        }
    });

    panelSettings = new TSettingsPanel(*this);
    // Closing the settings panel pushes its three treemap values into the map. The project is
    // saved only while it is active, so the unattended start modes, which switch Active off, save
    // nothing here.
    connect(panelSettings, &TSettingsPanel::Closed, this, [this] {
        FormDiskTreeMap->TakeSettings(panelSettings->IncludeFreeSpace(), panelSettings->MonitorChanges(),
                                      panelSettings->rgFolderColors->itemIndex());
        if (applicationSettings_ && applicationSettings_->Active) applicationSettings_->SaveProjectX();
    });
    connect(panelSettings, &TSettingsPanel::ShowDynamicMenuChanged, this, [this](bool on) { ShowNavigationPanel(on); });
    // The duplicates' size setting is copied one way into the page, whose
    // "Size >=" the search uses.
    auto minSizeToPage = [this] {
        FormDuplicates->TakeMinSizeSetting(panelSettings->edDuplicatesMinSize->value(),
                                           panelSettings->cbDuplicatesMinSizeUnit->currentText());
    };
    // FormDuplicates is the context object, so both connections end when the page is destroyed.
    connect(panelSettings->edDuplicatesMinSize, &QSpinBox::valueChanged, FormDuplicates, minSizeToPage);
    connect(panelSettings->cbDuplicatesMinSizeUnit, &QComboBox::currentIndexChanged, FormDuplicates, minSizeToPage);
}

void TFormMain::CreateOverviewPage() {
    auto* layout = new QVBoxLayout(tsVolumeStatistics);
    layout->setContentsMargins(0, 0, 0, 0);
    lvOverview = new TListViewEx(tsVolumeStatistics);
    lvOverview->setObjectName("lvOverview");
    lvOverview->SetOwnerData(false);
    lvOverview->SetDesignedColumns({"Description:200:L:0", "Value:400:L:0"});
    layout->addWidget(lvOverview);
    // The page is rebuilt each time it becomes visible.
    connect(pcTreeMapTreeSize, &QStackedWidget::currentChanged, this, [this] {
        if (pcTreeMapTreeSize->currentWidget() == tsVolumeStatistics) bShowOverviewClick();
    });
}

void TFormMain::bShowOverviewClick() {
    // The list is cleared, then refilled from the model's rows for the scan path, evaluated at the
    // current time. Each row is a description and value pair.
    lvOverview->Clear();
    const OverviewRows rows = BuildOverviewRows(model_, model_.ScanPath, Now());
    for (const auto& [description, value] : rows) lvOverview->AddRange({Q(description), Q(value)});
    // Afterwards the treemap-scan status slot is set to empty text.
    SetStatus(PleaseWaitSlot(TJobSlot::TreemapScan), "");
}

// The views a scan run keeps current beside the map, and what the map and
// the run announce to the window's own controls.
void TFormMain::ConnectScanViews() {
    // The lambdas capture the view pointer, not the window.
    TFormDirectoryAnalysis* analysis = FormDirectoryAnalysis;
    // The scan run calls these hooks: reset before a scan, refresh with a flag that marks the
    // final pass, the filter hook, and the overview rebuild.
    scanRun_->ScanViews.reset = [analysis] { analysis->DirectoryAnalysis_Init(); };
    scanRun_->ScanViews.refresh = [analysis](bool complete) {
        analysis->DirectoryAnalysis_ProcessIncremental(complete);
    };
    scanRun_->ScanViews.filter = [analysis] {
        analysis->bDirectoryAnalysis_ApplyFilterClick();
        analysis->FilterFiles();
    };
    scanRun_->ScanViews.overview = [this] { bShowOverviewClick(); };
    // scanRun_ is the context object, so these requests stop when the run is destroyed.
    connect(FormDiskTreeMap, &TFormDiskTreeMap::ScanRequested, scanRun_, [this] { scanRun_->Start(); });
    connect(FormDiskTreeMap, &TFormDiskTreeMap::UpdateNowRequested, scanRun_, &TScanRun::UpdateNow);
    // Every view follows what a file operation or the change watcher did to the tree.
    connect(FormDiskTreeMap, &TFormDiskTreeMap::TreeEdited, scanRun_, &TScanRun::FollowTreeEdits);
    connect(analysis, &TFormDirectoryAnalysis::ShowInMapRequested, FormDiskTreeMap,
            [this](TDiskTreeMapEntry* node) { FormDiskTreeMap->ShowInMap(node); });
    connect(FormDiskTreeMap, &TFormDiskTreeMap::SwitchesChanged, this,
            [this](bool includeFreeSpace, bool monitorChanges) {
                // The map's own switches are mirrored into the settings panel's check boxes, which
                // Closed later reads back.
                panelSettings->cbIncludeFreeSpace->setChecked(includeFreeSpace);
                panelSettings->cbMonitorChanges->setChecked(monitorChanges);
            });
    connect(FormDiskTreeMap, &TFormDiskTreeMap::SelectVolumesRequested, this,
            [this](QObject* sender) { bTreeMap_GENERIC_SelectVolumesClick(sender); });
    connect(scanRun_, &TScanRun::SnapshotSavable, bTreeMap_SaveAsSnapshot3, &QPushButton::setEnabled);
    // Once a scan has ended, the compare button stays enabled; nothing here disables it again.
    connect(scanRun_, &TScanRun::ScanEnded, bTreeMap_CompareSnapshotWith,
            [this] { bTreeMap_CompareSnapshotWith->setEnabled(true); });
}

void TFormMain::CreateSettingsStore() {
    // The project store works on settings_. On each load it calls ApplicationSettingsProjectLoad
    // to push the loaded values into the views.
    applicationSettings_ = new TBrenixProject(this, *settings_);
    applicationSettings_->setObjectName("ApplicationSettings");
    applicationSettings_->OnProjectLoad = [this] { ApplicationSettingsProjectLoad(); };
}

void TFormMain::ApplicationSettingsProjectLoad() {
    // The views that keep their persisted values on this window read them
    // when they are built; the treemap's own controls are persisted directly.
    FormDiskTreeMap->TakeSettings(panelSettings->IncludeFreeSpace(), panelSettings->MonitorChanges(),
                                  panelSettings->rgFolderColors->itemIndex());
    // The directory analysis takes its extra-column flag straight from the settings values.
    FormDirectoryAnalysis->SetExtraColumns(settings_->Values().ShowExtraDirectoryStatisticsColumns);
}

}  // namespace tandrel
