/*
 * Two entry points to the shared folder walk over one path. One fills a treemap subtree under an
 * existing node through TreeSink; the other collects file and folder records into owning stores
 * through ListSink. Both report unreadable folders and take folder links as entries.
 */
#include "scan/disk_scanner.h"

#include "scan/folder_walk.h"
#include "scan/scan_sinks.h"

namespace tandrel {

TDirectoryStats ScanDirectoryToTreemap(ScanModel& model, const std::string& path, TDiskTreeMapEntry* node,
                                       TDirectoryEntry* parentRecord, const platform::FindRecord& find,
                                       HardLinkSet* hardLinks) {
    // With no node to fill, nothing is walked and the stats are empty.
    if (!node) return {};
    TreeSink sink(model);
    FolderWalkOptions options;
    options.hardLinks = hardLinks;
    options.folderLinksAsEntries = true;
    options.unreadable = ReportUnreadableFolder;
    FolderWalk<TreeSink> walk(model, sink, path, std::move(options));
    // An empty name in find means no record was given. Otherwise a copy is passed, because Run
    // takes a mutable pointer and find is const.
    platform::FindRecord own = find;
    return walk.Run(TreeSink::Folder{node, parentRecord, nullptr}, find.name.empty() ? nullptr : &own);
}

TDirectoryStats ScanDirectoryToLists(ScanModel& model, const std::string& path, TOwningStore<TFileEntry>& files,
                                     TOwningStore<TDirectoryEntry>& folders, TDirectoryEntry* parentRecord) {
    ListSink sink(model, files, folders);
    FolderWalkOptions options;
    options.folderLinksAsEntries = true;  // as the tree of a snapshot lists them
    options.unreadable = ReportUnreadableFolder;
    FolderWalk<ListSink> walk(model, sink, path, std::move(options));
    return walk.Run(ListSink::Folder{parentRecord, nullptr});
}

}  // namespace tandrel
