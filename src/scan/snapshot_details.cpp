/*
 * Reads the summary of each snapshot file from its header and lists a folder's snapshots newest
 * first. Results are cached per model, keyed by file name and modification time.
 * GetSnapshotDetails looks in the cache under csSnapshotDetails, reads the header without the
 * lock, and looks again before inserting, so two threads reading one file keep a single entry.
 * Files dated before 13 May 2007 are not read and keep placeholder text.
 */
#include "scan/snapshot_details.h"

#include <algorithm>
#include <cmath>

#include "common/date_time.h"
#include "common/files.h"
#include "common/messages.h"
#include "common/section_list.h"
#include "common/strings.h"
#include "common/text_file.h"
#include "scan/snapshot_file.h"

namespace tandrel {

namespace {

// Snapshots older than this date have no header worth reading.
constexpr const char* kOldSnapshotText = "pre 13/may/07";

void Report(const char* what, const std::string& file) {
    GetMessages().ShowMessage(MessageKind::Info, std::string(what) + file);
}

// "|key|" lines become "[key]" sections so that the section reader applies.
TStringList HeaderAsSections(const std::string& headerText) {
    TStringList lines = TextToLines(headerText);
    for (std::string& line : lines) {
        // Every "|" in such a line is dropped, so "|root_path|" becomes "[root_path]" and "||"
        // becomes "[]".
        if (line.size() >= 2 && line.front() == '|' && line.back() == '|') {
            std::string name;
            for (char c : line)
                if (c != '|') name += c;
            line = "[" + name + "]";
        }
    }
    return lines;
}

TSnapshotDetails* FindCached(ScanModel& model, const std::string& file, TDateTime fileTime) {
    for (auto& entry : model.SnapshotDetailsCache) {
        // Times match within 0.00001 day (about 0.86 s). A file rewritten later gets a new entry,
        // while the old entry stays in the cache.
        if (std::fabs(entry->SnapshotFnDt - fileTime) < 0.00001 &&
            entry->SnapshotFn == file)
            return entry.get();
    }
    return nullptr;
}

void ReadHeaderInto(TSnapshotDetails& details, const std::string& file, TDateTime fileTime) {
    const std::string header = ReadExtendedVolumeHeader(file);
    // A blank header leaves the placeholders, with the creation time set to the file time.
    if (Trim(header).empty()) return;
    const TStringList sections = HeaderAsSections(header);

    details.SnapshotCreatedDt = 0;
    const std::string created = GetSectionText(sections, "created", false);
    // Without a created value, reading stops here, so the root path and description keep the
    // placeholder text.
    if (created.empty()) {
        Report("Corrupt snapshot (2): ", file);
        details.SnapshotCreatedDt = fileTime;
        return;
    }
    TDateTime createdDt = 0;
    if (!TryParseIsoDateTime(created, createdDt)) createdDt = 0;
    // A failed parse leaves 0, so every value of 10 or less counts as corrupt and falls back to
    // the file time.
    if (!(createdDt > 10)) {
        Report("Corrupt snapshot (3): ", file);
        createdDt = fileTime;
    }
    details.SnapshotCreatedDt = createdDt;

    std::string root = UnescapeLineName(GetSectionText(sections, "root_path", false));
    // "C:/data" becomes "C:/data/"; an empty root stays empty.
    if (!root.empty() && root.back() != platform::PathDelim) root += platform::PathDelim;
    details.RootPath = root;
    details.Description = GetSectionText(sections, "description", false);
    details.FilesCount = static_cast<int>(GetSectionInt(sections, "files_count", false));
    details.FoldersCount = static_cast<int>(GetSectionInt(sections, "folders_count", false));
    std::int64_t size = 0;
    // An unreadable size is reported and stored as 0. The counts above read whatever GetSectionInt
    // gives and are not checked.
    if (!TryStrToInt64(GetSectionText(sections, "size", false), size)) {
        // Empty or not a number: the size is unknown.
        Report("Corrupt snapshot (4): ", file);
        size = 0;
    }
    details.SizeInBytes = size;
}

}  // namespace

TSnapshotDetails GetSnapshotDetails(ScanModel& model, const std::string& file) {
    const TDateTime fileTime = FileModificationTime(file);
    {
        std::lock_guard lock(model.csSnapshotDetails);
        if (TSnapshotDetails* cached = FindCached(model, file, fileTime)) return *cached;
    }

    // Read without the lock: the messages below may be modal.
    auto entry = std::make_unique<TSnapshotDetails>();
    entry->SnapshotFn = file;
    entry->SnapshotFnDt = fileTime;
    entry->SnapshotCreatedDt = fileTime;
    entry->RootPath = kOldSnapshotText;
    entry->Description = kOldSnapshotText;
    if (fileTime >= EncodeDateTime(2007, 5, 13, 0, 0, 0, 0)) ReadHeaderInto(*entry, file, fileTime);

    std::lock_guard lock(model.csSnapshotDetails);
    // Another thread may have cached the same file while this one read it; its entry wins, and the
    // one read here is dropped.
    if (TSnapshotDetails* cached = FindCached(model, file, fileTime)) return *cached;
    // Copied before the move, because the entry itself goes into the cache.
    TSnapshotDetails details = *entry;
    model.SnapshotDetailsCache.push_back(std::move(entry));
    return details;
}

std::vector<TSnapshotDetails> ListSnapshots(ScanModel& model, const std::string& folder) {
    std::vector<TSnapshotDetails> list;
    for (const std::string& file : ListFilePaths(folder, "*.snapshot")) list.push_back(GetSnapshotDetails(model, file));
    // Newest creation time first; stable_sort keeps equal times in the order ListFilePaths
    // returned them.
    std::stable_sort(list.begin(), list.end(), [](const TSnapshotDetails& a, const TSnapshotDetails& b) {
        return a.SnapshotCreatedDt > b.SnapshotCreatedDt;
    });
    return list;
}

}  // namespace tandrel
