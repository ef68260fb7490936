/*
 * Finds the folders under a root that deleting files left empty, working upward from the folders
 * the files were deleted from. Candidates are judged deepest first, and each folder found empty
 * queues its parent, so a parent is judged only after its emptied children. The shared empty set
 * lets a folder count as empty when it holds nothing but folders already in that set.
 * RemoveEmptiedFolders removes such a list innermost first.
 */
#include "compare/emptied_folders.h"

#include <algorithm>
#include <map>
#include <set>

#include "common/paths.h"
#include "platform/file_system.h"

namespace tandrel {

namespace {

// Depth is the count of '/', so "/r/a/b/" gives 4; it is used only to order folders.
std::size_t Depth(const std::string& folder) { return static_cast<std::size_t>(std::count(folder.begin(), folder.end(), '/')); }

// Whether the folder holds nothing but folders already found empty.
bool EmptyBut(const std::string& folder, const std::set<std::string>& empty) {
    platform::FolderEnumerator items(folder);
    if (!items.IsOpen()) return false;  // unreadable: not known to be empty
    platform::FindRecord record;
    while (items.Next(record)) {
        // A file or a reparse point keeps the folder; a reparse point is never looked into.
        if (!record.IsDirectory() || record.IsReparsePoint()) return false;
        if (!empty.contains(folder + record.name + "/")) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> FoldersEmptiedBelow(const std::string& root, const std::vector<std::string>& deletedFrom) {
    const std::string top = AddTrailingBackslash(root);
    // Deepest first, so a folder is judged after every folder inside it.
    std::multimap<std::size_t, std::string, std::greater<>> pending;
    std::set<std::string> seen;
    auto add = [&](const std::string& folder) {
        // Rejects the root itself and anything outside it, so the climb stops below the root.
        if (folder.size() <= top.size() || folder.compare(0, top.size(), top) != 0) return;
        // Several deleted files may share a folder, and sibling folders queue the same parent;
        // seen keeps each folder to one check.
        if (seen.insert(folder).second) pending.emplace(Depth(folder), folder);
    };
    for (const std::string& folder : deletedFrom) add(AddTrailingBackslash(folder));
    std::set<std::string> empty;
    while (!pending.empty()) {
        // Copied before the erase, which frees the node the reference points into.
        const std::string folder = pending.begin()->second;
        pending.erase(pending.begin());
        if (!EmptyBut(folder, empty)) continue;
        empty.insert(folder);
        // The trailing separator is cut so ExtractFilePath yields the holding folder, not the
        // folder itself.
        add(ExtractFilePath(folder.substr(0, folder.size() - 1)));
    }
    return {empty.begin(), empty.end()};
}

int RemoveEmptiedFolders(const std::vector<std::string>& folders) {
    std::vector<std::string> innermostFirst = folders;
    // Deepest first, so a child is removed before its parent is tried.
    std::sort(innermostFirst.begin(), innermostFirst.end(),
              [](const std::string& a, const std::string& b) { return Depth(a) > Depth(b); });
    int removed = 0;
    for (const std::string& folder : innermostFirst) {
        // rmdir: a folder something was put into meanwhile is not removed.
        if (platform::RemoveFolder(folder)) ++removed;
    }
    return removed;
}

}  // namespace tandrel
