// The desktop program. Decides the start mode from the command line, runs
// the context-menu switches without a window, and otherwise shows the main
// window (or, for a save-and-exit scan, runs it without showing anything).
#include <QApplication>
#include <QSocketNotifier>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/app_folders.h"
#include "common/command_line.h"
#include "common/types.h"
#include "gui/shell/file_operation_panel.h"
#include "gui/app/main_window.h"
#include "gui/shell/shell_registration.h"
#include "gui/app/start_mode.h"
#include "scan/scan_model.h"

namespace {

// Printed only when --help or -h is the sole argument.
const char* const kUsage =
    "Usage: tandrel [FOLDER|SNAPSHOT|FILE.json] [SWITCHES]\n"
    "       tandrel FOLDER NAME\n"
    "       tandrel SNAPSHOT FOLDER\n"
    "       tandrel FOLDER1 FOLDER2\n"
    "       tandrel FILE1 FILE2\n"
    "\n"
    "Where the space went on a disk: a treemap, folder sizes, snapshots,\n"
    "comparisons and duplicates in one window.\n"
    "\n"
    "Start modes:\n"
    "  tandrel\n"
    "        opens the window on the folder shown last; the first start scans /\n"
    "  tandrel FOLDER\n"
    "        opens the window and scans FOLDER\n"
    "  tandrel FOLDER NAME, tandrel FOLDER saveas=NAME\n"
    "        scans FOLDER without a window, keeps its snapshot as NAME and exits;\n"
    "        [yyyy] [mm] [dd] [hh] [ii] [ss] in NAME expand to the date, a bare\n"
    "        name goes into the settings folder\n"
    "  tandrel SNAPSHOT, tandrel FILE.json\n"
    "        opens a kept snapshot, or an export of ncdu or gdu, in the treemap\n"
    "  tandrel SNAPSHOT FOLDER\n"
    "        shows what changed in FOLDER since the snapshot\n"
    "  tandrel FOLDER1 FOLDER2, tandrel comparetrees FOLDER1 FOLDER2\n"
    "        compares every file under FOLDER1 with its twin under FOLDER2, byte\n"
    "        for byte\n"
    "  tandrel FILE1 FILE2\n"
    "        compares two files byte for byte\n"
    "  tandrel FOLDER treemap\n"
    "        scans FOLDER and shows its treemap\n"
    "  tandrel duplicates fn=LIST\n"
    "        opens the duplicate finder and searches the files listed in the file\n"
    "        LIST, one path per line\n"
    "\n"
    "Switches:\n"
    "Each is a bare word or an option word=VALUE, also written with a leading \"/\".\n"
    "  date=YYYYMMDD, dateoffset=N\n"
    "        the date a kept snapshot's name is made with, and days added to it\n"
    "  noinstall\n"
    "        keeps the settings beside the program instead of the settings folder\n"
    "  shell_register, shell_unregister\n"
    "        adds the file managers' \"Tandrel\" entry for folders, or removes it,\n"
    "        and exits\n"
    "  --help\n"
    "        shows this text\n"
    "  --version\n"
    "        prints the version\n"
    "\n"
    "Exit status:\n"
    "  0\n"
    "        the window was closed, or a scan without a window kept its snapshot\n"
    "  1\n"
    "        the snapshot could not be kept, or the context-menu entry could not\n"
    "        be changed\n"
    "  2\n"
    "        the command line is wrong (a date that is not one)\n"
    "  130\n"
    "        a scan without a window was stopped (Ctrl-C)\n"
    "\n"
    "Files:\n"
    "  $XDG_CONFIG_HOME/tandrel/ (default ~/.config/tandrel/)\n"
    "        the settings, the kept snapshots and the comparison cache\n"
    "  $XDG_CACHE_HOME/tandrel/ (default ~/.cache/tandrel/)\n"
    "        exported lists and the scripts the tools write\n"
    "\n"
    "See also:\n"
    "tandrel-cli(1), which does the same work without a window.\n";

// A self-pipe: the signal handler writes to end 1, and a notifier on end 0 wakes the event loop.
// Both ends are -1 until pipe succeeds.
int closeRequestPipe[2] = {-1, -1};

extern "C" void OnTerminate(int) {
    // The handler does nothing but write one byte, and write is async-signal-safe. A failed write
    // is ignored.
    const char byte = 1;
    [[maybe_unused]] auto written = write(closeRequestPipe[1], &byte, 1);
}

// SIGTERM and SIGINT close the window the way the user would, so the
// settings and caches are written and temporary snapshots removed.
void CloseOnTerminate(QWidget& window) {
    // When the pipe cannot be made, no handlers are installed, and SIGTERM and SIGINT keep their
    // default action.
    if (pipe(closeRequestPipe) != 0) return;
    auto* notifier = new QSocketNotifier(closeRequestPipe[0], QSocketNotifier::Read, &window);
    // The notifier is parented to the window, so the slot runs on the GUI thread. It drains the
    // byte and then closes the window by the same path a user's close takes.
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte;
        [[maybe_unused]] auto count = read(closeRequestPipe[0], &byte, 1);
        window.close();
    });
    // Installed only after the pipe exists, so the handler never writes to -1.
    std::signal(SIGTERM, OnTerminate);
    std::signal(SIGINT, OnTerminate);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything that needs a display or the settings folder.
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("tandrel %s\n", tandrel::AppVersionText().c_str());
        return 0;
    }
    tandrel::platform::TuneAllocatorForScans();
    std::setlocale(LC_ALL, "");
    // The arguments after the program name, stored for the later HasSwitch and GetOption calls.
    tandrel::SetCommandLineArgs(std::vector<std::string>(argv + 1, argv + argc));

    // These switches exit with 0 or 1 before any QApplication or window is created.
    if (tandrel::HasSwitch("shell_register")) return tandrel::RegisterContextMenu() ? 0 : 1;
    if (tandrel::HasSwitch("shell_unregister")) return tandrel::UnregisterContextMenu() ? 0 : 1;
    // The elevated run that creates folders for a window that could not.
    if (const std::string list = tandrel::GetOption("CreateFolders"); !list.empty())
        return tandrel::RunCreateFoldersMode(list);

    tandrel::StartRequest start;
    try {
        // A wrong command line throws TandrelError, and exit status 2 matches the usage text.
        start = tandrel::DecideStartMode();
    } catch (const tandrel::TandrelError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    // Relative names of files the program writes land in its own folder.
    if (!tandrel::TransferSettingsFromProgramFilesToLocalSettings())
        std::fprintf(stderr, "Could not enter the settings folder %s\n", tandrel::AppSettingsFolder().c_str());

    // Without any display the unattended modes still run, on Qt's own
    // offscreen platform.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    // Created after the platform variable is set, because Qt picks its platform when it is
    // constructed.
    QApplication app(argc, argv);
    QApplication::setApplicationName("tandrel");
    QApplication::setApplicationDisplayName("Tandrel");
    // Qt resets the C locale of numbers; the program's texts follow the user's.
    std::setlocale(LC_ALL, "");
    // Every category follows the user's locale except numbers, which print and parse with ".".
    std::setlocale(LC_NUMERIC, "C");

    tandrel::ScanModel& model = tandrel::CurrentModel();
    tandrel::TFormMain window(model, start);
    // Hidden only for a folder scan that has a snapshot name to keep. WA_DontShowOnScreen lets
    // show() run the window's show handling without putting it on screen.
    const bool invisible = start.mode == tandrel::StartMode::FolderScan && !start.autoSaveFn.empty();
    if (invisible) window.setAttribute(Qt::WA_DontShowOnScreen);
    // Installed before exec, so a signal during the whole run closes the window and its normal
    // close steps still run.
    CloseOnTerminate(window);
    window.show();
    const int code = app.exec();
    return code;
}
