// An ncdu or gdu JSON export read into the tree. The first byte chooses
// whether the snapshot lines are written too; a file that loads must give
// lines that load, and an export of those lines that reads back to the
// lines' counts. (The lines may count fewer folders than the export: two
// folders of one name in one folder, which no file system holds, become one.)
#include "fuzz_support.h"
#include "scan/ncdu_export.h"
#include "scan/ncdu_import.h"
#include "scan/snapshot_line_format.h"
#include "scan/snapshot_loader.h"

using namespace tandrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzHome();
    if (size < 1) return 0;
    const bool withLines = data[0] & 1;
    const std::string text(fuzz::Bytes(data + 1, size - 1));

    ScanModel model;
    model.ResetTreemap("", false);
    model.ResetDirectoryEntries();
    SnapshotLinesWriter lines;
    lines.Add(kFilesSectionMarker);
    NcduImportReport report;
    const bool loaded = LoadNcduExportText(model, text, withLines ? &lines : nullptr, report);
    if (!loaded) {
        FUZZ_CHECK(!report.error.empty() && report.errorOffset >= 0 &&
                   report.errorOffset <= static_cast<std::int64_t>(text.size()));
        return 0;
    }
    FUZZ_CHECK(report.error.empty() && report.stats.FilesCount >= 0 && report.stats.Size >= 0);
    FUZZ_CHECK(model.Root()->SizeTotal == report.stats.Size);
    model.DiskTreeMapEntries.ForEach([&](TDiskTreeMapEntry& node) { GetNodeFullPath(model, &node); });
    report.NotMappedLines();
    if (!withLines) return 0;

    // The lines load to the same tree, and their export reads back.
    ScanModel again;
    again.ResetTreemap("", false);
    again.ResetDirectoryEntries();
    const std::string compressed = lines.TakeCompressed();
    SnapshotLineReader reader = SnapshotLineReader::FromCompressed(compressed);
    SeekSectionStart(reader);
    SnapshotLoadReport load;
    const TDirectoryStats stats = LoadSnapshotToTreemap(again, reader, "", again.Root(), nullptr, &load);
    FUZZ_CHECK(load.error.empty());
    FUZZ_CHECK(stats.FilesCount == report.stats.FilesCount && stats.Size == report.stats.Size);

    SnapshotLineReader reread = SnapshotLineReader::FromCompressed(compressed);
    SeekSectionStart(reread);
    std::string exported;
    NcduExportReport written;
    FUZZ_CHECK(WriteNcduExport(
        again, reread, report.takenAt,
        [&](std::string_view piece) {
            exported += piece;
            return true;
        },
        written));
    ScanModel third;
    third.ResetTreemap("", false);
    third.ResetDirectoryEntries();
    NcduImportReport back;
    FUZZ_CHECK(LoadNcduExportText(third, exported, nullptr, back));
    FUZZ_CHECK(back.stats.FilesCount == stats.FilesCount && back.stats.Size == stats.Size &&
               back.stats.DirectoriesCount == stats.DirectoriesCount);
    return 0;
}
