#pragma once
// How one folder grew over the stored snapshots: its totals in every
// snapshot that holds it, oldest first, and its subfolders ranked by growth
// between two of them. Read from the snapshots' folder-totals indexes.
#include <cstdint>
#include <string>
#include <vector>

#include "common/types.h"
#include "common/worker_thread.h"
#include "scan/folder_totals_index.h"

namespace tandrel {

class ScanModel;

struct THistoryPoint {
    std::string snapshotFile;
    TDateTime date = 0;    // when the snapshot was taken
    TFolderTotals totals;  // of the folder
    // Its direct subfolders then, in path order: any two points rank
    // growth without reading their indexes again.
    std::vector<TFolderTotals> children;
};

struct TFolderGrowth {
    std::string path;         // with trailing "/"
    std::int64_t before = 0;  // 0 where the folder did not exist
    std::int64_t after = 0;
    std::int64_t Growth() const { return after - before; }
};

// Snapshots taken from "from" on and before "until"; 0 leaves that end open.
struct THistoryRange {
    TDateTime from = 0;
    TDateTime until = 0;
};

struct TFolderHistory {
    std::vector<THistoryPoint> points;  // oldest first
    // The folder's direct subfolders, largest growth first, from the first
    // point to the last.
    std::vector<TFolderGrowth> growth;
    // "file: reason" for each snapshot left out: another root, or damaged.
    std::vector<std::string> skipped;
};

// The history of folder from the "*.snapshot" files directly in
// snapshotsFolder whose root holds it. Snapshots without an index get one
// (built once, then kept beside them).
TFolderHistory FolderHistory(ScanModel& model, const std::string& snapshotsFolder, const std::string& folder,
                             THistoryRange range, std::size_t topCount = 10);

// The direct subfolders of a folder ranked by growth from before to after,
// largest first, at most topCount of them; folders that did not change are
// left out.
std::vector<TFolderGrowth> GrowthBetween(const THistoryPoint& before, const THistoryPoint& after, std::size_t topCount);

// FolderHistory on a worker. Read the result after the run; the model's
// cancel stops it between snapshots.
class TThreadFolderHistory : public TWorkerThread {
public:
    TThreadFolderHistory(ScanModel& model, std::string snapshotsFolder, std::string folder, THistoryRange range);
    ~TThreadFolderHistory() override;

    TFolderHistory history;

private:
    void Execute() override;

    ScanModel& model_;
    std::string snapshotsFolder_, folder_;
    THistoryRange range_;
};

}  // namespace tandrel
