// The treemap's context menu: opening, locating, zooming, tools in the
// node's folder and the file operations, for the node under the pointer.
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <algorithm>

#include "common/compare.h"
#include "common/format_numbers.h"
#include "common/message_routines.h"
#include "gui/disk/disk_treemap_view.h"
#include "gui/disk/treemap_painter.h"
#include "gui/disk/treemap_surface.h"
#include "gui/shell/shell_services.h"
#include "gui/shell/view_host.h"
#include "platform/file_system.h"
#include "scan/scan_model.h"

namespace tandrel {

namespace {
// Big enough to find one's way, small enough for a menu.
constexpr std::size_t kMostSubfolders = 51;
}  // namespace

void TFormDiskTreeMap::CreateContextMenu() {
    popupTreeMap = new QMenu(imageDiskTreemap);
    popupTreeMap->setObjectName("popupTreeMap");
    // Adds an action under its object name; handler is any callable that addAction accepts.
    auto item = [this](const char* name, const QString& caption, auto handler) {
        QAction* action = popupTreeMap->addAction(caption, this, handler);
        action->setObjectName(name);
        return action;
    };
    // The selected path, read when the item is chosen: the menu may outlive a scan.
    auto path = [this] { return selectedPath_; };

    // A disabled header whose text popupTreeMapPopup sets to the node's size and path.
    piTreemapCurrentItem = item("piTreemapCurrentItem", {}, [] {});
    piTreemapCurrentItem->setEnabled(false);
    popupTreeMap->addSeparator();
    piOpen = item("piOpen", "Open folder", [path] { ShellOpen(path()); });
    item("piLocate", "Show in file manager", [path] { ShellLocate(path()); });
    popupTreeMap->addSeparator();
    // The folder entry zooms to the node under the pointer itself.
    piZoomToSelectedFolder = item("piZoomToSelectedFolder", "Zoom to folder", [this] {
        std::lock_guard lock(host_.Model().csTreemap);
        AnimatedZoom(navigator_.CurrentNode, false);
    });
    // The file entry passes toParent, so the zoom goes to the folder holding the file;
    // popupTreeMapPopup never shows both same-named entries at once.
    piZoomToFileContainer = item("piZoomToFileContainer", "Zoom to folder", [this] {
        std::lock_guard lock(host_.Model().csTreemap);
        AnimatedZoom(navigator_.CurrentNode, true);
    });
    // Filled anew by FillZoomToChild each time the menu opens on a folder.
    piZoomToChild = popupTreeMap->addMenu("Zoom to subfolder");
    piZoomToChild->setObjectName("piZoomToChild");
    piZoomToFile = item("piZoomToFile", "Zoom to file", [this] {
        std::lock_guard lock(host_.Model().csTreemap);
        AnimatedZoom(navigator_.CurrentNode, false);
    });
    popupTreeMap->addSeparator();
    piTreemapHere = item("piTreemapHere", "Treemap here", [path] { StartTreemapHere(path()); });
    piTimeline =
        item("piTimeline", "Timeline", [this, path] { emit TimelineRequested(QByteArray::fromStdString(path())); });
    item("piCommandPromptHere", "Open terminal here", [path] {
        if (!ShellCommandPromptHere(path())) ShowError("No terminal program found");
    });
    piQuorvelHere = item("piQuorvelHere", "Quorvel here", [path] {
        if (const std::string message = StartCompanionTool(path()); !message.empty()) ShowInfo(message);
    });
    popupTreeMap->addSeparator();
    popupTreeMap->addSeparator();
    item("piRename", "Rename...", [this, path] {
        if (!path().empty()) host_.RenameFileDialog(path());
    });
    item("piCopyTo", "Copy to...", [this, path] { host_.FileOperation(TFileAction::Copy, {path()}); });
    item("piMoveTo", "Move to...", [this, path] { host_.FileOperation(TFileAction::Move, {path()}); });
    // Delete puts the item in the trash; deleting for good is its own command.
    const auto deleteItem = [this, path](bool permanently) {
        if (const std::string item = path(); !item.empty())
            host_.FileOperation(permanently ? TFileAction::DeletePermanently : TFileAction::Delete, {item});
    };
    // Both menu actions and the map's delete-key signal go through deleteItem, and an empty path
    // does nothing.
    QAction* trash = item("piDelete", "Delete", [deleteItem] { deleteItem(false); });
    QAction* permanent = item("piDeletePermanently", "Delete permanently", [deleteItem] { deleteItem(true); });
    // Shown in the menu; the map's own key handling does the work.
    trash->setShortcut(QKeySequence::Delete);
    permanent->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    // The widget context keeps these shortcuts from firing while the menu is closed, so the key is
    // handled once, through surfaceDeleteKey.
    for (QAction* action : {trash, permanent}) action->setShortcutContext(Qt::WidgetShortcut);
    connect(imageDiskTreemap, &TTreemapSurface::surfaceDeleteKey, this, deleteItem);
    popupTreeMap->addSeparator();
    item("piCopyFilename", "Copy filename", [this] {
        std::lock_guard lock(host_.Model().csTreemap);
        // Reads CurrentNode under the lock instead of the cached path.
        if (navigator_.CurrentNode) CopyFilenameToClipboard(GetNodeFullPath(host_.Model(), navigator_.CurrentNode));
    });
    item("piShellProperties", "Properties", [this, path] {
        if (!path().empty()) ShellProperties(path(), host_.HostWindow());
    });

    imageDiskTreemap->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(imageDiskTreemap, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The menu opens only when popupTreeMapPopup has found a node under the pointer.
        if (popupTreeMapPopup(pos)) popupTreeMap->popup(imageDiskTreemap->mapToGlobal(pos));
    });
}

bool TFormDiskTreeMap::popupTreeMapPopup(QPoint pos) {
    ScanModel& model = host_.Model();
    std::lock_guard lock(model.csTreemap);
    // No menu appears until the map holds more than one entry and its root has box info.
    if (model.DiskTreeMapEntries.Count() <= 1 || !Root() || !Root()->_BoxInfo) return false;
    // Hover sets HoveredNode for pos, and that node becomes the current node that the menu's items
    // act on.
    Hover(pos);
    TDiskTreeMapEntry* current = navigator_.HoveredNode;
    if (!current) return false;
    navigator_.CurrentNode = current;
    // Cached so that the items read the path when chosen, without taking the lock.
    selectedPath_ = GetNodeFullPath(model, current);

    piTreemapCurrentItem->setText(QString::fromStdString(FormatBytes(current->SizeTotal) + ", " + selectedPath_));
    // Whether the path exists as a file on disk decides between the file and folder sets of items.
    const bool file = platform::FileExists(selectedPath_);
    piOpen->setText(file ? "Open / Execute file" : "Open folder");
    piZoomToFileContainer->setVisible(file);
    piZoomToFile->setVisible(file);
    piZoomToSelectedFolder->setVisible(!file);
    piTreemapHere->setVisible(!file);
    piTimeline->setVisible(!file);
    // Offered only where the companion tool is installed.
    piQuorvelHere->setVisible(!CompanionToolPath().empty());
    // The node is selected on the map too, and the parent button and the screen follow the new
    // selection.
    navigator_.SelectNode(current);
    bSelectParent->setEnabled(navigator_.CanSelectParent());
    DiskTreeMap_UpdateScreen();

    piZoomToChild->menuAction()->setVisible(!file);
    if (!file) FillZoomToChild(current);
    return true;
}

void TFormDiskTreeMap::FillZoomToChild(TDiskTreeMapEntry* folder) {
    piZoomToChild->clear();
    // Children come biggest first, so the first ones are the largest.
    std::vector<std::pair<TDiskTreeMapEntry*, int>> subfolders;
    const auto& children = folder->ChildrenEntries;
    // Files are skipped and do not count toward the limit of 51. Example: children fileA, dirB and
    // dirC give (dirB, 1) and (dirC, 2).
    for (int i = 0; i < static_cast<int>(children.size()) && subfolders.size() < kMostSubfolders; ++i) {
        if (children[i]->EntryType != EntryType_File) subfolders.emplace_back(children[i], i);
    }
    // Shown in locale name order; the stable sort keeps size order among equal names, and position
    // keeps each child's index in ChildrenEntries.
    std::stable_sort(subfolders.begin(), subfolders.end(),
                     [](const auto& a, const auto& b) { return CompareTextLocale(a.first->Name, b.first->Name) < 0; });
    for (const auto& [child, position] : subfolders) {
        QAction* action = piZoomToChild->addAction(QString::fromStdString(child->Name));
        action->setData(position);
        connect(action, &QAction::triggered, this, [this, folder, position = position] {
            std::lock_guard lock(host_.Model().csTreemap);
            // The tree may have been rebuilt since the menu was filled.
            if (navigator_.CurrentNode != folder || position >= static_cast<int>(folder->ChildrenEntries.size()))
                return;
            AnimatedZoom(folder->ChildrenEntries[position], false);
        });
    }
    // With no subfolders the submenu stays visible but disabled.
    piZoomToChild->setEnabled(!subfolders.empty());
}

void TFormDiskTreeMap::AnimatedZoom(TDiskTreeMapEntry* node, bool toParent) {
    if (!node) return;
    // The view before the zoom goes into history first; a null node returns without recording
    // anything.
    PushState();
    if (toParent)
        navigator_.ZoomToParent(node);
    else
        navigator_.ZoomToNode(node);
    StartZoomAnimation();
}

}  // namespace tandrel
