/*
 * Carries out the window's shell actions on a Linux desktop: opening, locating, showing
 * properties, opening terminals, and starting the compare, treemap and companion programs. Paths
 * are made absolute and lose their trailing slashes before use. An alternative file manager, named
 * in an ini file under the XDG cache or config folder, takes precedence when opening and locating.
 * Otherwise locating and properties are asked of the freedesktop FileManager1 service over D-Bus.
 * If that fails, the nearest existing folder is opened or the program's own properties box is
 * shown. Every program start goes through Launch and every open through OpenWithHandler, and hooks
 * set by SetLaunchHook and SetShellOpenHook can replace each of them.
 */
#include "gui/shell/shell_services.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QUrl>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/app_folders.h"
#include "platform/text_collate.h"
#include "common/date_time.h"
#include "common/files.h"
#include "common/format_numbers.h"
#include "common/message_routines.h"
#include "common/paths.h"
#include "common/strings.h"
#include "platform/file_system.h"
#include "platform/processes.h"
#include "scan/folder_visit.h"

namespace tandrel {

namespace {

// These are the object path and interface named by the freedesktop file manager D-Bus
// specification.
constexpr char kFileManagerPath[] = "/org/freedesktop/FileManager1";
constexpr char kFileManagerInterface[] = "org.freedesktop.FileManager1";
// Long enough for a file manager that is started on demand, short enough
// that a stuck one does not freeze the window for long.
constexpr int kFileManagerTimeoutMs = 2000;

// A lone "/" is kept so the root stays the root. For example, "/a//" becomes "/a".
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Empty and already absolute paths pass unchanged, and the relative path is returned as given if
// the current folder cannot be found. lexically_normal drops "." and ".." parts: "a/../b" in
// /home/u gives "/home/u/b".
std::string Absolute(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

// "file" gives ".", "/a" gives "/", and "/a/b" gives "/a". Trailing slashes must already be gone,
// or "/a/" would give "/a".
std::string ParentFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NearestExistingFolder(std::string path) {
    path = WithoutTrailingSlashes(path);
    // Climbs one folder at a time. For example, "/home/u/gone/x" becomes "/home/u" when that is
    // the first folder that exists.
    while (!path.empty() && !platform::DirectoryExists(path)) {
        std::string parent = ParentFolder(path);
        // "/" and "." are their own parents, so the climb ends with "" when even these do not
        // exist.
        if (parent == path) return {};
        path = std::move(parent);
    }
    return path;
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "/a/b" gives "b", while "/" and a name without a slash are returned whole.
    return slash == std::string::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

// Built from the bytes, so names that are not valid UTF-8 still reach the
// file manager as they are on disk.
QByteArray FileUriBytes(const std::string& absolutePath) {
    return "file://" + QByteArray::fromStdString(absolutePath).toPercentEncoding("/");
}

// Platform plugins without desktop services (offscreen, some compositors)
// refuse to open anything: xdg-open is asked directly then.
bool OpenWithDesktop(const std::string& path) {
    if (path.empty()) return false;
    const QByteArray uri = FileUriBytes(Absolute(path));
    // fromEncoded keeps the percent-encoded bytes rather than decoding them as text.
    if (QDesktopServices::openUrl(QUrl::fromEncoded(uri))) return true;
    // After encoding, the URI is plain ASCII, so fromLatin1 passes it on unchanged.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromLatin1(uri)});
}

// True only when a file manager answered the call.
bool AskFileManager(const FileManagerBus& bus, const char* method, const std::string& path) {
    // A named connection is used when one is given; otherwise the session bus is used.
    QDBusConnection connection =
        bus.connectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(bus.connectionName);
    if (!connection.isConnected()) return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(bus.service, QString::fromLatin1(kFileManagerPath),
                                       QString::fromLatin1(kFileManagerInterface), QString::fromLatin1(method));
    // The methods take a list of URIs and a startup id; the id is left empty.
    call << QStringList{QString::fromLatin1(FileUriBytes(Absolute(path)))} << QString();
    // Blocks for at most the timeout. An error reply or a timeout gives a message of another type,
    // which counts as no answer.
    const QDBusMessage reply = connection.call(call, QDBus::Block, kFileManagerTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    // stat follows links, so a link to an executable file counts. Folders are excluded even though
    // they carry execute bits.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// An empty PATH entry would mean the current folder: never run a terminal
// from wherever the program happens to stand.
std::string FindExecutable(const std::string& name, const std::vector<std::string>& folders) {
    if (name.empty()) return {};
    // A name with a slash is taken as a path and PATH is not searched. For example,
    // TERMINAL="/usr/bin/xterm" is used only if that file runs.
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        // "/usr/bin/" and "xterm" give "/usr/bin/xterm".
        std::string candidate = WithoutTrailingSlashes(folder) + "/" + name;
        if (IsExecutableFile(candidate)) return candidate;
    }
    return {};
}

std::string UserName(uid_t uid) {
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    // A failed lookup or a missing entry shows the number instead, such as "1000".
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
    return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    std::vector<char> buffer(16384);
    struct group entry;
    struct group* found = nullptr;
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->gr_name;
    return std::to_string(gid);
}

// st comes from lstat, so a link is reported as a link. Its target is shown as stored, which may
// be a relative path.
std::string TypeText(const std::string& path, const struct stat& st) {
    if (S_ISREG(st.st_mode)) return "File";
    if (S_ISDIR(st.st_mode)) return "Folder";
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(path, ec).string();
        return ec ? "Symbolic link" : "Symbolic link to " + target;
    }
    if (S_ISFIFO(st.st_mode)) return "Pipe";
    if (S_ISSOCK(st.st_mode)) return "Socket";
    // Only character and block devices are left at this point.
    return "Device";
}

// "-rwxr-x--- (0750)", as ls shows it.
std::string PermissionText(mode_t mode) {
    std::string text = S_ISDIR(mode)    ? "d"
                       : S_ISLNK(mode)  ? "l"
                       : S_ISREG(mode)  ? "-"
                       : S_ISFIFO(mode) ? "p"
                       : S_ISSOCK(mode) ? "s"
                       : S_ISCHR(mode)  ? "c"
                                        : "b";
    const char* letters = "rwxrwxrwx";
    // Bit 0 tests 0400, the owner's read bit, and bit 8 tests 0001, the execute bit for others.
    for (int bit = 0; bit < 9; ++bit) text += (mode & (0400 >> bit)) ? letters[bit] : '-';
    // text[0] holds the type letter, so the positions 3, 6 and 9 are the three execute letters.
    // For example, mode 04755 gives "-rwsr-xr-x", and setuid without owner execute shows "S".
    auto special = [&](int position, mode_t flag, char withExecute, char without) {
        if (mode & flag) text[position] = text[position] == 'x' ? withExecute : without;
    };
    special(3, S_ISUID, 's', 'S');
    special(6, S_ISGID, 's', 'S');
    special(9, S_ISVTX, 't', 'T');
    char octal[8];
    // The low twelve bits include the special bits. For example, 04755 prints as "4755".
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode & 07777));
    return text + " (" + octal + ")";
}

std::string TimeText(const struct timespec& time) {
    const TDateTime local = FileTimeToLocalDateTime(platform::FileTimeFromUnix(time.tv_sec, time.tv_nsec));
    // A time that converts to 0 is shown as "unknown".
    return local == 0 ? "unknown" : FormatDateTimeSec(local);
}

// A folder's size is what it holds, counted for at most two seconds so the
// window stays with the user on a huge tree.
std::string FolderSizeLine(const std::string& folder) {
    const TFolderContents contents = CountFolderContents(folder, std::chrono::seconds(2));
    const TDirectoryStats& stats = contents.stats;
    // When counting ran out of time, the totals cover only what was reached, hence "at least".
    std::string line = contents.complete ? "Size: " : "Size: at least ";
    line += FormatCount(static_cast<double>(stats.Size)) + " bytes in " + FormatCount(stats.FilesCount) +
            (stats.FilesCount == 1 ? " file, " : " files, ") + FormatCount(stats.DirectoriesCount) +
            (stats.DirectoriesCount == 1 ? " folder" : " folders");
    if (!contents.complete) line += " (counting stopped after 2 s)";
    return line;
}

// The item itself, not what a link points to: the views list links as they are.
bool PropertiesLines(const std::string& path, std::vector<std::string>& lines) {
    // The path line comes first even when the item cannot be read. In that case the error text is
    // the only other line.
    lines = {"Path: " + path};
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        // Taken right after lstat, so errno is still lstat's.
        lines.push_back(std::strerror(errno));
        return false;
    }
    lines.push_back("Type: " + TypeText(path, st));
    // For a link, the size from lstat is the length of the target path.
    lines.push_back(S_ISDIR(st.st_mode) ? FolderSizeLine(path)
                                        : "Size: " + FormatCount(static_cast<double>(st.st_size)) + " bytes");
    lines.push_back("Modified: " + TimeText(st.st_mtim));
    lines.push_back("Accessed: " + TimeText(st.st_atim));
    lines.push_back("Owner: " + UserName(st.st_uid) + ", group " + GroupName(st.st_gid));
    lines.push_back("Permissions: " + PermissionText(st.st_mode));
    return true;
}

bool ShowOwnProperties(const std::string& path, QWidget* parent) {
    std::vector<std::string> lines;
    const bool readable = PropertiesLines(path, lines);
    QString text;
    for (const std::string& line : lines) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += QString::fromStdString(line);
    }
    // The title is the item's name, and "/" is shown as "/". An unreadable item gets the warning
    // icon.
    auto* box = new QMessageBox(readable ? QMessageBox::Information : QMessageBox::Warning,
                                QString::fromStdString(NameOf(path)), text, QMessageBox::Close, parent);
    // File names are shown as they are, never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Deleted on close and not modal, so the box frees itself and this function returns without
    // waiting.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    return readable;
}

}  // namespace

// PATH is split at every colon and empty parts are kept. For example, "/bin::/usr/bin" gives
// "/bin", "" and "/usr/bin", and FindExecutable skips the empty one.
TerminalSearch TerminalSearch::FromEnvironment() {
    TerminalSearch search;
    if (const char* terminal = std::getenv("TERMINAL")) search.terminalVariable = terminal;
    if (const char* path = std::getenv("PATH")) {
        std::string rest = path;
        std::size_t start = 0;
        while (true) {
            const std::size_t colon = rest.find(':', start);
            search.folders.push_back(rest.substr(start, colon - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    return search;
}

std::string FindTerminal(const TerminalSearch& search) {
    // $TERMINAL is tried first, then the fixed names in order; the first program found that can
    // run wins.
    if (std::string found = FindExecutable(search.terminalVariable, search.folders); !found.empty()) return found;
    for (const char* name : {"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "xterm"}) {
        if (std::string found = FindExecutable(name, search.folders); !found.empty()) return found;
    }
    return {};
}

std::string TerminalFolder(const std::string& path) {
    if (path.empty()) return {};
    const std::string full = WithoutTrailingSlashes(Absolute(path));
    // A path that FileExists accepts yields its folder. Anything else climbs to the nearest folder
    // that exists: "/home/u/gone/x.txt" gives "/home/u" when only that exists.
    if (platform::FileExists(full)) return ParentFolder(full);
    return NearestExistingFolder(full);
}

namespace {

std::function<bool(const std::string&)>& ShellOpenHook() {
    // Empty until a hook is set, and an empty hook means the desktop handler is used.
    static std::function<bool(const std::string&)> hook;
    return hook;
}

LaunchHook& LaunchHookSlot() {
    static LaunchHook hook;
    return hook;
}

bool Launch(const std::vector<std::string>& argv, const std::string& folder = {}) {
    // An empty command is refused before any hook sees it. A hook replaces the start entirely, and
    // StartProcess counts as success at zero or above.
    if (argv.empty() || argv[0].empty()) return false;
    if (const LaunchHook& hook = LaunchHookSlot()) return hook(argv, folder);
    return platform::StartProcess(argv, folder) >= 0;
}

// The desktop's handler, or the test hook in its place.
bool OpenWithHandler(const std::string& path) {
    if (const auto& hook = ShellOpenHook()) return hook(path);
    return OpenWithDesktop(path);
}

std::string IniFileIn(const std::string& base) {
    // An empty base gives "", so no path relative to the current folder is tried.
    return base.empty() ? std::string() : AddTrailingBackslash(base) + "Brenix Software/ExplorerExPath.ini";
}

// The value of key in "key=value" lines, section headers ignored; "" when
// absent. Keys of such files are matched ignoring case.
std::string IniValue(const std::string& file, std::string_view key) {
    std::string bytes;
    if (!platform::ReadFileBytes(file, bytes)) return {};
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        const std::string line = Trim(std::string_view(bytes).substr(start, end - start));
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos && platform::SameTextIgnoreCase(Trim(line.substr(0, equals)), key)) {
            return Trim(line.substr(equals + 1));
        }
        start = end + 1;
    }
    return {};
}

}  // namespace

void SetShellOpenHook(std::function<bool(const std::string& path)> hook) { ShellOpenHook() = std::move(hook); }
void SetLaunchHook(LaunchHook hook) { LaunchHookSlot() = std::move(hook); }

std::string AlternativeFileManager() {
    const auto xdg = [](const char* variable, const char* fallback) -> std::string {
        if (const char* value = std::getenv(variable); value && *value) return value;
        const char* home = std::getenv("HOME");
        return home ? std::string(home) + fallback : std::string();
    };
    // Each base is the XDG variable when it is set and not empty, otherwise $HOME plus the
    // fallback, and "" when neither exists.
    for (const std::string& base : {xdg("XDG_CACHE_HOME", "/.cache"), xdg("XDG_CONFIG_HOME", "/.config")}) {
        const std::string ini = IniFileIn(base);
        if (ini.empty() || !platform::FileExists(ini)) continue;
        std::string bytes;
        platform::ReadFileBytes(ini, bytes);
        // The file's whole trimmed content is the program path; it is not read as key=value lines.
        const std::string program = Trim(bytes);
        // The first ini that exists decides the result: if the program it names is missing, the
        // config folder is not tried.
        return platform::FileExists(program) ? program : std::string();
    }
    return {};
}

bool ShellOpenFolder(const std::string& folder) {
    const std::string path = Unquote(folder);
    if (path.empty()) return false;
    // The alternative manager receives the path without checking that it exists.
    if (const std::string manager = AlternativeFileManager(); !manager.empty()) return Launch({manager, path});
    if (!platform::PathExists(path)) return false;
    return OpenWithHandler(path);
}

bool ShellOpen(const std::string& path, const std::string& parameters, const std::string& workingFolder) {
    if (path.empty()) return false;
    std::string target = path;
    std::string folder = workingFolder;
    if (parameters.empty()) {
        // Shortcuts are followed only when no parameters are given. A target folder replaces the
        // path, a missing target is reported, and an existing file target leaves the original path
        // in place.
        if (const std::string linked = ShortcutTarget(target); !linked.empty()) {
            if (platform::DirectoryExists(linked)) {
                target = linked;
            } else if (!platform::PathExists(linked)) {
                ShowInfo("Could not find target file: " + linked);
                return false;
            }
        }
    }
    if (!platform::PathExists(target)) return false;
    // Without a given working folder, a file runs in its own folder, which Launch below uses.
    if (folder.empty() && platform::FileExists(target)) folder = ParentFolder(Absolute(target));
    if (platform::DirectoryExists(target)) return ShellOpenFolder(target);
    if (parameters.empty()) return OpenWithHandler(target);
    // The program is run directly with the parameters split into arguments, so no shell reads
    // them.
    std::vector<std::string> argv{Absolute(target)};
    for (std::string& argument : platform::SplitCommandLine(parameters)) argv.push_back(std::move(argument));
    return Launch(argv, folder);
}

bool ShellLocate(const std::string& path, const FileManagerBus& bus) {
    if (path.empty()) return false;
    const std::string item = WithoutTrailingSlashes(Absolute(Unquote(path)));
    if (const std::string manager = AlternativeFileManager(); !manager.empty()) {
        // A file is passed directly, while a folder is passed as its parent plus "/select=" and
        // its name. A missing item goes on to the steps below.
        if (platform::FileExists(item)) return Launch({manager, item});
        if (platform::DirectoryExists(item)) return Launch({manager, ParentFolder(item), "/select=" + NameOf(item)});
    }
    if (platform::PathExists(item) && AskFileManager(bus, "ShowItems", item)) return true;
    // Opens the nearest existing folder above the item: "/home/u/gone/x" opens "/home/u". That
    // folder may be "" when nothing above exists.
    return OpenWithHandler(NearestExistingFolder(ParentFolder(item)));
}

bool StartExternalCompare(const std::string& program, const std::string& left, const std::string& right) {
    const std::string name = Trim(program);
    if (name.empty()) return false;
    // Each side is passed as its own argument, so spaces in the paths need no quoting.
    return Launch({name, left, right});
}

bool StartTreemapHere(const std::string& folder) {
    if (folder.empty()) return false;
    // Starts this program again on the folder, with "/treemap" as the second argument.
    return Launch({platform::ExecutablePath(), WithoutTrailingSlashes(Absolute(folder)), "/treemap"});
}

namespace {

// The companion tool's program from its install place, else from PATH; ""
// with the reason in whyNot when neither has it.
std::string LocateCompanionTool(std::string& whyNot) {
    // When this folder exists next to the program, the install ini is not read.
    std::string toolFolder = ExeFolder() + "brenix software/";
    if (!platform::DirectoryExists(toolFolder)) {
        toolFolder.clear();
        const std::string ini = AppSettingsFile("brenix software/quorvel.exe.install.ini");
        if (!platform::FileExists(ini)) {
            // Each way of failing leaves its own message: no ini, no installation_path value, or a
            // folder that is missing.
            whyNot = "Quorvel is not installed";
        } else if (const std::string installed = IniValue(ini, "installation_path"); installed.empty()) {
            whyNot = "Quorvel is not installed (2)";
        } else if (!platform::DirectoryExists(installed)) {
            whyNot = "Quorvel not found";
        } else {
            toolFolder = AddTrailingBackslash(installed);
        }
    }
    if (!toolFolder.empty()) {
        // Programs here have no ".exe"; a copied Windows name is found as well.
        std::string tool = toolFolder + "quorvel";
        if (!platform::FileExists(tool)) tool += ".exe";
        if (platform::FileExists(tool)) return tool;
        whyNot = "Quorvel not found (2)";
    }
    // PATH is searched whenever the install place gave no program. If it finds one, the result is
    // not empty and callers ignore whyNot.
    return FindExecutable("quorvel", TerminalSearch::FromEnvironment().folders);
}

}  // namespace

std::string CompanionToolPath() {
    std::string whyNot;
    return LocateCompanionTool(whyNot);
}

std::string StartCompanionTool(const std::string& path) {
    std::string argument = WithoutTrailingSlashes(Absolute(path));
    // A file is replaced by its folder, so the tool always receives a folder.
    if (platform::FileExists(argument)) argument = ParentFolder(argument);
    std::string whyNot;
    const std::string tool = LocateCompanionTool(whyNot);
    if (tool.empty()) return whyNot;
    // "" means the tool started; otherwise the text says why not.
    return Launch({tool, argument}) ? std::string() : "Could not start " + tool;
}

bool ShellProperties(const std::string& path, QWidget* parent, const FileManagerBus& bus) {
    if (path.empty()) return false;
    const std::string item = WithoutTrailingSlashes(Absolute(path));
    // Only an existing item is sent over D-Bus. A missing item goes to the own box, which shows
    // the error and returns false.
    if (platform::PathExists(item) && AskFileManager(bus, "ShowItemProperties", item)) return true;
    return ShowOwnProperties(item, parent);
}

bool ShellCommandPromptHere(const std::string& path, const TerminalSearch& search) {
    const std::string terminal = FindTerminal(search);
    const std::string folder = TerminalFolder(path);
    if (terminal.empty() || folder.empty()) return false;
    QProcess process;
    // File names go through decodeName so they reach the process in the local file name encoding.
    process.setProgram(QFile::decodeName(QByteArray::fromStdString(terminal)));
    process.setWorkingDirectory(QFile::decodeName(QByteArray::fromStdString(folder)));
    // Shells print $PWD when it names their folder; ours may point elsewhere.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without this, the terminal would inherit $PWD naming the folder this program was started in.
    environment.insert(QStringLiteral("PWD"), QFile::decodeName(QByteArray::fromStdString(folder)));
    process.setProcessEnvironment(environment);
    // The member startDetached uses the program, folder and environment set above, so the terminal
    // outlives the local QProcess.
    return process.startDetached();
}

void CopyFilenameToClipboard(const std::string& path) {
    // fromStdString reads the path as UTF-8.
    QGuiApplication::clipboard()->setText(QString::fromStdString(path));
}

}  // namespace tandrel
