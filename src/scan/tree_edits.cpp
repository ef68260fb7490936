#include "scan/tree_edits.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "common/paths.h"
#include "platform/file_system.h"
#include "scan/folder_records.h"
#include "scan/folder_visit.h"
#include "scan/snapshot_line_format.h"

namespace tandrel {

namespace {

bool IsFolderNode(const TDiskTreeMapEntry* node) {
    return node->EntryType == EntryType_Root || node->EntryType == EntryType_Directory;
}

// The names of path below the root's path, or false when path is not the
// root or inside it.
bool NamesBelowRoot(const TDiskTreeMapEntry* root, std::string_view path, std::vector<std::string_view>& names) {
    const std::string rootPath = RemoveTrailingBackslash(root->Name);
    if (path.size() > 1 && path.back() == platform::PathDelim) path.remove_suffix(1);
    if (path.size() < rootPath.size() || path.substr(0, rootPath.size()) != rootPath)
        return false;
    std::string_view rest = path.substr(rootPath.size());
    // "/a/bc" is not inside "/a/b"; the root "/" is followed by names directly.
    if (!rest.empty() && rootPath != "/" && rest.front() != platform::PathDelim) return false;
    names.clear();
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(platform::PathDelim);
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const std::size_t end = rest.find(platform::PathDelim);
        names.push_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    return true;
}

TDiskTreeMapEntry* Child(TDiskTreeMapEntry* folder, std::string_view name, bool folderOnly) {
    for (TDiskTreeMapEntry* child : folder->ChildrenEntries) {
        if (folderOnly && !IsFolderNode(child)) continue;
        if (child->Name == name) return child;
    }
    return nullptr;
}

std::string LastName(const std::string& path) { return ExtractFileName(RemoveTrailingBackslash(path)); }

// Empties a node that left the tree; its memory goes with the next scan.
void MakeHusk(TDiskTreeMapEntry* node) {
    node->Name = std::string();
    node->EntryType = EntryType_Unknown;
    node->ParentNodeIdx = nullptr;
    node->SizeTotal = 0;
    node->DateM = 0;
    node->_Selected = node->_SearchResult = node->_Modified = false;
    node->_BoxInfo.reset();
    node->ChildrenEntries.release();
}

bool Gone(const std::string& path) { return !platform::FileExists(path) && !platform::DirectoryExists(path); }

// A folder a scan enters: links to folders are left out.
bool IsRealFolder(const std::string& path) {
    return platform::DirectoryExists(path) && !(platform::GetAttributes(path) & platform::FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

TDiskTreeMapEntry* FolderLookup(ScanModel& model, const std::string& path) {
    TDiskTreeMapEntry* node = model.Root();
    std::vector<std::string_view> names;
    if (!node || !NamesBelowRoot(node, path, names)) return nullptr;
    for (std::string_view name : names) {
        node = Child(node, name, true);
        if (!node) return nullptr;
    }
    return node;
}

TDiskTreeMapEntry* NodeLookup(ScanModel& model, const std::string& path) {
    const std::string item = RemoveTrailingBackslash(path);
    const std::size_t slash = item.rfind(platform::PathDelim);
    if (slash == std::string::npos || slash + 1 == item.size()) return nullptr;
    TDiskTreeMapEntry* folder = FolderLookup(model, slash == 0 ? "/" : item.substr(0, slash));
    return folder ? Child(folder, std::string_view(item).substr(slash + 1), false) : nullptr;
}

bool IsInsideTree(ScanModel& model, const std::string& path) {
    std::vector<std::string_view> names;
    return model.Root() && NamesBelowRoot(model.Root(), path, names);
}

std::vector<TDiskChange> ExpandAddedFolders(const TStopToken& stop, ScanModel& model,
                                           const std::vector<TDiskChange>& changes) {
    std::vector<TDiskChange> expanded;
    for (const TDiskChange& change : changes) {
        const bool folder = change.operation == TFileOperation::foAdded && IsRealFolder(change.path);
        if (!folder || !IsInsideTree(model, change.path)) {
            expanded.push_back(change);
            continue;
        }
        FolderVisitor visitor;
        // Each folder too, so an empty one that arrived is in the tree as a scan would have it.
        visitor.enter = [&expanded](const std::string& folder) {
            expanded.push_back({TFileOperation::foAdded, folder, {}});
            return true;
        };
        visitor.file = [&expanded](const std::string& path, const platform::FindRecord&) {
            expanded.push_back({TFileOperation::foAdded, path, {}});
        };
        // Arrivals are mostly small and come many to a batch: listing threads
        // would cost a small folder's walk several times what its listing does.
        FolderWalkOptions options;
        options.order = SubfolderOrder::Enumeration;
        options.threads = 0;
        VisitFolderTree(stop, RemoveTrailingBackslash(change.path), visitor, std::move(options));
    }
    return expanded;
}

namespace {

// The edits of one batch: children found through a per-folder index by
// name (exactly: "readme" and "README" are two files), sizes propagated
// without sorting, and the folders whose sizes changed sorted once when the
// batch ends.
class TTreeEditBatch {
public:
    explicit TTreeEditBatch(ScanModel& model) : model_(model) {}

    bool Apply(const TDiskChange& change) {
        switch (change.operation) {
            case TFileOperation::foAdded:
                if (IsRealFolder(change.path)) return FolderAdd(change.path);
                return platform::FileExists(change.path) && FileUpdate(change.path);
            case TFileOperation::foModified:
                return platform::FileExists(change.path) && FileUpdate(change.path);
            case TFileOperation::foRemoved:
                return Gone(change.path) && SubtreeRemoval(change.path);
            case TFileOperation::foRenamed:
                return Gone(change.path) && NodeRename(change.path, change.newPath);
        }
        return false;
    }

    void Finish() {
        for (TDiskTreeMapEntry* folder : resized_) {
            folder->_Modified = true;
            folder->SortDiskTreeMapChildren();
        }
        resized_.clear();
    }

private:
    using Names = std::unordered_map<std::string, std::vector<TDiskTreeMapEntry*>>;

    Names& Index(TDiskTreeMapEntry* folder) {
        auto [it, made] = index_.try_emplace(folder);
        if (made)
            for (TDiskTreeMapEntry* child : folder->ChildrenEntries)
                it->second[child->Name].push_back(child);
        return it->second;
    }

    // The first child of that name in child order, as the unindexed lookup finds it.
    TDiskTreeMapEntry* Child(TDiskTreeMapEntry* folder, std::string_view name, bool folderOnly) {
        Names& names = Index(folder);
        const auto it = names.find(std::string(name));
        if (it == names.end()) return nullptr;
        TDiskTreeMapEntry* first = nullptr;
        std::size_t firstPlace = 0;
        for (TDiskTreeMapEntry* candidate : it->second) {
            if (folderOnly && !IsFolderNode(candidate)) continue;
            if (it->second.size() == 1) return candidate;
            // One name held twice (a file and a folder met apart): the earlier child wins.
            const auto& children = folder->ChildrenEntries;
            const std::size_t place =
                static_cast<std::size_t>(std::find(children.begin(), children.end(), candidate) - children.begin());
            if (!first || place < firstPlace) first = candidate, firstPlace = place;
        }
        return first;
    }

    void AddChild(TDiskTreeMapEntry* folder, TDiskTreeMapEntry* child) {
        folder->ChildrenEntries.push_back(child);
        Index(folder)[child->Name].push_back(child);
    }

    TDiskTreeMapEntry* Folder(const std::string& path, bool make) {
        TDiskTreeMapEntry* node = model_.Root();
        std::vector<std::string_view> names;
        if (!node || !NamesBelowRoot(node, path, names)) return nullptr;
        for (std::string_view name : names) {
            if (TDiskTreeMapEntry* next = Child(node, name, true)) {
                node = next;
                continue;
            }
            if (!make) return nullptr;
            ++foldersMade_;
            TDiskTreeMapEntry* folder = model_.DiskTreeMapEntries.Add();
            folder->Name = std::string(name);
            folder->EntryType = EntryType_Directory;
            folder->ParentNodeIdx = node;
            folder->_Level = static_cast<std::int16_t>(node->_Level + 1);
            AddChild(node, folder);
            node = folder;
        }
        return node;
    }

    TDiskTreeMapEntry* Node(const std::string& path) {
        const std::string item = RemoveTrailingBackslash(path);
        const std::size_t slash = item.rfind(platform::PathDelim);
        if (slash == std::string::npos || slash + 1 == item.size()) return nullptr;
        TDiskTreeMapEntry* folder = Folder(slash == 0 ? "/" : item.substr(0, slash), false);
        return folder ? Child(folder, std::string_view(item).substr(slash + 1), false) : nullptr;
    }

    void Propagate(TDiskTreeMapEntry* node, std::int64_t difference) {
        for (TDiskTreeMapEntry* ancestor = node->ParentNodeIdx; ancestor; ancestor = ancestor->ParentNodeIdx) {
            ancestor->SizeTotal += difference;
            resized_.insert(ancestor);
        }
    }

    // A folder node for an arrived folder (and the folders above it); true when one was made.
    bool FolderAdd(const std::string& path) {
        const int before = foldersMade_;
        return Folder(RemoveTrailingBackslash(path), true) && foldersMade_ != before;
    }

    bool FileUpdate(const std::string& path) {
        const std::string item = RemoveTrailingBackslash(path);
        TDiskTreeMapEntry* folder = Folder(ExtractFilePath(item), true);
        if (!folder) return false;
        platform::FindRecord record;
        const std::int64_t size = platform::GetFindRecord(item, record) ? record.size : 0;
        const std::string name = LastName(item);
        TDiskTreeMapEntry* node = Child(folder, name, false);
        std::int64_t difference = size;
        if (node) {
            difference = size - node->SizeTotal;
        } else {
            node = model_.DiskTreeMapEntries.Add();
            node->Name = name;
            node->EntryType = EntryType_File;
            node->ParentNodeIdx = folder;
            node->_Level = static_cast<std::int16_t>(folder->_Level + 1);
            AddChild(folder, node);
        }
        node->SizeTotal = size;
        // The date a scan would read, not the zero date.
        node->DateM = ScanTimeToDateTime(record.lastWriteTime);
        if (difference != 0) Propagate(node, difference);
        return true;
    }

    bool SubtreeRemoval(const std::string& path) {
        TDiskTreeMapEntry* node = Node(path);
        if (!node || node == model_.FreeSpaceEntry) return false;
        Propagate(node, -node->SizeTotal);
        Detach(node);
        std::vector<TDiskTreeMapEntry*> pending{node};
        while (!pending.empty()) {
            TDiskTreeMapEntry* next = pending.back();
            pending.pop_back();
            pending.insert(pending.end(), next->ChildrenEntries.begin(), next->ChildrenEntries.end());
            index_.erase(next);
            resized_.erase(next);
            MakeHusk(next);
        }
        return true;
    }

    // Takes the node out of its folder's children and name index.
    void Detach(TDiskTreeMapEntry* node) {
        TDiskTreeMapEntry* parent = node->ParentNodeIdx;
        auto& siblings = parent->ChildrenEntries;
        siblings.erase(std::find(siblings.begin(), siblings.end(), node));
        Names& names = Index(parent);
        auto& same = names[node->Name];
        same.erase(std::find(same.begin(), same.end(), node));
        if (same.empty()) names.erase(node->Name);
    }

    // The node takes the new path's name and, when the new path lies in
    // another folder of the tree, moves there with its sizes, as a scan
    // would find it. An item the rename replaced leaves the tree.
    bool NodeRename(const std::string& oldPath, const std::string& newPath) {
        TDiskTreeMapEntry* node = Node(oldPath);
        const std::string item = RemoveTrailingBackslash(newPath);
        const std::string name = LastName(item);
        if (!node || name.empty()) return false;
        // Gone from the new name too, or out of the tree: it left.
        if (!platform::PathExists(item)) return SubtreeRemoval(oldPath);
        TDiskTreeMapEntry* folder = Folder(ExtractFilePath(item), true);
        if (!folder) return SubtreeRemoval(oldPath);
        for (TDiskTreeMapEntry* up = folder; up; up = up->ParentNodeIdx)
            if (up == node) return false;  // into itself: not what the disk did
        if (TDiskTreeMapEntry* replaced = Child(folder, name, false); replaced && replaced != node)
            SubtreeRemoval(item);
        Propagate(node, -node->SizeTotal);
        Detach(node);
        node->Name = name;
        node->ParentNodeIdx = folder;
        node->_Level = static_cast<std::int16_t>(folder->_Level + 1);
        AddChild(folder, node);
        Propagate(node, node->SizeTotal);
        return true;
    }

    ScanModel& model_;
    int foldersMade_ = 0;
    std::unordered_map<TDiskTreeMapEntry*, Names> index_;
    std::unordered_set<TDiskTreeMapEntry*> resized_;
};

}  // namespace

bool ApplyDiskChange(const TStopToken& stop, ScanModel& model, const TDiskChange& change) {
    return ApplyDiskChangeBatch(stop, model, {change});
}

bool ApplyDiskChangeBatch(const TStopToken& stop, ScanModel& model, const std::vector<TDiskChange>& changes) {
    TTreeEditBatch batch(model);
    bool changed = false;
    for (const TDiskChange& change : ExpandAddedFolders(stop, model, changes)) changed |= batch.Apply(change);
    batch.Finish();
    return changed;
}

namespace {

// The records of a folder node and everything below it, in a scan's order:
// the folder's record before its subfolders', its "[files]" record after them.
TDirectoryStats AddFolderRecords(ScanModel& model, TDiskTreeMapEntry& folder, TDirectoryEntry* parentRecord,
                                 int level) {
    // The root node holds the scanned path as the scan named the root record.
    TDirectoryEntry* record = AddTreeFolderRecord(model, parentRecord, folder.Name.view());
    TDirectoryStats own, total;
    for (TDiskTreeMapEntry* child : folder.ChildrenEntries) {
        if (child->EntryType == EntryType_File) {
            own.FilesCount++;
            own.Size += child->SizeTotal;
        } else if (child->EntryType == EntryType_Directory) {
            own.DirectoriesCount++;
            total.Add(AddFolderRecords(model, *child, record, level + 1));
        }
    }
    total.Add(own);
    CompleteFolderRecord(*record, total, own, level);
    // Moved counters send the next refresh through the record's children.
    record->_ModifiedCount = 1;
    AddFilesRecord(model, *record);
    return total;
}

}  // namespace

void RebuildFolderRecords(ScanModel& model) {
    std::lock_guard<std::recursive_mutex> lock(model.csTreemap);
    model.ResetDirectoryEntries();
    if (TDiskTreeMapEntry* root = model.Root()) AddFolderRecords(model, *root, nullptr, 0);
}

}  // namespace tandrel
