// Writes valid inputs for every fuzz target with the program's own writers:
// fuzz_seeds OUT_FOLDER makes OUT_FOLDER/<target>/seed_N.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/column_layout.h"
#include "common/compressed_text.h"
#include "common/text_encoding.h"
#include "common/text_file.h"
#include "compare/compare_cache.h"
#include "compare/duplicate_finder.h"
#include "fuzz_support.h"
#include "gui/shell/settings_file.h"
#include "scan/ncdu_export.h"
#include "scan/snapshot_file.h"
#include "scan/snapshot_line_format.h"

using namespace tandrel;

namespace {

// The output folder, set by main before any seed is written; every Seed path starts with it.
std::string out;

// Numbers the seeds of each target on its own, so the third call for "snapshot_line" writes seed_3
// there whatever other targets got; a failed write ends the program with status 1.
void Seed(const std::string& target, std::string_view bytes) {
    static std::map<std::string, int> counts;
    const std::string folder = out + "/" + target;
    platform::ForceFolders(folder);
    const std::string file = folder + "/seed_" + std::to_string(++counts[target]);
    if (!platform::WriteFileBytes(file, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        std::exit(1);
    }
}

std::string FileBytes(const std::string& file) {
    std::string bytes;
    platform::ReadFileBytes(file, bytes);
    return bytes;
}

// The same tail follows each file name and size in the body lines below.
const std::string kTimes = "|2020-01-02 03:04:05.000|2020-01-02 03:04:05.678|32";

// After the files-section marker, lines starting with "|" name a folder and the others are files
// in the last folder named; one name carries escapes so the readers' unescaping is seeded.
TStringList BodyLines() {
    return {std::string(kFilesSectionMarker),
            "|/c/a/",
            "f1|10" + kTimes,
            "|/c/a/b/|2020-01-01 00:00:00.000|2020-01-01 00:00:00.000|16",
            "f2|5" + kTimes,
            "na%7Cme%0Aodd|7" + kTimes,
            "|/c/a/b/deep/",
            "f3|1" + kTimes,
            "|/c/a/c/",
            "f4|123456789" + kTimes};
}

void Snapshots() {
    const TStringList body = BodyLines();
    TDirectoryStats counts;
    // These must match the body: four folder lines and five file lines, and the sizes 10 + 5 + 7 +
    // 1 + 123456789 give 123456812.
    counts.DirectoriesCount = 4;
    counts.FilesCount = 5;
    counts.Size = 123456812;
    const TStringList header = BuildSnapshotHeader("/c/a|odd", "2020-01-02 03:04:05", "a description", counts);
    const std::string headerText = LinesToText(header);

    const std::string container = fuzz::FuzzPath("seed.snapshot");
    SnapshotLinesWriter writer;
    for (const std::string& line : body) writer.Add(line);
    const std::string compressed = writer.TakeCompressed();
    // The container is written to disk and read back, so the seed is exactly the writer's bytes;
    // the same bytes seed both the container and the header targets.
    SaveExtendedVolume(container, headerText, compressed);
    const std::string containerBytes = FileBytes(container);
    Seed("snapshot_container", containerBytes);
    Seed("snapshot_header", containerBytes);
    // The older forms: plain text, UTF-16 text, a bare zlib stream.
    const std::string text = LinesToText(body);
    Seed("snapshot_container", text);
    Seed("snapshot_container", std::string(kUtf16LeBom) + Utf8ToUtf16Le(text));
    Seed("snapshot_container", CompressZlib(std::string(kUtf8Bom) + text, 1));
    // A container with a UTF-16 header and body.
    Seed("snapshot_header", std::string(kUtf16LeBom) + Utf8ToUtf16Le("[extended volume]\r\n" + headerText) +
                                std::string("\0\0\x01", 3) + CompressZlib(Utf8ToUtf16Le(text), 1));

    // The first byte is the mode: odd modes carry the compressed body and even ones the plain
    // text, so mode 3 gets the compressed form and mode 4 the text.
    for (int mode = 0; mode < 8; ++mode)
        Seed("snapshot_body", std::string(1, static_cast<char>(mode)) + ((mode & 1) ? compressed : text));
    for (const std::string& line : body) Seed("snapshot_line", line);

    // The same tree as an export, by the export writer, and one as ncdu writes it.
    SnapshotLineReader reader = SnapshotLineReader::FromText(text);
    SeekSectionStart(reader);
    ScanModel model;
    std::string exported;
    NcduExportReport report;
    // An empty model and a time of 0 are passed; the export is built from the lines the reader
    // gives.
    WriteNcduExport(
        model, reader, 0,
        [&](std::string_view piece) {
            exported += piece;
            return true;
        },
        report);
    const std::string ncdu =
        R"([1,2,{"progname":"ncdu","progver":"1.18","timestamp":1700000000},)"
        R"([{"name":"/srv","asize":4096,"dsize":4096,"dev":64768,"mtime":1700000000},)"
        R"({"name":"f","asize":1000,"dsize":4096,"uid":0,"gid":0,"mode":33188,"mtime":1600000000},)"
        R"({"name":"l","asize":7,"notreg":true},{"name":"x","excluded":"otherfs"},)"
        R"([{"name":"d","read_error":true},{"name":"h","asize":3,"ino":9,"hlnkc":true,"nlink":2},)"
        R"({"name":"caf\u00e9\udcff\n"}]]])";
    // Each JSON text is seeded with a first byte of 0 and of 1, which in the export target chooses
    // whether snapshot lines are written too.
    for (const std::string& json : {exported, ncdu})
        for (char mode : {'\0', '\1'}) Seed("ncdu_export", std::string(1, mode) + json);
}

void Settings() {
    TStringList lines;
    AppendSection(lines, "Main", Escape("value one\r\n[looks like a section]\r\n\r\nlast"));
    AppendSection(lines, "Columns", Escape("Total Size:90:R:101\r\nPath:200:L:0"));
    const auto geometry = EncodeGeometryLine({10, 20, 800, 600}, false, {0, 0, 1920, 1080});
    // The geometry encoder may give nothing, and the section is then written empty.
    AppendSection(lines, kFormGeometrySection, geometry ? *geometry : "");
    AppendSection(lines, "Treemap Frm", ">1");
    const std::string file = fuzz::FuzzPath("seed.ini");
    SaveSettingsLines(lines, file);
    Seed("settings_file", FileBytes(file));

    // Besides plain entries, one name holds colons of its own and one line is a name alone.
    for (const char* line : {"Total Size:90:R:101", "Date:70:L:0", "At 10:30:40:R:5", "Path"})
        Seed("column_layout", line);
}

void CompareCache() {
    const std::string identical = fuzz::FuzzPath("seed_identical.ini");
    const std::string different = fuzz::FuzzPath("seed_different.ini");
    TCompareCache cache(identical, different);
    cache.Store(MakePairKeysAt("/a/one", 45000.5, "/b/one", 45000.75), FC_IDENTICAL);
    cache.Store(MakePairKeysAt("/a/Two|x", 45001.5, "/b/two", 45002.5), FC_IDENTICAL);
    cache.Store(MakePairKeysAt("/a/three", 45003.5, "/b/three", 45004.5), FC_LOOSE_COPY);
    cache.Save();
    const std::string a = FileBytes(identical), b = FileBytes(different);
    // The target reads one input as both cache files; the second seed repeats the first file.
    Seed("compare_cache", a + b);
    Seed("compare_cache", a + a);
}

void DuplicateLists() {
    ScanModel model;
    TCompareCache cache(fuzz::FuzzPath("dup_identical.ini"), fuzz::FuzzPath("dup_different.ini"));
    TDuplicateFinder finder(model, cache);
    const struct {
        const char* name;
        const char* path;
        std::int64_t size;
        int group;
    } files[] = {{"a.bin", "/d/x/", 4096, 1001},
                 {"b.bin", "/d/y/", 4096, 1001},
                 {"c.bin", "/d/y/", 2048, 1002},
                 {"c copy.bin", "/d/z/", 2048, 1002},
                 {"alone", "/d/", 5000, 0}};
    for (const auto& f : files) {
        TFileEntryDuplicates& entry = finder.Entries.Add(f.name, f.path, f.size, 45000.5);
        entry.DuplicateGroupId = f.group;
        // Only grouped files get a key; "alone" with group 0 stays ungrouped.
        if (f.group) entry.SetKey(entry);
    }
    finder.FillIndexList();
    const std::string folders = "/seed/folders";
    finder.SaveFileList(folders);
    finder.SaveResults(folders);
    // Even modes with mode | 1 beside them: bit 0 clear seeds the file list and set seeds the
    // results, and the eight steps cover every mix of bits 1 to 3 that the duplicate target reads
    // as filter options.
    for (int mode = 0; mode < 16; mode += 2) {
        Seed("duplicate_lists", std::string(1, static_cast<char>(mode)) + FileBytes(DuplicatesFileListFile(folders)));
        Seed("duplicate_lists",
             std::string(1, static_cast<char>(mode | 1)) + FileBytes(DuplicatesResultsFile(folders)));
    }
}

void Texts() {
    const TStringList lines = {"plain line", "äöü € line", "", "last"};
    const std::string file = fuzz::FuzzPath("seed.txt");
    SaveTextFile(lines, file);
    Seed("text_file", FileBytes(file));
    SaveAnsiTextFile(lines, file);
    Seed("text_file", FileBytes(file));
    const std::string text = LinesToText(lines);
    Seed("text_file", std::string(kUtf16LeBom) + Utf8ToUtf16Le(text));
    Seed("text_file", std::string(kUtf16BeBom) + Utf8ToUtf16Be(text));
    Seed("text_file", text);
    // The literal is split after "\x7F" so E and F are not read as more hex digits, and the length
    // 16 (1 + 3 + 3 + 3 + 6) is given because the bytes hold NULs.
    Seed("text_file", std::string("\x7F"
                                  "ELF\x02\x01\x01\0\0\0binary",
                                  16));
}

void CommandLines() {
    using namespace std::string_literals;
    // The s suffix keeps the NUL bytes that separate the arguments.
    Seed("command_line", "snap_[yyyy]-[mm]-[dd]_[hh][ii][ss]\0/debug\0date=2020/01/02\0dateoffset=-3"s);
    // The literals are split so "\0" followed by "5" is not read as one octal escape.
    Seed("command_line",
         "[yy][m][d]\0scan\0/tmp\0--top\0"
         "5\0--tsv\0--saveas=x.snapshot"s);
    // Split the same way, so the NUL before "1024" stays a lone NUL.
    Seed("command_line",
         "x\0fn:/a/b.snapshot\0/is_admin\0--min-size\0"
         "1024\0--filter\0*.txt"s);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT_FOLDER\n");
        return 2;
    }
    // Must be set before any of the seed writers below run.
    out = argv[1];
    Snapshots();
    Settings();
    CompareCache();
    DuplicateLists();
    Texts();
    CommandLines();
    return 0;
}
