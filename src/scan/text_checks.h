#pragma once
// Maintenance checks of source trees: text files with CR LF line ends,
// converting those line ends to LF (the native line end here), and text
// files holding tab characters. Files are found with the filtered scanner;
// nothing here shows or asks anything, outcomes are returned to the caller.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/stop_token.h"
#include "common/types.h"
#include "common/worker_thread.h"

namespace tandrel {

// The line-end search reads at most this many bytes at a time; larger files
// are examined in parts, a CR LF across two parts included.
inline constexpr std::size_t kLineEndBufferSize = 10'000'000;

// Whether a file could be read to its end.
enum class TReadOutcome { Read, OpenFailed, ReadFailed };

// The line ends of one file by kind.
struct TLineEndCount {
    std::int64_t crLf = 0;  // CR LF pairs
    std::int64_t lf = 0;    // LF without a CR before it
    std::int64_t cr = 0;    // CR without an LF after it
};

// Counts the line ends of a file, reading it in parts of at most bufferSize
// bytes (at least 1).
TReadOutcome CountLineEnds(const std::string& file, TLineEndCount& count, std::size_t bufferSize = kLineEndBufferSize);

// The lines of one file that hold a tab; lines end at LF, CR LF or a lone
// CR and are numbered from 1.
struct TTabCount {
    std::int64_t lines = 0;      // lines holding at least one tab
    std::int64_t firstLine = 0;  // the first of them, 0 for none
};

// Counts the lines with tabs; a UTF-16 file (by its byte-order mark) is read
// by its 16-bit units.
TReadOutcome CountTabLines(const std::string& file, TTabCount& count);

// Where the line-end search writes its logs: one line per file examined
// ("N: path"), and the paths of files that could not be opened, resp. read.
struct TTextCheckLogs {
    std::string progress;    // "x.log" in the settings folder by default
    std::string openErrors;  // "error1.log"
    std::string readErrors;  // "error2.log"
    static TTextCheckLogs Default();
};

struct TTextCheckOptions {
    std::size_t bufferSize = kLineEndBufferSize;
    TTextCheckLogs logs = TTextCheckLogs::Default();
    // Called with each folder entered (on the scanning thread).
    std::function<void(const std::string& folder)> onFolder;
};

// One file a search found.
struct TTextCheckFile {
    std::string name;
    std::string folder;  // ending in "/"
    std::int64_t size = 0;
    TDateTime modified = 0;  // local last-write time; 0 when unknown
    TLineEndCount lineEnds;  // filled by the line-end search
    TTabCount tabs;          // filled by the tab search
    std::string FullPath() const { return folder + name; }
};

// What a search found, and the files it could not read (also logged).
struct TTextCheckFindings {
    std::vector<TTextCheckFile> files;
    TStringList unreadable;
};

// The files below folder matching masks (";"-separated, a recursive scan)
// holding at least one CR LF, mixed files included. UTF-16, binary and
// special files (pipes, devices) are skipped. Stops early only when stop asks.
TTextCheckFindings FindCrLfFiles(TStopToken& stop, const std::string& folder, const std::string& masks,
                                 const TTextCheckOptions& options = {});

// The files below folder matching masks whose text holds a tab character.
TTextCheckFindings FindFilesWithTab(TStopToken& stop, const std::string& folder, const std::string& masks,
                                    const TTextCheckOptions& options = {});

// What became of one file given to FixLineEnds.
enum class TFixOutcome {
    Fixed,      // its CR LF line ends are LF now
    Unchanged,  // it holds no CR LF; left alone
    Missing,    // no such file
    Unicode,    // a UTF-16 file: not rewritten
    Binary,     // not rewritten
    ReadOnly,   // read-only and removing the flag was not asked for
    Failed,     // not a regular file, or reading or writing failed; the file is as it was
};

struct TFixResult {
    std::string file;
    TFixOutcome outcome = TFixOutcome::Failed;
    std::string error;  // the reason of a failure
};

// The message line of a result.
std::string FixResultText(const TFixResult& result);

// Rewrites one file with every CR LF turned into LF. Every other byte stays
// as it is: a lone CR, a UTF-8 byte-order mark, a last line without a line
// end. A file without CR LF is not written at all. The new content is
// written beside the file and takes its name only when complete, with the
// file's permission bits and, where the system allows, its owner and group;
// a failure leaves the original whole. A symbolic link is followed to the
// file it names. With removeReadOnly a read-only file is made writable.
TFixResult FixLineEnds(const std::string& file, bool removeReadOnly);

// One of the three tools on a worker; the progress line shows the folder
// entered, resp. the file being fixed.
enum class TTextCheckJob { FindCrLf, FixCrLf, FindTabs };

class TThreadTextChecks : public TWorkerThread {
public:
    TThreadTextChecks(TStopToken& stop, TThreadStringList* progress) : TWorkerThread(progress), stop_(stop) {}
    ~TThreadTextChecks() override { WaitFor(); }
    // folder and masks for the searches; files (full paths) for the fix.
    void Init(TTextCheckJob job, std::string folder, std::string masks, TStringList files, bool removeReadOnly,
              TTextCheckOptions options = {});
    // Read after threadRunning went false.
    TTextCheckJob job = TTextCheckJob::FindCrLf;
    TTextCheckFindings found;       // the searches' results
    std::vector<TFixResult> fixes;  // the fix's outcomes, in order

protected:
    void Execute() override;
    std::string ErrorPrefix() const override { return "Check failed: "; }

private:
    TStopToken& stop_;
    std::string folder_, masks_;
    TStringList files_;
    bool removeReadOnly_ = false;
    TTextCheckOptions options_;
};

namespace test_hooks {
// Called after each part written by FixLineEnds with the bytes written so
// far; false makes the write fail there, as a full disk would. An empty hook
// clears it.
void SetFixLineEndsWriteHook(std::function<bool(std::int64_t bytesWritten)> hook);
// The size of the parts FixLineEnds reads and writes (0 restores the default).
void SetFixLineEndsChunkSize(std::size_t bytes);
}  // namespace test_hooks

}  // namespace tandrel
