/*
 * Turns the lines of a saved snapshot into the JSON export read by ncdu and gdu. WriteNcduExport
 * first has ExportWriter write the header, then lets VisitSnapshotLines call the writer once for
 * the root, for each folder, for each file and for each folder's end. Each call appends JSON text
 * to one buffer, which goes to the caller's write function in pieces of about a mebibyte. Finish
 * closes the outer list and hands over the rest. Once write fails, nothing more is handed over,
 * and the failure is reported.
 */
#include "scan/ncdu_export.h"

#include <charconv>
#include <cstdio>

#include "common/date_time.h"
#include "platform/file_system.h"
#include "scan/scan_model.h"

namespace tandrel {

namespace {

// The buffer is handed to write once it holds this much, tested only after a file, so a piece can
// run a little past it.
constexpr std::size_t kFlushBytes = std::size_t(1) << 20;

// 24 bytes hold any int64: the longest, INT64_MIN, is a sign and 19 digits.
void AppendNumber(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Unix seconds of a local date-time; 0 for no date.
std::int64_t UnixSeconds(TDateTime value) {
    // A date of 0 means no date, and it stays 0 instead of being converted.
    if (value == 0) return 0;
    std::int64_t seconds = 0, nanoseconds = 0;
    platform::FileTimeToUnix(LocalDateTimeToFileTime(value), seconds, nanoseconds);
    return seconds;
}

// Keeps the text not yet written in out_, and keeps failed_ once write has refused a piece. The
// callbacks nest the lists so that a folder is "[{info}", then ",\n" and each child, then "]".
class ExportWriter : public SnapshotTreeVisitor {
public:
    ExportWriter(const std::function<bool(std::string_view)>& write, NcduExportReport& report)
        : write_(write), report_(report) {}

    void Start(TDateTime takenAt) {
        out_ += "[1,2,{\"progname\":\"tandrel\",\"progver\":\"";
        out_ += AppVersionText();
        out_ += "\",\"timestamp\":";
        // With no snapshot time, the time of the export is used.
        AppendNumber(out_, UnixSeconds(takenAt != 0 ? takenAt : Now()));
        out_ += "},\n";
    }
    void OpenRoot(std::string_view rootPath) override { Open(rootPath); }
    // Every folder but the root follows its parent's info object or a sibling, so a comma comes
    // first.
    void OpenFolder(std::string_view name) override {
        out_ += ",\n";
        Open(name);
    }
    void File(const SnapshotFileLine& file) override {
        out_ += ",\n{\"name\":";
        AppendNcduName(out_, file.name);
        // Empty files carry no asize or dsize, and the reader takes a missing size as 0.
        if (file.size > 0) {
            out_ += ",\"asize\":";
            AppendNumber(out_, file.size);
            out_ += ",\"dsize\":";
            AppendNumber(out_, file.size);
        }
        if (file.lastWrite != 0) {
            out_ += ",\"mtime\":";
            AppendNumber(out_, UnixSeconds(file.lastWrite));
        }
        // Reparse points and system files count as not regular, the flag the importer maps back to
        // these attributes.
        if (file.attributes & (platform::FILE_ATTRIBUTE_REPARSE_POINT | platform::FILE_ATTRIBUTE_SYSTEM))
            out_ += ",\"notreg\":true";
        out_ += '}';
        report_.entries++;
        Flush(false);
    }
    void CloseFolder() override { out_ += ']'; }
    bool Finish() {
        out_ += "]\n";
        return Flush(true);
    }
    bool Failed() const { return failed_; }

private:
    void Open(std::string_view name) {
        out_ += "[{\"name\":";
        AppendNcduName(out_, name);
        out_ += '}';
        report_.entries++;
    }
    // After a failure write is not called again. The buffer is emptied even when write refused it,
    // so the caller's text stops at the last piece that was accepted.
    bool Flush(bool always) {
        if (failed_) return false;
        if (!always && out_.size() < kFlushBytes) return true;
        if (!write_(out_)) failed_ = true;
        out_.clear();
        return !failed_;
    }

    const std::function<bool(std::string_view)>& write_;
    NcduExportReport& report_;
    std::string out_;
    bool failed_ = false;
};

}  // namespace

void AppendNcduName(std::string& out, std::string_view name) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

// The calls must come in this order: Start, then the visit, then Finish. On a damaged snapshot or
// a cancel, Finish never runs, so the last buffered text is not written.
bool WriteNcduExport(ScanModel& model, SnapshotLineReader& lines, TDateTime takenAt,
                     const std::function<bool(std::string_view)>& write, NcduExportReport& report) {
    ExportWriter writer(write, report);
    writer.Start(takenAt);
    SnapshotLoadReport load;
    report.stats = VisitSnapshotLines(model, lines, writer, &load);
    if (!load.error.empty()) {
        report.error = load.error;
        return false;
    }
    if (model.StopRequested()) {
        report.error = "cancelled";
        return false;
    }
    // Failed is checked as well, because Finish returns true only for its own flush.
    if (!writer.Finish() || writer.Failed()) {
        report.error = "the export could not be written";
        return false;
    }
    return true;
}

}  // namespace tandrel
