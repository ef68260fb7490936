#pragma once
// What a view may ask of the window that holds it: the model, the status
// lines and the messages log, the busy guard of long operations, switching
// between the pages of the disk views and the settings, which each view
// binds its own controls to.
// Views see only this, never the window's widgets; what they announce back
// (a scan ended, a snapshot can be saved) goes out as Qt signals the window
// connects to its own controls.
#include <QPointer>
#include <string>
#include <vector>

class QComboBox;
class QWidget;

namespace tandrel {

class ScanModel;
class TCompareCache;
class TSettingsBinding;
class TSnapshotComparison;
class TThreadIcons;
class TFormPleaseWait;
class TListViewEx;

// The pages a view can ask to show or ask about.
enum class TViewPage { TreeMap, TreeSize, DirectoryStatistics, FileStatistics, Overview, CompareFiles };

// What the file-operation panel does with the selected items: Delete puts
// them in the trash, DeletePermanently (Shift+Delete) removes them for good.
enum class TFileAction { Copy, Move, Delete, DeletePermanently };

// The progress-window slots, one per kind of long job.
enum class TJobSlot {
    TreemapScan,         // a scan or a snapshot load of the map
    SnapshotComparison,  // the comparison of snapshots
    Tools,               // folder comparison, duplicates and the other tool pages' jobs
};
inline constexpr int kJobSlotCount = 3;

class TViewHost {
public:
    virtual ~TViewHost() = default;

    virtual ScanModel& Model() = 0;
    // The top-level window: parent of progress windows, menus and dialogs.
    virtual QWidget* HostWindow() = 0;

    // Status lines. With a progress window the text goes there.
    virtual void SetStatus(TFormPleaseWait* wait, const std::string& text) = 0;
    virtual void SetStatus2(TFormPleaseWait* wait, const std::string& text) = 0;
    virtual void SetStatusError(const std::string& text) = 0;
    // Newest line on top; the "Messages" panel opens itself.
    virtual void AddErrorLine(const std::string& text) = 0;

    // The progress window of each kind of job: a new job of a kind whose
    // window is open is refused by the busy guard.
    virtual QPointer<TFormPleaseWait>& PleaseWaitSlot(TJobSlot slot) = 0;
    // True while any slot is occupied.
    virtual bool OperationInProgress() const = 0;
    // Called after a slot was taken or let go: what follows the busy state
    // (the status bar's Cancel) follows it now, not at the next status line.
    virtual void BusyChanged() = 0;

    virtual void ShowViewPage(TViewPage page) = 0;
    // The page and, for the disk views, the inner page shown now.
    virtual bool IsViewPageVisible(TViewPage page) const = 0;

    // The window's settings: read and written by the views, kept in the
    // settings file by the window.
    virtual TSettingsBinding& Settings() = 0;
    // What the pages share, owned for the window's lifetime: the verdicts of
    // byte-wise comparisons, the comparison of snapshots, and the file-icon
    // fetcher (null until the window is first shown).
    virtual TCompareCache& Comparisons() = 0;
    virtual TSnapshotComparison& SnapshotComparison() = 0;
    virtual TThreadIcons* Icons() = 0;
    // A size spin edit whose unit box follows the letters b, k, m and g typed into it.
    virtual void RegisterSizeUnitEdit(QWidget* sizeEdit, QComboBox* unitBox) = 0;

    // Opens the file-operation panel for these full paths, each as the file
    // system spells it (a name may hold a line break); empty ones are left out.
    virtual void FileOperation(TFileAction action, const std::vector<std::string>& paths) = 0;
    // Opens the file-operation panel on its rename page for one path.
    virtual void RenameFileDialog(const std::string& path) = 0;
    // A list that asked the icon fetcher while painting: it is the list the
    // fetcher's repaint goes to when no disk view page is shown.
    virtual void SetLastActiveLV(TListViewEx* lv) { (void)lv; }
};

}  // namespace tandrel
