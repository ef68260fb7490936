#pragma once
// The folder totals of one snapshot: every folder's path with the size and
// the file and folder counts below it. Kept beside the snapshot in a small
// file, so a timeline over a year of snapshots reads a few MB instead of
// every body. The snapshot stays the truth: an index that is damaged or was
// made from another state of its snapshot is rebuilt, never trusted.
// Format: docs/folder-index.md.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// How LoadFolderTotalsIndex came by its index.
enum class TIndexSource { Read, Built };
// The snapshot's index: read when it matches the snapshot, else built and
// written beside it (a folder that cannot be written only costs the next
// call another build). False, with the reason, when the snapshot cannot be
// read.
bool LoadFolderTotalsIndex(ScanModel& model, const std::string& snapshotFile, TFolderTotalsIndex& index,
                           std::string& error, TIndexSource* source = nullptr);

}  // namespace tandrel
