/*
 * Drives one scan run of the treemap's folder. Start refuses while another operation or hand-over
 * is under way, then clears the model and views, prepares the scan and gives a TThreadDiskTreemap
 * job to the runner with tick, done and closed callbacks. During a live scan with auto-update
 * ticked, Tick refreshes the folder views about every second and the map about every three. When
 * the job ends, EndRun sets handingOver_, refreshes the map and views, and defers filtering, the
 * overview and the change watcher to the next turn. FinishRun then clears the flag and calls the
 * caller's callback.
 */
#include "gui/disk/scan_run.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <mutex>

#include "common/date_time.h"
#include "common/message_routines.h"
#include "gui/disk/disk_treemap_view.h"
#include "gui/shell/settings_binding.h"
#include "gui/shell/view_host.h"
#include "gui/widgets/please_wait.h"
#include "platform/file_system.h"
#include "scan/scan_job.h"
#include "scan/scan_model.h"
#include "scan/scan_overview.h"
#include "scan/snapshot_store.h"
#include "scan/tree_edits.h"

namespace tandrel {

namespace {

// Now() counts in days, so this is one second in its units, and the refresh schedules add
// multiples of it.
constexpr double kSecond = 1.0 / 86400;

}  // namespace

TScanRun::TScanRun(TViewHost& host, TFormDiskTreeMap& map, QObject* parent)
    : QObject(parent), host_(host), map_(map), runner_(host, TJobSlot::TreemapScan) {
    setObjectName("ScanRun");
}

TScanRun::~TScanRun() {
    // Set before Stop so the job being waited for sees it and ends.
    host_.Model().AppClosing = true;
    runner_.Stop();
}

void TScanRun::Start(std::function<void()> finished, bool showProgress) {
    ScanModel& model = host_.Model();
    // handingOver_ counts too, so a new run cannot start while the last result is still passing to
    // the views.
    if (host_.OperationInProgress() || handingOver_) {
        Notify("Another operation is in progress");
        return;
    }
    emit RunStarting();
    map_.StopWatcher();
    map_.DiskTreeMap_StopZoomAnimation();
    model.ClearForNewJob();  // a run that ends before its job reports no cancel
    const std::string folder = map_.Folder();
    // An empty folder field ends here without calling finished, while a missing path below calls
    // it at once.
    if (folder.empty()) return;
    const std::string path = ResolveSnapshotPath(model, folder);
    if (!platform::DirectoryExists(path) && !platform::FileExists(path)) {
        if (finished) finished();
        return;
    }
    scanPath_ = path;
    finished_ = std::move(finished);

    map_.SetRunning(true);
    emit SnapshotSavable(false);

    // The views let go of the records and nodes before the reset frees them.
    ResetScanViews();
    // Both timings restart for the new run.
    LongestViewsRefreshMs = FinalViewsRefreshMs = 0;
    map_.DiskTreeMap_NewScan();
    PrepareScan(model, path, map_.IncludeFreeSpace());
    model.HardLinksOnce = host_.Settings().Values().HardLinksOnce;
    map_.DiskTreeMap_Relayout(true);
    RefreshScanViews(false);
    FilterScanViews();
    RefreshOverview();
    auto job = std::make_unique<TThreadDiskTreemap>(model);
    TThreadDiskTreemap& started = *job;
    TJobOptions options{.show = showProgress, .pause = true};
    // The auto-update controls belong to a live scan only, known once the job has started.
    options.setup = [this, &started](TFormPleaseWait& wait) {
        liveScan_ = started.IsLiveScan();
        wait.ShowTreemapControls(liveScan_);
        wait.cbAutoUpdate->setChecked(host_.Settings().Values().AutoUpdateTreemap);
        wait.SetUpdateNow([this] { UpdateNow(); });
    };
    runner_.Run(std::move(job), std::move(options),
                {.tick = [this](TThreadDiskTreemap&) { Tick(); },
                 .done = [this](TThreadDiskTreemap&) { EndRun(); },
                 .closed = [this] { FinishRun(); }});
    model.ProgressText.SetText("Working...");
    // The first statistics refresh comes one second in and the first map refresh three seconds in.
    nextStatisticsRefresh_ = Now() + kSecond;
    nextMapRefresh_ = Now() + 3 * kSecond;
}

void TScanRun::Tick() {
    TFormPleaseWait* wait = runner_.Window();
    // Nothing refreshes during a snapshot load, without a progress window, or with auto-update
    // unticked.
    if (!liveScan_ || !wait || !wait->cbAutoUpdate->isChecked()) return;
    if (Now() >= nextStatisticsRefresh_) RefreshStatisticsDuringScan();
    // Read again because a slow statistics refresh may have just unticked auto-update, which then
    // skips the map refresh in the same tick.
    wait = runner_.Window();
    if (wait && wait->cbAutoUpdate->isChecked() && Now() >= nextMapRefresh_) RefreshDuringScan();
}

// Refreshes slower than 3 s turn auto-update off: the views must not take
// the window away from the user.
void TScanRun::RefreshStatisticsDuringScan() {
    QElapsedTimer clock;
    clock.start();
    {
        std::lock_guard lock(host_.Model().csTreemap);
        RefreshScanViews(false);
    }
    if (clock.elapsed() > 3000 && runner_.Window()) runner_.Window()->cbAutoUpdate->setChecked(false);
    // Scheduled from the end of the refresh, so a slow refresh is not followed at once by the
    // next.
    nextStatisticsRefresh_ = Now() + kSecond;
}

void TScanRun::RefreshDuringScan() {
    QElapsedTimer clock;
    clock.start();
    map_.DiskTreeMap_Relayout(false);
    if (clock.elapsed() > 3000 && runner_.Window()) runner_.Window()->cbAutoUpdate->setChecked(false);
    FilterScanViews();
    RefreshOverview();
    nextMapRefresh_ = Now() + 3 * kSecond;
}

void TScanRun::UpdateNow() {
    ScanModel& model = host_.Model();
    // An empty model has nothing to show; otherwise the lock is held across the whole refresh.
    if (model.DiskTreeMapEntries.Empty()) return;
    std::lock_guard lock(model.csTreemap);
    RefreshScanViews(false);
    map_.DiskTreeMap_Relayout(false);
    FilterScanViews();
    RefreshOverview();
}

void TScanRun::FollowTreeEdits() {
    ScanModel& model = host_.Model();
    // Skipped during a run, whose own end refreshes everything, and when there is no tree.
    if (Running() || model.DiskTreeMapEntries.Empty()) return;
    // The views let go of the records before they are made again.
    ResetScanViews();
    RebuildFolderRecords(model);
    map_.DiskTreeMap_Relayout(false);
    RefreshScanViews(true);
    FilterScanViews();
    RefreshOverview();
}

void TScanRun::ResetScanViews() {
    std::lock_guard lock(host_.Model().csTreemap);
    if (ScanViews.reset) ScanViews.reset();
}

void TScanRun::RefreshScanViews(bool complete) {
    QElapsedTimer clock;
    clock.start();
    {
        std::lock_guard lock(host_.Model().csTreemap);
        if (ScanViews.refresh) ScanViews.refresh(complete);
    }
    // nsecsElapsed keeps fractions of a millisecond. The final pass is stored by itself, while
    // passes during the run keep only the longest.
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (complete) {
        FinalViewsRefreshMs = ms;
    } else {
        LongestViewsRefreshMs = std::max(LongestViewsRefreshMs, ms);
    }
}

void TScanRun::FilterScanViews() {
    if (ScanViews.filter) ScanViews.filter();
}

void TScanRun::RefreshOverview() {
    if (ScanViews.overview) ScanViews.overview();
}

void TScanRun::EndRun() {
    ScanModel& model = host_.Model();
    handingOver_ = true;
    // Only a live scan that left a temporary snapshot file can be saved.
    emit SnapshotSavable(liveScan_ && !model.TempSnapshotFn.empty());
    map_.DiskTreeMap_Relayout(true);
    RefreshScanViews(true);
    // Filtering ten million files takes as long as all of the above: in a
    // turn of its own, the window answers the user in between. A zero delay
    // would come back as a posted event, ahead of input and timers.
    QTimer::singleShot(1, this, [this] {
        if (!host_.Model().AppClosing.load()) {
            FilterScanViews();
            RefreshOverview();
            map_.StartWatcher(scanPath_);
            map_.edSearchTermChange();
            emit ScanEnded(scanPath_, map_.MonitorChanges());
            const bool partial = host_.Model().PartialTree;
            map_.ShowCaption(partial);
            host_.SetStatus(nullptr, partial ? std::string("Partial tree: ") + kPartialTreeText : std::string());
        }
        // Runs even when the app is closing, so handingOver_ clears and the caller's callback
        // still runs.
        FinishRun();
    });
}

void TScanRun::FinishRun() {
    handingOver_ = false;
    map_.SetRunning(false);
    // Moved into a local first, so a callback that starts a new run can set finished_ again while
    // the old callback is still running.
    if (auto finished = std::move(finished_)) finished();
}

}  // namespace tandrel
