#include "scan/folder_history.h"

#include <algorithm>
#include <map>
#include <utility>

#include "common/paths.h"
#include "common/run_in_parts.h"
#include "scan/scan_model.h"
#include "scan/snapshot_details.h"

namespace tandrel {

namespace {

// A snapshot holds the folder when its root is the folder or lies above it.
bool RootHolds(const std::string& root, const std::string& folder) {
    const std::string withSlash = FolderWithSlash(root);
    return folder.compare(0, withSlash.size(), withSlash) == 0;
}

}  // namespace

std::vector<TFolderGrowth> GrowthBetween(const THistoryPoint& before, const THistoryPoint& after,
                                         std::size_t topCount) {
    // Both lists are in path order: one merge pairs each child's two sizes.
    std::vector<TFolderGrowth> rows;
    auto b = before.children.begin(), a = after.children.begin();
    while (b != before.children.end() || a != after.children.end()) {
        TFolderGrowth row;
        if (a == after.children.end() || (b != before.children.end() && b->path < a->path)) {
            row = {b->path, b->size, 0};
            ++b;
        } else if (b == before.children.end() || a->path < b->path) {
            row = {a->path, 0, a->size};
            ++a;
        } else {
            row = {a->path, b->size, a->size};
            ++a, ++b;
        }
        if (row.Growth() != 0) rows.push_back(std::move(row));
    }
    // Ties keep path order, so the ranking is the same on every run.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TFolderGrowth& x, const TFolderGrowth& y) { return x.Growth() > y.Growth(); });
    if (rows.size() > topCount) rows.resize(topCount);
    return rows;
}

namespace {

// Oldest first. Dates are kept to the second: scans within one second go by
// their files' times, then names, so the order never depends on the
// folder's listing.
void SortOldestFirst(std::vector<TSnapshotDetails>& snapshots) {
    std::sort(snapshots.begin(), snapshots.end(), [](const TSnapshotDetails& a, const TSnapshotDetails& b) {
        if (a.SnapshotCreatedDt != b.SnapshotCreatedDt) return a.SnapshotCreatedDt < b.SnapshotCreatedDt;
        if (a.SnapshotFnDt != b.SnapshotFnDt) return a.SnapshotFnDt < b.SnapshotFnDt;
        return a.SnapshotFn < b.SnapshotFn;
    });
}

// One snapshot's part of a history: its slice, or why it has none.
struct TSnapshotSlice {
    const TSnapshotDetails* details = nullptr;
    TFolderSlice slice;
    bool read = false;
    std::string error;
};

// Indexes that must be built come from the snapshots' bodies, the slow part
// of a first history: they are built on every core.
void BuildMissing(ScanModel& model, std::vector<TSnapshotSlice*>& missing, const std::string& wanted) {
    RunInParts(missing.size(), 1, [&](std::size_t begin, std::size_t end) {
        TFolderIndexReader reader;
        for (std::size_t i = begin; i < end && !model.StopRequested(); ++i) {
            TSnapshotSlice& one = *missing[i];
            one.read = reader.LoadSlice(model, one.details->SnapshotFn, wanted, one.slice, one.error);
        }
    });
}

}  // namespace

TFolderHistory FolderHistory(ScanModel& model, const std::string& snapshotsFolder, const std::string& folder,
                             THistoryRange range, std::size_t topCount) {
    const std::string wanted = FolderWithSlash(folder);
    TFolderHistory history;
    std::vector<TSnapshotDetails> snapshots = ListSnapshots(model, snapshotsFolder);
    SortOldestFirst(snapshots);
    std::vector<TSnapshotSlice> slices;
    slices.reserve(snapshots.size());
    for (const TSnapshotDetails& details : snapshots) {
        const TDateTime date = details.SnapshotCreatedDt;
        if ((range.from != 0 && date < range.from) || (range.until != 0 && date >= range.until)) continue;
        if (!RootHolds(details.RootPath, wanted)) {
            history.skipped.push_back(details.SnapshotFn + ": a snapshot of " + details.RootPath);
            continue;
        }
        slices.emplace_back().details = &details;
    }
    // Kept indexes first; those missing or stale are built after, together.
    TFolderIndexReader reader;
    std::vector<TSnapshotSlice*> missing;
    for (TSnapshotSlice& one : slices) {
        if (model.StopRequested()) break;
        TSnapshotStamp stamp;
        one.read = ReadSnapshotStamp(one.details->SnapshotFn, stamp) &&
                   reader.ReadSlice(FolderIndexFileOf(one.details->SnapshotFn), stamp, wanted, one.slice);
        if (!one.read) missing.push_back(&one);
    }
    BuildMissing(model, missing, wanted);
    if (model.StopRequested()) return history;

    for (TSnapshotSlice& one : slices) {
        if (!one.read) {
            history.skipped.push_back(one.details->SnapshotFn + ": " + one.error);
            continue;
        }
        if (!one.slice.found) continue;  // the folder was not there yet, or no more
        history.points.push_back(
            {one.details->SnapshotFn, one.details->SnapshotCreatedDt, one.slice.folder, std::move(one.slice.children)});
    }
    if (history.points.size() >= 2)
        history.growth = GrowthBetween(history.points.front(), history.points.back(), topCount);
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
