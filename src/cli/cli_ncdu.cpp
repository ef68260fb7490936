// The "import" and "export" verbs: ncdu's and gdu's JSON export format.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_args.h"
#include "cli/cli_job.h"
#include "cli/cli_verbs.h"
#include "common/app_folders.h"
#include "common/files.h"
#include "common/format_numbers.h"
#include "common/strings.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "scan/folder_totals_index.h"
#include "scan/ncdu_export.h"
#include "scan/ncdu_import.h"
#include "scan/scan_job.h"
#include "scan/snapshot_details.h"
#include "scan/snapshot_file.h"
#include "scan/snapshot_line_format.h"
#include "scan/snapshot_store.h"

namespace tandrel::cli {

namespace {

// Prefixes the message with the verb name and returns 1, the exit code for work that failed after
// the command line was accepted.
int Fail(const char* verb, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", verb, message.c_str());
    return 1;
}

// "-o FILE" as ncdu spells it, beside "--output FILE".
std::vector<std::string> WithLongOutput(std::vector<std::string> args) {
    // Every argument spelled exactly "-o" is rewritten before ParseArgs runs, because ParseArgs is
    // only given the long option name "output". The vector is taken by value, so the caller's
    // arguments are left unchanged.
    for (std::string& arg : args)
        if (arg == "-o") arg = "--output";
    return args;
}

}  // namespace

// The flow runs in order: check the arguments, prepare the model, fill the model's snapshot lines
// from the JSON on a worker thread, write a temporary snapshot from them, and optionally keep a
// copy under the name given with --save. The printed path is the only output on standard output.
int RunImport(const std::vector<std::string>& args) {
    ParsedArgs parsed = ParseArgs(args, {"save"});
    if (!parsed.error.empty() || parsed.positional.size() != 1) {
        std::fprintf(stderr, "%s\nUsage: tandrel-cli import FILE.json [--save NAME]\n",
                     parsed.error.empty() ? "import takes one export file." : parsed.error.c_str());
        return 2;
    }
    const std::string file = AbsolutePath(parsed.positional[0]);
    if (!platform::FileExists(file)) return Fail("import", "file not found: " + file);

    ScanModel& model = CurrentModel();
    model.SnapshotsPath = AppSettingsFolder();
    // The snapshots folder must be set before PrepareScan and the later saves, which work on the
    // same model.
    PrepareScan(model, file, false);
    // The snapshot body is written while the tree is read, as a scan writes it.
    model.SnapshotLines.Clear();
    // The body starts with the files section marker. LoadNcduExport is then handed the same line
    // list, so its lines follow the marker.
    model.SnapshotLines.Add(kFilesSectionMarker);
    NcduImportReport report;
    // Read on a worker, so a big export shows its progress and Ctrl-C stops it.
    bool loaded = false;
    // This starts as true before the worker exists. The worker clears it when LoadNcduExport
    // returns, whatever that call returned, and it is the flag handed to RunShowingProgress.
    std::atomic<bool> running{true};
    std::thread reader;
    RunShowingProgress(
        model,
        [&] {
            // The worker captures locals of this function by reference. They stay valid because
            // the join below waits for the worker before any of them is read.
            reader = std::thread([&] {
                loaded = LoadNcduExport(model, file, &model.SnapshotLines, report);
                running = false;
            });
        },
        running);
    // The join must come before loaded and report are read, since the worker writes both.
    reader.join();
    // A cancellation is checked before the load result. Even a load that went partway through
    // leaves nothing behind: the lines are dropped and the exit code is 130.
    if (model.StopRequested()) {
        model.SnapshotLines.Clear();
        std::fprintf(stderr, "import: cancelled; nothing was saved.\n");
        return 130;
    }
    if (!loaded) {
        // Nothing is saved from a damaged file.
        model.SnapshotLines.Clear();
        return Fail("import", report.error);
    }
    // Entries the snapshot has no place for are reported one line each, but they do not stop the
    // import.
    for (const std::string& line : report.NotMappedLines()) std::fprintf(stderr, "import: %s\n", line.c_str());
    model.LastScanStats = report.stats;
    // The root path and time come from the export itself, not from this run.
    SaveTempSnapshot(model, report.rootPath, report.takenAt);
    if (model.TempSnapshotFn.empty()) return Fail("import", "no snapshot could be written.");
    // The suffix is appended only when ".snapshot" appears nowhere in the name. For example,
    // "home" becomes "home.snapshot", while "old.snapshot.bak" is kept as given. The folder totals
    // index is kept only after a successful save.
    if (parsed.options.count("save")) {
        std::string target = parsed.options["save"];
        if (!Contains(target, ".snapshot")) target += ".snapshot";
        if (!SaveSnapshot(model, target, true)) return Fail("import", "could not save the snapshot as " + target);
        KeepFolderTotalsIndex(model, model.TempSnapshotFn);
    }
    std::printf("%s\n", model.TempSnapshotFn.c_str());
    return 0;
}

// A folder argument is scanned into a temporary snapshot first; anything else is treated as a
// snapshot file or name. The snapshot's lines are then streamed as the JSON export to a file or to
// standard output.
int RunExport(const std::vector<std::string>& args) {
    ParsedArgs parsed = ParseArgs(WithLongOutput(args), {"output"});
    if (!parsed.error.empty() || parsed.positional.size() != 1) {
        std::fprintf(stderr, "%s\nUsage: tandrel-cli export SNAPSHOT|FOLDER [-o FILE]\n",
                     parsed.error.empty() ? "export takes one snapshot or folder." : parsed.error.c_str());
        return 2;
    }
    ScanModel& model = CurrentModel();
    model.SnapshotsPath = AppSettingsFolder();
    std::string path = parsed.positional[0];
    std::string snapshot;
    TDateTime takenAt = 0;
    bool scanned = false;
    if (platform::DirectoryExists(path)) {
        // A folder is scanned first; its temporary snapshot is what is written.
        JobOutcome outcome = RunScanJob(model, AbsolutePath(path));
        scanned = true;
        if (!outcome.ok) {
            // Only a file whose name contains ".temp_snapshot" is deleted, so a failed scan never
            // removes a kept snapshot.
            if (Contains(model.TempSnapshotFn, ".temp_snapshot")) DeleteFileIfExists(model.TempSnapshotFn);
            // When the job already printed its own error, the function only returns 1 and prints
            // nothing more.
            return outcome.reported ? 1 : Fail("export", outcome.error);
        }
        snapshot = model.TempSnapshotFn;
        takenAt = model.SnapshotDate;
    } else {
        // A path that exists is taken as given. Otherwise ResolveSnapshotPath turns the argument
        // into a path, for a snapshot referred to by name.
        snapshot = platform::PathExists(path) ? AbsolutePath(path) : ResolveSnapshotPath(model, path);
        if (!platform::FileExists(snapshot)) return Fail("export", "no folder or snapshot " + path);
        // An input that is already in the export format is refused instead of being converted
        // again.
        if (IsNcduExport(snapshot)) return Fail("export", snapshot + " is an export already");
        takenAt = GetSnapshotDetails(model, snapshot).SnapshotCreatedDt;
    }
    // Deletes the temporary snapshot only when this call made it by scanning. It must run on every
    // return from here on, success or failure.
    auto forget = [&] {
        if (scanned && Contains(model.TempSnapshotFn, ".temp_snapshot")) DeleteFileIfExists(model.TempSnapshotFn);
    };

    SnapshotLineReader lines;
    std::string error;
    if (!LoadExtendedVolume(snapshot, lines, &error)) {
        forget();
        return Fail("export", "could not read " + snapshot + ": " + error);
    }
    // The reader is moved to the start of its section before WriteNcduExport begins reading lines
    // from it.
    SeekSectionStart(lines);

    NcduExportReport report;
    bool ok;
    if (parsed.options.count("output")) {
        // Written beside the target and renamed into place: a failure leaves no half export.
        const std::string target = AbsolutePath(parsed.options["output"]);
        platform::AtomicFile out(target);
        if (!out.IsOpen()) {
            forget();
            return Fail("export", "cannot write " + target + ": " + platform::LastErrorText());
        }
        // The writer callback reports failure through its bool result.
        ok = WriteNcduExport(
            model, lines, takenAt, [&](std::string_view text) { return out.Write(text); }, report);
        // Commit is attempted only after a successful write. A commit failure turns success into
        // an error carrying the system's message.
        if (ok && !out.Commit()) {
            ok = false;
            report.error = "cannot write " + target + ": " + platform::LastErrorText();
        }
    } else {
        // A short write to standard output, for example into a closed pipe, makes the callback
        // return false.
        ok = WriteNcduExport(
            model, lines, takenAt,
            [](std::string_view text) { return std::fwrite(text.data(), 1, text.size(), stdout) == text.size(); },
            report);
        // Buffered output can still fail at the flush, for example on a full disk, so the flush
        // result counts toward success.
        if (std::fflush(stdout) != 0) ok = false;
    }
    forget();
    // A generic message is used when the writer failed without filling report.error.
    if (!ok) return Fail("export", report.error.empty() ? "the export could not be written" : report.error);
    // This note goes to standard error, so that standard output holds only the JSON when no -o is
    // given.
    std::fprintf(stderr,
                 "export: %s entries without a disk usage (Tandrel keeps none): dsize repeats the apparent size\n",
                 FormatCount(report.entries).c_str());
    return 0;
}

}  // namespace tandrel::cli
