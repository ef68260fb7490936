// The duplicates page's two jobs: collecting the files and searching their groups.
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
#include "gui/widgets/list_view_ex.h"
#include "platform/file_system.h"
#include "platform/text_collate.h"
#include "platform/trash.h"
#include "scan/scan_model.h"
#include "scan/scan_thread_x.h"

namespace tandrel {

namespace {

// Converts a UTF-8 view to a QString. It passes the pointer and the length, so the view need not
// end in a null character.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
// Converts back to std::string. toStdString gives UTF-8, so S(Q(x)) returns x.
std::string S(const QString& text) { return text.toStdString(); }


}  // namespace

// ---- collect and search ----

std::int64_t TFormDuplicates::MinSizeBytes() const {
    // The spin box value is read in the unit currently chosen in the combo box next to it. The
    // search uses the result as its lower size bound.
    return SizeInUnitToBytes(S(cbMin->currentText()), edMinSize->value());
}

void TFormDuplicates::TakeMinSizeSetting(int value, const QString& unit) {
    edMinSize->setValue(value);
    // The unit is taken only if the combo box lists it. Otherwise the new number is read in
    // whatever unit was already chosen.
    if (cbMin->findText(unit) >= 0) cbMin->setCurrentText(unit);
}

std::int64_t TFormDuplicates::MaxSizeBytes() const {
    return SizeInUnitToBytes(S(cbMax->currentText()), edMaxSize->value());
}

void TFormDuplicates::SetWorking(bool working) {
    // Only the inputs and commands that start or change a collection or a search are switched. The
    // lists and the delete commands keep their state.
    for (QWidget* w : std::initializer_list<QWidget*>{edPathList, cbDuplicatesScanSubs, edFileFilter, edExcludeFilter,
                                                      edMinSize, cbMin, edMaxSize, cbMax, bScanDuplicates,
                                                      bFindDuplicates, bLoadSession, bDeleteSession})
        w->setEnabled(!working);
}

void TFormDuplicates::ShowCounters() {
    // The finder's counters are shown here. They are refreshed at the start of a scan, once
    // cleared, and again when a search ends.
    lblProcessedFromCache->setText(Q(FormatCount(finder_.Counters.fromCache)));
    lblProcessedFromDisk->setText(Q(FormatCount(finder_.Counters.fromDisk)));
    // The bare number would read as nothing; the name says what it counts.
    lblProcessedFromCache->setAccessibleName("Cache: " + lblProcessedFromCache->text());
    lblProcessedFromDisk->setAccessibleName("Disk: " + lblProcessedFromDisk->text());
}

void TFormDuplicates::ShowFileCount() {
    StaticText2x->setText(Q("Files in list: " + FormatCount(static_cast<double>(finder_.Entries.size()))));
}

void TFormDuplicates::bScanDuplicatesClick() {
    // A refused start still emits CollectFinished, so anything waiting for the collection also
    // learns that it ended. The disabled-button return below emits nothing.
    if (Running() || host_.OperationInProgress()) {
        Notify("Another operation is in progress");
        emit CollectFinished();
        return;
    }
    if (!bScanDuplicates->isEnabled()) return;
    const std::string spec = S(edPathList->text().trimmed());
    // The cache option counts only while it is visible; UpdateCacheOption decides that after each
    // collection.
    const bool fromCache = !cbLoadFromPVCache->isHidden() && cbLoadFromPVCache->isChecked();
    SetWorking(true);
    cpanelDeleteDuplicates->hide();
    // Everything that refers to the finder's entries is cleared before the finder itself, so no
    // row is left pointing at a record that is gone.
    rows_ = {};
    lvDuplicates->SetItemsCount(0);
    lvDuplicatesBottom->Clear();
    finder_.Clear();
    ShowCounters();
    host_.SetStatus(nullptr, "Preparing results");
    spec_ = spec;
    findAfterScan_ = true;
    // Loading from the cache runs without a worker and ends at once through EndScan. A missing
    // list file clears findAfterScan_, so no search follows.
    if (fromCache) {
        const std::string list = DuplicatesFileListFile(spec);
        if (!platform::FileExists(list)) {
            ShowInfo("Cache file does not exist: " + list);
            findAfterScan_ = false;
        } else {
            finder_.LoadFileList(spec);
        }
        EndScan();
        return;
    }
    auto job = std::make_unique<TThreadScanX>(model_);
    job->Init(spec, cbDuplicatesScanSubs->isChecked(), S(edFileFilter->text()), S(edExcludeFilter->text()),
              MinSizeBytes(), MaxSizeBytes(), [this](const std::string& dir) { model_.ProgressText.SetText(dir); });
    // The list is made on the worker as the folders are listed, so the
    // scan's own records of every file never exist at once.
    listed_.clear();
    // This runs on the worker and fills listed_. The page reads listed_ only in TakeScan, after
    // the job has ended.
    job->OnFilesListed = [this](const TFileTypeList& files, std::size_t from) {
        AddListedFiles(listed_, files, from);
    };
    // The scan keeps no file records of its own; the only list is the one built by OnFilesListed.
    job->KeepFiles = false;
    model_.ProgressText.SetText("Working...");
    runner_.Run(std::move(job), {.pause = true}, {.done = [this](TThreadScanX&) { TakeScan(); }});
}

void TFormDuplicates::TakeScan() {
    // A cancelled scan throws its partial list away. The finder stays empty, as it was cleared at
    // the start.
    if (!model_.CancelOperation.load()) {
        finder_.TakeList(std::move(listed_));
        // The list is saved under the folder specification, which lets a later cache load find it.
        finder_.SaveFileList(spec_);
    } else {
        findAfterScan_ = false;
    }
    listed_.clear();
    EndScan();
}

void TFormDuplicates::EndScan() {
    collected_ = true;
    UpdateCacheOption();
    SetWorking(false);
    ShowFileCount();
    bScanDuplicates->setText("New scan");
    host_.SetStatus(nullptr, "Ready");
    const bool thenFind = findAfterScan_;  // a cancelled scan cleared it
    // The flag is read and reset before the signal is emitted, so it is already clear for whatever
    // command comes next.
    findAfterScan_ = false;
    emit CollectFinished();
    if (thenFind) {
        bFindDuplicates->show();
        StartFind();
    }
}

void TFormDuplicates::ImportAndFind(const std::string& listFile) {
    if (Running() || host_.OperationInProgress()) return Notify("Another operation is in progress");
    // With spec_ empty, EndFind neither saves the results nor adds a session.
    spec_.clear();  // an imported list has no folder specification to save results under
    if (!finder_.ImportList(listFile)) {
        ShowInfo("File not found: " + listFile);
        return;
    }
    collected_ = true;
    ShowFileCount();
    bFindDuplicates->show();
    StartFind();
}

void TFormDuplicates::bFindDuplicatesClick() {
    if (Running() || host_.OperationInProgress()) return Notify("Another operation is in progress");
    StartFind();
}

void TFormDuplicates::StartFind() {
    // The delete panel's rows would refer to records the search now owns.
    cpanelDeleteDuplicates->hide();
    rows_ = {};
    liveGroupIds_.clear();
    groupsShown_ = 0;
    // Resetting the group counter and the finder's found groups together makes the first poll
    // start from the first group of this search.
    finder_.FoundGroups.Clear();
    lvDuplicates->SetItemsCount(0);
    lvDuplicatesBottom->Clear();
    bottomEntries_.clear();
    StaticText3x->clear();
    SetWorking(true);
    Notify("Thorough comparison started");
    host_.SetStatus(nullptr, "Processing");
    runner_.Run(std::make_unique<TThreadFindDuplicates>(model_, finder_), {.pause = true},
                {.tick =
                     [this](TThreadFindDuplicates&) {
                         host_.SetStatus2(runner_.Window(), ProgressText2().GetText());
                         ShowFoundGroups();
                     },
                 .done = [this](TThreadFindDuplicates& ended) { EndFind(ended.completed && !ended.Failed()); }});
}

void TFormDuplicates::ShowFoundGroups() {
    // From returns the groups finished at or after position groupsShown_, which is each group not
    // yet shown.
    const std::vector<TFoundGroup> found = finder_.FoundGroups.From(groupsShown_);
    if (found.empty()) return;
    for (const TFoundGroup& group : found) {
        // Groups are numbered by the order in which they were found; the third group gets
        // kFirstGroupId + 2. The separator and each member receive that number, so liveGroupIds_
        // stays parallel to rows_.rows.
        const int id = kFirstGroupId + static_cast<int>(groupsShown_++);
        rows_.rows.push_back(kGroupSeparatorRow);
        liveGroupIds_.push_back(id);
        for (int position : group.members) {
            rows_.rows.push_back(position);
            liveGroupIds_.push_back(id);
        }
        // Names, folders and sizes are set before the search and only read by it.
        const std::int64_t size = finder_.Entry(group.members.front()).Size;
        rows_.files += group.files;
        rows_.groups += 1;
        // totalSize counts every copy and uniqueSize counts one copy per group. A group of 3 files
        // of 10 bytes adds 30 and 10.
        rows_.totalSize += size * group.files;
        rows_.uniqueSize += size;
    }
    // The list's item count is updated once per poll, not once per group.
    lvDuplicates->SetItemsCount(static_cast<int>(rows_.rows.size()));
    StaticText3x->setText(Q(rows_.Summary()));
}

void TFormDuplicates::EndFind(bool completed) {
    SetWorking(false);
    ShowCounters();
    // Results are saved only when the search ran to its end and the collection has a folder
    // specification.
    if (completed && !spec_.empty()) {
        finder_.SaveResults(spec_);
        AddSession(spec_);
    }
    // The comparison cache is saved even when the search was cancelled or failed.
    SaveComparisonCache();
    host_.SetStatus2(nullptr, "");
    // The records belong to the search until it ends, so the filtered listing is rebuilt only now,
    // replacing the live rows.
    RunGroupFilter();
    host_.SetStatus(nullptr, "Ready");
    emit FindFinished();
}

// The cancel request goes through the runner. The scan's done handler then reads CancelOperation
// in TakeScan.
void TFormDuplicates::bCancelClick() { runner_.Cancel(); }

}  // namespace tandrel
