// The "history" verb: one folder's size over the stored snapshots.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "cli/cli_job.h"
#include "cli/cli_verbs.h"
#include "common/app_folders.h"
#include "common/date_time.h"
#include "common/format_numbers.h"
#include "common/tsv_field.h"
#include "scan/folder_history.h"
#include "scan/scan_model.h"

namespace tandrel::cli {

namespace {

// Printed on standard error under the line that names the problem, so the problem comes first and
// the usage second.
const char* const kHistoryUsage =
    "Usage: tandrel-cli history FOLDER [--snapshots DIR] [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--tsv]\n";

// Every command-line mistake in this verb ends here with exit code 2, which keeps it apart from
// the exit code 1 used when no snapshot holds the folder.
int HistoryUsage(const std::string& problem) {
    std::fprintf(stderr, "%s\n%s", problem.c_str(), kHistoryUsage);
    return 2;
}

// Points are printed in the order FolderHistory stored them. The Change column of a row is its
// size minus the size of the row before, so the first row leaves that column empty. For example,
// sizes of 100 and 130 bytes print a change of +30 bytes on the second row.
void PrintText(const std::string& folder, const TFolderHistory& history) {
    std::printf("History of %s: %s snapshots\n", folder.c_str(),
                FormatCount(static_cast<double>(history.points.size())).c_str());
    std::printf("Date\tSize\tFiles\tFolders\tChange\tSnapshot\n");
    for (std::size_t i = 0; i < history.points.size(); ++i) {
        const THistoryPoint& point = history.points[i];
        const std::string change = i == 0 ? "" : FormatSignedBytes(point.totals.size - history.points[i - 1].totals.size);
        std::printf(
            "%s\t%s\t%s\t%s\t%s\t%s\n", FormatDateTimeSec(point.date).c_str(), FormatBytes(point.totals.size).c_str(),
            FormatCount(static_cast<double>(point.totals.files)).c_str(),
            FormatCount(static_cast<double>(point.totals.folders)).c_str(), change.c_str(), point.snapshotFile.c_str());
    }
    // The growth section, including its heading, is printed only when FolderHistory returned
    // growth rows.
    if (history.growth.empty()) return;
    std::printf("\nSubfolders by growth from the first to the last snapshot:\n");
    for (const TFolderGrowth& row : history.growth)
        std::printf("%s\t%s\t%s\t%s\n", FormatSignedBytes(row.Growth()).c_str(), FormatBytes(row.before).c_str(),
                    FormatBytes(row.after).c_str(), row.path.c_str());
}

// Bytes and counts as plain numbers; the first field names the row's kind.
void PrintTsv(const TFolderHistory& history) {
    // The first row's change is written as 0 rather than left empty, so every "snapshot" row has
    // the same seven fields and a script can read them the same way.
    for (std::size_t i = 0; i < history.points.size(); ++i) {
        const THistoryPoint& point = history.points[i];
        const std::int64_t change = i == 0 ? 0 : point.totals.size - history.points[i - 1].totals.size;
        const std::string line = TsvLine({"snapshot", FormatDateTimeSec(point.date), std::to_string(point.totals.size),
                                          std::to_string(point.totals.files), std::to_string(point.totals.folders),
                                          std::to_string(change), point.snapshotFile});
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    // Growth rows follow all the snapshot rows. Their leading "growth" field tells a script which
    // layout the rest of the line has.
    for (const TFolderGrowth& row : history.growth) {
        const std::string line = TsvLine(
            {"growth", std::to_string(row.Growth()), std::to_string(row.before), std::to_string(row.after), row.path});
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
}

}  // namespace

// The verb checks the arguments and builds an optional date range. It then points the model at a
// snapshots folder, collects the folder's history, and prints it as text or TSV.
int RunHistory(const std::vector<std::string>& args) {
    ParsedArgs parsed = ParseArgs(args, {"snapshots", "from", "to"}, {"tsv"});
    if (!parsed.error.empty()) return HistoryUsage(parsed.error);
    if (parsed.positional.size() != 1) return HistoryUsage("history takes one folder.");
    THistoryRange range;
    // Either bound may be given alone; a missing bound stays as THistoryRange sets it by default.
    // For --to, a value of at most 10 characters (the bare YYYY-MM-DD form) moves the bound one
    // unit past the parsed value. A longer value that carries a time is used as it stands.
    for (const char* name : {"from", "to"}) {
        if (!parsed.options.count(name)) continue;
        TDateTime date = 0;
        if (!TryParseIsoDateTime(parsed.options[name], date))
            return HistoryUsage(std::string("--") + name + " needs a date.");
        // "--to" takes the whole of its day.
        if (std::string(name) == "from")
            range.from = date;
        else
            range.until = parsed.options[name].size() <= 10 ? date + 1 : date;
    }
    ScanModel& model = CurrentModel();
    // A relative --snapshots folder is made absolute here. Without --snapshots, the settings
    // folder is used.
    model.SnapshotsPath =
        parsed.options.count("snapshots") ? AbsolutePath(parsed.options["snapshots"]) : AppSettingsFolder();
    // The folder is named as the snapshots name it; it need not exist any more.
    const std::string folder = AbsolutePath(parsed.positional[0]) + "/";
    // The trailing "/" is appended before the lookup, so the folder name matches the form in which
    // snapshots name folders.
    const TFolderHistory history = FolderHistory(model, model.SnapshotsPath, folder, range);
    // Snapshots that could not be used are only reported on standard error; the history is still
    // built from the rest.
    for (const std::string& line : history.skipped) std::fprintf(stderr, "Skipped %s\n", line.c_str());
    // This path gives exit code 1 rather than 2, because the command line was valid and the answer
    // is simply that no snapshot holds the folder.
    if (history.points.empty()) {
        std::fprintf(stderr, "No snapshot in %s holds %s\n", model.SnapshotsPath.c_str(), folder.c_str());
        return 1;
    }
    if (parsed.options.count("tsv"))
        PrintTsv(history);
    else
        PrintText(folder, history);
    return 0;
}

}  // namespace tandrel::cli
