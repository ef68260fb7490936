/*
 * The treemap page of the disk views: a header row with the folder field, browse, volume, scan,
 * cancel, free-space and monitor switches, search and view-history buttons, and below it the map
 * surface with its scroll bars, navigation pad, caption and debug panel. RequestScan checks the
 * folder and only emits ScanRequested; once a run starts, DiskTreeMap_NewScan clears the view,
 * DiskTreeMap_Relayout lays the tree out, and the layout's OnRootPixelsDone hook syncs the scroll
 * bars and repaints. Pointer, wheel and scroll-bar input goes to navigator_, which holds the
 * hovered, current and selected nodes and the zoom history. Zoom animation is a chain of
 * single-shot timer ticks. The model's tree is touched only under csTreemap, and a file system
 * watcher's reports reach this thread through queued calls tagged with a generation number.
 */
#include "gui/disk/disk_treemap_view.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <charconv>
#include <limits>

#include "common/message_routines.h"
#include "common/messages.h"
#include "common/paths.h"
#include "common/strings.h"
#include "gui/disk/nav_tool.h"
#include "gui/disk/treemap_painter.h"
#include "gui/disk/treemap_debug_panel.h"
#include "gui/disk/treemap_surface.h"
#include "gui/shell/settings_binding.h"
#include "gui/shell/shell_services.h"
#include "gui/shell/view_host.h"
#include "gui/widgets/please_wait.h"
#include "gui/widgets/radio_group.h"
#include "platform/file_system.h"
#include "platform/mounts.h"
#include "scan/change_watcher.h"
#include "scan/scan_model.h"
#include "scan/snapshot_store.h"
#include "treemap/treemap_geometry.h"

namespace tandrel {

namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Bytes in one MiB, 2^20.
constexpr std::int64_t kMiB = 1048576;

// A sample tree's line: its number of MiB, 1 when it is not a usable number.
std::int64_t TestTreeSize(std::string line) {
    // Spaces around the number are allowed; anything else on the line makes it unusable.
    line = Trim(line);
    std::int64_t n = 0;
    // from_chars reports invalid_argument for an empty or non-numeric line, and the end check
    // rejects trailing text: "5x" stops after "5" and falls back to 1 MiB.
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), n);
    // The upper bound keeps n * kMiB inside int64_t; negative counts are rejected too. "5" gives 5
    // * 1048576 = 5242880 bytes, "-3" gives 1048576.
    const bool usable = error == std::errc() && end == line.data() + line.size() && n >= 0 &&
                        n <= std::numeric_limits<std::int64_t>::max() / kMiB;
    return (usable ? n : 1) * kMiB;
}

}  // namespace

// Parented to the host window, so Qt deletes the form with it. navigator_ is built on layout_, so
// layout_ must already exist when it is constructed.
TFormDiskTreeMap::TFormDiskTreeMap(TViewHost& host, QWidget* page, QWidget* headerHost)
    : QObject(host.HostWindow()), host_(host), layout_(host.Model()), navigator_(layout_) {
    setObjectName("FormDiskTreeMap");
    auto* header = new QHBoxLayout(headerHost);
    header->setContentsMargins(6, 4, 6, 4);
    header->addWidget(new QLabel("Folder:", headerHost));
    edTreemapDirectory = new QLineEdit(headerHost);
    edTreemapDirectory->setObjectName("edTreemapDirectory");
    edTreemapDirectory->setPlaceholderText("a folder, a mount point or a snapshot file");
    header->addWidget(edTreemapDirectory, 1);
    // The field is bound to the TreemapDirectory setting, so its text comes from and goes to the
    // settings store.
    host_.Settings().Bind(edTreemapDirectory, &TSettings::TreemapDirectory);
    bBrowseTreemapDirectory = new QToolButton(headerHost);
    bBrowseTreemapDirectory->setObjectName("bBrowseTreemapDirectory");
    bBrowseTreemapDirectory->setText("Browse...");
    bBrowseTreemapDirectory->setToolTip("Browse for a folder");
    bBrowseTreemapDirectory->setAccessibleName("Browse for a folder");
    header->addWidget(bBrowseTreemapDirectory);
    connect(bBrowseTreemapDirectory, &QToolButton::clicked, this, &TFormDiskTreeMap::BrowseForFolder);
    bTreeMap_SelectVolumes = new QPushButton("...", headerHost);
    bTreeMap_SelectVolumes->setObjectName("bTreeMap_SelectVolumes");
    bTreeMap_SelectVolumes->setToolTip("Select volumes");
    bTreeMap_SelectVolumes->setAccessibleName("Select volumes");
    header->addWidget(bTreeMap_SelectVolumes);
    bStartTreemap = new QPushButton("Scan", headerHost);
    bStartTreemap->setObjectName("bStartTreemap");
    header->addWidget(bStartTreemap);
    bCancelTreemap = new QPushButton("Cancel", headerHost);
    bCancelTreemap->setObjectName("bCancelTreemap");
    // Hidden until SetRunning(true) shows it for the length of a run.
    bCancelTreemap->hide();
    header->addWidget(bCancelTreemap);
    // Copies of the settings panel's switches, named apart so that the
    // settings store finds the panel's own.
    cbIncludeFreeSpace = new QCheckBox("Include Free Space", headerHost);
    cbIncludeFreeSpace->setObjectName("cbIncludeFreeSpace_Treemap");
    header->addWidget(cbIncludeFreeSpace);
    cbMonitorChanges = new QCheckBox("Monitor changes (experimental)", headerHost);
    cbMonitorChanges->setObjectName("cbMonitorChanges_Treemap");
    header->addWidget(cbMonitorChanges);
    // The search controls are added to the header here, between the switches and the history
    // buttons.
    CreateSearch(page, header, headerHost);
    bGoBack2 = new QPushButton("Back", headerHost);
    bGoBack2->setObjectName("bGoBack2");
    bGoForward2 = new QPushButton("Forward", headerHost);
    bGoForward2->setObjectName("bGoForward2");
    bSelectParent = new QPushButton("Select parent", headerHost);
    bSelectParent->setObjectName("bSelectParent");
    // All three start disabled; UpdateHistoryControls enables them from the navigator's state.
    for (QPushButton* button : {bGoBack2, bGoForward2, bSelectParent}) {
        button->setEnabled(false);
        header->addWidget(button);
    }

    // Never shown: it only stores the scanned folders for FolderHistoryBack and
    // FolderHistoryForward, and its current row is the position in that history.
    lbDiskTreeMapHistory = new QListWidget(page);
    lbDiskTreeMapHistory->setObjectName("lbDiskTreeMapHistory");
    lbDiskTreeMapHistory->hide();
    CreateMap(page);
    CreateNavigation();
    CreateContextMenu();
    // Built after the surface and navigation. Relayout, SyncScrollbars, Hover and
    // UpdateHistoryControls call it without a null check.
    panelDebug = new TTreemapDebugPanel(*this, page);

    connect(bStartTreemap, &QPushButton::clicked, this, &TFormDiskTreeMap::RequestScan);
    connect(edTreemapDirectory, &QLineEdit::returnPressed, this, &TFormDiskTreeMap::RequestScan);
    connect(bTreeMap_SelectVolumes, &QPushButton::clicked, this,
            [this] { emit SelectVolumesRequested(bTreeMap_SelectVolumes); });
    // Only raises the model's cancel flag; nothing here stops the job directly.
    connect(bCancelTreemap, &QPushButton::clicked, this, [this] { host_.Model().CancelOperation = true; });
    connect(edTreemapDirectory, &QLineEdit::textChanged, this, &TFormDiskTreeMap::edTreemapDirectoryChange);
    // toggled also fires for setChecked in TakeSettings, so the model follows every change of the
    // box.
    connect(cbIncludeFreeSpace, &QCheckBox::toggled, this, &TFormDiskTreeMap::cbIncludeFreeSpaceClick);
    // clicked fires only for the user's own click, so settings applied through TakeSettings are
    // not echoed back as SwitchesChanged.
    connect(cbIncludeFreeSpace, &QCheckBox::clicked, this,
            [this] { emit SwitchesChanged(cbIncludeFreeSpace->isChecked(), cbMonitorChanges->isChecked()); });
    // Only the user's click goes here; TakeSettings sets the watcher's state itself.
    connect(cbMonitorChanges, &QCheckBox::clicked, this, &TFormDiskTreeMap::cbMonitorChangesClick);
    // A running zoom is stopped first so that no later tick keeps moving toward the target the
    // history step has left.
    connect(bGoBack2, &QPushButton::clicked, this, [this] {
        DiskTreeMap_StopZoomAnimation();
        std::lock_guard lock(host_.Model().csTreemap);
        navigator_.Back();
        UpdateHistoryControls();
    });
    connect(bGoForward2, &QPushButton::clicked, this, [this] {
        DiskTreeMap_StopZoomAnimation();
        std::lock_guard lock(host_.Model().csTreemap);
        navigator_.Forward();
        UpdateHistoryControls();
    });
    connect(bSelectParent, &QPushButton::clicked, this, &TFormDiskTreeMap::SelectParent);
    // Run once so that the free-space box matches the folder the field already holds, which
    // textChanged has not reported.
    edTreemapDirectoryChange();
}

void TFormDiskTreeMap::CreateMap(QWidget* page) {
    // Row 0 holds the caption across both columns, row 1 the surface and vertical bar, row 2 the
    // horizontal bar.
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The folder of the last scan run, above its map.
    panelDiskTreemapCaption = new QLabel(page);
    panelDiskTreemapCaption->setObjectName("panelDiskTreemapCaption");
    panelDiskTreemapCaption->setTextFormat(Qt::PlainText);
    panelDiskTreemapCaption->setContentsMargins(6, 2, 6, 2);
    grid->addWidget(panelDiskTreemapCaption, 0, 0, 1, 2);
    // The painter draws the model's tree into a bitmap that the surface shows.
    painter_ = new TTreemapPainter(host_.Model(), this);
    painter_->SetShowFiles(true);
    imageDiskTreemap = new TTreemapSurface(page);
    imageDiskTreemap->setObjectName("imageDiskTreemap");
    imageDiskTreemap->setAccessibleName("Treemap");
    // Until a first scan run, the grey surface says what to do.
    imageDiskTreemap->SetHint("Choose a folder and press Scan");
    imageDiskTreemap->SetPainter(painter_);
    scrollbarTreemapH = new QScrollBar(Qt::Horizontal, page);
    scrollbarTreemapH->setObjectName("scrollbarTreemapH");
    scrollbarTreemapV = new QScrollBar(Qt::Vertical, page);
    scrollbarTreemapV->setObjectName("scrollbarTreemapV");
    grid->addWidget(imageDiskTreemap, 1, 0);
    grid->addWidget(scrollbarTreemapV, 1, 1);
    grid->addWidget(scrollbarTreemapH, 2, 0);

    // Called once the root's pixel layout is done, so the scroll bars follow the new view before
    // the repaint.
    layout_.OnRootPixelsDone = [this] {
        SyncScrollbars();
        DiskTreeMap_UpdateScreen();
    };
    // The navigator only asks for a repaint; this form pushes its view and selection to the
    // painter first.
    navigator_.OnRedraw = [this] { DiskTreeMap_UpdateScreen(); };

    // Keeps the pad in the top-right corner and the bitmap at the surface's new size.
    connect(imageDiskTreemap, &TTreemapSurface::surfaceResized, this, [this] {
        PlaceNavigation();
        ResizeTreeMapToCurrentScreen();
    });
    connect(imageDiskTreemap, &TTreemapSurface::surfaceMouseDown, this,
            [this](QPoint pos, Qt::MouseButton, Qt::KeyboardModifiers) { MouseDown(pos); });
    connect(imageDiskTreemap, &TTreemapSurface::surfaceMouseMove, this,
            [this](QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers) { MouseMove(pos, buttons); });
    connect(imageDiskTreemap, &TTreemapSurface::surfaceMouseUp, this, [this] { MouseUp(); });
    connect(imageDiskTreemap, &TTreemapSurface::surfaceClick, this, [this] { Click(); });
    connect(imageDiskTreemap, &TTreemapSurface::surfaceDoubleClick, this,
            [this](QPoint, Qt::MouseButton, Qt::KeyboardModifiers modifiers) { DoubleClick(modifiers); });
    connect(imageDiskTreemap, &TTreemapSurface::surfaceWheel, this,
            [this](QPoint pos, int delta, Qt::KeyboardModifiers) { Wheel(pos, delta); });
    // setValue in SyncScrollbars also fires valueChanged; ScrollbarChanged drops those calls
    // through mutedScrollbars_.
    connect(scrollbarTreemapH, &QScrollBar::valueChanged, this, [this] { ScrollbarChanged(true); });
    connect(scrollbarTreemapV, &QScrollBar::valueChanged, this, [this] { ScrollbarChanged(false); });

    // Single shot, 100 ms: ZoomAnimationTick restarts it only while the navigator reports more
    // steps, so ticks never overlap.
    timerZoomToFile = new QTimer(this);
    timerZoomToFile->setObjectName("timerZoomToFile");
    timerZoomToFile->setInterval(100);
    timerZoomToFile->setSingleShot(true);
    connect(timerZoomToFile, &QTimer::timeout, this, &TFormDiskTreeMap::ZoomAnimationTick);
    // Every wheel step restarts this 300 ms timer, so a burst of wheel zooms becomes one history
    // entry, pushed once the wheel has been idle.
    timerPushZoomState_IdleMouseWheel = new QTimer(this);
    timerPushZoomState_IdleMouseWheel->setObjectName("timerPushZoomState_IdleMouseWheel");
    timerPushZoomState_IdleMouseWheel->setInterval(300);
    timerPushZoomState_IdleMouseWheel->setSingleShot(true);
    connect(timerPushZoomState_IdleMouseWheel, &QTimer::timeout, this, &TFormDiskTreeMap::PushState);
}

void TFormDiskTreeMap::CreateNavigation() {
    // Over the map's top-right corner: the pad, and the zoom bar beside it.
    panelNavigation = new QWidget(imageDiskTreemap);
    panelNavigation->setObjectName("panelNavigation");
    const int gap = 4;
    // Wide enough for the pad, a 4 px gap and the zoom bar; as tall as the pad. The pad sits at
    // (0, 0) and the bar at (kPadSide + 4, 1).
    panelNavigation->resize(TFrameNavTool::kPadSide + gap + TFrameNavTool::kBarWidth, TFrameNavTool::kPadSide);
    frame1 = new TFrameNavTool(host_.Model(), navigator_, panelNavigation, QPoint(0, 0),
                               QPoint(TFrameNavTool::kPadSide + gap, 1));
    frame1->OnShowPage = [this] {
        // A pad command used from another page first brings the treemap page up.
        if (!host_.IsViewPageVisible(TViewPage::TreeMap)) host_.ShowViewPage(TViewPage::TreeMap);
    };
    // Moving the view with the pad ends any zoom animation, and the scroll bars follow the new
    // view.
    frame1->OnViewMoved = [this] {
        DiskTreeMap_StopZoomAnimation();
        std::lock_guard lock(host_.Model().csTreemap);
        SyncScrollbars();
    };
    frame1->OnPushState = [this] { PushState(); };
    frame1->OnElevationReleased = [this] {
        if (panelDebug) panelDebug->CentreElevation2();
    };
    PlaceNavigation();
}

void TFormDiskTreeMap::PlaceNavigation() {
    // 8 px from the surface's right and top edges; std::max keeps the panel at x = 0 when the
    // surface is narrower than it.
    panelNavigation->move(std::max(0, imageDiskTreemap->width() - panelNavigation->width() - 8), 8);
    panelNavigation->raise();
}

TFormDiskTreeMap::~TFormDiskTreeMap() {
    // The watcher goes first: its worker is joined, and its raised generation makes any report
    // already queued drop itself.
    StopWatcher();
    timerZoomToFile->stop();
    frame1->timerNavigation->stop();
    frame1->timerElevation->stop();
}

// Entry 0 of the model's list is the root; an empty list gives null.
TDiskTreeMapEntry* TFormDiskTreeMap::Root() {
    ScanModel& model = host_.Model();
    return model.DiskTreeMapEntries.Empty() ? nullptr : model.DiskTreeMapEntries[0];
}

namespace {
std::function<QString(QWidget*, const QString&)>& FolderChooser() {
    // Empty unless a test installs one; BrowseForFolder then falls back to the folder dialog.
    static std::function<QString(QWidget*, const QString&)> chooser;
    return chooser;
}
}  // namespace

void TFormDiskTreeMap::SetFolderChooserForTest(std::function<QString(QWidget*, const QString&)> chooser) {
    FolderChooser() = std::move(chooser);
}

void TFormDiskTreeMap::BrowseForFolder() {
    const QString start = edTreemapDirectory->text();
    const QString chosen =
        FolderChooser() ? FolderChooser()(host_.HostWindow(), start)
                        : QFileDialog::getExistingDirectory(host_.HostWindow(), "Select a folder to scan", start);
    // A cancelled dialog returns an empty string and leaves the field as it was; a new text also
    // goes through edTreemapDirectoryChange.
    if (!chosen.isEmpty()) edTreemapDirectory->setText(chosen);
}

// Like a typed text, this updates the free-space box through textChanged.
void TFormDiskTreeMap::SetFolder(const std::string& folder) { edTreemapDirectory->setText(Q(folder)); }

const QObject* TFormDiskTreeMap::SelectVolumesButton() const { return bTreeMap_SelectVolumes; }

void TFormDiskTreeMap::ScanFolder(const std::string& folder) {
    // The field is set first because RequestScan and the scan read the folder from it.
    SetFolder(folder);
    RequestScan();
}

void TFormDiskTreeMap::RequestScan() {
    // Folder() trims the field, so a field of spaces counts as empty.
    const std::string folder = Folder();
    if (folder.empty()) {
        ShowInfo("Choose a folder to scan");
        return;
    }
    // The field may name a snapshot file, so the resolved path passes as either a directory or a
    // file.
    const std::string path = ResolveSnapshotPath(host_.Model(), folder);
    if (!platform::DirectoryExists(path) && !platform::FileExists(path)) {
        ShowError("Folder not found: " + folder);
        return;
    }
    // The scan is not started here; the listener of ScanRequested runs it.
    emit ScanRequested();
}

std::string TFormDiskTreeMap::Folder() const { return Trim(edTreemapDirectory->text().toStdString()); }

void TFormDiskTreeMap::TakeSettings(bool includeFreeSpace, bool monitorChanges, int folderColors) {
    // setChecked fires toggled but not clicked, so the model follows without a SwitchesChanged
    // echo.
    cbIncludeFreeSpace->setChecked(includeFreeSpace);
    cbMonitorChanges->setChecked(monitorChanges);
    if (watcher) watcher->SetActived(monitorChanges);
    // Repaints only when the folder colouring really changes.
    if (painter_->FolderColors() != folderColors) {
        painter_->SetFolderColors(folderColors);
        DiskTreeMap_UpdateScreen();
    }
}

void TFormDiskTreeMap::ShowDebugPanels() { panelDebug->ShowPanel(); }

ScanModel& TFormDiskTreeMap::Model() { return host_.Model(); }

// Unticked by a hidden window too: the box shows only for mount points.
bool TFormDiskTreeMap::IncludeFreeSpace() const {
    return cbIncludeFreeSpace->isVisible() && cbIncludeFreeSpace->isChecked();
}

bool TFormDiskTreeMap::MonitorChanges() const { return cbMonitorChanges->isChecked(); }

void TFormDiskTreeMap::SetRunning(bool running) {
    // While a run is active the folder cannot be edited or rescanned; only Cancel is offered.
    bStartTreemap->setEnabled(!running);
    bCancelTreemap->setVisible(running);
    edTreemapDirectory->setEnabled(!running);
    bTreeMap_SelectVolumes->setEnabled(!running);
}

void TFormDiskTreeMap::edTreemapDirectoryChange() {
    // Free space belongs to a whole file system: offered for mount points only.
    const std::string folder = Folder();
    // An empty field hides the box, and IncludeFreeSpace then reports false.
    cbIncludeFreeSpace->setVisible(!folder.empty() && platform::IsMountPoint(folder));
}

// ---- drawing ----

void TFormDiskTreeMap::DiskTreeMap_Relayout(bool resetView) {
    // Holds csTreemap for the whole layout, since the scan job may still be writing the tree.
    ScanModel& model = host_.Model();
    std::lock_guard lock(model.csTreemap);
    // Nothing to draw on a surface without size (a hidden window).
    if (!Root() || imageDiskTreemap->width() <= 0 || imageDiskTreemap->height() <= 0) return;
    painter_->SizeBitmap(imageDiskTreemap->width(), imageDiskTreemap->height());
    layout_.SurfaceWidth = imageDiskTreemap->width();
    layout_.SurfaceHeight = imageDiskTreemap->height();
    // A root without box info has never been laid out, so a kept view would refer to no layout and
    // the view is reset.
    if (!Root()->_BoxInfo) resetView = true;
    layout_.DiskTreeMap_Relayout(resetView);
    // The layout reports its timings only to the debug panel.
    panelDebug->ShowTimings(layout_.LayoutTreeMs, layout_.RelayoutMs);
}

void TFormDiskTreeMap::DiskTreeMap_UpdateScreen() {
    ScanModel& model = host_.Model();
    std::lock_guard lock(model.csTreemap);
    // The painter keeps its own copies of the view and selection, so they are pushed again before
    // every draw.
    painter_->SetViewWindow(layout_.View);
    painter_->SetSelectedFolder(navigator_.SelectedFolder);
    painter_->SetSelectedFile(navigator_.SelectedFile);
    painter_->DiskTreeMap_UpdateScreen();
}

void TFormDiskTreeMap::DiskTreeMap_NewScan() {
    // Search hits, zoom state and selection of the previous tree are dropped before the new one is
    // shown.
    DiskTreeMap_ClearSearch();
    ResetView();
    imageDiskTreemap->SetHint({});
    ShowCaption(false);
    // After a cancelled run ShowCaption(true) marks the tree as partial; a new run starts without
    // that mark.
    AddToFolderHistory(Folder());
}

void TFormDiskTreeMap::ShowCaption(bool partialTree) {
    // A folder ends in "/"; a snapshot file is named as it is, in full.
    const std::string scanned = ResolveSnapshotPath(host_.Model(), Folder());
    // Example: folder "/data" gives the caption "/data/"; a snapshot file "/tmp/x.snap" stays as
    // it is.
    std::string caption = platform::DirectoryExists(scanned) ? AddTrailingBackslash(scanned) : scanned;
    if (partialTree) caption += "  (partial: scan cancelled)";
    panelDiskTreemapCaption->setText(Q(caption));
}

bool TFormDiskTreeMap::ApplyDiskChanges(const std::vector<TDiskChange>& changes) {
    ScanModel& model = host_.Model();
    // A scan in progress sees the disk as it is now; its tree is not complete
    // enough to edit.
    if (host_.PleaseWaitSlot(TJobSlot::TreemapScan)) return false;
    {
        std::lock_guard lock(model.csTreemap);
        if (!Root()) return false;
        // No job's stop applies here: the model's flags belong to the job in
        // the progress window, and its pause would hold the window's own thread.
        TStopToken never;
        // A failed batch returns false and leaves the navigator as it was.
        if (!ApplyDiskChangeBatch(never, model, changes)) return false;
        // Each of these five navigator pointers that names a removed node is cleared, so nothing
        // is read from it later.
        for (TDiskTreeMapEntry** held : {&navigator_.HoveredNode, &navigator_.CurrentNode, &navigator_.SelectedFolder,
                                         &navigator_.SelectedFile, &navigator_.ZoomTarget}) {
            if (IsRemovedNode(*held)) *held = nullptr;
        }
        // With its target gone, a running zoom has nowhere to go.
        if (navigator_.ZoomTarget == nullptr) DiskTreeMap_StopZoomAnimation();
        DropRemovedSearchHits();
        painter_->SetSelectedFolder(navigator_.SelectedFolder);
        painter_->SetSelectedFile(navigator_.SelectedFile);
        // A renamed node gives its new path.
        selectedPath_ = NodeFullPath(navigator_.CurrentNode);
        UpdateHistoryControls();
    }
    // Emitted after the lock is released, so listeners may take csTreemap themselves.
    emit TreeEdited();
    return true;
}

void TFormDiskTreeMap::StopWatcher() {
    // The generation is raised before the reset, so reports already queued by the old worker no
    // longer match.
    ++watcherGeneration_;
    watcher.reset();  // joins its worker
}

void TFormDiskTreeMap::StartWatcher(const std::string& scanPath) {
    StopWatcher();
    // Taken after StopWatcher's increment, so it belongs to the watcher made below.
    const unsigned generation = watcherGeneration_;
    // The worker's reports come over to this thread; one of a stopped
    // watcher finds another generation there and is dropped.
    auto onThisThread = [this, generation](auto job) {
        // Queued with this form as context: the job runs later on the form's thread, never on the
        // worker's.
        QMetaObject::invokeMethod(
            this,
            [this, generation, job = std::move(job)] {
                // Also dropped while monitoring is switched off.
                if (generation == watcherGeneration_ && watcher && watcher->Actived()) job();
            },
            Qt::QueuedConnection);
    };
    TWatcherEvents events;
    // The changes are moved into the queued job; WatcherBatchApplied is emitted even when
    // ApplyDiskChanges returned false.
    events.OnChange = [this, onThisThread](std::vector<TDiskChange> changes) {
        onThisThread([this, changes = std::move(changes)] {
            ApplyDiskChanges(changes);
            emit WatcherBatchApplied();
        });
    };
    events.OnMessage = [this, onThisThread](const std::string& text) {
        onThisThread([this, text] { host_.AddErrorLine(text); });
    };
    events.OnReady = [this, onThisThread] { onThisThread([this] { emit WatcherReady(); }); };
    // A watcher is made for a snapshot too; cbMonitorChangesClick takes its empty WatchedDir as a
    // loaded snapshot.
    watcher = std::make_unique<TFileSystemWatcher>();
    // A loaded snapshot shows another time than the disk's: nothing to follow.
    if (platform::DirectoryExists(scanPath)) watcher->SetWatchedDir(scanPath);
    watcher->SetOnChange(std::move(events));
    // Whether it reports follows the checkbox from the start.
    watcher->SetActived(cbMonitorChanges->isChecked());
}

void TFormDiskTreeMap::cbMonitorChangesClick() {
    // The tree on screen is followed from the tick on; during a run there is
    // no watcher, and the run makes one as the box says when it ends.
    if (watcher) watcher->SetActived(cbMonitorChanges->isChecked());
    // Ticking the box for a loaded snapshot only tells the user it is not followed.
    if (watcher && watcher->WatchedDir().empty() && cbMonitorChanges->isChecked())
        host_.SetStatus(nullptr, "A loaded snapshot is not monitored");
    emit SwitchesChanged(cbIncludeFreeSpace->isChecked(), cbMonitorChanges->isChecked());
}

void TFormDiskTreeMap::ResetView() {
    // Called by BuildTestTree while it already holds csTreemap.
    std::lock_guard lock(host_.Model().csTreemap);
    DiskTreeMap_StopZoomAnimation();
    navigator_.Reset();
    painter_->SetSelectedFolder(nullptr);
    painter_->SetSelectedFile(nullptr);
    selectedPath_.clear();
    layout_.SplitDepth = 0;
    // Split depth 0 and layout level 1 are the values a new tree starts with.
    layout_.LayoutLevel = 1;
    UpdateHistoryControls();
}

void TFormDiskTreeMap::AddToFolderHistory(const std::string& folder) {
    if (folder.empty()) return;
    QListWidget* list = lbDiskTreeMapHistory;
    // "/a/b" and "/a/b/" are one folder.
    auto same = [&](int row) {
        // Both sides lose a trailing delimiter before comparing, so "/a/b" matches "/a/b/".
        return RemoveTrailingBackslash(list->item(row)->text().toStdString()) == RemoveTrailingBackslash(folder);
    };
    // Example: entries [A, B, C] with A current and D scanned: B and C are deleted, D is added,
    // the list is [A, D] with D current. With an empty list, selected is -1 and D becomes the only
    // entry.
    const int selected = list->currentRow();
    // A scan run started from the history itself keeps the entries after
    // it, so that "Forward" still leads back.
    if (selected >= 0 && same(selected)) return;
    while (list->count() > selected + 1) delete list->takeItem(list->count() - 1);
    // A folder equal to the last entry is not added twice.
    if (list->count() == 0 || !same(list->count() - 1)) list->addItem(Q(folder));
    list->setCurrentRow(list->count() - 1);
}

void TFormDiskTreeMap::MoveInFolderHistory(int step) {
    // Out-of-range steps do nothing, so Back at the first entry and Forward at the last are
    // ignored.
    const int row = lbDiskTreeMapHistory->currentRow() + step;
    if (row < 0 || row >= lbDiskTreeMapHistory->count()) return;
    if (host_.OperationInProgress()) {
        Notify("Another operation is in progress");
        return;
    }
    // The row is moved before the scan so that AddToFolderHistory finds the same entry and keeps
    // those after it.
    lbDiskTreeMapHistory->setCurrentRow(row);
    edTreemapDirectory->setText(lbDiskTreeMapHistory->item(row)->text());
    RequestScan();
}

void TFormDiskTreeMap::FolderHistoryBack() { MoveInFolderHistory(-1); }

void TFormDiskTreeMap::FolderHistoryForward() { MoveInFolderHistory(1); }

void TFormDiskTreeMap::FolderUp() {
    const std::string folder = Folder();
    const std::string parent = ParentFolder(folder);
    // At a root folder ParentFolder returns the folder itself and nothing happens.
    if (folder.empty() || parent == folder) return;
    SetFolder(parent);
    RequestScan();
}

void TFormDiskTreeMap::SelectParent() {
    std::lock_guard lock(host_.Model().csTreemap);
    // Returns whether the navigator needs a zoom to show the parent.
    const bool zooming = navigator_.SelectParent();
    // The current node follows the newly selected folder, so a double click then acts on the
    // parent.
    navigator_.CurrentNode = navigator_.SelectedFolder;
    selectedPath_ = NodeFullPath(navigator_.CurrentNode);
    DiskTreeMap_UpdateScreen();
    UpdateHistoryControls();
    if (zooming) StartZoomAnimation();
}

void TFormDiskTreeMap::cbIncludeFreeSpaceClick() {
    ScanModel& model = host_.Model();
    {
        std::lock_guard lock(model.csTreemap);
        // With only the root there is no tree to change.
        if (model.DiskTreeMapEntries.Count() <= 1) return;
        if (cbIncludeFreeSpace->isChecked()) {
            // The free bytes belong to the whole file system: never added to
            // the scan of a folder inside it, whatever the field says now.
            if (!ScanModel::CanIncludeFreeSpace(model.ScanPath)) return;
            model.IncludeFreeSpace();
        } else {
            model.ExcludeFreeSpace();
        }
    }
    // Emitted after the lock is released.
    emit UpdateNowRequested();
}

// ---- developer tools ----

void TFormDiskTreeMap::ZoomUp() {
    std::lock_guard lock(host_.Model().csTreemap);
    // The root is the fallback target when no folder on the way up qualifies.
    TDiskTreeMapEntry* target = Root();
    if (!target || !navigator_.HasTree()) return;
    // Walks from the selected folder up through its parents; the first whose absolute x lies less
    // than 39 px past the view's left edge becomes the target.
    for (TDiskTreeMapEntry* node = navigator_.SelectedFolder; node; node = node->ParentNodeIdx) {
        if (!node->_BoxInfo) {
            // A node without box info ends the search with a message and no zoom.
            GetMessages().ShowMessage(MessageKind::Info, "_box_info = nil");
            return;
        }
        if (CalcNodeAbsoluteX_in_px_even_if_invisible(node) < layout_.View.left + 39) {
            target = node;
            break;
        }
    }
    navigator_.ZoomToNode(target);
    StartZoomAnimation();
}

TDiskTreeMapEntry* TFormDiskTreeMap::FindNode(const std::string& path) {
    std::lock_guard lock(host_.Model().csTreemap);
    TDiskTreeMapEntry* node = Root();
    if (!node) return nullptr;
    // Example: root path "/data" and wanted "/data/a/b/" trim to "/data/a/b"; the prefix is
    // "/data/", so the names "a" and "b" are looked up below the root in turn.
    const std::string wanted = RemoveTrailingBackslash(Trim(path));
    const std::string rootPath = RemoveTrailingBackslash(GetNodeFullPath(host_.Model(), node));
    if (wanted == rootPath) return node;
    const std::string prefix = AddTrailingBackslash(rootPath);
    // A path outside the root's folder, or only as long as the prefix, finds nothing.
    if (wanted.size() <= prefix.size() || wanted.compare(0, prefix.size(), prefix) != 0) return nullptr;
    std::size_t start = prefix.size();
    // After the last name, start is one past the end and the loop stops; a missing name makes node
    // null and stops it early.
    while (node && start <= wanted.size()) {
        std::size_t end = wanted.find(platform::PathDelim, start);
        if (end == std::string::npos) end = wanted.size();
        const std::string name = wanted.substr(start, end - start);
        TDiskTreeMapEntry* next = nullptr;
        // No break: with children of equal name the last one wins. An empty name from a doubled
        // delimiter matches no child.
        for (TDiskTreeMapEntry* child : node->ChildrenEntries)
            if (child->Name == name) next = child;
        node = next;
        start = end + 1;
    }
    return node;
}

void TFormDiskTreeMap::ZoomHere(const std::string& path) {
    std::lock_guard lock(host_.Model().csTreemap);
    // FindNode takes csTreemap again while it is held here.
    TDiskTreeMapEntry* node = FindNode(path);
    if (!node || !navigator_.HasTree()) return;
    navigator_.ZoomToNode(node);
    StartZoomAnimation();
}

void TFormDiskTreeMap::BuildTestTree(const std::string& lines) {
    if (host_.OperationInProgress()) {
        Notify("Another operation is in progress");
        return;
    }
    ScanModel& model = host_.Model();
    {
        std::lock_guard lock(model.csTreemap);
        // The view is reset before the tree is replaced, so no navigator pointer refers to the old
        // tree.
        ResetView();
        imageDiskTreemap->SetHint({});
        model.ScanPath.clear();
        model.ResetTreemap("", false);
        model.ResetDirectoryEntries();
        TDiskTreeMapEntry* root = Root();
        root->Name = "test";
        std::vector<std::string> texts;
        std::size_t start = 0;
        // Splits at each line break. "3\n\n7\n" gives "3", "", "7" and a final "", which is
        // dropped below.
        while (start <= lines.size()) {
            std::size_t end = lines.find('\n', start);
            if (end == std::string::npos) end = lines.size();
            texts.push_back(lines.substr(start, end - start));
            start = end + 1;
        }
        // A final line break makes no extra child.
        if (texts.size() > 1 && Trim(texts.back()).empty()) texts.pop_back();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            TDiskTreeMapEntry* child = model.DiskTreeMapEntries.Add();
            child->Name = "file" + std::to_string(i + 1);
            child->EntryType = EntryType_File;
            // For "3\n\n7\n" the sizes are 3, 1 and 7 MiB, and the root totals 11 MiB.
            child->SizeTotal = TestTreeSize(texts[i]);
            child->ParentNodeIdx = root;
            child->_Modified = true;
            root->ChildrenEntries.push_back(child);
            root->SizeTotal += child->SizeTotal;
        }
        root->_Modified = true;
    }
    // Called after the lock block; Relayout takes csTreemap itself and resets the view.
    DiskTreeMap_Relayout(true);
}

void TFormDiskTreeMap::ResizeTreeMapToCurrentScreen() {
    const int w = imageDiskTreemap->width(), h = imageDiskTreemap->height();
    if (w <= 0 || h <= 0) return;
    ScanModel& model = host_.Model();
    std::lock_guard lock(model.csTreemap);
    // Nothing to do when the bitmap already has this size and the painter has drawn it once.
    if (painter_->Image().size() == QSize(w, h) && painter_->imageDiskTreemapInit()) return;
    painter_->SizeBitmap(w, h);
    // Before any layout only the surface size is stored; the first DiskTreeMap_Relayout reads it.
    if (!Root() || !Root()->_BoxInfo) {
        layout_.SurfaceWidth = w;
        layout_.SurfaceHeight = h;
        return;
    }
    // With a laid-out tree the navigator adapts the view to the new size.
    navigator_.Resize(w, h);
}

void TFormDiskTreeMap::SyncScrollbars() {
    // Blocks ScrollbarChanged while the bars are set from the navigator, so the sync does not move
    // the view again.
    mutedScrollbars_ = true;
    const TScrollbarState horizontal = navigator_.HorizontalScrollbar();
    const TScrollbarState vertical = navigator_.VerticalScrollbar();
    for (auto [bar, state] : {std::pair{scrollbarTreemapH, horizontal}, std::pair{scrollbarTreemapV, vertical}}) {
        // A scroll bar's range excludes the page: maximum - page.
        bar->setRange(0, std::max(0, state.maximum - state.pageSize));
        bar->setPageStep(state.pageSize);
        bar->setSingleStep(state.smallChange);
        bar->setValue(state.position);
    }
    mutedScrollbars_ = false;
    panelDebug->ShowZoom();
}

void TFormDiskTreeMap::ScrollbarChanged(bool horizontal) {
    if (mutedScrollbars_) return;
    DiskTreeMap_StopZoomAnimation();
    std::lock_guard lock(host_.Model().csTreemap);
    QScrollBar* bar = horizontal ? scrollbarTreemapH : scrollbarTreemapV;
    const int maximum = bar->maximum() + bar->pageStep();
    // Repaints only when the navigator reports that the view moved.
    if (navigator_.ScrollbarMoved(horizontal, bar->value(), maximum, bar->pageStep())) DiskTreeMap_UpdateScreen();
}

// ---- pointer ----

void TFormDiskTreeMap::MouseDown(QPoint pos) {
    // The drag starts from this point; MouseMove moves the view only while mouseDown_ is set and
    // the left button held.
    navigator_.DragStart(pos.x(), pos.y());
    mouseDown_ = true;
    // While doubleClick_ is set, from DoubleClick to the next MouseUp, a press does not stop the
    // zoom the double click started.
    if (!doubleClick_) DiskTreeMap_StopZoomAnimation();
}

void TFormDiskTreeMap::MouseMove(QPoint pos, Qt::MouseButtons buttons) {
    // Moves during a double click are ignored so that it does not turn into a drag.
    if (!Root() || doubleClick_) return;
    if (!mouseDown_ || !(buttons & Qt::LeftButton)) {
        Hover(pos);
        return;
    }
    DiskTreeMap_StopZoomAnimation();
    std::lock_guard lock(host_.Model().csTreemap);
    if (navigator_.DragTo(pos.x(), pos.y())) SyncScrollbars();
}

void TFormDiskTreeMap::Hover(QPoint pos) {
    std::lock_guard lock(host_.Model().csTreemap);
    if (!Root() || !Root()->_BoxInfo) return;
    // Surface coordinates plus the view's offset give the position in the tree's pixels.
    TDiskTreeMapEntry* node = layout_.GetInnermostRectangleAt(pos.x() + layout_.View.left, pos.y() + layout_.View.top);
    if (!node || node == navigator_.HoveredNode) return;
    // Only the old and the new hovered node are redrawn, the old without highlight.
    if (TDiskTreeMapEntry* old = navigator_.HoveredNode) painter_->DiskTreeMap_UpdateGraphFor(old, false, false);
    navigator_.HoveredNode = node;
    panelDebug->ShowHovered(*node, GetNodeFullPath(host_.Model(), node));
    painter_->DiskTreeMap_UpdateGraphFor(node, true, false);
}

void TFormDiskTreeMap::MouseUp() {
    mouseDown_ = false;
    doubleClick_ = false;
    // A finished drag becomes one history entry; with only the root there is nothing to record.
    if (host_.Model().DiskTreeMapEntries.Count() > 1) PushState();
}

void TFormDiskTreeMap::Click() {
    std::lock_guard lock(host_.Model().csTreemap);
    // A click that is not over any node changes nothing.
    if (!navigator_.HoveredNode) return;
    navigator_.CurrentNode = navigator_.HoveredNode;
    // From the node, not from the label: a name that is not UTF-8 keeps its bytes.
    selectedPath_ = GetNodeFullPath(host_.Model(), navigator_.CurrentNode);
    navigator_.SelectNode(navigator_.CurrentNode);
    bSelectParent->setEnabled(navigator_.CanSelectParent());
    DiskTreeMap_UpdateScreen();
}

void TFormDiskTreeMap::DoubleClick(Qt::KeyboardModifiers modifiers) {
    doubleClick_ = true;
    // The state is pushed before zooming, so Back returns to the view before the double click.
    PushState();
    std::lock_guard lock(host_.Model().csTreemap);
    if (modifiers & Qt::ControlModifier) {
        // Ctrl opens the selected path in the shell instead of zooming.
        ShellOpen(selectedPath_);
        return;
    }
    TDiskTreeMapEntry* current = navigator_.CurrentNode;
    if (modifiers & Qt::AltModifier) {
        navigator_.ZoomToParent(current);
    } else if (current) {
        // A file cannot be zoomed into, so its parent folder is zoomed to instead.
        if (current->EntryType == EntryType_File)
            navigator_.ZoomToParent(current);
        else
            navigator_.ZoomToNode(current);
    } else {
        return;
    }
    StartZoomAnimation();
}

void TFormDiskTreeMap::Wheel(QPoint pos, int delta) {
    // Ignored while another page is shown.
    if (!Root() || !host_.IsViewPageVisible(TViewPage::TreeMap)) return;
    DiskTreeMap_StopZoomAnimation();
    std::lock_guard lock(host_.Model().csTreemap);
    // The idle timer is started only when the wheel really zoomed.
    if (navigator_.WheelZoom(pos.x(), pos.y(), delta > 0)) timerPushZoomState_IdleMouseWheel->start();
}

// ---- history and animation ----

void TFormDiskTreeMap::PushState() {
    std::lock_guard lock(host_.Model().csTreemap);
    // Records the current view in the navigator's history and refreshes the buttons.
    navigator_.PushState();
    UpdateHistoryControls();
}

void TFormDiskTreeMap::UpdateHistoryControls() {
    bGoBack2->setEnabled(navigator_.CanGoBack());
    bGoForward2->setEnabled(navigator_.CanGoForward());
    bSelectParent->setEnabled(navigator_.CanSelectParent());
    panelDebug->ShowHistory();
}

void TFormDiskTreeMap::StartZoomAnimation() {
    // Stop and start restart the 100 ms wait, so the first tick comes a full interval after the
    // last request.
    timerZoomToFile->stop();
    timerZoomToFile->start();
}

void TFormDiskTreeMap::DiskTreeMap_StopZoomAnimation() { timerZoomToFile->stop(); }

void TFormDiskTreeMap::ZoomAnimationTick() {
    bool again = false;
    {
        std::lock_guard lock(host_.Model().csTreemap);
        // The lock is held only for the step itself; the buttons and the timer restart run without
        // it.
        again = navigator_.ZoomAnimationTick();
    }
    UpdateHistoryControls();
    if (again) timerZoomToFile->start();
}

}  // namespace tandrel
