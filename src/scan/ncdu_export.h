#pragma once
// Writes a snapshot as the JSON export of ncdu and gdu (format 1.2), streamed
// from the snapshot's lines: only the open folders are held.
//
// A file's size is its apparent size (asize). Tandrel keeps no disk usage, so
// dsize repeats it (ncdu and gdu show disk usage by default, and would show
// nothing at all without it); links and special files are marked notreg;
// a file's last write is its mtime. Folders carry no size of their own, so
// every folder's total is the sum of its files, as in Tandrel. Names are
// written as ncdu writes them: '"', '\' and control bytes escaped, every
// other byte as it stands (a name that is not UTF-8 keeps its bytes).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "scan/scan_model.h"
#include "scan/snapshot_lines.h"
#include "scan/snapshot_loader.h"

namespace tandrel {

struct NcduExportReport {
    std::string error;  // empty when the whole snapshot was written
    TDirectoryStats stats;
    std::int64_t entries = 0;  // folders and files written, the root included
};

// Appends name as a JSON string, quotes included.
void AppendNcduName(std::string& out, std::string_view name);

// Reads the lines from the reader's position (the files section) and hands
// the export text to write in pieces; takenAt (local) becomes the metadata's
// timestamp. False, with the reason in the report, when the lines are
// damaged or write fails (the text written so far is then unusable).
bool WriteNcduExport(ScanModel& model, SnapshotLineReader& lines, TDateTime takenAt,
                     const std::function<bool(std::string_view)>& write, NcduExportReport& report);

}  // namespace tandrel
