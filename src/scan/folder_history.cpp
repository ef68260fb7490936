#include "scan/folder_history.h"

#include <algorithm>
#include <map>
#include <utility>

#include "scan/scan_model.h"
#include "scan/snapshot_details.h"

namespace tandrel {

namespace {

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// A snapshot holds the folder when its root is the folder or lies above it.
bool RootHolds(const std::string& root, const std::string& folder) {
    const std::string withSlash = WithSlash(root);
    return folder.compare(0, withSlash.size(), withSlash) == 0;
}

}  // namespace

std::vector<TFolderGrowth> GrowthBetween(const TFolderTotalsIndex& before, const TFolderTotalsIndex& after,
                                         const std::string& folder, std::size_t topCount) {
    std::map<std::string, TFolderGrowth> byPath;
    for (const TFolderTotals* child : before.ChildrenOf(folder)) {
        TFolderGrowth& row = byPath[child->path];
        row.path = child->path;
        row.before = child->size;
    }
    for (const TFolderTotals* child : after.ChildrenOf(folder)) {
        TFolderGrowth& row = byPath[child->path];
        row.path = child->path;
        row.after = child->size;
    }
    std::vector<TFolderGrowth> rows;
    for (auto& [path, row] : byPath)
        if (row.Growth() != 0) rows.push_back(row);
    // Ties keep path order, so the ranking is the same on every run.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TFolderGrowth& a, const TFolderGrowth& b) { return a.Growth() > b.Growth(); });
    if (rows.size() > topCount) rows.resize(topCount);
    return rows;
}

TFolderHistory FolderHistory(ScanModel& model, const std::string& snapshotsFolder, const std::string& folder,
                             THistoryRange range, std::size_t topCount) {
    const std::string wanted = WithSlash(folder);
    TFolderHistory history;
    std::vector<TSnapshotDetails> snapshots = ListSnapshots(model, snapshotsFolder);
    // Oldest first. Dates are kept to the second: scans within one second
    // go by their files' times, then names, so the order never depends on
    // the folder's listing.
    std::sort(snapshots.begin(), snapshots.end(), [](const TSnapshotDetails& a, const TSnapshotDetails& b) {
        if (a.SnapshotCreatedDt != b.SnapshotCreatedDt) return a.SnapshotCreatedDt < b.SnapshotCreatedDt;
        if (a.SnapshotFnDt != b.SnapshotFnDt) return a.SnapshotFnDt < b.SnapshotFnDt;
        return a.SnapshotFn < b.SnapshotFn;
    });
    TFolderTotalsIndex first, last, index;
    for (const TSnapshotDetails& details : snapshots) {
        if (model.StopRequested()) break;
        const TDateTime date = details.SnapshotCreatedDt;
        if ((range.from != 0 && date < range.from) || (range.until != 0 && date >= range.until)) continue;
        if (!RootHolds(details.RootPath, wanted)) {
            history.skipped.push_back(details.SnapshotFn + ": a snapshot of " + details.RootPath);
            continue;
        }
        std::string error;
        if (!LoadFolderTotalsIndex(model, details.SnapshotFn, index, error)) {
            history.skipped.push_back(details.SnapshotFn + ": " + error);
            continue;
        }
        const TFolderTotals* totals = index.Find(wanted);
        if (!totals) continue;  // the folder was not there yet, or no more
        history.points.push_back({details.SnapshotFn, date, *totals});
        if (history.points.size() == 1)
            first = index;
        else
            last = std::move(index);
    }
    if (history.points.size() >= 2) history.growth = GrowthBetween(first, last, wanted, topCount);
    return history;
}

TThreadFolderHistory::TThreadFolderHistory(ScanModel& model, std::string snapshotsFolder, std::string folder,
                                           THistoryRange range)
    : TWorkerThread(&model.ProgressText),
      model_(model),
      snapshotsFolder_(std::move(snapshotsFolder)),
      folder_(std::move(folder)),
      range_(range) {}

TThreadFolderHistory::~TThreadFolderHistory() { WaitFor(); }

void TThreadFolderHistory::Execute() {
    SetProgress("Reading the snapshots' folder totals");
    history = FolderHistory(model_, snapshotsFolder_, folder_, range_);
}

}  // namespace tandrel
