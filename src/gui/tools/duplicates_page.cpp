/*
 * Drives the duplicate-files page: a scrolled stack whose main view lists groups of equal files
 * held by a finder object, and whose second view shows folder-pair statistics. The shown rows come
 * from the finder's GroupFilter as entry positions mixed with separator markers. The list views
 * ask CellText and DrawCell for each row, so the widgets hold no copies of the entries. Deleting
 * first opens a per-group or per-folder panel, then passes each path to DeleteCopy, which moves a
 * file to the trash only while another file on disk still compares identical. AfterDeletion then
 * refilters and resaves the loaded session.
 */
#include "gui/tools/duplicates_page.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/app_folders.h"
#include "common/command_line.h"
#include "common/date_time.h"
#include "common/format_numbers.h"
#include "common/message_routines.h"
#include "common/paths.h"
#include "common/text_file.h"
#include "common/strings.h"
#include "compare/compare_cache.h"
#include "compare/file_content_compare.h"
#include "gui/shell/settings_binding.h"
#include "gui/shell/shell_services.h"
#include "gui/shell/thread_icons.h"
#include "gui/shell/view_host.h"
#include "gui/tools/folder_pair_rows.h"
#include "gui/widgets/list_view_ex.h"
#include "platform/file_system.h"
#include "platform/text_collate.h"
#include "platform/trash.h"
#include "scan/scan_model.h"
#include "scan/scan_thread_x.h"

namespace tandrel {

namespace {

// The length is passed explicitly, so a string_view that is not null-terminated converts
// correctly.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string S(const QString& text) { return text.toStdString(); }

// The status texts of the group panel's second column; kDeleted also marks gone rows on the folder
// page.
const char* const kOnDisk = "On disk";
const char* const kDeleted = "<deleted>";

// A folder as typed, made comparable with the folders of the list: "." and
// ".." resolved, "//" collapsed, a trailing "/".
std::string TypedFolder(const std::string& text) {
    // An empty field stays empty, and later code reads it as no folder given; for example
    // "/a/./photos" becomes "/a/photos/".
    return text.empty() ? text : AddTrailingBackslash(NormalizePath(text));
}

// An entry counts as on disk only while it still has a file name and that file exists.
bool OnDisk(const TFileEntryDuplicates& entry) {
    return !entry.FileName().empty() && platform::FileExists(entry.FullFileName());
}

// Embedded double quotes are stripped rather than escaped, so the argument cannot end its quotes
// early: a"b becomes "ab".
std::string Quoted(std::string path) {
    path.erase(std::remove(path.begin(), path.end(), '"'), path.end());
    return "\"" + path + "\"";
}

}  // namespace

// Two names of one file (a hard link, a symlink or a path through a linked folder) compare equal;
// any error, such as a missing path, counts as not the same.
bool SameFileOnDisk(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

// Compares each path with every earlier one by exact string equality and reports the first repeat.
// For example, {"/x","/y","/x"} fails at the third path, and no repeat gives an empty string.
std::string FakeDuplicateError(const std::vector<std::string>& paths) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (paths[i] == paths[j])
                return "File " + paths[i] + " was referred twice. Possible fake duplicate. Cannot continue.";
        }
    }
    return {};
}

// Counts distinct files: a path counts only if it exists and is not the same file as any earlier
// path. For example, /a, /b (a hard link to /a) and a missing /c give 1.
int FilesOnDisk(const std::vector<std::string>& paths) {
    int files = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!platform::FileExists(paths[i])) continue;
        bool again = false;
        for (std::size_t j = 0; j < i && !again; ++j) again = SameFileOnDisk(paths[i], paths[j]);
        if (!again) ++files;
    }
    return files;
}

// The finder shares the model and the host's comparison store; the runner takes the Tools job
// slot.
TFormDuplicates::TFormDuplicates(TViewHost& host, QWidget* page)
    : QObject(host.HostWindow()),
      host_(host),
      model_(host.Model()),
      finder_(host.Model(), host.Comparisons()),
      runner_(host, TJobSlot::Tools) {
    setObjectName("FormDuplicates");
    // Scrolled, so that the page's many controls never dictate the window's
    // smallest size (the file-compare start mode fixes it at 600 x 400).
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    if (!layout) layout = new QVBoxLayout(page);
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName("scrollDuplicates");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The main view and, with the switch "debug", the folder-pair statistics.
    pagesMain = new QStackedWidget(scroll);
    pagesMain->setObjectName("pagesMain");
    tsMain = new QWidget(pagesMain);
    tsMain->setObjectName("tsMain");
    // The layout is owned by tsMain, and BuildWidgets fills it.
    new QVBoxLayout(tsMain);
    pagesMain->addWidget(tsMain);
    scroll->setWidget(pagesMain);
    layout->addWidget(scroll, 1);
    // Kept so that eventFilter can tell the page's Show events apart from other watched objects.
    page_ = page;
    BuildWidgets(tsMain);
    BuildDeletePanel(tsMain);
    BuildPairsPage(pagesMain);
    BuildMenus();
    page->installEventFilter(this);
}

TFormDuplicates::~TFormDuplicates() = default;

bool TFormDuplicates::eventFilter(QObject* watched, QEvent* event) {
    // Runs on every show, so the session list and the cache option are refreshed each time the
    // page becomes visible; the event is not consumed.
    if (event->type() == QEvent::Show && watched == page_) PageShown();
    if (watched == lvDuplicates && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        DeleteFileClick();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TFormDuplicates::PageShown() {
    // Until a search has collected results, the scan button reads Start.
    if (!collected_) bScanDuplicates->setText("Start");
    ListSessions();
    UpdateCacheOption();
}

// ---- saved searches ----

void TFormDuplicates::ListSessions() {
    // kept refers to the settings list itself, so pruning here also removes stale specs from the
    // saved settings.
    TStringList& kept = host_.Settings().Values().DuplicateSessions;
    // Only the searches whose results are still there can be reopened.
    std::erase_if(kept, [](const std::string& spec) { return !platform::FileExists(DuplicatesResultsFile(spec)); });
    // The current text is read before clear() drops it; the typed path list takes precedence
    // whenever it is not empty.
    const QString current = cbSessions->currentText();
    cbSessions->clear();
    for (const std::string& spec : kept) cbSessions->addItem(Q(spec));
    const int at = cbSessions->findText(edPathList->text().isEmpty() ? current : edPathList->text());
    if (at >= 0) cbSessions->setCurrentIndex(at);
}

void TFormDuplicates::AddSession(const std::string& spec) {
    TStringList& kept = host_.Settings().Values().DuplicateSessions;
    // AddSession must run after the results file has been written, because ListSessions prunes any
    // spec that has no results file.
    if (spec.empty()) return;
    if (std::find(kept.begin(), kept.end(), spec) == kept.end()) kept.push_back(spec);
    ListSessions();
}

void TFormDuplicates::bLoadSessionClick() {
    // Refused while this page's job or any other host operation is running.
    if (Running() || host_.OperationInProgress()) return Notify("Another operation is in progress");
    const std::string spec = S(cbSessions->currentText());
    if (spec.empty()) return;
    edPathList->setText(Q(spec));
    // The delete panel is hidden because its lists hold positions in the previous results.
    cpanelDeleteDuplicates->hide();
    // spec_ changes only when the load succeeds, so later saves after deletions go to the session
    // that was actually loaded.
    if (!finder_.LoadResults(spec)) return;
    spec_ = spec;
    ShowFileCount();
    RunGroupFilter();
}

void TFormDuplicates::bDeleteSessionClick() {
    const std::string spec = S(cbSessions->currentText());
    if (spec.empty()) return;
    if (AskOkCancel("Delete session data?") != MessageAnswer::Ok) return;
    // The results file goes first; ListSessions would in any case drop a spec whose file is gone.
    platform::DeleteFile(DuplicatesResultsFile(spec));
    std::erase(host_.Settings().Values().DuplicateSessions, spec);
    ListSessions();
}

void TFormDuplicates::UpdateCacheOption() {
    const std::string spec = S(edPathList->text().trimmed());
    // The option to load from the cache is offered only when a file list was saved for this spec.
    cbLoadFromPVCache->setVisible(!spec.empty() && platform::FileExists(DuplicatesFileListFile(spec)));
}

// ---- the shown rows ----

void TFormDuplicates::RunGroupFilter() {
    // Stops the delayed filter, so a pending timeout does not run this filter a second time.
    TimerLateFilter->stop();
    if (Running()) return;
    host_.SetStatus(nullptr, "Filtering...");
    // The focus is restored by index after refiltering, so after a deletion it stays at the same
    // position even though the rows shift.
    const int focused = lvDuplicates->FocusedRow();
    lvDuplicatesBottom->Clear();
    bottomEntries_.clear();
    TGroupFilterOptions options;
    options.filter = S(edFilter->text());
    options.matchFilename = cbMatchFilename->isChecked();
    options.matchParentFolderName = cbMatchParentFolderName->isChecked();
    rows_ = finder_.GroupFilter(options);
    // The per-row group ids apply only while a search runs; from now on each entry's own
    // DuplicateGroupId is shown.
    liveGroupIds_.clear();
    // Setting zero first makes the count change even when the new list has as many rows as the old
    // one.
    lvDuplicates->SetItemsCount(0);
    lvDuplicates->SetItemsCount(static_cast<int>(rows_.rows.size()));
    lvDuplicates->Invalidate();
    StaticText3x->setText(Q(rows_.Summary()));
    if (focused >= 0 && focused < static_cast<int>(rows_.rows.size())) {
        lvDuplicates->SelectItemIdCentered(focused);
        SelectionChanged();
    }
    host_.SetStatus(nullptr, "Ready");
}

// Maps a view row to its finder entry; returns null for rows out of range, for separators and for
// positions outside Entries.
const TFileEntryDuplicates* TFormDuplicates::RowEntry(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.rows.size())) return nullptr;
    const int position = rows_.rows[static_cast<std::size_t>(row)];
    if (position == kGroupSeparatorRow || position < 0 || position >= static_cast<int>(finder_.Entries.size()))
        return nullptr;
    return &finder_.Entry(position);
}

QString TFormDuplicates::CellText(int row, int column) const {
    if (row >= 0 && row < static_cast<int>(rows_.rows.size()) &&
        rows_.rows[static_cast<std::size_t>(row)] == kGroupSeparatorRow)
        return column == 0 ? QStringLiteral("--GROUP--") : QString();
    const TFileEntryDuplicates* entry = RowEntry(row);
    if (!entry) return {};
    // While a search runs, rows covered by liveGroupIds_ show that id; all other rows show the
    // entry's stored id.
    const int group = Running() && row < static_cast<int>(liveGroupIds_.size())
                          ? liveGroupIds_[static_cast<std::size_t>(row)]
                          : entry->DuplicateGroupId;
    // The column is identified by its caption, not by its index.
    return Q(DuplicateCellText(*entry, S(lvDuplicates->ColumnCaption(column)), group));
}

void TFormDuplicates::DrawCell(QPainter& painter, const QRect& cell, int row, int column, bool selected, bool focused) {
    const TFileEntryDuplicates* entry = RowEntry(row);
    if (!entry) {
        // A separator opens each group.
        painter.fillRect(cell, selected ? QColor(0, 0, 128) : QColor(221, 221, 255));
        return;
    }
    if (selected) {
        TListViewEx::FillCellBackground(painter, cell, true, focused);
    } else {
        painter.fillRect(cell, Qt::white);
        // Entries no longer on disk are drawn in red; selected rows keep the selection colours
        // instead.
        painter.setPen(OnDisk(*entry) ? QColor(Qt::black) : QColor(255, 0, 0));
    }
    const QString text = CellText(row, column);
    const QString caption = lvDuplicates->ColumnCaption(column);
    // Size and Group are right-aligned, and Filename is indented past the icon.
    if (caption == "Size" || caption == "Group")
        TListViewEx::_DrawTextW_Right(painter, cell, text);
    else
        TListViewEx::_DrawTextW_Left(painter, cell, text, caption == "Filename" ? TListViewEx::IconLeft + 20 : 2);
}

// Fills the bottom list with the on-disk members of the focused entry's group, the entry itself
// included, but only when exactly one row is selected.
void TFormDuplicates::SelectionChanged() {
    lvDuplicatesBottom->Clear();
    bottomEntries_.clear();
    const int row = lvDuplicates->FocusedRow();
    if (row >= 0 && row < static_cast<int>(rows_.rows.size()) &&
        rows_.rows[static_cast<std::size_t>(row)] == kGroupSeparatorRow) {
        labelDuplicatesOf->setText("--GROUP--");
        return;
    }
    const TFileEntryDuplicates* entry = RowEntry(row);
    if (!entry || lvDuplicates->SelectedCount() != 1) {
        labelDuplicatesOf->setText("Duplicates of:");
        return;
    }
    labelDuplicatesOf->setText(Q("Duplicates of: " + std::string(entry->FileName())));
    // Prefills the secondary folder filter with the selected file's folder.
    edDuplicate_Filter_Secondary->setText(Q(entry->Path()));
    std::vector<int> members;
    if (Running()) {
        // The keys are the search's until it ends; the shown group is whole.
        std::size_t first = static_cast<std::size_t>(row);
        while (first > 0 && rows_.rows[first - 1] != kGroupSeparatorRow) --first;
        for (std::size_t r = first; r < rows_.rows.size() && rows_.rows[r] != kGroupSeparatorRow; ++r)
            members.push_back(rows_.rows[r]);
    } else {
        // Once the search has ended, the members are looked up by the entry's key.
        members = finder_.GroupMembers(entry->Checksum());
    }
    for (int position : members) {
        const TFileEntryDuplicates& copy = finder_.Entry(position);
        // Skipped members get no row, which keeps bottomEntries_ index-for-index with the bottom
        // list.
        if (!OnDisk(copy)) continue;
        bottomEntries_.push_back(position);
        lvDuplicatesBottom->AddRange({Q(copy.FileName()), Q(copy.Path()),
                                      Q(FormatCount(static_cast<double>(copy.Size))),
                                      copy.DateM == 0 ? QString() : Q(FormatDateTimeSec(copy.DateM))});
    }
}

// ---- deleting ----

int TFormDuplicates::SingleSelectedFile() {
    // Returns the entry position rather than the view row, or -1 after a message when the
    // selection is not exactly one keyed entry; a selected separator also gives -1.
    const std::vector<int> selected = lvDuplicates->SelectedRows();
    const TFileEntryDuplicates* entry = selected.size() == 1 ? RowEntry(selected[0]) : nullptr;
    if (!entry || !entry->HasKey()) {
        ShowInfo("Please select a single file");
        return -1;
    }
    return rows_.rows[static_cast<std::size_t>(selected[0])];
}

// Lists every group member, in one order shared by groupEntries_, groupPaths_ and the rows, so row
// i maps to both lists. With checkOthers set, every row except the chosen file and its other names
// is ticked.
void TFormDuplicates::OpenGroupPage(const std::string& key, int chosen, bool checkOthers) {
    groupKey_ = key;
    groupEntries_ = finder_.GroupMembers(key);
    groupPaths_.clear();
    lvDuplicates1->Clear();
    const std::string chosenPath = finder_.Entry(chosen).FullFileName();
    // The group's key is its size and a path, nothing a user can read as a
    // checksum: the label says what the group is.
    labelChecksum->setText(Q("Files with the same content: " + FormatCount(static_cast<double>(groupEntries_.size())) +
                             " of " + FormatCount(static_cast<double>(finder_.Entry(chosen).Size)) +
                             " bytes each"));
    int chosenRow = -1;
    for (int position : groupEntries_) {
        const std::string path = finder_.Entry(position).FullFileName();
        groupPaths_.push_back(path);
        const int row = lvDuplicates1->AddRange({Q(path), Q(kOnDisk)});
        // The chosen row is the chosen entry: Same.txt is not same.txt.
        if (position == chosen) chosenRow = row;
        // The chosen file's other names are the file kept: never checked.
        const bool kept = position == chosen || SameFileOnDisk(path, chosenPath);
        lvDuplicates1->SetChecked(row, checkOthers && !kept);
    }
    if (chosenRow >= 0) lvDuplicates1->SetSelectedRows({chosenRow});
    // Replaces the On disk placeholder in each row with the file's actual state.
    RefreshGroupStatuses();
    pagesDelete->setCurrentWidget(tsDeleteGroup);
    cpanelDeleteDuplicates->show();
}

void TFormDuplicates::RefreshGroupStatuses() {
    // Relies on the rows matching groupEntries_ one to one, as OpenGroupPage built them.
    for (int row = 0; row < lvDuplicates1->ItemsCount(); ++row) {
        const TFileEntryDuplicates& entry = finder_.Entry(groupEntries_[static_cast<std::size_t>(row)]);
        QStringList cells = lvDuplicates1->GetLVLineAr(row);
        cells[1] = OnDisk(entry) ? kOnDisk : kDeleted;
        // A deleted entry has lost its path; the row keeps the one it had.
        lvDuplicates1->SetLVLineAr(row, cells);
    }
}

void TFormDuplicates::bRefreshGroupClick() { RefreshGroupStatuses(); }

// staying holds the paths that may supply the remaining copy, and kept holds those that outlast
// the whole operation. Returns true only when the file was moved to the trash and is really gone.
bool TFormDuplicates::DeleteCopy(const std::string& path, const std::vector<std::string>& staying,
                                 const std::vector<std::string>& kept) {
    // Gone already: another name of it was deleted just before.
    if (!platform::FileExists(path)) return false;
    // A name whose file stays under another name frees nothing, and through
    // a linked folder it would be that very file.
    for (const std::string& other : kept) {
        if (other == path || !SameFileOnDisk(other, path)) continue;
        ShowInfo("File " + path + " will not be deleted. It is another name of " + other +
                 ", deleting it frees no space");
        return false;
    }
    // The last check before the file goes: another file on disk, not this
    // one under a second name, must still hold the same bytes.
    FileContentComparer comparer(model_);
    bool copyLeft = false;
    for (const std::string& other : staying) {
        if (other == path || !platform::FileExists(other) || SameFileOnDisk(other, path)) continue;
        // A full content comparison; the first identical file found is enough. For example, if B
        // is identical and C differs, deleting A succeeds through B alone.
        if (comparer.CompareContents(path, other) == FC_IDENTICAL) {
            copyLeft = true;
            break;
        }
    }
    if (!copyLeft) {
        ShowInfo("File " + path + " will not be deleted. Not enough mirror Items left");
        return false;
    }
    // A failed trash move counts only while the file is still there; the existence check below
    // confirms the file is gone either way.
    if (!platform::MoveToTrash(path) && platform::FileExists(path)) {
        ShowInfo("deletefile failed: " + path);
        if (platform::FileExists(path)) ShowInfo("File " + path + " could not be deleted");
        return false;
    }
    if (platform::FileExists(path)) {
        ShowInfo("File " + path + " could not be deleted");
        return false;
    }
    LogDeletedFile(path);
    // Marking the entry deleted makes it show in red and skip the on-disk filters from now on.
    finder_.MarkDeleted(path);
    return true;
}

void TFormDuplicates::DeleteFileClick() {
    if (Running()) return;
    const int chosen = SingleSelectedFile();
    if (chosen < 0) return;
    // Opens the group with nothing ticked and the chosen row selected, so the delete below removes
    // the chosen file after confirmation.
    OpenGroupPage(finder_.Entry(chosen).Checksum(), chosen, false);
    bDeleteSelectedGroupClick();
}

void TFormDuplicates::bDeleteSelectedGroupClick() {
    const int row = lvDuplicates1->SelectedRow();
    // The selected row must index groupPaths_.
    if (row < 0 || row >= static_cast<int>(groupPaths_.size())) return ShowInfo("Please select a single file");
    // The paths as the list holds them, byte for byte: the row texts are for reading.
    const std::vector<std::string>& paths = groupPaths_;
    std::vector<std::string> onDisk;
    for (const std::string& path : paths)
        if (platform::FileExists(path)) onDisk.push_back(path);
    // Distinct files are counted, so two names of one file count once.
    if (FilesOnDisk(onDisk) <= 1)
        return ShowInfo("There must be at least 2 files left on the disk, to perform this action");
    // A path listed twice in the group refuses the whole action.
    if (const std::string error = FakeDuplicateError(paths); !error.empty()) return ShowError(error);
    const std::string path = paths[static_cast<std::size_t>(row)];
    if (AskOkCancel("Are you sure you want to delete duplicate file: \r\r" + path + "?") != MessageAnswer::Ok) return;
    std::vector<std::string> staying;
    for (const std::string& other : onDisk)
        if (other != path) staying.push_back(other);
    // Every other existing name may supply the copy and also counts as kept, so a second name of
    // this same file stops the delete.
    DeleteCopy(path, staying, staying);
    RefreshGroupStatuses();
    AfterDeletion();
}

void TFormDuplicates::KeepFileDeleteOthersClick() {
    if (Running()) return;
    const int chosen = SingleSelectedFile();
    if (chosen < 0) return;
    // The panel is hidden again: the checked others are deleted at once, after a single
    // confirmation.
    OpenGroupPage(finder_.Entry(chosen).Checksum(), chosen, true);
    cpanelDeleteDuplicates->hide();
    bDeleteCheckedClick();
}

void TFormDuplicates::bDeleteCheckedClick() {
    std::vector<std::string> paths, onDisk, doomed, staying;
    bool uncheckedOnDisk = false;
    // Walks the rows in step with groupPaths_, stopping at the shorter of the two.
    for (int i = 0; i < lvDuplicates1->ItemsCount() && i < static_cast<int>(groupPaths_.size()); ++i) {
        const std::string& path = groupPaths_[static_cast<std::size_t>(i)];
        const bool exists = platform::FileExists(path);
        paths.push_back(path);
        if (exists) onDisk.push_back(path);
        if (lvDuplicates1->IsChecked(i)) {
            if (exists) doomed.push_back(path);
        } else if (exists) {
            uncheckedOnDisk = true;
            staying.push_back(path);
        }
    }
    if (FilesOnDisk(onDisk) <= 1)
        return ShowInfo("There must be at least 2 files left on the disk, to perform this action");
    if (const std::string error = FakeDuplicateError(paths); !error.empty()) return ShowError(error);
    // At least one unchecked file that exists must remain.
    if (!uncheckedOnDisk) return ShowInfo("You have to leave one copy of the file unchecked");
    if (doomed.empty()) return;
    std::string list;
    for (const std::string& path : doomed) list += path + "\r";
    if (AskOkCancel("Are you sure you want to delete duplicate files: \r\r" + list + "?") != MessageAnswer::Ok) return;
    // Only unchecked files count as staying, so each checked file needs an identical unchecked
    // one.
    for (const std::string& path : doomed) DeleteCopy(path, staying, staying);
    RefreshGroupStatuses();
    AfterDeletion();
}

void TFormDuplicates::AfterDeletion() {
    // Refiltering redraws the rows, with gone files in red; the results are saved only when a
    // session is loaded, so the deletions persist in it.
    RunGroupFilter();
    if (!spec_.empty()) finder_.SaveResults(spec_);
}

// ---- the folder page ----

void TFormDuplicates::ShowFolderPage(const std::string& caption, std::vector<int> entries) {
    // folderPaths_ is kept parallel to the rows, and the size total counts only files still on
    // disk.
    folderEntries_ = std::move(entries);
    folderPaths_.clear();
    labelFilesInPath->setText(Q("Files in path: " + caption));
    lvDuplicates2->Clear();
    lvDuplicates3->Clear();
    std::int64_t total = 0;
    for (int position : folderEntries_) {
        const TFileEntryDuplicates& entry = finder_.Entry(position);
        const bool exists = OnDisk(entry);
        if (exists) total += entry.Size;
        folderPaths_.push_back(entry.FullFileName());
        lvDuplicates2->AddRange({Q(folderPaths_.back()), exists ? QString() : QString(kDeleted)});
    }
    labelFolderFiles->setText(
        Q("Files: " + FormatCount(static_cast<double>(folderEntries_.size())) + ", size: " + FormatBytes(total)));
    pagesDelete->setCurrentWidget(tsDeleteFolder);
    cpanelDeleteDuplicates->show();
}

void TFormDuplicates::DeleteAllFromPathClick() {
    if (Running()) return;
    const int chosen = SingleSelectedFile();
    if (chosen < 0) return;
    const TFileEntryDuplicates& selected = finder_.Entry(chosen);
    std::vector<int> entries;
    for (int position : finder_.duplicateFilesLVItems) {
        const TFileEntryDuplicates& entry = finder_.Entry(position);
        // Takes grouped, keyed entries in the selected file's folder or below it, and with Match
        // filename only those with the same name.
        if (entry.DuplicateGroupId == 0 || !entry.HasKey() || !InFolder(entry.Path(), selected.Path(), true)) continue;
        if (cbMatchFilename->isChecked() && entry.FileName() != selected.FileName()) continue;
        entries.push_back(position);
    }
    ShowFolderPage(selected.Path(), std::move(entries));
}

void TFormDuplicates::bRefreshFolderClick() {
    for (int row = 0; row < lvDuplicates2->ItemsCount(); ++row) {
        const TFileEntryDuplicates& entry = finder_.Entry(folderEntries_[static_cast<std::size_t>(row)]);
        QStringList cells = lvDuplicates2->GetLVLineAr(row);
        // Unkeyed entries that are still on disk keep their previous status text.
        if (!OnDisk(entry))
            cells[1] = kDeleted;
        else if (entry.HasKey())
            cells[1] = Q(FormatCount(finder_.ExistingCopies(entry.Checksum())) + " copies");
        lvDuplicates2->SetLVLineAr(row, cells);
    }
}

void TFormDuplicates::FolderPageSelectionChanged() {
    lvDuplicates3->Clear();
    const int row = lvDuplicates2->SelectedRow();
    if (row < 0 || row >= static_cast<int>(folderEntries_.size())) return;
    const TFileEntryDuplicates& entry = finder_.Entry(folderEntries_[static_cast<std::size_t>(row)]);
    // Lists the other on-disk members of the group of the selected folder-page row.
    for (int position : finder_.GroupMembers(entry.Checksum()))
        if (position != folderEntries_[static_cast<std::size_t>(row)] && OnDisk(finder_.Entry(position)))
            lvDuplicates3->AddRange({Q(finder_.Entry(position).FullFileName())});
}

void TFormDuplicates::bFilterClick() {
    if (Running()) return;
    const std::string secondary = S(edDuplicate_Filter_Secondary->text().trimmed());
    const std::string master = S(edDuplicate_Filter_Master->text().trimmed());
    // Folders, equal only byte for byte and taken whole: /a/photos is
    // neither /a/Photos nor /a/photosX.
    const std::string secondaryFolder = TypedFolder(secondary), masterFolder = TypedFolder(master);
    const bool subfolders = CheckBox1x->isChecked();
    if (subfolders) {
        // The master inside the secondary folder (or the reverse) would let
        // the copies meant to stay be listed for deletion.
        if (!secondaryFolder.empty() && InFolder(masterFolder, secondaryFolder, true))
            return ShowInfo("Master path is a subset of secondary path");
        if (!masterFolder.empty() && InFolder(secondaryFolder, masterFolder, true))
            return ShowInfo("Secondary path is a subset of master path");
    } else if (secondaryFolder == masterFolder) {
        return ShowInfo("Master path is the same as the secondary path");
    }
    std::vector<int> entries;
    for (int position : finder_.duplicateFilesLVItems) {
        const TFileEntryDuplicates& entry = finder_.Entry(position);
        if (entry.DuplicateGroupId == 0 || !entry.HasKey() || !OnDisk(entry)) continue;
        if (!InFolder(entry.Path(), secondaryFolder, subfolders)) continue;
        // A copy in the master folder (and below it with subfolders) that is
        // another file, not this one under a second name.
        if (!masterFolder.empty() && finder_.CopiesIn(entry, masterFolder, subfolders) == 0) continue;
        entries.push_back(position);
    }
    // The caption shows the folder as typed.
    ShowFolderPage(secondary, std::move(entries));
}

void TFormDuplicates::bDeleteFilesClick() {
    if (AskOkCancel("Are you sure you want to delete all shown duplicate files?") != MessageAnswer::Ok) return;
    // For each listed entry, staying is every other on-disk member of its group, and kept is those
    // members not listed. For example, with a group {A, B} where both are listed, A goes because B
    // is identical; B then has no staying copy and is refused.
    const std::vector<int> entries = folderEntries_;
    const std::string count = FormatCount(static_cast<double>(entries.size()));
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const TFileEntryDuplicates& entry = finder_.Entry(entries[k]);
        const std::string path = entry.FullFileName();
        host_.SetStatus(nullptr,
                        "Deleting file " + FormatCount(static_cast<double>(k + 1)) + " of " + count + ": " + path);
        // Entries already gone are skipped, but the counter still advances.
        if (entry.FileName().empty() || !platform::FileExists(path)) continue;
        // Any other copy may be the one left; only names not listed here stay.
        std::vector<std::string> staying, kept;
        for (int position : finder_.GroupMembers(entry.Checksum())) {
            if (position == entries[k] || !OnDisk(finder_.Entry(position))) continue;
            staying.push_back(finder_.Entry(position).FullFileName());
            if (std::find(entries.begin(), entries.end(), position) == entries.end()) kept.push_back(staying.back());
        }
        DeleteCopy(path, staying, kept);
    }
    // The panel is hidden because its rows no longer match what is on disk.
    cpanelDeleteDuplicates->hide();
    AfterDeletion();
    host_.SetStatus(nullptr, "Ready");
}

// ---- other commands ----

void TFormDuplicates::bCleanupDeletedClick() {
    if (Running()) return;
    // The finder reports its progress through the status line and returns the number of entries
    // removed; the result is saved to a loaded session.
    const int removed = finder_.CleanUpDeleted([this](const std::string& text) { host_.SetStatus(nullptr, text); });
    if (!spec_.empty()) finder_.SaveResults(spec_);
    ShowInfo(FormatCount(removed) + " items have been cleaned up");
    RunGroupFilter();
}

void TFormDuplicates::bExportClick() {
    if (Running()) return Notify("Another operation is in progress");
    const std::string sep = ",";
    // One CSV line per entry; group separators are written as "---" lines.
    TStringList lines{"group id" + sep + "filename" + sep + "size" + sep + "date"};
    for (int position : rows_.rows) {
        if (position == kGroupSeparatorRow) {
            lines.push_back("---");
            continue;
        }
        const TFileEntryDuplicates& entry = finder_.Entry(position);
        lines.push_back(std::to_string(entry.DuplicateGroupId) + sep + entry.FullFileName() + sep +
                        std::to_string(entry.Size) + sep + (entry.DateM == 0 ? "" : FormatDateTimeSec(entry.DateM)));
    }
    // A timestamped file in the data folder, opened with the shell afterwards.
    lastExport_ = DataFile(AddTimestampToFileName("DuplicateResults.csv"));
    if (!SaveTextFile(lines, lastExport_)) return host_.AddErrorLine("Could not write " + lastExport_);
    ShellOpen(lastExport_);
}

void TFormDuplicates::bExportFolderClick() {
    lastExport_ = DataFile(AddTimestampToFileName("export.txt"));
    // The paths as listed, byte for byte: the row texts are for reading.
    if (!SaveTextFile(folderPaths_, lastExport_)) return host_.AddErrorLine("Could not write " + lastExport_);
    ShellOpen(lastExport_);
}

bool TFormDuplicates::TwoSelectedFiles(std::string& a, std::string& b) {
    const std::vector<int> selected = lvDuplicates->SelectedRows();
    // Exactly two rows that both resolve to entries are needed; a separator in the selection
    // fails.
    const TFileEntryDuplicates* first = selected.size() == 2 ? RowEntry(selected[0]) : nullptr;
    const TFileEntryDuplicates* second = selected.size() == 2 ? RowEntry(selected[1]) : nullptr;
    if (!first || !second) {
        ShowInfo("Please select two files");
        return false;
    }
    a = first->FullFileName();
    b = second->FullFileName();
    return true;
}

void TFormDuplicates::CompareFilesWithTandrel() {
    std::string a, b;
    if (!TwoSelectedFiles(a, b)) return;
    for (const std::string& path : {a, b})
        if (!platform::FileExists(path)) return ShowInfo("File " + path + " does not exist");
    // Starts a second instance of this executable with the two quoted file paths.
    ShellOpen(platform::ExecutablePath(), Quoted(a) + " " + Quoted(b));
}

void TFormDuplicates::CompareFilesExternal() {
    std::string a, b;
    if (!TwoSelectedFiles(a, b)) return;
    for (const std::string& path : {a, b})
        if (!platform::FileExists(path)) return ShowInfo("File " + path + " does not exist");
    const std::string tool = Trim(host_.Settings().Values().ComparisonProgram);
    // An empty comparison-program setting silently does nothing.
    if (tool.empty()) return;
    if (!StartExternalCompare(tool, a, b)) host_.AddErrorLine("Could not start " + tool);
}

void TFormDuplicates::CompareFilesCmp() {
    std::string a, b;
    if (!TwoSelectedFiles(a, b)) return;
    for (const std::string& path : {a, b})
        if (!platform::FileExists(path)) return ShowInfo("File " + path + " does not exist");
    // The byte-wise compare of the shell, in a terminal that stays open.
    auto shellQuoted = [](const std::string& path) {
        std::string quoted = "'";
        // Each ' becomes '\'' inside single quotes: for example, it's becomes 'it'\''s'.
        for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    };
    // The script is rewritten on every use; cmp -l lists the differing bytes and head keeps the
    // first ten lines.
    const std::string script = DataFile("fc1.sh");
    if (!SaveTextFile({"#!/bin/sh", "cmp -l " + shellQuoted(a) + " " + shellQuoted(b) + " | head",
                       "printf 'Press Enter to close'", "read _"},
                      script))
        return host_.AddErrorLine("Could not write " + script);
    const std::string terminal = FindTerminal(TerminalSearch::FromEnvironment());
    if (terminal.empty()) return ShowInfo("No terminal found");
    // The terminal runs sh on the script; the final read keeps the window open until Enter is
    // pressed.
    if (!ShellOpen(terminal, "-e sh " + Quoted(script))) host_.AddErrorLine("Could not start " + terminal);
}

void TFormDuplicates::CompareDirectoriesClick() {
    const std::vector<int> selected = lvDuplicates->SelectedRows();
    const TFileEntryDuplicates* first = selected.size() == 2 ? RowEntry(selected[0]) : nullptr;
    const TFileEntryDuplicates* second = selected.size() == 2 ? RowEntry(selected[1]) : nullptr;
    if (!first || !second) return ShowInfo("Please select two files");
    for (const std::string& folder : {first->Path(), second->Path()})
        if (!platform::DirectoryExists(folder)) return ShowInfo("Directory " + folder + " does not exist");
    // Starts a second instance of this executable with the two files' folders.
    ShellOpen(platform::ExecutablePath(), Quoted(first->Path()) + " " + Quoted(second->Path()));
}

void TFormDuplicates::OpenClick() {
    const TFileEntryDuplicates* entry = RowEntry(lvDuplicates->FocusedRow());
    if (!entry || entry->FileName().empty()) return;
    if (!platform::FileExists(entry->FullFileName())) return ShowInfo("File not found: " + entry->FullFileName());
    ShellOpen(entry->FullFileName());
}

void TFormDuplicates::LocateClick(bool bottom) {
    std::string path;
    if (bottom) {
        const int row = lvDuplicatesBottom->SelectedRow();
        // The bottom list maps its rows through bottomEntries_; otherwise the focused main row is
        // used.
        if (row < 0 || row >= static_cast<int>(bottomEntries_.size())) return;
        path = finder_.Entry(bottomEntries_[static_cast<std::size_t>(row)]).FullFileName();
    } else if (const TFileEntryDuplicates* entry = RowEntry(lvDuplicates->FocusedRow())) {
        path = entry->FullFileName();
    }
    if (!path.empty()) ShellLocate(path);
}

void TFormDuplicates::CreateRuleClick() {
    const int row = lvDuplicatesBottom->SelectedRow();
    if (row < 0 || row >= static_cast<int>(bottomEntries_.size())) return;
    // Makes the selected copy's folder the master folder for the folder filter.
    edDuplicate_Filter_Master->setText(Q(finder_.Entry(bottomEntries_[static_cast<std::size_t>(row)]).Path()));
}

// ---- folder-pair statistics ----

void TFormDuplicates::btnViewByPathClick() { pagesMain->setCurrentWidget(tsViewByPath); }

void TFormDuplicates::btnBackFromPathsClick() { pagesMain->setCurrentWidget(tsMain); }

void TFormDuplicates::btnProcessClick() {
    // The groups of a running search are still growing.
    if (Running()) return Notify("Another operation is in progress");
    // The size limits reach the finder through these fields before the statistics are computed
    // over the shown rows.
    finder_._tempMinSize = MinSizeBytes();
    finder_._tempMaxSize = MaxSizeBytes();
    // The spin box value is handed to Take as a float, together with the statistics.
    pairRows_.Take(finder_.FolderPairStatistics(rows_.rows), static_cast<float>(SpinEdit1->value()));
    ListViewEx1->SetItemsCount(0);
    ListViewEx1->SetItemsCount(pairRows_.Count());
    ListViewEx1->SortAgain();
    ListViewEx1->Invalidate();
    PairSelectionChanged();
}

QString TFormDuplicates::PairCellText(int row, int column) const {
    return Q(pairRows_.CellText(row, S(ListViewEx1->ColumnCaption(column))));
}

void TFormDuplicates::SortPairs() {
    const int column = ListViewEx1->SortState().column;
    const QString caption = ListViewEx1->ColumnCaption(column);
    if (caption.isEmpty()) return;
    // Always the column's own direction: a second click does not reverse it.
    ListViewEx1->SetSortState({column, ListViewEx1->SortState().previousColumn, false});
    const bool paths = caption == "Path1" || caption == "Path2";
    // A caption that SortBy rejects leaves the rows and the header image unchanged.
    if (!pairRows_.SortBy(S(caption))) return;
    // Path columns get header image 0 and all other columns get image 1.
    ListViewEx1->SetHeaderImage(column, paths ? 0 : 1);
    ListViewEx1->Invalidate();
    PairSelectionChanged();
}

const FileGroupStats* TFormDuplicates::SelectedPair() const {
    const int row = ListViewEx1->SelectedRow();
    return pairRows_.Row(row);
}

void TFormDuplicates::PairSelectionChanged() {
    const FileGroupStats* s = SelectedPair();
    // The folder and compare buttons work only with a selected pair.
    for (QPushButton* b : {btnOpenFolder1, btnOpenFolder2, btnTandrel}) b->setEnabled(s != nullptr);
    if (!s) {
        lblPairFolder1->setText("Folder 1:");
        lblPairFolder2->setText("Folder 2:");
        lblPairIdentical->setText("Identical:");
        return;
    }
    auto folder = [](const char* caption, const std::string& path, int files, std::int64_t size) {
        return Q(std::string(caption) + path + "  (files: " + FormatCount(files) + ", size: " + FormatBytes(size) +
                 ")");
    };
    lblPairFolder1->setText(folder("Folder 1: ", s->Path1, s->Files1, s->Size1));
    lblPairFolder2->setText(folder("Folder 2: ", s->Path2, s->Files2, s->Size2));
    lblPairIdentical->setText(Q("Identical: " + FormatCount(s->IdentFiles) + " files, " + FormatBytes(s->IdentSize)));
}

void TFormDuplicates::OpenPairFolderClick(bool second) {
    const FileGroupStats* s = SelectedPair();
    if (!s) return;
    const std::string& folder = second ? s->Path2 : s->Path1;
    // A folder that has vanished since the statistics were made is reported instead of opened.
    if (!platform::DirectoryExists(folder)) return ShowInfo("Directory " + folder + " does not exist");
    if (!ShellOpenFolder(folder)) host_.AddErrorLine("Could not open " + folder);
}

void TFormDuplicates::btnTandrelClick() {
    // The same second instance as "Compare Directories (Tandrel)": the
    // folder-compare start mode with the two folders.
    const FileGroupStats* s = SelectedPair();
    if (!s) return;
    for (const std::string& folder : {s->Path1, s->Path2})
        if (!platform::DirectoryExists(folder)) return ShowInfo("Directory " + folder + " does not exist");
    if (!ShellOpen(platform::ExecutablePath(), Quoted(s->Path1) + " " + Quoted(s->Path2)))
        host_.AddErrorLine("Could not start " + platform::ExecutablePath());
}

}  // namespace tandrel
