#pragma once
// The folder walk for work that keeps no model: a call per folder and per
// file of a tree, in the walk's order (pre-order, a folder's files before its
// subfolders), stopped through the token like every other walk. Links to
// folders are not followed and other file systems are not entered.
#include <chrono>
#include <functional>
#include <string>

#include "common/stop_token.h"
#include "platform/file_system.h"
#include "scan/folder_walk.h"

namespace tandrel {

struct FolderVisitor {
    // Each folder, the root first, before it is listed; its path has no
    // trailing "/" (unless the root was given with one). False leaves the
    // folder and everything below it out. Unset: every folder is entered.
    std::function<bool(const std::string& folder)> enter;
    // Each entry of an entered folder that is not a folder (a link to a file
    // included), with its full path.
    std::function<void(const std::string& path, const platform::FindRecord& entry)> file;
};

// Walks root and every folder below it. options.order and options.threads
// as for FolderWalk; with no listing threads a folder is listed only once
// enter has seen it.
void VisitFolderTree(const TStopToken& stop, const std::string& root, const FolderVisitor& visitor,
                     FolderWalkOptions options = {});

// What a folder holds, counted as a scan counts it: bytes, files (links to
// folders among them) and folders below it. Counting stops once budget has
// passed; complete is then false and the figures are what was reached.
struct TFolderContents {
    TDirectoryStats stats;
    bool complete = true;
};
TFolderContents CountFolderContents(const std::string& folder, std::chrono::milliseconds budget);

}  // namespace tandrel
