// The "compare-snapshots", "compare-dirs" and "compare-files" verbs.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_args.h"
#include "cli/cli_job.h"
#include "cli/cli_verbs.h"
#include "common/app_folders.h"
#include "common/date_time.h"
#include "common/format_numbers.h"
#include "common/strings.h"
#include "common/tsv_field.h"
#include "compare/compare_cache.h"
#include "compare/dir_compare_thread.h"
#include "compare/file_compare_thread.h"
#include "compare/file_content_compare.h"
#include "compare/folder_pair_listing.h"
#include "compare/snapshot_compare_report.h"
#include "compare/snapshot_compare_thread.h"
#include "platform/file_system.h"
#include "scan/snapshot_store.h"

namespace tandrel::cli {

namespace {

// Exit code shared by the three verbs when the run was stopped. It stays apart from 0 (same), 1
// (different) and 2 (usage or failure), so a script can tell a cancelled run from a result.
constexpr int kCancelledExit = 130;

// Returns 2 so a verb can report a bad command line with a single `return Usage(...)`. The problem
// goes first, then the usage line, both on stderr.
int Usage(const std::string& problem, const char* usage) {
    std::fprintf(stderr, "%s\nUsage: tandrel-cli %s\n", problem.c_str(), usage);
    return 2;
}

// A zero date gives an empty field rather than a formatted zero date, so a side with no
// modification date leaves its column blank.
std::string DateText(TDateTime date) { return date == 0 ? "" : FormatDateTimeSec(date); }

// ---- compare-snapshots ----

// A path as given when it exists, else a bare snapshot name in the snapshots folder.
std::string ResolveSide(ScanModel& model, const std::string& path) {
    // An existing path wins over a snapshot name. A file in the working folder with the same name
    // as a stored snapshot is therefore taken instead of it.
    return platform::PathExists(path) ? AbsolutePath(path) : ResolveSnapshotPath(model, path);
}

void PrintOverview(TSnapshotComparison& comparison) {
    // One instant is used for both side dates and for the overview, so the two sides are measured
    // against the same moment.
    const TDateTime now = Now();
    std::printf("Description\tLeft snapshot\tRight snapshot\tdifference\t%% difference\n");
    for (const auto& row : BuildComparisonOverview(comparison, ComparisonSideDate(comparison.LeftPath, now),
                                                   ComparisonSideDate(comparison.RightPath, now), now)) {
        std::printf("%s\t%s\t%s\t%s\t%s\n", row.description.c_str(), row.left.c_str(), row.right.c_str(),
                    row.difference.c_str(), row.percent.c_str());
    }
}

const TMergedFileEntry& FileRow(TSnapshotComparison& comparison, int p) {
    // p comes from the index lists built by FilterFileRows, which point into MergedFiles.
    return *comparison.MergedFiles[static_cast<std::size_t>(p)];
}

void PrintFileLists(TSnapshotComparison& comparison) {
    // Default show options and an empty filter text. Each of the four sections below prints its
    // rows and then its totals line: new files show the right side, deleted files the left,
    // updated files both, and moved files the right side plus the path they came from.
    const TFileRowLists rows = FilterFileRows(comparison, TComparisonShow{}, "");
    std::printf("\nNew files:\n");
    for (int p : rows.added) {
        const TMergedFileEntry& row = FileRow(comparison, p);
        std::printf("%s\t%s\t%s\n", FormatBytes(row.SizeRight).c_str(), DateText(row.DateMRight).c_str(),
                    RightFilePath(row).c_str());
    }
    std::printf("%s\n", FileTotalsText(rows.addedTotals.count, rows.addedTotals.sizeRight).c_str());

    std::printf("\nDeleted files:\n");
    for (int p : rows.deleted) {
        const TMergedFileEntry& row = FileRow(comparison, p);
        std::printf("%s\t%s\t%s\n", FormatBytes(row.SizeLeft).c_str(), DateText(row.DateMLeft).c_str(),
                    LeftFilePath(row).c_str());
    }
    std::printf("%s\n", FileTotalsText(rows.deletedTotals.count, rows.deletedTotals.sizeLeft).c_str());

    std::printf("\nUpdated files:\n");
    for (int p : rows.updated) {
        const TMergedFileEntry& row = FileRow(comparison, p);
        std::printf("%s\t%s\t%s\t%s\t%s\n", FormatBytes(row.SizeLeft).c_str(), DateText(row.DateMLeft).c_str(),
                    FormatBytes(row.SizeRight).c_str(), DateText(row.DateMRight).c_str(), RightFilePath(row).c_str());
    }
    std::printf("%s\n", UpdatedTotalsText(rows.updatedTotals).c_str());

    std::printf("\nRenamed/moved files:\n");
    for (int p : rows.moved) {
        const TMergedFileEntry& row = FileRow(comparison, p);
        // A moved row without a reference file prints an empty "from" column.
        const std::string from = row.ReferenceFile ? LeftFilePath(*row.ReferenceFile) : "";
        std::printf("%s\t%s\t%s\t%s\n", FormatBytes(row.SizeRight).c_str(), DateText(row.DateMRight).c_str(),
                    from.c_str(), RightFilePath(row).c_str());
    }
    std::printf("%s\n", FileTotalsText(rows.movedTotals.count, rows.movedTotals.sizeRight).c_str());
}

void PrintMovedFolders(TSnapshotComparison& comparison) {
    // Uses the same default show options and empty filter as the file lists. Each row prints the
    // folder's old path from its reference folder, then its new path.
    const TFolderRowLists rows = FilterFolderRows(comparison, TComparisonShow{}, "");
    std::printf("\nRenamed/moved folders:\n");
    for (int p : rows.moved) {
        const TMergedFolderEntry& row = *comparison.MergedFolders[static_cast<std::size_t>(p)];
        std::printf("%s\t%s\t%s\t%s\n", FormatBytes(row.SizeRight).c_str(), DateText(row.DateMRight).c_str(),
                    row.ReferenceFolder->Path.c_str(), row.Path.c_str());
    }
    std::printf("%s\n", FolderTotalsText(rows.movedTotals.count, rows.movedTotals.sizeRight).c_str());
}

// Keeps an absent side apart from an empty file: a size of 0 that is present gives "0", while any
// absent size gives "".
std::string SizeField(bool present, std::int64_t size) { return present ? std::to_string(size) : ""; }

void PrintTsvLine(const std::vector<std::string>& fields) {
    const std::string line = TsvLine(fields);
    // Written as raw bytes rather than through printf, so a '%' in a path is never read as a
    // format.
    std::fwrite(line.data(), 1, line.size(), stdout);
}

void PrintTsv(TSnapshotComparison& comparison) {
    // Files come first with their numeric status, then folders with "F" in the status field. A
    // side's size is printed only when that side's entry exists.
    comparison.MergedFiles.ForEach([](TMergedFileEntry& row) {
        PrintTsvLine({std::to_string(row.Status), LeftFilePath(row), RightFilePath(row),
                      SizeField(row.FileLeft, row.SizeLeft), SizeField(row.FileRight, row.SizeRight)});
    });
    comparison.MergedFolders.ForEach([](TMergedFolderEntry& row) {
        PrintTsvLine({"F", row.DirLeft ? row.DirLeft->CalcPath() : "", row.DirRight ? row.DirRight->CalcPath() : "",
                      SizeField(row.DirLeft, row.SizeLeft), SizeField(row.DirRight, row.SizeRight)});
    });
}

// ---- compare-dirs ----

struct DirCompareOptions {
    std::string left, right, filter, exclude;
    // Checked to be non-negative by RunCompareDirs before it reaches the listing filters.
    std::int64_t minSize = 0;
    // Cleared by --no-subdirs.
    bool recursive = true;
    bool tsv = false;
    bool all = false;  // every row, not only the ones that differ
};

// Lists LEFT and compares every listed file with its counterpart under
// RIGHT, the comparison starting on the files of each folder as soon as the
// listing has moved on from it; then lists the files only RIGHT has.
TFileEntryCompareList ListAndCompare(ScanModel& model, const DirCompareOptions& options, bool& listingFailed) {
    TThreadCompareX job(model, ComparisonCache());
    // The feed is opened before the listing exists, so the first batch handed over by OnLeftListed
    // already has somewhere to go.
    job.Init({}, options.left, options.right);
    job.OpenFeed();
    TThreadListFolderPair listing(model);
    TFolderPairFilters filters;
    filters.recursive = options.recursive;
    filters.include = options.filter;
    filters.exclude = options.exclude;
    filters.minSize = options.minSize;
    listing.Init(options.left, options.right, filters);
    // Each batch of left-side rows goes to the compare job as it is listed, so comparing overlaps
    // with listing.
    listing.OnLeftListed = [&](const std::vector<TFileEntryCompare*>& rows) { job.Feed(rows); };
    // The cache is read on the other core while the listing waits on the
    // file system.
    std::thread cacheLoader([] { ComparisonCache().Load(); });
    // The job is started before the listing so it is running when the first batch arrives. This
    // wait ends when the listing's thread does, not the job's.
    RunShowingProgress(
        model,
        [&] {
            job.Start();
            listing.Start();
        },
        listing.threadRunning);
    listing.WaitFor();
    // Closing the feed only after the listing has finished tells the job that no more rows will
    // come. The second wait then follows the job alone until it has compared what was fed.
    job.CloseFeed();
    RunShowingProgress(
        model, [] {}, job.threadRunning);
    // The loader is joined before the cache is saved, so the save cannot overlap the load.
    cacheLoader.join();
    job.WaitFor();
    SaveComparisonCache();
    // A failed listing still returns the rows it gathered, so they are reported; RunCompareDirs
    // turns the failure into exit code 2 afterwards.
    listingFailed = listing.Failed();
    if (listingFailed) std::fprintf(stderr, "%s\n", listing.ErrorText().c_str());
    // Walk order depends on the file system; the report is in path order,
    // the right-only files after the left ones.
    TFileEntryCompareList entries = std::move(listing.rows);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        // Left rows sort before right-only ones whatever their paths. For example, left "/x/b"
        // comes before right-only "/a/z". Within each group, rows sort by folder path, then by
        // file name.
        if (a->RightOnly != b->RightOnly) return b->RightOnly;
        return a->Path != b->Path ? a->Path < b->Path : a->FileName < b->FileName;
    });
    return entries;
}

// Like diff -rq: only the rows that differ, unless every row is asked for;
// the tab-separated form always has every row.
int ReportDirComparison(const TFileEntryCompareList& entries, bool tsv, bool all) {
    // One counter per result, indexed by the status value itself.
    int counts[kCompareResultCount] = {};
    for (const auto& entry : entries) {
        const TFileCompareResult status = entry->Status();
        ++counts[status];
        const std::string path = entry->Path + entry->FileName;
        // The tab-separated form carries both the numeric status and its text for every row.
        if (tsv)
            PrintTsvLine({std::to_string(status), std::string(CompareResultText(status)), path});
        else if (all || status != FC_IDENTICAL)
            std::printf("%s\t%s\n", std::string(CompareResultText(status)).c_str(), path.c_str());
    }
    std::printf("Files: %s", FormatCount(static_cast<double>(entries.size())).c_str());
    for (TFileCompareResult status :
         {FC_IDENTICAL, FC_LOOSE_COPY, FC_SIZE_DIFFERENT, FC_RIGHT_MISSING, FC_LEFT_MISSING, FC_ACCESS_VIOLATION}) {
        std::printf(", %s: %s", std::string(CompareResultText(status)).c_str(), FormatCount(counts[status]).c_str());
    }
    // Rows left empty or cancelled are counted together and named only when there are some.
    const int notCompared = counts[FC_EMPTY] + counts[FC_CANCELLED];
    if (notCompared > 0) std::printf(", not compared: %s", FormatCount(notCompared).c_str());
    std::printf("\n");
    // An unreadable file outranks any difference. Otherwise the exit is 0 only when every row is
    // identical, which also holds for an empty list (0 identical of 0 rows).
    if (counts[FC_ACCESS_VIOLATION] > 0) return 2;
    return counts[FC_IDENTICAL] == static_cast<int>(entries.size()) ? 0 : 1;
}

// The verdict alone does not say which file failed: each is opened again
// to name it with its reason.
void ReportUnreadableFiles(const std::string& a, const std::string& b) {
    // A file that opens is skipped; each one that does not is named with the system's error text.
    // If both open, the failure happened while reading, so both paths are named together.
    bool named = false;
    for (const std::string& file : {a, b}) {
        platform::File probe;
        if (probe.Open(file, platform::File::Mode::Read)) continue;
        std::fprintf(stderr, "file: %s cannot be read (%s)\n", file.c_str(), platform::LastErrorText().c_str());
        named = true;
    }
    if (!named) std::fprintf(stderr, "file: %s or %s could not be read to its end\n", a.c_str(), b.c_str());
}

}  // namespace

int RunCompareSnapshots(const std::vector<std::string>& args) {
    const char* usage = "compare-snapshots LEFT RIGHT [--tsv]";
    // No value options; --tsv is the only flag.
    ParsedArgs parsed = ParseArgs(args, {}, {"tsv"});
    if (!parsed.error.empty()) return Usage(parsed.error, usage);
    if (parsed.positional.size() != 2) return Usage("compare-snapshots takes two paths.", usage);

    ScanModel& model = CurrentModel();
    // Set before the sides are resolved, so a bare snapshot name is looked up in the settings
    // folder.
    model.SnapshotsPath = AppSettingsFolder();
    TSnapshotComparison& comparison = CurrentSnapshotComparison();
    comparison.LeftPath = ResolveSide(model, parsed.positional[0]);
    comparison.RightPath = ResolveSide(model, parsed.positional[1]);
    // The left side is always a stored scan; a folder there is a mistake.
    if (!platform::FileExists(comparison.LeftPath)) {
        std::fprintf(stderr, "Snapshot not found: %s\n", comparison.LeftPath.c_str());
        return 2;
    }
    TThreadCompareSnapshots job(model, comparison);
    RunShowingProgress(
        model, [&] { job.Start(); }, job.threadRunning);
    job.WaitFor();
    if (job.Failed()) return 2;  // the job has shown its message
    // Checked after the job has ended, so a stop ends the run with 130 and nothing on stdout.
    if (model.StopRequested()) {
        std::fprintf(stderr, "Cancelled.\n");
        return kCancelledExit;
    }
    // The tab-separated output replaces every human-readable section, the overview included.
    if (parsed.options.count("tsv")) {
        PrintTsv(comparison);
    } else {
        PrintOverview(comparison);
        PrintFileLists(comparison);
        PrintMovedFolders(comparison);
    }
    return 0;
}

int RunCompareDirs(const std::vector<std::string>& args) {
    const char* usage =
        "compare-dirs LEFT RIGHT [--filter MASKS] [--exclude MASKS] [--min-size BYTES] [--no-subdirs] [--all] [--tsv]";
    // The first list names options that take a value; the second names bare flags.
    ParsedArgs parsed = ParseArgs(args, {"filter", "exclude", "min-size"}, {"no-subdirs", "all", "tsv"});
    if (!parsed.error.empty()) return Usage(parsed.error, usage);
    if (parsed.positional.size() != 2) return Usage("compare-dirs takes two folders.", usage);
    DirCompareOptions options;
    options.left = AbsolutePath(parsed.positional[0]);
    options.right = AbsolutePath(parsed.positional[1]);
    options.filter = parsed.options["filter"];
    options.exclude = parsed.options["exclude"];
    options.recursive = !parsed.options.count("no-subdirs");
    options.tsv = parsed.options.count("tsv") > 0;
    options.all = parsed.options.count("all") > 0;
    // Rejects both text that is not a number and negative values: "--min-size -1" ends in the
    // usage message and exit 2.
    if (parsed.options.count("min-size") &&
        (!TryStrToInt64(parsed.options["min-size"], options.minSize) || options.minSize < 0)) {
        return Usage("--min-size needs a number of bytes.", usage);
    }
    // Both folders are checked before any listing starts, so a typo fails at once with exit 2.
    for (const std::string& folder : {options.left, options.right}) {
        if (!platform::DirectoryExists(folder)) {
            std::fprintf(stderr, "Folder not found: %s\n", folder.c_str());
            return 2;
        }
    }

    ScanModel& model = CurrentModel();
    bool listingFailed = false;
    TFileEntryCompareList entries = ListAndCompare(model, options, listingFailed);
    const int code = ReportDirComparison(entries, options.tsv, options.all);
    // The report has already been printed for whatever was compared; the stop only changes the
    // exit code to 130.
    if (model.StopRequested()) {
        std::fprintf(stderr, "Cancelled.\n");
        return kCancelledExit;
    }
    // A listing failure overrides any comparison result, because the report may be missing files.
    return listingFailed ? 2 : code;
}

int RunCompareFiles(const std::vector<std::string>& args) {
    const char* usage = "compare-files A B";
    ParsedArgs parsed = ParseArgs(args, {});
    if (!parsed.error.empty()) return Usage(parsed.error, usage);
    if (parsed.positional.size() != 2) return Usage("compare-files takes two files.", usage);
    const std::string a = AbsolutePath(parsed.positional[0]);
    const std::string b = AbsolutePath(parsed.positional[1]);
    for (const std::string& file : {a, b}) {
        if (!platform::FileExists(file)) {
            std::fprintf(stderr, "file: %s not found\n", file.c_str());
            // A missing file still gives a verdict line on stdout, with exit 1 rather than 2.
            std::printf("%s\n", std::string(CompareResultText(FC_FILE_MISSING)).c_str());
            return 1;
        }
    }
    TFileCompareResult result = FC_IDENTICAL;
    // The same file under two paths counts as identical without being read, and exits with 0.
    if (SameFilePath(a, b)) {
        std::fprintf(stderr, "File 1 and 2, both refer to the same file.\n");
    } else {
        ScanModel& model = CurrentModel();
        // The files as they are now: the cache is not asked. The waiting
        // loop shows the job's progress line, the model's ProgressText.
        TThreadCompareFile job(model, ComparisonCache(), &model.ProgressText);
        job.progressText = BlockProgressInMiB;
        job.Init(a, b, false);
        RunShowingProgress(
            model, [&] { job.Start(); }, job.threadRunning);
        job.WaitFor();
        // Read only after WaitFor, once the job's thread has stored its final result.
        result = job.compareStatus.load();
    }
    std::printf("%s\n", std::string(CompareResultText(result)).c_str());
    if (result == FC_ACCESS_VIOLATION) ReportUnreadableFiles(a, b);
    // Identical gives 0, loose copy or different size gives 1, cancelled gives 130, and every
    // other result, unreadable files included, gives 2.
    switch (result) {
        case FC_IDENTICAL:
            return 0;
        case FC_LOOSE_COPY:
        case FC_SIZE_DIFFERENT:
            return 1;
        case FC_CANCELLED:
            return kCancelledExit;
        default:
            return 2;
    }
}

}  // namespace tandrel::cli
