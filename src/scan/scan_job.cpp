#include "scan/scan_job.h"

#include "common/date_time.h"
#include "common/format_numbers.h"
#include "common/messages.h"
#include "common/strings.h"
#include "platform/file_system.h"
#include "scan/disk_scanner.h"
#include "scan/folder_walk.h"
#include "scan/ncdu_import.h"
#include "scan/snapshot_details.h"
#include "scan/snapshot_file.h"
#include "scan/snapshot_line_format.h"
#include "scan/snapshot_lines.h"
#include "scan/snapshot_loader.h"
#include "scan/snapshot_store.h"
#include "scan/tree_size_tree.h"

namespace tandrel {

TThreadDiskTreemap::TThreadDiskTreemap(ScanModel& model) : TWorkerThread(&model.ProgressText), model_(model) {}

TThreadDiskTreemap::~TThreadDiskTreemap() { WaitFor(); }

bool TThreadDiskTreemap::BeforeStart() {
    const std::string& path = model_.ScanPath;
    if (platform::DirectoryExists(path)) {
        liveScan_ = true;
    } else if (platform::FileExists(path)) {
        liveScan_ = false;
    } else {
        Fail("Path not found: " + path);
        return false;
    }
    // Published before the worker starts, so it never hides the worker's own line.
    SetProgress("Working...");
    return true;
}

void TThreadDiskTreemap::Execute() {
    if (!model_.Root()) {
        Fail("the scan model has no root node");
    } else if (liveScan_) {
        RunLiveScan();
    } else {
        RunSnapshotLoad();
    }
}

void TThreadDiskTreemap::RunLiveScan() {
    model_.SnapshotLines.Clear();
    model_.SnapshotLines.Add(kFilesSectionMarker);
    // Lives as long as this scan: links are counted once within one scan only.
    HardLinkSet hardLinks;
    try {
        model_.LastScanStats =
            ScanDirectoryToTreemap(model_, model_.ScanPath, model_.Root(), nullptr, platform::FindRecord{},
                                   model_.HardLinksOnce ? &hardLinks : nullptr);
    } catch (...) {
        model_.SnapshotLines.Clear();  // drops the half-written body
        throw;
    }
    model_.PartialTree = model_.StopRequested();
    // Also after a cancel: the temporary snapshot holds what was scanned.
    SaveTempSnapshot(model_, model_.ScanPath);
}

void TThreadDiskTreemap::RunSnapshotLoad() {
    // An ncdu or gdu export loads into the same tree as a snapshot.
    if (IsNcduExport(model_.ScanPath)) {
        NcduImportReport report;
        if (!LoadNcduExport(model_, model_.ScanPath, nullptr, report)) {
            Fail("Could not load " + model_.ScanPath + ": " + report.error);
            return;
        }
        model_.SnapshotDate = report.takenAt != 0 ? report.takenAt : FileModificationTime(model_.ScanPath);
        for (const std::string& line : report.NotMappedLines())
            GetMessages().AddErrorLine("Import of " + model_.ScanPath + ": " + line);
        FinishLoad();
        return;
    }
    SnapshotLineReader reader;
    std::string error;
    if (!LoadExtendedVolume(model_.ScanPath, reader, &error)) {
        Fail("Could not load snapshot " + model_.ScanPath + ": " + error);
        return;
    }
    SeekSectionStart(reader);
    SnapshotLoadReport report;
    LoadSnapshotToTreemap(model_, reader, "", model_.Root(), nullptr, &report);
    skippedLines_ = report.skippedLines;
    if (!report.error.empty()) {
        Fail("Could not load snapshot " + model_.ScanPath + ": " + report.error);
        return;
    }
    // The date the snapshot was taken, as the snapshot list shows it.
    model_.SnapshotDate = GetSnapshotDetails(model_, model_.ScanPath).SnapshotCreatedDt;
    FinishLoad();
    if (skippedLines_ > 0) {
        GetMessages().AddErrorLine("Snapshot " + model_.ScanPath + " loaded with " + FormatCount(skippedLines_) +
                                   " lines skipped");
    }
}

void TThreadDiskTreemap::FinishLoad() {
    model_.PartialTree = model_.StopRequested();
    model_.DiskTreeMapEntries.ForEach([](TDiskTreeMapEntry& node) { node._Modified = true; });
    {
        std::lock_guard<std::mutex> lock(model_.csModifiedCount);
        model_.DirectoryEntries.ForEach([](TDirectoryEntry& record) { record._ModifiedCount = 1; });
    }
    // A million folders take a tenth of a second to sort and put in the
    // tree: done here, the window does not stall when it shows the load.
    if (model_.QueueNewDirectoryEntries && !model_.AppClosing.load()) {
        SetProgress("Preparing treeview...");
        PrepareTreeSizeTree(model_);
    }
}

void TThreadDiskTreemap::OnFail(const std::string& text) {
    // A failed load leaves no half model behind that could pass for the snapshot.
    if (!liveScan_) {
        model_.ResetTreemap(model_.ScanPath, false);
        model_.ResetDirectoryEntries();
    }
    GetMessages().ShowMessage(MessageKind::Error, text);
}

void PrepareScan(ScanModel& model, const std::string& path, bool includeFreeSpace) {
    model.CancelOperation = false;
    model.PauseOperation = false;
    model.ScanPath = ResolveSnapshotPath(model, path);
    if (!model.TempSnapshotFn.empty() && ContainsText(model.TempSnapshotFn, ".temp_snapshot") &&
        platform::FileExists(model.TempSnapshotFn)) {
        platform::DeleteFile(model.TempSnapshotFn);
    }
    model.TempSnapshotFn.clear();
    model.TempSnapshotRootPath.clear();
    model.PartialTree = false;
    model.SnapshotDate = 0;
    model.ResetTreemap(model.ScanPath, includeFreeSpace);
    model.ResetDirectoryEntries();
}

}  // namespace tandrel
