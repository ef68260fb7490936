#pragma once
// Reads the JSON export of ncdu and gdu (format major version 1) into the
// scan model, streamed: the file is read in pieces and never held whole.
//
//   [1, minor, {metadata}, [{root info}, {file info}, [{folder info}, ...], ...]]
//
// A file keeps its apparent size (asize) and, where the export has it, its
// last write (mtime); notreg and mode give the link, special-file and
// read-only attributes of its snapshot line. What the model has no place for
// (disk usage, hard links, read errors, owners, devices, excluded entries) is
// counted in the report, so the caller can say it once per kind.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "scan/scan_model.h"
#include "scan/snapshot_lines.h"

namespace tandrel {

struct NcduImportReport {
    // Empty when the file was read whole; else what was wrong and where
    // ("bad JSON at byte 12345: expected ','").
    std::string error;
    std::int64_t errorOffset = -1;

    TDirectoryStats stats;  // folders below the root, files, bytes
    std::string rootPath;   // the root's name as the export gives it
    TDateTime takenAt = 0;  // the metadata's timestamp, local; 0 without one
    std::string progname;

    // What did not map, by kind.
    std::int64_t diskUsage = 0;       // entries with a dsize
    std::int64_t folderOwnSizes = 0;  // folders with an asize of their own
    std::int64_t folderOwnBytes = 0;
    std::int64_t hardLinkNames = 0;  // entries marked hlnkc
    std::int64_t readErrors = 0;
    std::map<std::string, std::int64_t> excluded;  // kind ("pattern", "otherfs", ...) to count
    std::int64_t owners = 0;                       // entries with uid or gid
    std::int64_t devices = 0;                      // folders with a dev
    std::int64_t unknownFields = 0;
    std::string firstUnknownField;

    // One line per kind that did not map, with its count.
    std::vector<std::string> NotMappedLines() const;
};

// True when the file starts as an export does: "[" then a number.
bool IsNcduExport(const std::string& file);

// Loads the export into the model's root (reset by the caller, as for a
// snapshot load). With lines, writes the snapshot lines of every folder and
// file in a live scan's order once the tree stands (the caller starts the
// body), with nothing written for a damaged file. False, with the
// error in the report, when the file cannot be read or is damaged; the model
// then holds a part and must be reset. Stops early (true) when the model's
// stop token asks.
bool LoadNcduExport(ScanModel& model, const std::string& file, SnapshotLinesWriter* lines, NcduImportReport& report);
// The same from text in memory.
bool LoadNcduExportText(ScanModel& model, std::string_view text, SnapshotLinesWriter* lines, NcduImportReport& report);

}  // namespace tandrel
