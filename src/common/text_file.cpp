/*
 * Turns files into lines and lines into files. Reading decodes the bytes with DecodeTextBytes and
 * splits them with LineSplitter, except that ForEachLineOfFileRetry feeds a UTF-8 file with its
 * mark to the splitter a piece at a time. Writing puts the UTF-8 mark first and CR LF after each
 * line, either in one call or through TextFileReplacer, which writes an AtomicFile in pieces while
 * reading the old file alongside and drops the new one when both match. Appends go through
 * AppendBytes, and the retrying variants wrap RetryAttempts with the short or the long delay.
 */
#include "common/text_file.h"

#include <algorithm>
#include <cstddef>
#include <mutex>

#include "common/app_folders.h"
#include "common/date_time.h"
#include "common/retry.h"
#include "common/strings.h"
#include "common/text_encoding.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"

namespace tandrel {

namespace {

// Delay between attempts for loading, ReadFromFile and SaveTextFileRetry.
constexpr int kShortDelayMs = 200;
// Delay between attempts for ReadTextFile and the appending variants.
constexpr int kLongDelayMs = 1000;
// IsBinaryData looks at no more than this many bytes, and IsBinaryFile reads no more.
constexpr std::size_t kBinaryProbeBytes = 1000;
// Files are read and written a megabyte at a time: a list of millions of
// lines never becomes one string.
constexpr std::size_t kPieceBytes = 1 << 20;

// The folder part of a file path, "" when it has none.
std::string FolderOf(const std::string& file) {
    std::size_t slash = file.rfind(platform::PathDelim);
    if (slash == std::string::npos) return {};
    // A slash at the very start keeps the root: "/x.txt" gives "/" rather than the empty string
    // that means no folder; "a/b.txt" gives "a".
    return file.substr(0, slash == 0 ? 1 : slash);
}

// Deletes an existing file and creates the folder that will hold it.
void PrepareReplacement(const std::string& file) {
    // Used by WriteTextFile and WriteRawFile: the old file is removed first so the write starts
    // from a new file, and the folder chain is created when the path names one.
    if (platform::FileExists(file)) platform::DeleteFile(file);
    std::string folder = FolderOf(file);
    if (!folder.empty()) platform::ForceFolders(folder);
}

// Appends through O_APPEND, which creates a missing file without ever
// truncating one that another writer created a moment ago. A file this call
// created starts with the given mark.
bool AppendBytes(const std::string& file, std::string_view bytes, std::string_view markOfNewFile) {
    // Checked before opening, because Append mode creates the file and it could then no longer be
    // told apart from an old one.
    bool existed = platform::FileExists(file);
    platform::File out;
    if (!out.Open(file, platform::File::Mode::Append)) return false;
    bool written = true;
    // The mark goes only into a file that did not exist and is still empty once open; if another
    // writer created and filled it in between, Size is non-zero and no mark lands in the middle of
    // its text.
    if (!existed && !markOfNewFile.empty() && out.Size() == 0) written = out.Write(markOfNewFile);
    written = written && out.Write(bytes);
    // Close runs even after a failed write; either failure makes the result false.
    return out.Close() && written;
}

// Reads until count bytes, the end or an error; the bytes read.
std::size_t ReadUpTo(platform::File& file, char* buffer, std::size_t count) {
    std::size_t got = 0;
    // One Read may return fewer bytes than asked, so it loops; a zero or negative result stops it,
    // so a count below the one asked means the end or an error, and callers treat a short piece as
    // the last.
    while (got < count) {
        const std::int64_t n = file.Read(buffer + got, count - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

bool FileStartsWith(const std::string& file, std::string_view prefix) {
    std::string head;
    // Reads at most as many bytes as the prefix has; a shorter file gives a shorter head that
    // cannot compare equal.
    if (!platform::ReadFileBytes(file, head, prefix.size())) return false;
    return head == prefix;
}


// Splits a text, whole or arriving in pieces, into lines as ForEachLine
// describes them.
class LineSplitter {
public:
    // Only a reference to the callback is kept, so the function object must outlive the splitter,
    // as it does in ForEachLine and ForEachLineOfFileRetry.
    explicit LineSplitter(const std::function<void(std::string_view)>& line) : line_(line) {}
    // False once a NUL ended the text.
    bool Feed(std::string_view bytes) {
        std::size_t start = 0;
        // A CR that ended the previous piece and an LF that starts this one form one break: "a\r"
        // then "\nb" gives "a" and "b" with no empty line between. An empty piece leaves the flag
        // set for the next one.
        if (skipLf_ && !bytes.empty()) {
            if (bytes[0] == '\n') start = 1;
            skipLf_ = false;
        }
        // Everything from a NUL on is cut off here, and the false return tells the caller to feed
        // no more.
        const std::size_t nul = bytes.find('\0', start);
        if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
        // After a final break start equals the size and the loop ends, so "a\n" gives only "a"
        // while "a\n\n" gives "a" and "".
        while (start < bytes.size()) {
            const std::size_t brk = bytes.find_first_of("\r\n", start);
            if (brk == std::string_view::npos) {
                pending_.append(bytes.substr(start));
                break;
            }
            // With nothing pending the line is handed over as a view into the piece, without
            // copying; otherwise it completes the start carried over from earlier pieces.
            if (pending_.empty()) {
                line_(bytes.substr(start, brk - start));
            } else {
                pending_.append(bytes.substr(start, brk - start));
                line_(pending_);
                pending_.clear();
            }
            start = brk + 1;
            // CR LF counts as one break; a CR that is the piece's last byte leaves the decision to
            // the next piece through skipLf_.
            if (bytes[brk] == '\r') {
                if (start == bytes.size())
                    skipLf_ = true;
                else if (bytes[start] == '\n')
                    ++start;
            }
        }
        return nul == std::string_view::npos;
    }
    void Finish() {
        // Called once after the last Feed: text after the last break becomes the final line.
        if (!pending_.empty()) line_(pending_);
        pending_.clear();
    }

private:
    const std::function<void(std::string_view)>& line_;
    std::string pending_;  // the start of a line the next piece ends
    bool skipLf_ = false;  // the last piece ended in CR
};

}  // namespace

void ForEachLine(std::string_view text, const std::function<void(std::string_view)>& line) {
    LineSplitter splitter(line);
    // The whole text is one piece, so the NUL signal from Feed has nothing left to stop.
    splitter.Feed(text);
    splitter.Finish();
}

TStringList TextToLines(std::string_view text) {
    TStringList lines;
    ForEachLine(text, [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::string LinesToText(const TStringList& lines) {
    std::size_t size = 0;
    // Two bytes of CR LF per line are summed first so the text is allocated once.
    for (const auto& line : lines) size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

bool LoadTextFile(TStringList& lines, const std::string& file) {
    // Cleared first, so a failed read returns false with an empty list.
    lines.clear();
    std::string bytes;
    if (!platform::ReadFileBytes(file, bytes)) return false;
    lines = TextToLines(DecodeTextBytes(bytes));
    return true;
}

void LoadTextFileRetry(TStringList& lines, const std::string& file) {
    lines.clear();
    // A missing file returns at once with an empty list instead of spending every attempt; the
    // retry result is dropped, and a load that kept failing has left the list cleared.
    if (!platform::FileExists(file)) return;
    RetryAttempts(kRetryAttempts, kShortDelayMs, [&] { return LoadTextFile(lines, file); });
}

void ForEachLineOfFileRetry(const std::string& file, const std::function<void(std::string_view)>& line) {
    if (!platform::FileExists(file)) return;
    platform::File in;
    // Only the open is retried; once reading starts there is no further attempt.
    if (!RetryAttempts(kRetryAttempts, kShortDelayMs, [&] { return in.Open(file, platform::File::Mode::Read); }))
        return;
    // A small file needs no piece of the full size (one byte more finds its end).
    const std::int64_t size = in.Size();
    // A negative size uses the full piece. Example: a 10-byte file gets an 11-byte piece; the
    // first read returns 10, fewer than 11, so the loops below stop without another read.
    const std::size_t pieceBytes =
        size >= 0 ? std::min(kPieceBytes, static_cast<std::size_t>(size) + 1) : kPieceBytes;
    std::string piece(pieceBytes, '\0');
    auto readPiece = [&] { return ReadUpTo(in, piece.data(), piece.size()); };
    std::size_t got = readPiece();
    std::string_view first(piece.data(), got);
    // UTF-8 with its mark, as this program writes, is split piece by piece
    // where it lies: a file of millions of lines is never read whole.
    if (first.starts_with(kUtf8Bom)) {
        LineSplitter splitter(line);
        bool more = splitter.Feed(first.substr(kUtf8Bom.size()));
        // A full piece means more may follow and a short one was the end; feeding also stops once
        // a NUL is met.
        while (more && got == piece.size()) {
            got = readPiece();
            more = splitter.Feed(std::string_view(piece.data(), got));
        }
        splitter.Finish();
        return;
    }
    // Any other encoding is gathered whole and decoded in one call, as LoadTextFile does.
    std::string bytes(first);
    while (got == piece.size()) {
        got = readPiece();
        bytes.append(piece.data(), got);
    }
    ForEachLine(DecodeTextBytes(bytes), line);
}

TStringList ReadFromFile(const std::string& file) {
    TStringList lines;
    bool ok = RetryAttempts(kRetryAttempts, kShortDelayMs, [&] {
        // The existence check runs inside each attempt, so a file that disappears between attempts
        // yields an empty list and success rather than an error.
        if (!platform::FileExists(file)) {
            lines.clear();
            return true;
        }
        return LoadTextFile(lines, file);
    });
    if (!ok) throw TandrelError("ReadFromFile_s_5x failed: " + file);
    return lines;
}

std::string ReadTextFile(const std::string& file) {
    std::string text;
    // Unlike ReadFromFile a missing file is not treated specially: the read fails on every attempt
    // and the call throws.
    bool ok = RetryAttempts(kRetryAttempts, kLongDelayMs, [&] {
        std::string bytes;
        if (!platform::ReadFileBytes(file, bytes)) return false;
        text = Trim(DecodeTextBytes(bytes));
        return true;
    });
    if (!ok) throw TandrelError("ReadFromFile_s_5x failed: " + file);
    return text;
}

bool HasUtf16LeBom(const std::string& file) { return FileStartsWith(file, kUtf16LeBom); }
bool HasUtf8Bom(const std::string& file) { return FileStartsWith(file, kUtf8Bom); }

bool IsBinaryData(std::string_view head) {
    if (head.size() > kBinaryProbeBytes) head = head.substr(0, kBinaryProbeBytes);
    // Order matters: "MZ" is binary and a UTF-16 LE mark is text before any byte is counted, a
    // UTF-16 BE mark is binary, and empty input is text, which also keeps the division below from
    // dividing by zero.
    if (head.starts_with("MZ")) return true;
    if (head.starts_with(kUtf16LeBom)) return false;
    if (head.starts_with(kUtf16BeBom)) return true;
    if (head.empty()) return false;
    int controlBytes = 0;
    int suspiciousBytes = 0;
    for (char c : head) {
        auto b = static_cast<unsigned char>(c);
        // NUL, tab, LF and CR never count against the text.
        if (b == 0x00 || b == 0x09 || b == 0x0A || b == 0x0D) continue;
        if (b < 0x20) {
            // A fourth other control byte below space decides at once.
            if (++controlBytes >= 4) return true;
        } else if (b > 0xF0) {
            ++suspiciousBytes;
        }
    }
    // Bytes above 0xF0 plus fewer than four control bytes must exceed 40% of the bytes looked at:
    // in 10 bytes, 3 control and 2 above 0xF0 give 0.5 and binary; in 1000 bytes the same 5 give
    // 0.005 and text.
    return static_cast<double>(controlBytes + suspiciousBytes) / static_cast<double>(head.size()) > 0.4;
}

bool IsBinaryFile(const std::string& file) {
    std::string head;
    // A file that cannot be read counts as text.
    if (!platform::ReadFileBytes(file, head, kBinaryProbeBytes)) return false;
    return IsBinaryData(head);
}

namespace {
std::string TextFileBytes(const TStringList& lines) {
    std::size_t count = lines.size();
    // One empty last line is dropped, matching TextToLines, which adds none for a final break, so
    // saving a loaded list gives the same lines back: {"a", ""} becomes mark + "a\r\n", while
    // {"a", "", ""} keeps one empty line.
    if (count > 0 && lines.back().empty()) --count;
    std::size_t size = kUtf8Bom.size();
    for (std::size_t i = 0; i < count; ++i) size += lines[i].size() + 2;
    std::string bytes;
    bytes.reserve(size);
    bytes += kUtf8Bom;
    for (std::size_t i = 0; i < count; ++i) {
        bytes += lines[i];
        bytes += "\r\n";
    }
    return bytes;
}
}  // namespace

bool SaveTextFile(const TStringList& lines, const std::string& file) {
    return platform::WriteFileBytes(file, TextFileBytes(lines));
}

bool ReplaceTextFile(const TStringList& lines, const std::string& file) {
    TextFileReplacer out(file);
    std::size_t count = lines.size();
    // The same empty-last-line rule as TextFileBytes; returning at the first failed Add skips
    // Commit, so the file is not replaced.
    if (count > 0 && lines.back().empty()) --count;
    for (std::size_t i = 0; i < count; ++i)
        if (!out.Add(lines[i])) return false;
    return out.Commit();
}

// piece_ starts with the mark, so the first piece written and the first piece compared both
// include it; the reserve leaves room for the line that carries a piece past kPieceBytes. same_ is
// true only when the existing file can be opened, so a missing file is always written.
TextFileReplacer::TextFileReplacer(const std::string& file) : out_(file), piece_(kUtf8Bom), ok_(out_.IsOpen()) {
    piece_.reserve(kPieceBytes + 4096);
    same_ = previous_.Open(file, platform::File::Mode::Read);
}

void TextFileReplacer::EndLine() {
    piece_ += "\r\n";
    // A piece is written as soon as a line brings it to kPieceBytes, so pieces are about a
    // megabyte plus their last line.
    if (piece_.size() >= kPieceBytes) Flush();
}

bool TextFileReplacer::Add(std::string_view line) {
    piece_ += line;
    EndLine();
    // ok_ reflects the flushes so far; a failed write shows on this call or a later one.
    return ok_;
}

void TextFileReplacer::Flush() {
    // After a failed write nothing more is written, and ok_ stays false for Commit.
    if (ok_ && !piece_.empty()) ok_ = out_.Write(piece_);
    // The old file is read in step with what is written: once a read comes up short or the bytes
    // differ, same_ stays false and the old file is no longer read. An empty piece reads zero
    // bytes and keeps same_.
    if (same_) {
        previousPiece_.resize(piece_.size());
        same_ = ReadUpTo(previous_, previousPiece_.data(), previousPiece_.size()) == piece_.size() &&
                previousPiece_ == piece_;
    }
    piece_.clear();
}

bool TextFileReplacer::Commit() {
    Flush();
    if (!ok_) return false;
    char more;
    // Equal so far and the old file has no byte more: it already holds exactly these bytes, so the
    // new one is discarded and the old left untouched. A longer old file, or a failed read,
    // commits.
    if (same_ && previous_.Read(&more, 1) == 0) {
        out_.Discard();
        return true;
    }
    return out_.Commit();
}

void SaveTextFileRetry(const TStringList& lines, const std::string& file) {
    // The result of the attempts is dropped.
    RetryAttempts(kRetryAttempts, kShortDelayMs, [&] { return SaveTextFile(lines, file); });
}

bool WriteTextFile(const std::string& file, std::string_view text) {
    PrepareReplacement(file);
    // Going through lines turns every CR, LF or CR LF break into CR LF and drops the text from a
    // NUL on.
    return SaveTextFile(TextToLines(text), file);
}

bool WriteRawFile(const std::string& file, std::string_view bytes) {
    PrepareReplacement(file);
    return platform::WriteFileBytes(file, bytes);
}

bool SaveAnsiTextFile(const TStringList& lines, const std::string& file) {
    // Unlike SaveTextFile there is no mark and an empty last line is kept, since LinesToText ends
    // every line with CR LF.
    return WriteRawFile(file, Utf8ToWindows1252(LinesToText(lines)));
}

bool AppendToFile(const std::string& file, std::string_view text) { return AppendBytes(file, text, kUtf8Bom); }

void AppendToFile_5x(const std::string& file, std::string_view text) {
    if (!RetryAttempts(kRetryAttempts, kLongDelayMs, [&] { return AppendToFile(file, text); }))
        throw TandrelError("AppendToFile_5x failed: " + file);
}

bool AppendLineToFile(const std::string& file, std::string_view text) {
    try {
        std::string line(text);
        line += "\r\n";
        // Building the line or appending may throw; the exception becomes false so
        // AppendToFileLn_5x keeps retrying.
        return AppendToFile(file, line);
    } catch (const std::exception&) {
        return false;
    }
}

void AppendToFileLn_5x(const std::string& file, std::string_view text) {
    if (!RetryAttempts(kRetryAttempts, kLongDelayMs, [&] { return AppendLineToFile(file, text); }))
        throw TandrelError("AppendToFileLn_5x failed: " + file);
}

bool AppendAnsiLine(const std::string& file, std::string_view text) {
    // An empty mark: a new file starts straight with the text.
    return AppendBytes(file, Utf8ToWindows1252(text) + "\r\n", {});
}

void AppendLogLine(const std::string& file, std::string_view text) {
    // One mutex for all log files in the process, held through folder creation and every append
    // attempt, so other loggers wait meanwhile.
    static std::mutex logMutex;
    std::lock_guard<std::mutex> lock(logMutex);
    // A name without a separator is placed in the settings folder; any other path is used as
    // given.
    std::string path = file.find(platform::PathDelim) == std::string::npos ? AppSettingsFolder() + file : file;
    std::string folder = FolderOf(path);
    if (!folder.empty()) platform::ForceFolders(folder);
    std::string line = FormatDateTimeSec(Now());
    line += ": ";
    line += text;
    AppendToFileLn_5x(path, line);
}

}  // namespace tandrel
