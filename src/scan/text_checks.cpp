/*
 * Scans folders for text files with CR LF line ends or with tabs, and rewrites chosen files so
 * that each CR LF becomes LF. Both scans list files through ScanFiles, pass over anything that is
 * not a regular file, and stream each file in parts through ReadInParts, carrying state such as a
 * pending CR from one part to the next. FixLineEnds checks the file's type, encoding, binary
 * content and line ends before it writes anything, then streams a converted copy through
 * WriteFileReplacing. TThreadTextChecks stores a job in Init and runs one of the three paths in
 * Execute, collecting results in found or fixes. A write hook and chunk size, guarded by a mutex,
 * let tests watch or cut short the rewrite.
 */
#include "scan/text_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string_view>
#include <utility>

#include "common/app_folders.h"
#include "common/files.h"
#include "common/strings.h"
#include "common/text_file.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "scan/filtered_scan.h"

namespace tandrel {

namespace {

// Default part size of 1 MiB, used for tab counting, for the rewrite, and when a test resets the
// chunk size with 0.
constexpr std::size_t kDefaultChunk = 1 << 20;
// Links are followed this far at most, so a loop of links ends.
constexpr int kMaxLinkDepth = 40;

// Guards writeHook and chunkSize, which test_hooks may set while a worker thread reads them.
std::mutex hookMutex;
std::function<bool(std::int64_t)> writeHook;
std::size_t chunkSize = kDefaultChunk;

// Returns a copy, so FixLineEnds keeps one hook for a whole rewrite even if a test replaces it
// meanwhile.
std::function<bool(std::int64_t)> WriteHook() {
    std::lock_guard lock(hookMutex);
    return writeHook;
}

// Read once per rewrite, when the lambda builds its buffer.
std::size_t ChunkSize() {
    std::lock_guard lock(hookMutex);
    return chunkSize;
}

// The file a path finally names when it is a symbolic link (or a chain).
std::string FollowLinks(const std::string& path) {
    // A path that is not a link yields an empty ShortcutTarget at once and is returned unchanged;
    // after kMaxLinkDepth steps the last target reached is returned.
    std::string target = path;
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        std::string linked = ShortcutTarget(target);
        if (linked.empty()) break;
        target = std::move(linked);
    }
    return target;
}

// A small read buffer for small files; never more than the limit.
std::size_t BufferFor(const platform::File& in, std::size_t limit) {
    // A limit of 0 becomes 1, so the buffer is never empty. Examples: a 10-byte file with a 1 MiB
    // limit gets 11 bytes, a 5 MiB file gets 1 MiB, and an unknown (negative) size gets the limit.
    limit = std::max<std::size_t>(limit, 1);
    const std::int64_t size = in.Size();
    if (size < 0) return limit;
    return std::clamp<std::size_t>(static_cast<std::size_t>(size) + 1, 1, limit);
}

// Only regular files are read: opening a pipe would wait for a writer.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a regular file also counts as one.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Feeds every part of a file to take; false when it could not be read.
template <typename Take>
TReadOutcome ReadInParts(const std::string& file, std::size_t bufferSize, Take&& take) {
    platform::File in;
    // Each part is a view into the one reused buffer, so take must not keep it past the call.
    if (!in.Open(file, platform::File::Mode::Read)) return TReadOutcome::OpenFailed;
    std::string buffer(BufferFor(in, bufferSize), '\0');
    for (;;) {
        // Reads until Read returns 0; a negative count ends with ReadFailed, even after earlier
        // parts were already passed to take.
        const std::int64_t count = in.Read(buffer.data(), buffer.size());
        if (count < 0) return TReadOutcome::ReadFailed;
        if (count == 0) return TReadOutcome::Read;
        take(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    }
}

// Line numbers as an editor counts them: LF, CR LF and a lone CR each end a line.
class TTabLineCounter {
public:
    void Take(unsigned unit) {
        if (unit == '\n') {
            if (!afterCr_) ++line_;
            afterCr_ = false;
            return;
        }
        afterCr_ = unit == '\r';
        if (afterCr_) {
            ++line_;
        } else if (unit == '\t' && line_ != lastTabLine_) {
            ++count.lines;
            if (count.firstLine == 0) count.firstLine = line_;
            lastTabLine_ = line_;
        }
    }
    // lines is the number of lines holding a tab; firstLine stays 0 until a tab is found.
    TTabCount count;

private:
    std::int64_t line_ = 1, lastTabLine_ = 0;
    bool afterCr_ = false;
};

TTextCheckFile FoundFile(const TFileType& file) {
    TTextCheckFile found;
    found.name = file.FileName;
    found.folder = file.Path;
    found.size = file.Size;
    found.modified = file.DateM;
    return found;
}

void NoteUnreadable(TTextCheckFindings& findings, const std::string& log, const std::string& path) {
    AppendLineToFile(log, EscapeLineName(path));
    findings.unreadable.push_back(path);
}

// The new file takes the old one's owner and group where the system allows:
// only root may give a file away, a user may pick one of their own groups.
void TakeOwner(const std::string& temporary, const struct stat& original) {
    // O_NOFOLLOW refuses a link placed at the temporary path.
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat now {};
    const bool same = ::fstat(fd, &now) == 0 && now.st_uid == original.st_uid && now.st_gid == original.st_gid;
    // When changing both owner and group is refused, only the group is tried; a uid of -1 leaves
    // the owner as it is.
    if (!same && ::fchown(fd, original.st_uid, original.st_gid) != 0 && errno == EPERM)
        (void)::fchown(fd, static_cast<uid_t>(-1), original.st_gid);
    ::close(fd);
}

}  // namespace

TReadOutcome CountLineEnds(const std::string& file, TLineEndCount& count, std::size_t bufferSize) {
    // The counts are reset first, so a failed read reports only what was seen before the failure.
    count = {};
    bool afterCr = false;  // carried from one part to the next
    const TReadOutcome outcome = ReadInParts(file, bufferSize, [&](std::string_view part) {
        for (const char c : part) {
            if (c == '\n') {
                // CR CR LF counts as one lone CR and one CR LF, because the second CR keeps
                // afterCr set.
                ++(afterCr ? count.crLf : count.lf);
                afterCr = false;
                continue;
            }
            if (afterCr) ++count.cr;
            afterCr = c == '\r';
        }
    });
    // A CR as the last byte of the file has no following byte to settle it, so it is counted here
    // as a lone CR.
    if (afterCr) ++count.cr;
    return outcome;
}

TReadOutcome CountTabLines(const std::string& file, TTabCount& count) {
    // With a UTF-16 LE BOM, byte pairs are joined low byte first into units. The BOM itself
    // becomes one unit and matters to no count, and a trailing odd byte is dropped.
    const bool utf16 = HasUtf16LeBom(file);
    TTabLineCounter counter;
    std::int64_t offset = 0;
    unsigned char low = 0;
    const TReadOutcome outcome = ReadInParts(file, kDefaultChunk, [&](std::string_view part) {
        for (const char c : part) {
            const auto byte = static_cast<unsigned char>(c);
            if (!utf16)
                counter.Take(byte);
            else if ((offset & 1) == 0)
                low = byte;
            else
                counter.Take(low | (static_cast<unsigned>(byte) << 8));
            ++offset;
        }
    });
    count = counter.count;
    return outcome;
}

TTextCheckLogs TTextCheckLogs::Default() {
    return {AppSettingsFile("x.log"), AppSettingsFile("error1.log"), AppSettingsFile("error2.log")};
}

TTextCheckFindings FindCrLfFiles(TStopToken& stop, const std::string& folder, const std::string& masks,
                                 const TTextCheckOptions& options) {
    TTextCheckFindings findings;
    // Subfolders are searched (true), and options.onFolder is called as folders are visited.
    const TFileTypeList files = ScanFiles(stop, folder, true, masks, "", options.onFolder);
    for (std::size_t n = 0; n < files.size(); ++n) {
        if (stop.StopRequested()) break;
        stop.WaitWhilePaused();
        const std::string path = files[n]->FullFileName();
        // The progress log gets the index and the escaped path of each file before the file is
        // checked.
        AppendLineToFile(options.logs.progress, std::to_string(n) + ": " + EscapeLineName(path));
        // Files passed over here are not added to unreadable.
        if (!IsRegularFile(path) || HasUtf16LeBom(path) || IsBinaryFile(path)) continue;
        TLineEndCount ends;
        switch (CountLineEnds(path, ends, options.bufferSize)) {
            case TReadOutcome::OpenFailed:
                NoteUnreadable(findings, options.logs.openErrors, path);
                break;
            case TReadOutcome::ReadFailed:
                NoteUnreadable(findings, options.logs.readErrors, path);
                break;
            case TReadOutcome::Read:
                // Only files with at least one CR LF are listed; their lone CR and LF counts are
                // kept alongside.
                if (ends.crLf == 0) break;
                findings.files.push_back(FoundFile(*files[n]));
                findings.files.back().lineEnds = ends;
                break;
        }
    }
    return findings;
}

TTextCheckFindings FindFilesWithTab(TStopToken& stop, const std::string& folder, const std::string& masks,
                                    const TTextCheckOptions& options) {
    TTextCheckFindings findings;
    const TFileTypeList files = ScanFiles(stop, folder, true, masks, "", options.onFolder);
    for (const auto& file : files) {
        if (stop.StopRequested()) break;
        stop.WaitWhilePaused();
        const std::string path = file->FullFileName();
        if (!IsRegularFile(path)) continue;
        TTabCount tabs;
        // Open and read failures alike are written to the open-error log.
        if (CountTabLines(path, tabs) != TReadOutcome::Read) {
            NoteUnreadable(findings, options.logs.openErrors, path);
            continue;
        }
        if (tabs.lines == 0) continue;
        findings.files.push_back(FoundFile(*file));
        findings.files.back().tabs = tabs;
    }
    return findings;
}

std::string FixResultText(const TFixResult& result) {
    switch (result.outcome) {
        case TFixOutcome::Fixed:
            return "CR LF converted to LF: " + result.file;
        case TFixOutcome::Unchanged:
            return "No CR LF line ends, not changed: " + result.file;
        case TFixOutcome::Missing:
            return "File not found: " + result.file;
        case TFixOutcome::Unicode:
            return "File is UTF-16, not changed: " + result.file;
        case TFixOutcome::Binary:
            return "File is binary, not changed: " + result.file;
        case TFixOutcome::ReadOnly:
            return "File is read-only, not changed: " + result.file;
        case TFixOutcome::Failed:
            break;
    }
    // Failed, and any outcome outside the switch, fall through to this message carrying
    // result.error.
    return "Could not convert CR LF to LF in " + result.file + ": " + result.error;
}

TFixResult FixLineEnds(const std::string& file, bool removeReadOnly) {
    // Starts as Failed, so each early return that only sets error reports a failure.
    TFixResult result{file, TFixOutcome::Failed, {}};
    const std::string target = FollowLinks(file);
    struct stat original {};
    // A directory is reported as Missing, just as a path that does not exist.
    if (::stat(target.c_str(), &original) != 0 || S_ISDIR(original.st_mode)) {
        result.outcome = TFixOutcome::Missing;
        return result;
    }
    if (!S_ISREG(original.st_mode)) {
        result.error = "not a regular file";
        return result;
    }
    if (HasUtf16LeBom(target)) {
        result.outcome = TFixOutcome::Unicode;
        return result;
    }
    if (IsBinaryFile(target)) {
        result.outcome = TFixOutcome::Binary;
        return result;
    }
    // A file without CR LF is not written at all, not even a temporary copy.
    TLineEndCount ends;
    if (CountLineEnds(target, ends) != TReadOutcome::Read) {
        result.error = "the file could not be read";
        return result;
    }
    if (ends.crLf == 0) {
        result.outcome = TFixOutcome::Unchanged;
        return result;
    }
    // Only the owner's write bit is checked.
    const bool readOnly = (original.st_mode & S_IWUSR) == 0;
    if (readOnly && !removeReadOnly) {
        result.outcome = TFixOutcome::ReadOnly;
        return result;
    }
    platform::File in;
    if (!in.Open(target, platform::File::Mode::Read)) {
        result.error = platform::LastErrorText();
        return result;
    }
    // Hook and chunk size are taken once, so setting them during a rewrite does not affect it.
    const auto hook = WriteHook();
    bool changed = false, completed = false, readFailed = false, stopped = false;
    const bool replaced = WriteFileReplacing(
        target,
        [&](platform::AtomicFile& out) {
            // The output is flushed once per part read, and the hook sees the running total of
            // bytes written.
            std::string buffer(ChunkSize(), '\0');
            std::string converted;
            std::int64_t written = 0;
            bool pendingCr = false;  // a CR not written yet: an LF may follow in the next part
            auto flush = [&] {
                if (!out.Write(converted)) return false;
                written += static_cast<std::int64_t>(converted.size());
                converted.clear();
                if (hook && !hook(written)) {
                    stopped = true;
                    return false;
                }
                return true;
            };
            for (;;) {
                const std::int64_t count = in.Read(buffer.data(), buffer.size());
                if (count < 0) {
                    readFailed = true;
                    return false;
                }
                if (count == 0) break;
                for (std::int64_t i = 0; i < count; ++i) {
                    const char c = buffer[static_cast<std::size_t>(i)];
                    // A CR held back from the previous byte, possibly from the previous part, is
                    // settled here. Example with 4-byte parts: "ab\r" then "\ncd" writes "ab",
                    // then "\n", then "cd".
                    if (pendingCr) {
                        pendingCr = false;
                        if (c == '\n') {
                            converted += '\n';
                            changed = true;
                            continue;
                        }
                        // A lone CR is kept; the current byte is then handled normally and may
                        // itself be a CR.
                        converted += '\r';
                    }
                    if (c == '\r')
                        pendingCr = true;
                    else
                        converted += c;
                }
                if (!flush()) return false;
            }
            // A CR at end of file has no LF after it, so it is written unchanged.
            if (pendingCr) converted += '\r';
            if (!flush()) return false;
            completed = true;
            // Changed meanwhile so that no CR LF is left: the copy is dropped.
            if (changed) TakeOwner(out.TemporaryPath(), original);
            return changed;
        },
        ReplaceOptions{}, target);
    // The error text is taken right after the replace, before SetAttributesNormal runs.
    const std::string writeError = replaced ? std::string() : platform::LastErrorText();
    if (replaced) {
        if (readOnly) platform::SetAttributesNormal(target);
        result.outcome = TFixOutcome::Fixed;
    } else if (completed && !changed) {
        result.outcome = TFixOutcome::Unchanged;
    } else {
        result.error = readFailed ? "the file could not be read"
                       : stopped  ? "writing was interrupted"
                                  : "the new file could not be written (" + writeError + ")";
    }
    return result;
}

void TThreadTextChecks::Init(TTextCheckJob kind, std::string folder, std::string masks, TStringList files,
                             bool removeReadOnly, TTextCheckOptions options) {
    // Init only stores the job and its inputs; Execute reads them when the thread runs.
    job = kind;
    folder_ = std::move(folder);
    masks_ = std::move(masks);
    files_ = std::move(files);
    removeReadOnly_ = removeReadOnly;
    options_ = std::move(options);
}

void TThreadTextChecks::Execute() {
    // Each folder the scan visits becomes the thread's progress text.
    options_.onFolder = [this](const std::string& folder) { SetProgress(folder); };
    switch (job) {
        case TTextCheckJob::FindCrLf:
            found = FindCrLfFiles(stop_, folder_, masks_, options_);
            break;
        case TTextCheckJob::FindTabs:
            found = FindFilesWithTab(stop_, folder_, masks_, options_);
            break;
        case TTextCheckJob::FixCrLf:
            // One file failing does not stop the others.
            for (const std::string& file : files_) {
                if (stop_.StopRequested()) break;
                // Empty names are passed over without a progress update or a result.
                if (file.empty()) continue;
                SetProgress(file);
                fixes.push_back(FixLineEnds(file, removeReadOnly_));
            }
            break;
    }
}

namespace test_hooks {

void SetFixLineEndsWriteHook(std::function<bool(std::int64_t bytesWritten)> hook) {
    std::lock_guard lock(hookMutex);
    writeHook = std::move(hook);
}

void SetFixLineEndsChunkSize(std::size_t bytes) {
    std::lock_guard lock(hookMutex);
    // A size of 0 restores the default, so the rewrite buffer always has at least one byte.
    chunkSize = bytes == 0 ? kDefaultChunk : bytes;
}

}  // namespace test_hooks

}  // namespace tandrel
