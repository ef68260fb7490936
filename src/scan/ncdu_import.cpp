/*
 * Reads an ncdu or gdu JSON export, either from a file in pieces of a mebibyte or from text in
 * memory, into the ScanModel's tree of nodes and folder records. ExportParser reads the outer list
 * of version, metadata and tree. It keeps the open folders in a stack of frames rather than
 * recursing, so a folder's totals are complete when its ']' is read. Attributes that the nodes
 * cannot hold go into a map, which TreeLines uses afterwards to write snapshot lines, but only
 * when the caller asked for them. Any fault is thrown as ParseError, and Load turns it into the
 * report's message with a byte offset. The report also counts what the export said that the model
 * cannot keep.
 */
#include "scan/ncdu_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>

#include "common/date_time.h"
#include "common/format_numbers.h"
#include "common/paths.h"
#include "platform/file_system.h"
#include "scan/folder_records.h"
#include "scan/snapshot_line_format.h"
#include "scan/snapshot_loader.h"

namespace tandrel {

namespace {

using platform::PathDelim;

// How many bytes Input asks read for at a time. The same buffer is reused for each piece.
constexpr std::size_t kPieceBytes = std::size_t(1) << 20;
// Values the reader skips (unknown fields) may nest, but not without end.
constexpr std::size_t kMaxSkippedNesting = 4096;

// Thrown only by ExportParser::Fail and caught only in Load. offset counts bytes from the start of
// the input, and json selects the "bad JSON" or "bad export" prefix.
struct ParseError {
    std::int64_t offset;
    std::string message;
    bool json;  // a fault of the JSON itself, not of what it says
};

// The bytes of the file in pieces, or of a text in memory.
class Input {
public:
    // The file reader starts with an empty piece, so the first Peek already calls Refill. The text
    // reader has no descriptor, so its Refill fails at once and the end of the text is the end of
    // the input.
    explicit Input(int fd) : fd_(fd), buffer_(new char[kPieceBytes]) { start_ = pos_ = end_ = buffer_.get(); }
    explicit Input(std::string_view text) : start_(text.data()), pos_(text.data()), end_(text.data() + text.size()) {}

    // -1 at the end.
    int Peek() {
        // -1 stands for both the end of the input and a read error, and callers tell them apart
        // with ReadError.
        if (pos_ == end_ && !Refill()) return -1;
        return static_cast<unsigned char>(*pos_);
    }
    int Get() {
        const int c = Peek();
        if (c >= 0) ++pos_;
        return c;
    }
    // base_ counts the bytes of earlier pieces. Two bytes into the second piece, this gives
    // 1048576 + 2.
    std::int64_t Offset() const { return base_ + (pos_ - start_); }
    int ReadError() const { return readError_; }

    // The bytes up to the next '"', '\\' or control byte are appended to out.
    void TakePlain(std::string& out) {
        // Plain runs are appended one piece at a time, so a long name that spans a refill comes
        // out whole. Bytes of 0x80 and above are plain, and the loop stops only at a byte the
        // string reader must deal with itself, or at the end.
        for (;;) {
            const char* p = pos_;
            while (p < end_) {
                const auto c = static_cast<unsigned char>(*p);
                if (c == '"' || c == '\\' || c < 0x20) break;
                ++p;
            }
            out.append(pos_, p);
            pos_ = p;
            if (p < end_ || !Refill()) return;
        }
    }
    // Skips only JSON's four blank bytes, and goes on into the next piece when a run of blanks
    // reaches the end of this one.
    void SkipBlanks() {
        for (;;) {
            while (pos_ < end_ && (*pos_ == ' ' || *pos_ == '\n' || *pos_ == '\r' || *pos_ == '\t')) ++pos_;
            if (pos_ < end_ || !Refill()) return;
        }
    }

private:
    // Adds the finished piece to base_ before the buffer is overwritten, so offsets keep counting
    // from the start. EINTR is retried. A real error is kept in readError_, and every later refill
    // is refused. A read of 0 bytes means the end.
    bool Refill() {
        if (fd_ < 0 || readError_) return false;
        base_ += end_ - start_;
        start_ = pos_ = end_ = buffer_.get();
        for (;;) {
            const ssize_t got = ::read(fd_, buffer_.get(), kPieceBytes);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) readError_ = errno;
            if (got <= 0) return false;
            end_ = buffer_.get() + got;
            return true;
        }
    }

    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    const char* start_ = nullptr;
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    std::int64_t base_ = 0;
    int readError_ = 0;
};

// A JSON number as the export writes them: an integer, or a value with a
// fraction or exponent (kept as a double).
struct Number {
    // integral with magnitude holds the number exactly. With a fraction, an exponent or more
    // digits than 64 bits hold, only value, parsed from the text, is left.
    bool integral = true;
    bool negative = false;
    std::uint64_t magnitude = 0;
    bool overflow = false;
    double value = 0;
};

// What one info object says.
struct Info {
    // Each has flag says whether the key was present at all. A nameOffset of -1 means no name key
    // was seen, which ReadInfo refuses.
    std::string name;
    std::int64_t nameOffset = -1;
    std::int64_t asize = 0;
    bool hasAsize = false;
    bool hasDsize = false;
    bool hasDev = false;
    bool hasOwner = false;
    bool hardLink = false;
    bool readError = false;
    bool notReg = false;
    bool hasMode = false;
    std::uint32_t mode = 0;
    std::int64_t mtime = 0;
    bool hasMtime = false;
    std::string excluded;
    bool isExcluded = false;

    // Resets every field, because one Info is reused for every entry and a key missing from the
    // next entry must not keep the last one's value.
    void Clear() {
        name.clear();
        nameOffset = -1;
        asize = 0;
        hasAsize = hasDsize = hasDev = hasOwner = hardLink = readError = notReg = hasMode = hasMtime = false;
        mode = 0;
        mtime = 0;
        excluded.clear();
        isExcluded = false;
    }
};

// For example, 0xE9 gives the bytes C3 A9: the code has 8 bits, so it takes two bytes, 0xC0 | 3
// and then 0x80 | 0x29.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Used for what was found in error messages: a printable character in quotes, another byte in hex
// (0x0A gives "byte 0x0A"), and -1 as the end of the file.
std::string Quoted(int c) {
    if (c < 0) return "the end of the file";
    if (c >= 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
    char text[16];
    std::snprintf(text, sizeof text, "byte 0x%02X", c);
    return text;
}

using AttributeMap = std::unordered_map<const TDiskTreeMapEntry*, std::uint32_t>;

// The attributes that type and name alone give: a leading dot means hidden. The attribute map
// stores only values that differ from these, and AttributesOf falls back to them.
std::uint32_t PlainAttributes(std::string_view name, bool folder) {
    std::uint32_t attributes = folder ? platform::FILE_ATTRIBUTE_DIRECTORY : platform::FILE_ATTRIBUTE_ARCHIVE;
    if (!name.empty() && name[0] == '.') attributes |= platform::FILE_ATTRIBUTE_HIDDEN;
    return attributes;
}

// The snapshot lines of a loaded tree, as a scan writes them: each folder's
// line, its files, then its subfolders. The export lists files and
// subfolders in any order, so the lines are written once the tree stands.
class TreeLines {
public:
    TreeLines(SnapshotLinesWriter& lines, const AttributeMap& attributes) : lines_(lines), attributes_(attributes) {}

    // Recurses once per folder level. The depth is bounded because OpenFolder refused anything
    // deeper than kMaxSnapshotFolderDepth. path ends with the delimiter on entry and is cut back
    // after each subfolder. The root's line is written with no record.
    void Folder(const TDiskTreeMapEntry* folder, std::string& path, bool root) {
        line_.clear();
        if (root) {
            AppendFolderLine(line_, path, nullptr);
        } else {
            record_.name = folder->Name.view();
            record_.attributes = AttributesOf(folder, true);
            record_.creationTime = record_.lastWriteTime = 0;
            AppendFolderLine(line_, path, &record_);
        }
        lines_.Add(line_);
        for (const TDiskTreeMapEntry* child : folder->ChildrenEntries) {
            if (child->EntryType != EntryType_File) continue;
            record_.name = child->Name.view();
            record_.attributes = AttributesOf(child, false);
            record_.size = child->SizeTotal;
            // Creation time is set to the last write, because the export carries only mtime. A
            // file with no date keeps 0 in both.
            record_.lastWriteTime = child->DateM != 0 ? LocalDateTimeToFileTime(child->DateM) : 0;
            record_.creationTime = record_.lastWriteTime;
            line_.clear();
            AppendFileLine(line_, record_, child->DateM);
            lines_.Add(line_);
        }
        // The length of path before any subfolder is added, so each subfolder's name can be cut
        // off again.
        const std::size_t length = path.size();
        for (const TDiskTreeMapEntry* child : folder->ChildrenEntries) {
            if (child->EntryType != EntryType_Directory) continue;
            path.append(child->Name.view());
            path += PathDelim;
            Folder(child, path, false);
            path.resize(length);
        }
    }

private:
    // Attributes the parser kept for this node, or else the plain ones for its type and name.
    std::uint32_t AttributesOf(const TDiskTreeMapEntry* node, bool folder) const {
        const auto kept = attributes_.find(node);
        return kept != attributes_.end() ? kept->second : PlainAttributes(node->Name.view(), folder);
    }

    SnapshotLinesWriter& lines_;
    const AttributeMap& attributes_;
    std::string line_;
    platform::FindRecord record_;
};

// Used for a single Run. It holds the stack of open folders, the current path, and buffers reused
// across entries. It writes into the model and the report as it reads, so an error partway leaves
// the entries added so far.
class ExportParser {
public:
    ExportParser(ScanModel& model, Input& in, AttributeMap* attributes, NcduImportReport& report)
        : m_(model), in_(in), attributes_(attributes), report_(report) {}

    // The export must be a list of the major version, the minor version, the metadata object and
    // the root folder, in that order.
    void Run() {
        Expect('[');
        Number major = ReadNumberValue();
        // Only major version 1 is accepted. The minor version may be any whole number up to 10000,
        // so later minor versions are read too.
        if (!major.integral || major.negative || major.magnitude != 1)
            Fail(lastNumberOffset_, "export format major version " + NumberText(major) + ", only 1 is read", false);
        Expect(',');
        Number minor = ReadNumberValue();
        if (!minor.integral || minor.negative || minor.magnitude > 10000)
            Fail(lastNumberOffset_, "minor version " + NumberText(minor) + " is not a version number", false);
        Expect(',');
        ReadMetadata();
        Expect(',');
        ReadTree();
        // A stop during the tree returns at once and leaves the rest of the input unread.
        if (stopped_) return;
        // Later versions may add elements after the tree; they are skipped.
        for (;;) {
            in_.SkipBlanks();
            const int c = in_.Get();
            if (c == ']') break;
            // Once a byte has been taken, Offset is one past it, so 1 is subtracted to point at
            // it. At the end, nothing was taken.
            if (c != ',') Fail(in_.Offset() - (c >= 0), "expected ',' or ']' after the tree, found " + Quoted(c));
            SkipValue();
        }
        in_.SkipBlanks();
        // Anything but blanks after the closing ']' is refused.
        if (in_.Peek() >= 0) Fail(in_.Offset(), "unexpected " + Quoted(in_.Peek()) + " after the export");
        // Tested last, because a failed read looks like the end of the input to Peek and would
        // otherwise pass for a clean end.
        if (in_.ReadError()) Fail(in_.Offset(), std::string("read error: ") + std::strerror(in_.ReadError()), false);
    }

private:
    // total gathers the totals of closed subfolders, and own is added to it at close. own counts
    // the files and subfolders directly inside. pathLength is the length of path_ with this folder
    // added.
    struct Frame {
        TDiskTreeMapEntry* node;
        TDirectoryEntry* record;
        TDirectoryStats total;
        TDirectoryStats own;
        std::size_t pathLength;
    };

    // json is false for valid JSON whose content cannot be used, such as a bad version, an
    // out-of-range number or a bad name.
    [[noreturn]] void Fail(std::int64_t offset, std::string message, bool json = true) {
        throw ParseError{offset, std::move(message), json};
    }

    // The byte at the current position, for a message about what was found.
    [[noreturn]] void FailFound(const std::string& expected) {
        // A read error is reported first, because Peek shows it as the end of the file.
        if (in_.ReadError()) Fail(in_.Offset(), std::string("read error: ") + std::strerror(in_.ReadError()), false);
        Fail(in_.Offset(), "expected " + expected + ", found " + Quoted(in_.Peek()));
    }

    // Blanks may come before the wanted byte. Any other byte is reported as found and left unread.
    void Expect(char wanted) {
        in_.SkipBlanks();
        if (in_.Peek() != static_cast<unsigned char>(wanted)) FailFound(std::string("'") + wanted + "'");
        in_.Get();
    }

    static std::string NumberText(const Number& n) {
        if (!n.integral) return FormatFloatText(n.value);
        return (n.negative ? "-" : "") + std::to_string(n.magnitude);
    }
    static std::string FormatFloatText(double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    }

    // A number at the current position (after blanks).
    Number ReadNumberValue() {
        in_.SkipBlanks();
        // Remembered so that the version checks in Run can point at the number just read.
        lastNumberOffset_ = in_.Offset();
        return ReadNumber();
    }

    // Follows JSON's grammar: an optional '-', no leading zeros, and digits required after '.' and
    // in the exponent. A leading '+' or '.' is refused. The digits also go into text, in case
    // strtod is needed.
    Number ReadNumber() {
        Number n;
        std::string text;
        const std::int64_t start = in_.Offset();
        if (in_.Peek() == '-') {
            n.negative = true;
            text += static_cast<char>(in_.Get());
        }
        int c = in_.Peek();
        if (c < '0' || c > '9') Fail(in_.Offset(), "bad number: expected a digit, found " + Quoted(c));
        if (c == '0') {
            text += static_cast<char>(in_.Get());
            c = in_.Peek();
            if (c >= '0' && c <= '9') Fail(start, "bad number: leading zero");
        } else {
            while ((c = in_.Peek()) >= '0' && c <= '9') {
                const auto digit = static_cast<std::uint64_t>(c - '0');
                // This tests whether magnitude * 10 + digit would pass the uint64 maximum.
                // 18446744073709551615 still fits, but one more, ...616, sets overflow, and the
                // number then goes through strtod as a double.
                if (n.magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) n.overflow = true;
                n.magnitude = n.magnitude * 10 + digit;
                text += static_cast<char>(in_.Get());
            }
        }
        if (c == '.') {
            n.integral = false;
            text += static_cast<char>(in_.Get());
            if ((c = in_.Peek()) < '0' || c > '9') Fail(in_.Offset(), "bad number: expected a digit after '.'");
            while ((c = in_.Peek()) >= '0' && c <= '9') text += static_cast<char>(in_.Get());
        }
        if (c == 'e' || c == 'E') {
            n.integral = false;
            text += static_cast<char>(in_.Get());
            if ((c = in_.Peek()) == '+' || c == '-') text += static_cast<char>(in_.Get());
            if ((c = in_.Peek()) < '0' || c > '9') Fail(in_.Offset(), "bad number: expected a digit in the exponent");
            while ((c = in_.Peek()) >= '0' && c <= '9') text += static_cast<char>(in_.Get());
        }
        if (!n.integral || n.overflow) {
            n.integral = false;
            n.value = std::strtod(text.c_str(), nullptr);
        }
        return n;
    }

    // A count of bytes, an inode or a time: a whole number from 0 up.
    std::int64_t ReadWhole(std::string_view field) {
        in_.SkipBlanks();
        const std::int64_t at = in_.Offset();
        const Number n = ReadNumber();
        if (n.integral && !n.negative && n.magnitude <= static_cast<std::uint64_t>(INT64_MAX))
            return static_cast<std::int64_t>(n.magnitude);
        if (!n.integral && n.value >= 0 && n.value < 9.2e18 && std::floor(n.value) == n.value)
            return static_cast<std::int64_t>(n.value);
        Fail(at, std::string(field) + " is " + NumberText(n) + ", not a whole number from 0 up", false);
    }
    // A time may be before 1970 or carry a fraction.
    std::int64_t ReadTime() {
        in_.SkipBlanks();
        const std::int64_t at = in_.Offset();
        const Number n = ReadNumber();
        if (n.integral && n.magnitude <= static_cast<std::uint64_t>(INT64_MAX))
            return n.negative ? -static_cast<std::int64_t>(n.magnitude) : static_cast<std::int64_t>(n.magnitude);
        if (!n.integral && std::fabs(n.value) < 9.2e18) return static_cast<std::int64_t>(std::floor(n.value));
        Fail(at, "mtime is " + NumberText(n) + ", out of range", false);
    }

    // null reads as false. A number is false only when it is an integral 0, so 0 and -0 give
    // false, while 0.0 and 2 give true.
    bool ReadBool() {
        in_.SkipBlanks();
        const std::int64_t at = in_.Offset();
        const int c = in_.Peek();
        if (c == 't') {
            ExpectWord("true");
            return true;
        }
        if (c == 'f') {
            ExpectWord("false");
            return false;
        }
        if (c == 'n') {
            ExpectWord("null");
            return false;
        }
        // Some writers give flags as 0 or 1.
        if ((c >= '0' && c <= '9') || c == '-') {
            const Number n = ReadNumber();
            return !(n.integral && n.magnitude == 0);
        }
        Fail(at, "expected true or false, found " + Quoted(c));
    }

    // Compares byte by byte. Bytes after the word, as in "truex", are left for the caller, which
    // then fails on them.
    void ExpectWord(std::string_view word) {
        for (char w : word) {
            if (in_.Peek() != static_cast<unsigned char>(w))
                Fail(in_.Offset(), "bad literal: expected '" + std::string(word) + "'");
            in_.Get();
        }
    }

    // The byte is taken even when it is not a hex digit. The offset in the message steps back to
    // point at it.
    int HexDigit() {
        const int c = in_.Get();
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        Fail(in_.Offset() - (c >= 0), "bad \\u escape: expected a hex digit, found " + Quoted(c));
    }
    // Four digits, most significant first: "00e9" gives 0xE9.
    std::uint32_t Hex4() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v * 16 + static_cast<std::uint32_t>(HexDigit());
        return v;
    }

    // The string after its opening quote. Bytes are taken as they stand
    // (names need not be UTF-8); \u escapes give UTF-8, a pair of
    // surrogates one character, and a lone \udc80..\udcff the raw byte 80..FF
    // (how a writer that keeps undecodable bytes escapes them).
    void ReadStringBody(std::string& out) {
        out.clear();
        for (;;) {
            // After the plain run, the next byte can only be the closing quote, a backslash, a raw
            // control byte (never allowed in a JSON string) or the end.
            in_.TakePlain(out);
            const int c = in_.Get();
            if (c == '"') return;
            if (c < 0) Fail(in_.Offset(), "unexpected end of the file in a string");
            if (c != '\\') Fail(in_.Offset() - 1, "control byte " + Quoted(c) + " in a string");
            const int e = in_.Get();
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    std::uint32_t code = Hex4();
                    if (code >= 0xD800 && code < 0xDC00 && in_.Peek() == '\\') {
                        in_.Get();
                        if (in_.Get() != 'u') Fail(in_.Offset() - 1, "bad escape after a high surrogate");
                        const std::uint32_t low = Hex4();
                        if (low >= 0xDC00 && low < 0xE000) {
                            AppendUtf8(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
                            break;
                        }
                        // When the second escape is not a low surrogate, the high one is written
                        // on its own and the second code goes on as an ordinary escape.
                        AppendUtf8(out, code);
                        code = low;
                    }
                    if (code >= 0xDC80 && code <= 0xDCFF)
                        out += static_cast<char>(code - 0xDC00);
                    else
                        AppendUtf8(out, code);
                    break;
                }
                default:
                    Fail(in_.Offset() - (e >= 0),
                         "bad escape \\" + (e >= 0 ? std::string(1, static_cast<char>(e)) : ""));
            }
        }
    }

    void ReadString(std::string& out) {
        in_.SkipBlanks();
        if (in_.Peek() != '"') FailFound("a string");
        in_.Get();
        ReadStringBody(out);
    }

    // Any value, thrown away; the open lists and objects are kept on a
    // heap stack, not the call stack.
    void SkipValue() {
        // Each open list or object pushes its closing byte, and an object reads its key after '{'
        // and after each ','. Tracing {"a":[1,{}]}: '}' is pushed and key a is read, ']' is
        // pushed, 1 is read, the ',' in the list reads no key, {} closes at once, then ']' and '}'
        // pop and the stack is empty.
        std::vector<char>& open = skipStack_;
        open.clear();
        for (;;) {
            in_.SkipBlanks();
            int c = in_.Peek();
            if (c == '{' || c == '[') {
                in_.Get();
                const char close = c == '{' ? '}' : ']';
                in_.SkipBlanks();
                if (in_.Peek() == close) {
                    in_.Get();
                } else {
                    // Bounds the heap stack so that input nested without end fails instead of
                    // using up memory. Empty containers are never pushed and do not count.
                    if (open.size() >= kMaxSkippedNesting) Fail(in_.Offset(), "values nest too deep");
                    open.push_back(close);
                    if (close == '}') ReadKey();
                    continue;
                }
            } else if (c == '"') {
                in_.Get();
                ReadStringBody(scratch_);
            } else if (c == 't' || c == 'f' || c == 'n') {
                // true, false and null are all literals that ReadBool already accepts.
                ReadBool();
            } else if ((c >= '0' && c <= '9') || c == '-') {
                ReadNumber();
            } else {
                FailFound("a value");
            }
            // After a value: the end of the open containers, or the next item.
            for (;;) {
                if (open.empty()) return;
                in_.SkipBlanks();
                c = in_.Get();
                if (c == open.back()) {
                    open.pop_back();
                    continue;
                }
                if (c == ',') {
                    if (open.back() == '}') ReadKey();
                    break;
                }
                Fail(in_.Offset() - (c >= 0), std::string("expected ',' or '") + open.back() + "', found " + Quoted(c));
            }
        }
    }
    void ReadKey() {
        ReadString(scratch_);
        Expect(':');
    }

    // Only timestamp, as Unix seconds turned into a local date-time, and progname are kept. Every
    // other metadata key is skipped.
    void ReadMetadata() {
        in_.SkipBlanks();
        if (in_.Peek() != '{') FailFound("the metadata object '{'");
        in_.Get();
        ForEachKey([&](const std::string& key) {
            if (key == "timestamp") {
                const std::int64_t seconds = ReadTime();
                report_.takenAt = ScanTimeToDateTime(platform::FileTimeFromUnix(seconds, 0));
            } else if (key == "progname") {
                ReadString(report_.progname);
            } else {
                SkipValue();
            }
        });
    }

    // Reads "key": value pairs up to '}' (the '{' is read); each value by read(key).
    template <typename F>
    void ForEachKey(F read) {
        // An empty object closes at once. After a ',' a quoted key is required, so a trailing
        // comma is refused. A repeated key is read again, and the later value replaces the earlier
        // one.
        in_.SkipBlanks();
        if (in_.Peek() == '}') {
            in_.Get();
            return;
        }
        for (;;) {
            ReadString(key_);
            Expect(':');
            read(key_);
            in_.SkipBlanks();
            const int c = in_.Get();
            if (c == '}') return;
            if (c != ',') Fail(in_.Offset() - (c >= 0), "expected ',' or '}', found " + Quoted(c));
        }
    }

    // An info object; the '{' is read.
    void ReadInfo(Info& info) {
        info.Clear();
        // The '{' was already taken, so start points at it for the message about a missing name.
        const std::int64_t start = in_.Offset() - 1;
        ForEachKey([&](const std::string& key) {
            if (key == "name") {
                in_.SkipBlanks();
                info.nameOffset = in_.Offset();
                ReadString(info.name);
            } else if (key == "asize") {
                info.asize = ReadWhole("asize");
                info.hasAsize = true;
            } else if (key == "dsize") {
                // dsize is checked as a whole number and counted, but its value is dropped: sizes
                // are apparent sizes.
                ReadWhole("dsize");
                info.hasDsize = true;
            } else if (key == "ino" || key == "nlink") {
                ReadWhole(key);
            } else if (key == "dev") {
                ReadWhole("dev");
                info.hasDev = true;
            } else if (key == "uid" || key == "gid") {
                ReadWhole(key);
                info.hasOwner = true;
            } else if (key == "mode") {
                info.mode = static_cast<std::uint32_t>(ReadWhole("mode"));
                info.hasMode = true;
            } else if (key == "mtime") {
                info.mtime = ReadTime();
                info.hasMtime = true;
            } else if (key == "hlnkc") {
                info.hardLink = ReadBool();
            } else if (key == "read_error") {
                info.readError = ReadBool();
            } else if (key == "notreg") {
                info.notReg = ReadBool();
            } else if (key == "excluded") {
                in_.SkipBlanks();
                if (in_.Peek() == '"') {
                    ReadString(info.excluded);
                    info.isExcluded = !info.excluded.empty();
                } else {
                    // The first exports wrote a flag for a pattern match.
                    info.isExcluded = ReadBool();
                    info.excluded = "pattern";
                }
            } else {
                // Every unknown key is counted, but only the first one's name is kept for the
                // report.
                if (report_.unknownFields++ == 0) report_.firstUnknownField = key;
                SkipValue();
            }
        });
        if (info.nameOffset < 0) Fail(start, "an entry without a name", false);
    }

    // A root name is a path and may hold delimiters. Any other name must be a single step, not "."
    // or "..". Neither may be empty or hold NUL.
    void CheckName(const Info& info, bool root) {
        const std::string& name = info.name;
        bool bad = name.empty() || name.find('\0') != std::string::npos;
        if (!root) bad = bad || name == "." || name == ".." || name.find(PathDelim) != std::string::npos;
        if (bad) Fail(info.nameOffset, "\"" + name + "\" is not a usable " + (root ? "root path" : "file name"), false);
    }

    // Counts what the export said that the model cannot hold. A folder's own asize is counted and
    // summed for the report but never added to the tree.
    void CountUnmapped(const Info& info, bool folder) {
        if (info.hasDsize) report_.diskUsage++;
        if (info.hardLink) report_.hardLinkNames++;
        if (info.readError) report_.readErrors++;
        if (info.hasOwner) report_.owners++;
        if (folder && info.hasDev) report_.devices++;
        if (folder && info.asize > 0) {
            report_.folderOwnSizes++;
            report_.folderOwnBytes += info.asize;
        }
    }

    // From the mode's type, a symlink gets a reparse point and any other file that is not regular
    // gets system. Without a mode, notreg with a size above 0 counts as a link. A missing owner
    // write bit means read-only, except on links: mode 0100444, for example, gives archive and
    // read-only.
    std::uint32_t Attributes(const Info& info, bool folder) const {
        std::uint32_t attributes = folder ? platform::FILE_ATTRIBUTE_DIRECTORY : platform::FILE_ATTRIBUTE_ARCHIVE;
        bool link = false;
        if (!folder && info.hasMode && !S_ISREG(info.mode)) {
            link = S_ISLNK(info.mode);
            attributes |= link ? platform::FILE_ATTRIBUTE_REPARSE_POINT : platform::FILE_ATTRIBUTE_SYSTEM;
        } else if (!folder && info.notReg && !info.hasMode) {
            // Without the mode a link is told by its size, the length of its target.
            link = info.asize > 0;
            attributes |= link ? platform::FILE_ATTRIBUTE_REPARSE_POINT : platform::FILE_ATTRIBUTE_SYSTEM;
        }
        if (!info.name.empty() && info.name[0] == '.') attributes |= platform::FILE_ATTRIBUTE_HIDDEN;
        if (info.hasMode && !link && (info.mode & S_IWUSR) == 0) attributes |= platform::FILE_ATTRIBUTE_READONLY;
        return attributes;
    }

    // The attributes the snapshot lines need and the node has no room for:
    // kept only where they differ from what type and name give.
    void KeepAttributes(const TDiskTreeMapEntry* node, const Info& info, bool folder) {
        // With no lines wanted there is no map, and nothing is kept.
        if (!attributes_) return;
        const std::uint32_t attributes = Attributes(info, folder);
        if (attributes != PlainAttributes(info.name, folder)) (*attributes_)[node] = attributes;
    }

    // The first folder opened is the root. Its name is a path, and it uses the model's existing
    // root node. Every later folder gets a new directory node under the frame on top of the stack,
    // and its name is added to path_.
    void OpenFolder(const Info& info) {
        const bool root = stack_.empty();
        CheckName(info, root);
        CountUnmapped(info, true);
        // Limits the frame stack and also the recursion of TreeLines over the finished tree.
        if (stack_.size() >= static_cast<std::size_t>(kMaxSnapshotFolderDepth))
            Fail(info.nameOffset, "folders nest deeper than " + std::to_string(kMaxSnapshotFolderDepth) + " levels",
                 false);
        Frame f{};
        if (root) {
            report_.rootPath = info.name;
            path_ = info.name;
            // path_ always ends with the delimiter: "/data" becomes "/data/", and "/" stays as it
            // is.
            if (path_.back() != PathDelim) path_ += PathDelim;
            f.node = m_.Root();
            f.node->Name = RemoveTrailingBackslash(path_);
            f.record = AddTreeFolderRecord(m_, nullptr, RemoveTrailingBackslash(path_));
        } else {
            Frame& parent = stack_.back();
            parent.own.DirectoriesCount++;
            // Raised for each folder opened below the root and lowered in CloseFolder, so it
            // follows the depth of the folder that is open.
            m_.ScanDepth++;
            f.node = m_.DiskTreeMapEntries.Add();
            f.node->EntryType = EntryType_Directory;
            f.node->ParentNodeIdx = parent.node;
            f.node->Name.AssignIn(m_.DiskTreeMapEntries.Names, info.name);
            parent.node->ChildrenEntries.push_back(f.node);
            f.record = AddTreeFolderRecord(m_, parent.record, info.name);
            path_ += info.name;
            path_ += PathDelim;
            KeepAttributes(f.node, info, true);
        }
        // CloseFolder cuts path_ back to the parent's pathLength when it returns to the parent.
        f.pathLength = path_.size();
        stack_.push_back(f);
        SetProgressPath(m_, path_);
        NotifyFolderVisit(path_);
    }

    // A folder's total is its closed subfolders' totals plus its own files. With 2 files of 10
    // bytes and a subfolder holding one of 5, own.Size is 20, the total 25, and 25 is passed up.
    // When the root closes, its total goes into the report.
    void CloseFolder() {
        Frame& f = stack_.back();
        f.total.Add(f.own);
        f.node->SizeTotal += f.total.Size;
        CompleteFolderRecord(*f.record, f.total, f.own, m_.ScanDepth);
        AddFilesRecord(m_, *f.record);
        const TDirectoryStats total = f.total;
        stack_.pop_back();
        if (stack_.empty()) {
            report_.stats = total;
            return;
        }
        m_.ScanDepth--;
        stack_.back().total.Add(total);
        path_.resize(stack_.back().pathLength);
    }

    void AddFile(const Info& info) {
        CheckName(info, false);
        // Excluded entries are counted by their kind and get no node at all.
        if (info.isExcluded) {
            report_.excluded[info.excluded]++;
            return;
        }
        // An entry listed without its contents that the mode says is a folder.
        if (info.hasMode && S_ISDIR(info.mode)) {
            OpenFolder(info);
            CloseFolder();
            return;
        }
        CountUnmapped(info, false);
        // Tests the running sum of all file sizes before adding: with 10 bytes left below
        // INT64_MAX, a file of 11 bytes fails.
        if (info.asize > std::numeric_limits<std::int64_t>::max() - loadedSize_)
            Fail(info.nameOffset, "sizes add up beyond what a 64-bit count holds", false);
        loadedSize_ += info.asize;
        Frame& f = stack_.back();
        f.own.FilesCount++;
        f.own.Size += info.asize;
        TDiskTreeMapEntry* file = m_.DiskTreeMapEntries.Add();
        file->EntryType = EntryType_File;
        file->Name.AssignIn(m_.DiskTreeMapEntries.Names, info.name);
        file->SizeTotal = info.asize;
        // Without mtime the file has no date, 0, and not the date of Unix time 0.
        file->DateM = info.hasMtime ? ScanTimeToDateTime(platform::FileTimeFromUnix(info.mtime, 0)) : 0;
        file->ParentNodeIdx = f.node;
        f.node->ChildrenEntries.push_back(file);
        KeepAttributes(file, info, false);
    }

    // The root folder and everything below it; the loop keeps the open
    // folders on a heap stack, since the nesting comes from untrusted text.
    void ReadTree() {
        // The root's '[' opens the tree. After each entry comes ',' and the next entry, or ']' to
        // close the innermost folder. The loop ends when the root closes.
        in_.SkipBlanks();
        if (in_.Peek() != '[') FailFound("the root folder '['");
        in_.Get();
        ReadFolderInfo();
        while (!stack_.empty()) {
            // Checked once per entry. A false return means a stop was requested, and the tree is
            // left as far as it got.
            if (!m_.WaitWhilePaused()) {
                stopped_ = true;
                return;
            }
            in_.SkipBlanks();
            const int c = in_.Get();
            if (c == ']') {
                CloseFolder();
                continue;
            }
            if (c != ',') Fail(in_.Offset() - (c >= 0), "expected ',' or ']', found " + Quoted(c));
            in_.SkipBlanks();
            const int next = in_.Get();
            // A '[' is a subfolder, whose info object must come first in its list. A '{' is a
            // file.
            if (next == '[') {
                ReadFolderInfo();
            } else if (next == '{') {
                ReadInfo(info_);
                AddFile(info_);
            } else {
                Fail(in_.Offset() - (next >= 0), "expected a folder '[' or a file '{', found " + Quoted(next));
            }
        }
    }

    // A folder's info object, first in its list; the '[' is read.
    void ReadFolderInfo() {
        in_.SkipBlanks();
        if (in_.Peek() != '{') FailFound("the folder's info object '{'");
        in_.Get();
        ReadInfo(info_);
        // An excluded folder is counted, but it is still opened and its entries are read.
        if (info_.isExcluded) report_.excluded[info_.excluded]++;
        OpenFolder(info_);
    }

    ScanModel& m_;
    Input& in_;
    AttributeMap* attributes_;
    NcduImportReport& report_;
    std::vector<Frame> stack_;
    std::string path_;
    std::string key_;
    std::string scratch_;
    Info info_;
    std::vector<char> skipStack_;
    // Where the last number read by ReadNumberValue began, for the version messages.
    std::int64_t lastNumberOffset_ = 0;
    // The sum of all file sizes so far, checked against overflow in AddFile.
    std::int64_t loadedSize_ = 0;
    bool stopped_ = false;
};

// The model must already have a root node. Only ParseError is caught, and it becomes the message
// and errorOffset. A stopped run still returns true. Nodes added before an error stay in the
// model.
bool Load(ScanModel& model, Input& in, SnapshotLinesWriter* lines, NcduImportReport& report) {
    if (!model.Root()) {
        report.error = "no node to load into";
        return false;
    }
    try {
        AttributeMap attributes;
        ExportParser(model, in, lines ? &attributes : nullptr, report).Run();
        // Lines are written only after the whole tree has been parsed, because files and
        // subfolders may come in any order while each folder's files must be written before its
        // subfolders.
        if (lines && model.Root()->EntryType == EntryType_Root && !report.rootPath.empty()) {
            std::string path = report.rootPath;
            if (path.back() != PathDelim) path += PathDelim;
            TreeLines(*lines, attributes).Folder(model.Root(), path, true);
        }
        return true;
    } catch (const ParseError& error) {
        report.errorOffset = error.offset;
        report.error = std::string(error.json ? "bad JSON" : "bad export") + " at byte " +
                       std::to_string(error.offset) + ": " + error.message;
        return false;
    }
}

// Count(1, "entry", "entries") gives "1 entry", and any other count takes the plural.
std::string Count(std::int64_t n, const char* one, const char* many) {
    return FormatCount(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// One line for each counter above 0, and one line for each kind of exclusion, in the map's order
// of kinds.
std::vector<std::string> NcduImportReport::NotMappedLines() const {
    std::vector<std::string> out;
    if (diskUsage)
        out.push_back(Count(diskUsage, "entry", "entries") +
                      " with a disk usage (dsize): not kept, sizes are apparent sizes (asize)");
    if (folderOwnSizes)
        out.push_back(Count(folderOwnSizes, "folder", "folders") + " with a size of their own (" +
                      FormatCount(folderOwnBytes) + " bytes): not counted, a folder's total is its files'");
    if (hardLinkNames)
        out.push_back(Count(hardLinkNames, "name", "names") +
                      " of files with several names (hlnkc): each name counts its size");
    if (readErrors)
        out.push_back(Count(readErrors, "entry", "entries") + " with a read error (read_error): kept without the mark");
    for (const auto& [kind, count] : excluded)
        out.push_back(Count(count, "entry", "entries") + " excluded (" + kind + "): left out");
    if (owners) out.push_back(Count(owners, "entry", "entries") + " with an owner (uid, gid): not kept");
    if (devices) out.push_back(Count(devices, "folder", "folders") + " with a device number (dev): not kept");
    if (unknownFields)
        out.push_back(Count(unknownFields, "field", "fields") + " unknown (first \"" + firstUnknownField +
                      "\"): skipped");
    return out;
}

// Looks only at the first 64 bytes: blanks, then '[', then blanks, then a digit or '-', the start
// of the major version. Any JSON list that starts with a number passes, and the full check is left
// to the load.
bool IsNcduExport(const std::string& file) {
    std::string head;
    if (!platform::ReadFileBytes(file, head, 64)) return false;
    std::size_t i = 0;
    auto blanks = [&] {
        while (i < head.size() && (head[i] == ' ' || head[i] == '\n' || head[i] == '\r' || head[i] == '\t')) ++i;
    };
    blanks();
    if (i >= head.size() || head[i] != '[') return false;
    ++i;
    blanks();
    return i < head.size() && (head[i] == '-' || (head[i] >= '0' && head[i] <= '9'));
}

bool LoadNcduExport(ScanModel& model, const std::string& file, SnapshotLinesWriter* lines, NcduImportReport& report) {
    // O_CLOEXEC keeps the descriptor out of child processes. Sequential access is only a hint to
    // the system, so its result is ignored.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        report.error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Input in(fd);
    // Load catches its own parse errors, so the descriptor is closed after a failure too.
    const bool ok = Load(model, in, lines, report);
    ::close(fd);
    return ok;
}

// The text is not copied, so it must stay alive until the call returns.
bool LoadNcduExportText(ScanModel& model, std::string_view text, SnapshotLinesWriter* lines, NcduImportReport& report) {
    Input in(text);
    return Load(model, in, lines, report);
}

}  // namespace tandrel
