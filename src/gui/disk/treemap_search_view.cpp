// The treemap's search: the field with its debounce, the hits painted in the
// search colour, and the floating list of hits with its own menu.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "common/compare.h"
#include "common/format_numbers.h"
#include "common/paths.h"
#include "common/message_routines.h"
#include "gui/disk/disk_treemap_view.h"
#include "gui/shell/settings_binding.h"
#include "gui/shell/shell_services.h"
#include "gui/shell/view_host.h"
#include "gui/widgets/caption_panel_k.h"
#include "gui/widgets/list_view_ex.h"
#include "platform/file_system.h"
#include "scan/scan_model.h"
#include "scan/tree_edits.h"
#include "treemap/treemap_search.h"

namespace tandrel {

namespace {

// Column order matters: SearchResultText and the comparator in SortSearchResults both read column
// 0 as the name, 1 as the size and 2 as the full path.
const QStringList kSearchResultColumns = {"Filename:270:L:0", "Size:110:R:101", "Path:400:L:0"};
// Rows enough to look through before scrolling.
constexpr int kResultsPanelHeight = 260;

// The term appears only in the no-match text. For example, 0 hits on "abc" gives No match for
// "abc", 1 gives "1 match", and 5 gives "5 matches".
QString MatchCountText(std::size_t hits, const QString& term) {
    if (hits == 0) return "No match for \"" + term + "\"";
    return QString::number(hits) + (hits == 1 ? " match" : " matches");
}

// Folders of files: the folder itself for a folder.
std::string FolderOfPath(const std::string& path) {
    // Only a path that exists as a file is cut down to its folder. A folder path, or a path that
    // no longer exists, is returned unchanged.
    return platform::FileExists(path) ? RemoveTrailingBackslash(ExtractFilePath(path)) : path;
}

}  // namespace

// Creates every search widget, the timer, the menu and their connections. The other search methods
// dereference these pointers without checks, so this must run before any of them.
void TFormDiskTreeMap::CreateSearch(QWidget* page, QHBoxLayout* header, QWidget* headerHost) {
    edSearchTerm = new QLineEdit(headerHost);
    edSearchTerm->setObjectName("edSearchTerm");
    edSearchTerm->setPlaceholderText("Search");
    edSearchTerm->setAccessibleName("Search the treemap");
    edSearchTerm->setClearButtonEnabled(true);
    header->addWidget(edSearchTerm);
    bSearch = new QPushButton("Search", headerHost);
    bSearch->setObjectName("bSearch");
    header->addWidget(bSearch);
    labelSearching = new QLabel("Searching...", headerHost);
    labelSearching->setObjectName("labelSearching");
    labelSearching->hide();
    header->addWidget(labelSearching);
    bShowSearchResults = new QToolButton(headerHost);
    bShowSearchResults->setObjectName("bShowSearchResults");
    bShowSearchResults->setText("Results");
    bShowSearchResults->setToolTip("Show search results");
    bShowSearchResults->setAccessibleName("Show search results");
    bShowSearchResults->hide();
    header->addWidget(bShowSearchResults);
    timerSearch = new QTimer(this);
    timerSearch->setObjectName("timerSearch");
    // A single shot that each keystroke restarts (see edSearchTermChange), so the search runs once
    // typing pauses for 300 ms.
    timerSearch->setInterval(300);
    timerSearch->setSingleShot(true);

    panelSearchResults = new TCaptionPanelK("results", page);
    panelSearchResults->setObjectName("panelSearchResults");
    panelSearchResults->setAccessibleName("Search results");
    // The small starting size is deliberate. timerSearchTimer treats a panel narrower than 80 or
    // lower than 130 as never placed and gives it a default place, unless the settings binding
    // below restores a larger one.
    panelSearchResults->setGeometry(40, 156, 10, 41);
    panelSearchResults->hide();
    lvSearchResults = new TListViewEx(panelSearchResults);
    lvSearchResults->setObjectName("lvSearchResults");
    lvSearchResults->setAccessibleName("Search results");
    lvSearchResults->SetDesignedColumns(kSearchResultColumns);
    lvSearchResults->FitSizeAndDateColumns();
    // The list holds no items of its own: SetItemsCount gives the row count, and each cell's text
    // is fetched on demand from searchHits_.
    lvSearchResults->OnGetText = [this](int row, int column) { return SearchResultText(row, column); };
    // The kind of entry, shown once beside its name.
    lvSearchResults->OnGetIcon = [this](int row, int column) {
        if (column != 0) return QIcon();
        // The hits point into the model's tree, so they are read under its lock. The row is
        // bounds-checked because the list may ask for a row after the hits have shrunk.
        std::lock_guard lock(host_.Model().csTreemap);
        const TDiskTreeMapEntry* node =
            row >= 0 && row < static_cast<int>(searchHits_.size()) ? searchHits_[row] : nullptr;
        if (!node) return QIcon();
        return QApplication::style()->standardIcon(node->EntryType == EntryType_File ? QStyle::SP_FileIcon
                                                                                     : QStyle::SP_DirIcon);
    };
    lvSearchResults->OnSort = [this] { SortSearchResults(); };
    panelSearchResults->Body()->addWidget(lvSearchResults, 1);
    cbCloseOnSelect = new QCheckBox("close on select", panelSearchResults);
    cbCloseOnSelect->setObjectName("cbCloseOnSelect");
    panelSearchResults->Body()->addWidget(cbCloseOnSelect);
    host_.Settings().Bind(cbCloseOnSelect, &TSettings::CloseOnSelect);
    host_.Settings().Bind(panelSearchResults,
                          TSettingsBinding::Place{&TSettings::SearchResultsLeft, &TSettings::SearchResultsTop,
                                                  &TSettings::SearchResultsWidth, &TSettings::SearchResultsHeight});
    // Closing the panel from its caption button brings back the "Results" button, which is the
    // only way to reopen it.
    panelSearchResults->OnCaptionButton = [this] {
        panelSearchResults->hide();
        bShowSearchResults->show();
    };

    popupSearchResults = new QMenu(lvSearchResults);
    popupSearchResults->setObjectName("popupSearchResults");
    auto item = [this](const char* name, const QString& caption, auto handler) {
        QAction* action = popupSearchResults->addAction(caption, this, handler);
        action->setObjectName(name);
        return action;
    };
    // Each item acts on the selected row's node, nothing without one.
    auto selectedPath = [this] {
        std::lock_guard lock(host_.Model().csTreemap);
        TDiskTreeMapEntry* node = SelectedSearchResult();
        return node ? NodeFullPath(node) : std::string();
    };
    item("piSearchLocate", "Show in file manager", [selectedPath] {
        if (const std::string path = selectedPath(); !path.empty()) ShellLocate(path);
    });
    item("piSearchCommandPromptHere", "Open terminal here", [selectedPath] {
        const std::string path = selectedPath();
        // A file's terminal opens in its containing folder; a folder's terminal opens in the
        // folder itself.
        if (!path.empty() && !ShellCommandPromptHere(FolderOfPath(path))) ShowError("No terminal program found");
    });
    item("piSearchCopyFilename", "Copy filename", [selectedPath] {
        if (const std::string path = selectedPath(); !path.empty()) CopyFilenameToClipboard(path);
    });
    item("piSearchShellProperties", "Properties", [this, selectedPath] {
        if (const std::string path = selectedPath(); !path.empty()) ShellProperties(path, host_.HostWindow());
    });

    connect(edSearchTerm, &QLineEdit::textChanged, this, &TFormDiskTreeMap::edSearchTermChange);
    connect(edSearchTerm, &QLineEdit::returnPressed, this, &TFormDiskTreeMap::bSearchClick);
    connect(timerSearch, &QTimer::timeout, this, &TFormDiskTreeMap::timerSearchTimer);
    connect(bSearch, &QPushButton::clicked, this, &TFormDiskTreeMap::bSearchClick);
    // The button hides itself in either case. The panel's placement is then checked so that at
    // least half of it stays reachable.
    connect(bShowSearchResults, &QToolButton::clicked, this, [this] {
        panelSearchResults->setVisible(!panelSearchResults->isVisible());
        if (panelSearchResults->isVisible()) panelSearchResults->raise();
        bShowSearchResults->hide();
        DiskTreeMap_PlaceSearchPanel();
    });
    connect(lvSearchResults, &TListViewEx::DblClick, this, &TFormDiskTreeMap::lvSearchResultsDblClick);
    connect(lvSearchResults, &TListViewEx::RowContextMenu, this, [this](const QPoint& at, int row) {
        if (row >= 0) popupSearchResults->popup(at);
    });
    // Left clicks hand focus back to the field, so the term can be edited while browsing hits.
    lvSearchResults->OnSelectItem = [this](int, bool) {
        // Typing goes on in the field unless the right button picks a row for its menu.
        if (!(QGuiApplication::mouseButtons() & Qt::RightButton)) edSearchTerm->setFocus();
    };
}

// A term of 3 or more characters restarts the debounce. Shortening it to 2 or fewer (for example
// "abc" to "ab") clears the marks, hides the panel and repaints, but only when there is something
// to undo. Nothing happens while no tree is loaded.
void TFormDiskTreeMap::edSearchTermChange() {
    ScanModel& model = host_.Model();
    std::lock_guard lock(model.csTreemap);
    if (model.DiskTreeMapEntries.Empty()) return;
    if (edSearchTerm->text().size() > 2) {
        timerSearch->start();
    } else if (!searchHits_.empty() || panelSearchResults->isVisible()) {
        timerSearch->stop();
        DiskTreeMap_ClearSearch();
        panelSearchResults->hide();
        DiskTreeMap_UpdateScreen();
    }
}

// Enter and the button skip the debounce but keep the same minimum of 3 characters.
void TFormDiskTreeMap::bSearchClick() {
    if (edSearchTerm->text().size() < 3) {
        ShowInfo("Search term must have at least 3 characters");
        return;
    }
    timerSearchTimer();
}

// Stopping the timer first keeps a pending debounce from searching a second time after Enter.
// repaint makes "Searching..." visible before the search blocks the event loop.
void TFormDiskTreeMap::timerSearchTimer() {
    timerSearch->stop();
    ScanModel& model = host_.Model();
    if (model.DiskTreeMapEntries.Empty()) return;
    labelSearching->show();
    labelSearching->repaint();
    {
        std::lock_guard lock(model.csTreemap);
        DiskTreeMap_ClearSearch();
        searchHits_ = SearchTreemap(model, edSearchTerm->text().toStdString());
        // The painter fills nodes with _SearchResult set in the search colour. That is why the old
        // marks are cleared first and the screen is redrawn below.
        for (TDiskTreeMapEntry* node : searchHits_) node->_SearchResult = true;
        lvSearchResults->SetItemsCount(static_cast<int>(searchHits_.size()));
        if (lvSearchResults->SortState().column >= 0) SortSearchResults();
        bShowSearchResults->hide();
        // No match is said in the panel too, rather than the panel going away.
        panelSearchResults->SetCaption(MatchCountText(searchHits_.size(), edSearchTerm->text()));
        QWidget* parent = panelSearchResults->parentWidget();
        const QRect r = panelSearchResults->geometry();
        // A panel counts as unplaced when it is narrower than 80, lower than 130, or lies entirely
        // left of its parent. It then goes to the bottom left, half the screen wide, with height
        // min(260, max(120, parent/2)). A 700-tall parent gives 260 at top 436; a 200-tall parent
        // gives 120.
        if (r.width() < 80 || r.height() < kResultsPanelHeight / 2 || r.width() + r.left() < 0) {
            const QScreen* screen = parent->screen();
            const int half = (screen ? screen->geometry().width() : parent->width()) / 2;
            const int height = std::min(kResultsPanelHeight, std::max(120, parent->height() / 2));
            panelSearchResults->setGeometry(3, parent->height() - 4 - height, half, height);
        }
        panelSearchResults->show();
        panelSearchResults->raise();
        if (!host_.IsViewPageVisible(TViewPage::TreeMap)) host_.ShowViewPage(TViewPage::TreeMap);
        DiskTreeMap_UpdateScreen();
        labelSearching->hide();
        DiskTreeMap_PlaceSearchPanel();
    }
    // Emitted after the lock is released.
    emit SearchDone(static_cast<int>(searchHits_.size()));
}

// edSearchTermChange and timerSearchTimer call this with csTreemap already held, so that lock must
// let the same thread lock it again. SortSearchResults and ShowInMap rely on the same.
void TFormDiskTreeMap::DiskTreeMap_ClearSearch() {
    ScanModel& model = host_.Model();
    std::lock_guard lock(model.csTreemap);
    if (model.DiskTreeMapEntries.Count() > 2)
        for (TDiskTreeMapEntry* node : searchHits_) node->_SearchResult = false;
    searchHits_.clear();
    lvSearchResults->SetItemsCount(0);
    bShowSearchResults->hide();
    panelSearchResults->SetCaption("results");
}

// remove_if keeps the surviving hits in their order, so a sorted list stays sorted. When nothing
// was removed, the list and caption are left untouched.
void TFormDiskTreeMap::DropRemovedSearchHits() {
    const auto removed = std::remove_if(searchHits_.begin(), searchHits_.end(),
                                        [](const TDiskTreeMapEntry* node) { return IsRemovedNode(node); });
    if (removed == searchHits_.end()) return;
    searchHits_.erase(removed, searchHits_.end());
    lvSearchResults->SetItemsCount(static_cast<int>(searchHits_.size()));
    panelSearchResults->SetCaption(MatchCountText(searchHits_.size(), edSearchTerm->text()));
    lvSearchResults->Invalidate();
}

// Keeps at least half of the panel inside its parent on each axis. For example, with a parent 800
// wide and a panel 400 wide, x = 700 becomes 600 and x = -300 becomes -200. Past the bottom, the
// panel is moved fully inside instead.
void TFormDiskTreeMap::DiskTreeMap_PlaceSearchPanel() {
    QWidget* parent = panelSearchResults->parentWidget();
    const int w = panelSearchResults->width(), h = panelSearchResults->height();
    const int wp = parent->width(), hp = parent->height();
    int x = panelSearchResults->x(), y = panelSearchResults->y();
    if (y + h / 2 > hp) y = hp - h;
    if (y + h - h / 2 < 0) y = h / 2 - h;
    if (x + w / 2 > wp) x = wp - w / 2;
    if (x + w - w / 2 < 0) x = w / 2 - w;
    panelSearchResults->move(x, y);
}

QString TFormDiskTreeMap::SearchResultsCaption() const { return panelSearchResults->Caption(); }

// An out-of-range row or an unknown column gives an empty string.
QString TFormDiskTreeMap::SearchResultText(int row, int column) const {
    std::lock_guard lock(host_.Model().csTreemap);
    if (row < 0 || row >= static_cast<int>(searchHits_.size())) return {};
    const TDiskTreeMapEntry* node = searchHits_[row];
    switch (column) {
        case 0:
            return QString::fromStdString(node->Name);
        case 1:
            return QString::fromStdString(FormatBytes(node->SizeTotal));
        case 2:
            return QString::fromStdString(NodeFullPath(node));
    }
    return {};
}

// A sort column of -1 means unsorted. Sizes sort largest first; names and paths sort ascending in
// the locale's order. inverse swaps the arguments, and stable_sort keeps ties in search order. The
// path column rebuilds both full paths on each comparison.
void TFormDiskTreeMap::SortSearchResults() {
    const int column = lvSearchResults->SortState().column;
    if (column < 0) return;
    const bool inverse = lvSearchResults->SortState().inverse;
    std::lock_guard lock(host_.Model().csTreemap);
    auto less = [column](const TDiskTreeMapEntry* a, const TDiskTreeMapEntry* b) {
        switch (column) {
            case 0:
                return CompareTextLocale(a->Name, b->Name) < 0;
            case 1:
                return a->SizeTotal > b->SizeTotal;
            default:
                return CompareTextLocale(NodeFullPath(a), NodeFullPath(b)) < 0;
        }
    };
    if (inverse)
        std::stable_sort(searchHits_.begin(), searchHits_.end(), [&](auto* a, auto* b) { return less(b, a); });
    else
        std::stable_sort(searchHits_.begin(), searchHits_.end(), less);
    lvSearchResults->Invalidate();
}

// Gives nullptr when no row is selected or the selection lies beyond the current hits.
TDiskTreeMapEntry* TFormDiskTreeMap::SelectedSearchResult() const {
    const int row = lvSearchResults->SelectedRow();
    return row >= 0 && row < static_cast<int>(searchHits_.size()) ? searchHits_[row] : nullptr;
}

// Fails for a null node, no tree, or a node removed from the tree. The current state is pushed
// before zooming, and true means the zoom animation has started.
bool TFormDiskTreeMap::ShowInMap(TDiskTreeMapEntry* node) {
    std::lock_guard lock(host_.Model().csTreemap);
    if (!node || !navigator_.HasTree() || IsRemovedNode(node)) return false;
    if (!host_.IsViewPageVisible(TViewPage::TreeMap)) host_.ShowViewPage(TViewPage::TreeMap);
    PushState();
    navigator_.ZoomToNode(node);
    StartZoomAnimation();
    return true;
}

// A double click outside the hits only returns focus to the field. The panel closes only after a
// successful jump and only when "close on select" is checked, and that happens after the lock is
// released.
void TFormDiskTreeMap::lvSearchResultsDblClick(int row) {
    {
        std::lock_guard lock(host_.Model().csTreemap);
        if (row < 0 || row >= static_cast<int>(searchHits_.size())) {
            edSearchTerm->setFocus();
            return;
        }
        if (!ShowInMap(searchHits_[row])) return;
    }
    if (cbCloseOnSelect->isChecked()) {
        panelSearchResults->hide();
        bShowSearchResults->show();
    }
}

}  // namespace tandrel
