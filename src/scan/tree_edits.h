#pragma once
// Edits of the scanned node tree after the disk changed under it: a file
// added or grown, a subtree removed, a node renamed. The change watcher and
// the file operations both report changes this way, so the map follows the
// disk without a new scan. The edits change the node tree; the folder records
// of the statistics are then made again from it (RebuildFolderRecords), so
// every view shows the same tree.
//
// A removed node stays in the node store as a husk (EntryType_Unknown, no
// parent, no name, no children) until the next scan, so a pointer somebody
// still holds never dangles; holders re-check with IsRemovedNode.
//
// Every function expects the caller to hold the model's csTreemap.
#include <string>
#include <vector>

#include "common/stop_token.h"
#include "scan/scan_model.h"

namespace tandrel {

enum class TFileOperation { foAdded, foRemoved, foModified, foRenamed };

struct TDiskChange {
    TFileOperation operation = TFileOperation::foModified;
    std::string path;     // the item, or for a rename its old path
    std::string newPath;  // a rename's new path
};

inline bool IsRemovedNode(const TDiskTreeMapEntry* node) {
    return node && node->EntryType == EntryType_Unknown && !node->ParentNodeIdx;
}

// The folder node (root or folder) of a full path, one trailing "/" ignored;
// nullptr when the tree has none. Names compare exactly, as the file system
// compares them.
TDiskTreeMapEntry* FolderLookup(ScanModel& model, const std::string& path);
// The node of a full path: a child of the folder of its folder part.
TDiskTreeMapEntry* NodeLookup(ScanModel& model, const std::string& path);

// True when the path is the scanned folder or lies below it.
bool IsInsideTree(ScanModel& model, const std::string& path);
// Additions of whole folders inside the tree (a copy or move that landed
// there) become additions of each folder and every file below them, the way
// a folder that arrived shows on the map; the walk neither follows links to folders nor
// enters other file systems. Every other change passes unchanged. A stop
// ends the walks: a folder adds the files walked until then.
std::vector<TDiskChange> ExpandAddedFolders(const TStopToken& stop, ScanModel& model,
                                           const std::vector<TDiskChange>& changes);

// A batch of changes in their order, each checked against the disk first so
// that a report already out of date changes nothing:
// - an added or modified path must be an existing file: its node is made or
//   resized, every ancestor following, and dated from the file system as a
//   scan dates it; an added folder that is no link gets its (empty) node;
// - a removed path must be gone: the node and everything below it leave;
// - a rename's old path must be gone: the node takes the new name and, when
//   the new path lies in another folder, moves there with its sizes; it
//   leaves the tree when the new path is outside it or gone too, and an item
//   the rename replaced leaves.
// Added folders are expanded first. Each folder's children are indexed by
// name for the batch and the children of a resized folder re-sorted once at
// its end: a program writing thousands of files into one folder costs
// thousands of lookups, not thousands of scans and sorts of that folder.
// True when the tree changed. The stop is the expansion's.
bool ApplyDiskChangeBatch(const TStopToken& stop, ScanModel& model, const std::vector<TDiskChange>& changes);
// One change: a batch of one.
bool ApplyDiskChange(const TStopToken& stop, ScanModel& model, const TDiskChange& change);

// Makes the folder records again from the node tree, as a scan of that tree
// leaves them: one per folder with its totals, counts and level, and its
// "[files]" record, queued for the tree-size view and marked for the
// children re-sort. The old records are freed: every view must have let go
// of them first.
void RebuildFolderRecords(ScanModel& model);

}  // namespace tandrel
