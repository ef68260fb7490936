// tandrel-cli: the engines without a window. Results go to standard output;
// progress (while it is a terminal) and errors go to standard error.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/cli_verbs.h"
#include "platform/memory_pages.h"
#include "scan/scan_model.h"

namespace {

// The full help text. It goes to standard output when help is asked for, and to standard error
// when no arguments are given or the command is unknown.
const char* const kUsage =
    "Usage: tandrel-cli COMMAND [ARGUMENTS]\n"
    "\n"
    "Disk usage, snapshots, comparisons and duplicates without a window.\n"
    "Each command does one of the desktop program's jobs and prints plain text\n"
    "to read, or with --tsv one line per row for scripts.\n"
    "\n"
    "Commands:\n"
    "  scan FOLDER [--saveas NAME] [--comment TEXT] [--date YYYYMMDD] [--dateoffset N]\n"
    "       [--hardlinks-once]\n"
    "        scan FOLDER and write its temporary snapshot; with --saveas keep it\n"
    "        under NAME ([yyyy] [mm] [dd] [hh] [ii] [ss] expand to the date; a bare\n"
    "        name goes into the settings folder). Prints the snapshot's path last.\n"
    "  summary [FOLDER|SNAPSHOT] [--top N] [--hardlinks-once]\n"
    "        scan the folder (default: the current folder) or load the snapshot and\n"
    "        print its overview, then its N largest folders and files (default 10)\n"
    "        --hardlinks-once: a file with several names (hard links) adds its size\n"
    "        to the totals once, at the first name met\n"
    "  snapshots [FILTER]\n"
    "        list the stored snapshots, newest first; FILTER keeps those whose name,\n"
    "        path or description hold every word (\"-word\" excludes)\n"
    "  history FOLDER [--snapshots DIR] [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--tsv]\n"
    "        the folder's size, files and folders in every stored snapshot that\n"
    "        holds it (default DIR: the settings folder), oldest first, with the\n"
    "        change since the row before, then its 10 subfolders that grew most\n"
    "        from the first to the last; with --tsv \"snapshot\" rows (date, bytes,\n"
    "        files, folders, change, file) and \"growth\" rows (growth, before,\n"
    "        after, path). Exit 1 when no snapshot holds the folder\n"
    "  compare-snapshots LEFT RIGHT [--tsv]\n"
    "        compare the LEFT snapshot with the RIGHT snapshot or live folder: the\n"
    "        overview, then the new, deleted, updated and renamed/moved files; with\n"
    "        --tsv one line per file row (status, left path, right path, left size,\n"
    "        right size; 0 identical, 1 new, 2 deleted, 3 renamed/moved, 4 updated),\n"
    "        then one per folder row starting with F\n"
    "  compare-dirs LEFT RIGHT [--filter MASKS] [--exclude MASKS] [--min-size BYTES]\n"
    "               [--no-subdirs] [--all] [--tsv]\n"
    "        compare every file under LEFT with the file at the same place under\n"
    "        RIGHT, byte for byte (verdicts are cached); prints the files that\n"
    "        differ and the totals (--all: every file); exit 0 when all are\n"
    "        identical, 1 when any is not, 2 on an error; with --tsv one line per\n"
    "        file (status number, verdict, path)\n"
    "  compare-files A B\n"
    "        compare two files byte for byte; exit 0 identical, 1 different or\n"
    "        missing, 2 on an error\n"
    "  rename FOLDER [--mask MASK] [--sort natural|alphabetic|date] [--yes]\n"
    "        edit the names of the files in FOLDER in $VISUAL or $EDITOR (else vi),\n"
    "        one per line; the changed lines are shown and, after a question\n"
    "        (--yes: none), renamed as if all at once (swaps and cycles too); a\n"
    "        name holding \"/\" moves the file into that subfolder. Nothing is\n"
    "        renamed when a new name would replace a file; exit 0 done, 1 refused\n"
    "        or not all renamed, 2 on an error\n"
    "  duplicates PATH[;PATH...] [--filter MASKS] [--exclude MASKS] [--min-size N]\n"
    "             [--max-size N] [--no-subdirs] [--tsv]\n"
    "        find files of identical content under the folders (\"-PATH\" excludes\n"
    "        one; files below 1024 bytes are left out) and print each group: group\n"
    "        number, size and path per file, groups apart, then the summary; with\n"
    "        --tsv one line per file (group, size in bytes, path). Never deletes.\n"
    "        Exit 0 when there are none, 1 when there are some, 2 on an error\n"
    "  import FILE.json [--save NAME]\n"
    "        read an export of ncdu or gdu (ncdu -o FILE, format 1) into a snapshot:\n"
    "        the temporary snapshot of a scan, or one kept under NAME. Prints the\n"
    "        snapshot's path last. Sizes are apparent sizes; what the snapshot has no\n"
    "        place for (disk usage, hard links, read errors, excluded entries, owners)\n"
    "        is counted on standard error, one line per kind. A damaged file saves\n"
    "        nothing and says at which byte it broke\n"
    "  export SNAPSHOT|FOLDER [-o FILE]\n"
    "        write the snapshot (a folder is scanned first) in that format, for\n"
    "        ncdu -f FILE and gdu -f FILE; to standard output without -o. Tandrel\n"
    "        keeps no disk usage: dsize repeats the apparent size\n"
    "  --help\n"
    "        show this text\n"
    "  --version\n"
    "        print the version\n"
    "\n"
    "\n"
    "Output:\n"
    "In --tsv output every field is escaped so that a name cannot split its\n"
    "row: tab, line feed, carriage return and \"%\" are written as %09, %0A, %0D\n"
    "and %25.\n"
    "\n"
    "Exit status:\n"
    "  0\n"
    "        done; for compare-dirs and compare-files: nothing differs; for\n"
    "        duplicates: no duplicates\n"
    "  1\n"
    "        the work failed (a path that cannot be read or written, a damaged\n"
    "        snapshot), or the answer of compare-dirs, compare-files, duplicates,\n"
    "        history or rename given with each above\n"
    "  2\n"
    "        the command line is wrong; for compare-dirs, compare-files,\n"
    "        duplicates and rename also an error while they work\n"
    "  130\n"
    "        cancelled with Ctrl-C; a cancelled scan still leaves its temporary\n"
    "        snapshot, holding the part scanned so far; a cancelled import saves\n"
    "        nothing\n"
    "\n"
    "Files:\n"
    "  $XDG_CONFIG_HOME/tandrel/ (default ~/.config/tandrel/)\n"
    "        the settings, the kept snapshots and the cache of byte-wise\n"
    "        comparison verdicts (compare_T_identical.ini, compare_T_loose.ini)\n"
    "  NAME.snapshot.folders\n"
    "        beside each kept snapshot: the folder totals that history reads\n"
    "\n"
    "Environment:\n"
    "  VISUAL, EDITOR\n"
    "        the editor rename opens (else vi)\n";

}  // namespace

// Sets up the process, routes the first argument to a verb or to help or version, and then ends
// the process directly with the verb's exit code instead of returning from main.
int main(int argc, char** argv) {
    // Called first, before any model or verb code runs.
    tandrel::platform::TuneAllocatorForScans();
    // No tree-size view here to take the queue of new folder records.
    tandrel::CurrentModel().QueueNewDirectoryEntries = false;
    // The empty locale name makes the C library take every category from the environment, in place
    // of the "C" locale a program starts in.
    std::setlocale(LC_ALL, "");
    // argv[0], the program name, is left out, so args[0] is the command.
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is recognised only as the first argument. With no arguments at all, the text goes to
    // standard error with exit code 2, the code for a wrong command line. An explicit request
    // prints to standard output with exit code 0.
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    // --version is also recognised only in the first position, so a verb later in the line never
    // sees it.
    if (args[0] == "--version") {
        std::printf("tandrel-cli %s\n", tandrel::AppVersionText().c_str());
        return 0;
    }
    // The command is copied, not referenced, because the erase below shifts the elements and would
    // invalidate a reference to args[0].
    const std::string command = args[0];
    // Each verb receives its own arguments only, without the verb name.
    args.erase(args.begin());
    // Left uninitialised because every branch below either assigns it or returns.
    int code;
    if (command == "scan")
        code = tandrel::cli::RunScan(args);
    else if (command == "summary")
        code = tandrel::cli::RunSummary(args);
    else if (command == "snapshots")
        code = tandrel::cli::RunSnapshots(args);
    else if (command == "compare-snapshots")
        code = tandrel::cli::RunCompareSnapshots(args);
    else if (command == "compare-dirs")
        code = tandrel::cli::RunCompareDirs(args);
    else if (command == "compare-files")
        code = tandrel::cli::RunCompareFiles(args);
    else if (command == "rename")
        code = tandrel::cli::RunRename(args);
    else if (command == "duplicates")
        code = tandrel::cli::RunDuplicates(args);
    else if (command == "history")
        code = tandrel::cli::RunHistory(args);
    else if (command == "import")
        code = tandrel::cli::RunImport(args);
    else if (command == "export")
        code = tandrel::cli::RunExport(args);
    else {
        // An unknown command prints the usage after a blank line and returns normally with exit
        // code 2, without the flush-and-_Exit path the verbs take.
        std::fprintf(stderr, "Unknown command: %s\n\n%s", command.c_str(), kUsage);
        return 2;
    }
    // Freeing a model of millions of nodes one by one takes longer than the
    // process exit that frees them all at once; every file is closed by now.
    std::fflush(nullptr);
    // std::_Exit skips atexit handlers and static destructors, including the teardown of the
    // model, and hands the verb's code to the system as the exit status.
    std::_Exit(code);
}
