#pragma once
// Rebuilds a scan from the lines of a "|files.v2|" section: into the scan
// model (tree) or into flat lists for a comparison. A snapshot is untrusted
// text: malformed lines are skipped and counted, never trusted.
#include <functional>
#include <cstdint>
#include <string>
#include <string_view>

#include "scan/scan_model.h"
#include "scan/snapshot_line_format.h"
#include "scan/snapshot_lines.h"

namespace tandrel {

// What a load had to leave out, and why it failed (empty when it did not).
struct SnapshotLoadReport {
    std::int64_t skippedLines = 0;
    std::string error;
};

// Deeper nesting than any real file system gives is refused: the views walk
// the tree recursively.
inline constexpr int kMaxSnapshotFolderDepth = 4096;

// Reads folder and file lines from the reader's position. With an empty path
// (the job's call) the first folder line is the root and goes into node;
// lines after the root's block are skipped. With a path, the call stops at
// the first folder line not below it (that line is read again next).
TDirectoryStats LoadSnapshotToTreemap(ScanModel& model, SnapshotLineReader& lines, const std::string& path,
                                      TDiskTreeMapEntry* node, TDirectoryEntry* parentRecord,
                                      SnapshotLoadReport* report = nullptr);

// The same into flat lists: one record per folder, one entry per file.
TDirectoryStats LoadSnapshotToLists(ScanModel& model, SnapshotLineReader& lines, const std::string& path,
                                    TOwningStore<TFileEntry>& files, TOwningStore<TDirectoryEntry>& folders,
                                    TDirectoryEntry* parentRecord, SnapshotLoadReport* report = nullptr);

// The totals of every folder, without building anything: folderDone gets
// each folder's path (with trailing "/") and its totals below it, as the
// folder ends (a folder after its subfolders). Only a pathless call (the
// whole body) is supported.
using FolderTotalsSink = std::function<void(const std::string& path, const TDirectoryStats& total)>;
TDirectoryStats LoadSnapshotFolderTotals(ScanModel& model, SnapshotLineReader& lines,
                                         const FolderTotalsSink& folderDone, SnapshotLoadReport* report = nullptr);

// Receives a load's folders and files in order, for a reader that keeps no
// model (the export writer): each folder opens before its files and
// subfolders and closes after them.
class SnapshotTreeVisitor {
public:
    virtual ~SnapshotTreeVisitor() = default;
    // rootPath: the path of the first folder (no trailing "/" but for "/");
    // name: a subfolder's name.
    virtual void OpenRoot(std::string_view rootPath) = 0;
    virtual void OpenFolder(std::string_view name) = 0;
    virtual void File(const SnapshotFileLine& file) = 0;
    virtual void CloseFolder() = 0;
};

// Reads folder and file lines from the reader's position as the tree load
// does (the first folder line is the root), handing them to the visitor.
// A failed load leaves folders open: the visitor's output is then unusable.
TDirectoryStats VisitSnapshotLines(ScanModel& model, SnapshotLineReader& lines, SnapshotTreeVisitor& visitor,
                                   SnapshotLoadReport* report = nullptr);

}  // namespace tandrel
