#pragma once
// The folder totals of one snapshot: every folder's path with the size and
// the file and folder counts below it. Kept beside the snapshot in a small
// file, so a timeline over a year of snapshots reads a few MB instead of
// every body. The snapshot stays the truth: an index that is damaged or was
// made from another state of its snapshot is rebuilt, never trusted.
// Format: docs/folder-index.md.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/worker_thread.h"

namespace tandrel {

class ScanModel;

struct TFolderTotals {
    std::string path;  // with trailing "/"
    std::int64_t size = 0;
    std::int64_t files = 0;
    std::int64_t folders = 0;  // below it, at any depth
};

// Which state of a snapshot file an index was made from.
struct TSnapshotStamp {
    std::int64_t size = 0;
    std::int64_t modified = 0;  // the file's last-write time
    bool operator==(const TSnapshotStamp&) const = default;
};
bool ReadSnapshotStamp(const std::string& snapshotFile, TSnapshotStamp& stamp);

class TFolderTotalsIndex {
public:
    // In byte order of the paths, each once.
    std::vector<TFolderTotals> folders;

    // The folder with that path ("/" at the end or not); null when missing.
    const TFolderTotals* Find(std::string_view path) const;
    // The folders directly below path.
    std::vector<const TFolderTotals*> ChildrenOf(std::string_view path) const;
};

// The index file of a snapshot: its name with ".folders" added.
std::string FolderIndexFileOf(const std::string& snapshotFile);

// Reads the snapshot's body, streamed, into index. False, with the reason,
// for a snapshot that cannot be read or whose body is damaged.
bool BuildFolderTotalsIndex(ScanModel& model, const std::string& snapshotFile, TFolderTotalsIndex& index,
                            std::string& error);
// Written under a temporary name and renamed into place.
bool WriteFolderTotalsIndex(const std::string& indexFile, const TFolderTotalsIndex& index, const TSnapshotStamp& stamp);
// False for an index that is missing, damaged, or made from another state
// of the snapshot than expected.
bool ReadFolderTotalsIndex(const std::string& indexFile, const TSnapshotStamp& expected, TFolderTotalsIndex& index);

// How an index was come by.
enum class TIndexSource { Read, Built };
// The snapshot's index: read when it matches the snapshot, else built and
// written beside it (a folder that cannot be written only costs the next
// call another build). False, with the reason, when the snapshot cannot be
// read.
bool LoadFolderTotalsIndex(ScanModel& model, const std::string& snapshotFile, TFolderTotalsIndex& index,
                           std::string& error, TIndexSource* source = nullptr);

// Makes the index of a snapshot just saved, so no later look at its history
// waits for it. A failure only means it is made on first use.
void KeepFolderTotalsIndex(ScanModel& model, const std::string& snapshotFile);

// One folder of an index and the folders directly below it: what a history
// needs of each snapshot.
struct TFolderSlice {
    bool found = false;  // false: the folder was not in that snapshot
    TFolderTotals folder;
    std::vector<TFolderTotals> children;  // in byte order of the paths
};
TFolderSlice SliceOf(const TFolderTotalsIndex& index, std::string_view folder);

// Reads index after index, keeping its buffers between them. A slice is read
// without building the other folders' paths, but the whole file is checked
// as a full read checks it.
class TFolderIndexReader {
public:
    bool ReadAll(const std::string& indexFile, const TSnapshotStamp& expected, TFolderTotalsIndex& index);
    bool ReadSlice(const std::string& indexFile, const TSnapshotStamp& expected, std::string_view folder,
                   TFolderSlice& slice);
    // The folder's slice of the snapshot's index, which is built and written
    // beside the snapshot first when it is missing, damaged or stale. False,
    // with the reason, when the snapshot cannot be read.
    bool LoadSlice(ScanModel& model, const std::string& snapshotFile, std::string_view folder, TFolderSlice& slice,
                   std::string& error, TIndexSource* source = nullptr);

private:
    template <typename Visit>
    bool Read(const std::string& indexFile, const TSnapshotStamp& expected, Visit&& visit);

    std::string bytes_, payload_, path_;
};

// KeepFolderTotalsIndex on a worker of its own, with a model of its own: the
// window's jobs and their progress are not disturbed. Destroying it stops
// the build and waits for the worker.
class TThreadFolderIndex : public TWorkerThread {
public:
    explicit TThreadFolderIndex(std::string snapshotFile);
    ~TThreadFolderIndex() override;

private:
    void Execute() override;

    std::unique_ptr<ScanModel> model_;
    std::string snapshotFile_;
};

}  // namespace tandrel
