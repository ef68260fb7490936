/*
 * Loads ncdu JSON exports into a ScanModel and checks the tree, the totals and the report of
 * fields the model cannot hold. Each test resets the model, the report and the snapshot line
 * writer before loading. One test runs damaged texts and compares the byte offset and message
 * reported for each. Others cover the two depth limits, a round trip through WriteNcduExport and
 * back, telling an export from a snapshot by its first bytes, and reading a file larger than one
 * read piece.
 */
#include "scan/ncdu_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/date_time.h"
#include "platform/file_system.h"
#include "scan/ncdu_export.h"
#include "scan/scan_test_helpers.h"
#include "scan/snapshot_line_format.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::ChildNamed;
using testing::RecordNamed;

// The model, report and line writer are shared by every Import call in a test, so Import resets
// all three each time; the damaged-file loop relies on that.
class NcduImportTest : public ::testing::Test {
protected:
    bool Import(std::string_view text, bool withLines = false) {
        // Both resets come before any load; the tests that call the loaders directly repeat them.
        model.ResetTreemap("", false);
        model.ResetDirectoryEntries();
        report = NcduImportReport{};
        lines.Clear();
        // The marker goes in first, so Lines()[0] is expected to be the marker.
        lines.Add(kFilesSectionMarker);
        // Without withLines the loader gets a null pointer and writes no snapshot lines.
        return LoadNcduExportText(model, text, withLines ? &lines : nullptr, report);
    }
    // The body written while importing, line by line.
    std::vector<std::string> Lines() {
        // Reads back the compressed body taken out of the writer.
        SnapshotLineReader reader = SnapshotLineReader::FromCompressed(lines.TakeCompressed());
        std::vector<std::string> out;
        std::string_view line;
        while (reader.Next(line)) out.emplace_back(line);
        return out;
    }
    ScanModel model;
    NcduImportReport report;
    SnapshotLinesWriter lines;
};

// Every field of the format, as ncdu (extended) and gdu write them.
const std::string kEveryField =
    R"([1,2,{"progname":"ncdu","progver":"1.18","timestamp":1700000000},)"
    R"([{"name":"\/srv\/data","asize":4096,"dsize":4096,"dev":64768,"mtime":1700000000},)"
    R"({"name":"plain","asize":1000,"dsize":4096,"uid":1000,"gid":1000,"mode":33188,"mtime":1600000000},)"
    R"({"name":"ro","asize":5,"mode":33060},)"
    R"({"name":"link","asize":7,"notreg":true},)"
    R"({"name":"fifo","notreg":true},)"
    R"({"name":"sock","asize":0,"mode":49645,"notreg":true},)"
    R"({"name":"h1","asize":300,"dsize":4096,"ino":77,"hlnkc":true,"nlink":2},)"
    R"({"name":"skipped","excluded":"pattern"},)"
    R"({"name":"mnt","excluded":"otherfs"},)"
    R"({"name":"proc","excluded":"kernfs"},)"
    R"({"name":"old","excluded":true},)"
    R"({"name":"future","asize":1,"xattr":{"k":[1,{"a":"b"}],"s":"v"}},)"
    R"({"name":"listed dir","mode":16877},)"
    R"([{"name":"sub","asize":4096,"read_error":true,"dev":64769},)"
    R"({"name":"h2","asize":300,"ino":77,"hlnkc":true,"nlink":2},)"
    R"({"name":"caf\u00e9 \ud83d\ude00 \"q\" \\ \n\t\u0001"},)"
    R"({"name":"raw)"
    "\xff"
    R"(\udcfe","asize":2}],)"
    R"([{"name":".hidden"}]]])";

TEST_F(NcduImportTest, EveryFieldMapsToTheTreeOrIsCounted) {
    // Lines are wanted here, so the file attributes can be checked further down.
    ASSERT_TRUE(Import(kEveryField, true)) << report.error;
    TDiskTreeMapEntry* root = model.Root();
    EXPECT_EQ(root->Name, "/srv/data");
    EXPECT_EQ(report.rootPath, "/srv/data");
    EXPECT_EQ(report.progname, "ncdu");
    EXPECT_EQ(report.takenAt, ScanTimeToDateTime(platform::FileTimeFromUnix(1700000000, 0)));
    // Apparent sizes; a folder counts only its files.
    EXPECT_EQ(root->SizeTotal, 1000 + 5 + 7 + 300 + 1 + 300 + 2);
    EXPECT_EQ(report.stats.Size, root->SizeTotal);
    // Seven files in the root (plain, ro, link, fifo, sock, h1, future) plus three in "sub" give
    // 10; excluded entries are not counted.
    EXPECT_EQ(report.stats.FilesCount, 10);
    EXPECT_EQ(report.stats.DirectoriesCount, 3);
    EXPECT_EQ(ChildNamed(root, "plain")->DateM, ScanTimeToDateTime(platform::FileTimeFromUnix(1600000000, 0)));
    // No mtime in the export leaves DateM at 0.
    EXPECT_EQ(ChildNamed(root, "ro")->DateM, 0);
    ASSERT_NE(ChildNamed(root, "listed dir"), nullptr);
    // An entry written as an object rather than a list still becomes a folder.
    EXPECT_EQ(ChildNamed(root, "listed dir")->EntryType, EntryType_Directory);
    // Excluded entries never reach the tree; they are only counted in report.excluded.
    EXPECT_EQ(ChildNamed(root, "skipped"), nullptr);
    EXPECT_EQ(ChildNamed(root, "mnt"), nullptr);
    TDiskTreeMapEntry* sub = ChildNamed(root, "sub");
    ASSERT_NE(sub, nullptr);
    // 300 for h2 plus 2 for the raw name.
    EXPECT_EQ(sub->SizeTotal, 302);
    // Escapes give UTF-8; a lone \udcXX and a raw byte stay the bytes they stand for.
    EXPECT_NE(ChildNamed(sub, "caf\xc3\xa9 \xf0\x9f\x98\x80 \"q\" \\ \n\t\x01"), nullptr);
    EXPECT_NE(ChildNamed(sub, "raw\xff\xfe"), nullptr);
    EXPECT_EQ(RecordNamed(model, "sub")->TotalFiles, 3);
    // The loader fills only the report, so the stats are copied into the model before the
    // invariant check.
    model.LastScanStats = report.stats;
    testing::ExpectFinishedModelInvariants(model);

    // dsize appears on the root, "plain" and "h1", giving 3. A folder size comes from the root and
    // from "sub", 4096 each, so 8192. h1 and h2 are the hard-link names, "sub" has the read error,
    // "plain" has the owner, and the root and "sub" each give a device.
    EXPECT_EQ(report.diskUsage, 3);
    EXPECT_EQ(report.folderOwnSizes, 2);
    EXPECT_EQ(report.folderOwnBytes, 8192);
    EXPECT_EQ(report.hardLinkNames, 2);
    EXPECT_EQ(report.readErrors, 1);
    EXPECT_EQ(report.owners, 1);
    EXPECT_EQ(report.devices, 2);
    EXPECT_EQ(report.unknownFields, 1);
    EXPECT_EQ(report.firstUnknownField, "xattr");
    // "excluded":true is counted with "pattern", so "skipped" and "old" make 2.
    EXPECT_EQ(report.excluded, (std::map<std::string, std::int64_t>{{"kernfs", 1}, {"otherfs", 1}, {"pattern", 2}}));
    const std::vector<std::string> said = report.NotMappedLines();
    // One line of text for each kind of data that was not kept, with the disk-usage line first.
    EXPECT_EQ(said.size(), 10u);
    EXPECT_EQ(said[0], "3 entries with a disk usage (dsize): not kept, sizes are apparent sizes (asize)");

    // The snapshot lines carry the kinds the model has no room for.
    std::vector<std::string> body = Lines();
    ASSERT_GE(body.size(), 3u);
    EXPECT_EQ(body[0], kFilesSectionMarker);
    // A folder line is "|" followed by the path and a trailing "/".
    EXPECT_EQ(body[1], "|/srv/data/");
    auto attributesOf = [&](const std::string& name) -> std::uint32_t {
        SnapshotFileLine file;
        for (const std::string& line : body)
            if (!IsFolderLine(line) && ParseFileLine(line, file) && file.name == name) return file.attributes;
        ADD_FAILURE() << "no line for " << name;
        return 0;
    };
    using namespace platform;
    // Every file gets the archive attribute; some kinds add another: read-only for "ro", reparse
    // point for "link", system for "fifo" and "sock".
    EXPECT_EQ(attributesOf("plain"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(attributesOf("ro"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(attributesOf("link"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(attributesOf("fifo"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM);
    EXPECT_EQ(attributesOf("sock"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM);
    EXPECT_TRUE(std::find(body.begin(), body.end(), "|/srv/data/sub/") == body.end()) << "folder lines carry times";
}

TEST_F(NcduImportTest, DamagedFilesSayWhereTheyBroke) {
    const std::string root = R"([1,2,{},[{"name":"/r"},)";
    const struct {
        const char* what;
        std::string text;
        // Also fixes the expected errorOffset: the length of this prefix, or the full text length
        // when empty.
        std::string at;  // the text before the offending byte; empty: the end of the text
        const char* message;
    } cases[] = {
        {"empty file", "", "", "bad JSON at byte 0: expected '['"},
        {"truncated in a file", root + R"({"name":"a","asize":1)", "", "expected ',' or '}', found the end"},
        {"truncated in a string", root + R"({"name":"ab)", "", "end of the file in a string"},
        {"truncated after a folder", root + R"([{"name":"a"},{"name":"b"}])", "", "expected ',' or ']', found the end"},
        {"bad number", root + R"({"name":"a","asize":-x}]])", root + R"({"name":"a","asize":-)", "bad number"},
        {"leading zero", root + R"({"name":"a","asize":012}]])", root + R"({"name":"a","asize":)", "leading zero"},
        {"negative size", root + R"({"name":"a","asize":-5}]])", root + R"({"name":"a","asize":)",
         "bad export at byte"},
        {"object closed by ]", root + R"({"name":"a"]])", root + R"({"name":"a")", "expected ',' or '}', found ']'"},
        {"folder without info", root + R"([[{"name":"x"}]]]])", root + "[", "expected the folder's info object"},
        {"root not a list", R"([1,2,{},{"name":"/r"}])", "[1,2,{},", "expected the root folder '['"},
        {"major version 2", R"([2,0,{},[{"name":"/r"}]])", "[", "major version 2, only 1 is read"},
        {"entry without a name", root + R"({"asize":1}]])", root, "an entry without a name"},
        {"name with a slash", root + R"({"name":"a/b"}]])", root + R"({"name":)", "is not a usable file name"},
        {"raw line break", root + "{\"name\":\"a\nb\"}]]", root + "{\"name\":\"a", "control byte"},
        {"bad escape", root + R"({"name":"a\x"}]])", root + R"({"name":"a\)", "bad escape"},
        {"text after the end", R"([1,2,{},[{"name":"/r"}]] x)", R"([1,2,{},[{"name":"/r"}]] )", "after the export"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Import(c.text)) << c.what;
        // For "root not a list" the prefix "[1,2,{}," is 8 bytes long, so both the offset and the
        // "at byte 8: " in the message must be 8.
        const std::size_t at = c.at.empty() ? c.text.size() : c.at.size();
        EXPECT_EQ(report.errorOffset, static_cast<std::int64_t>(at)) << c.what << ": " << report.error;
        EXPECT_NE(report.error.find("at byte " + std::to_string(at) + ": "), std::string::npos)
            << c.what << ": " << report.error;
        EXPECT_NE(report.error.find(c.message), std::string::npos) << c.what << ": " << report.error;
    }
}

TEST_F(NcduImportTest, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    std::string text = R"([1,2,{},)";
    // Ten folder lists past kMaxSnapshotFolderDepth, none closed: the depth check has to fire
    // before the missing end is reached.
    for (int i = 0; i < kMaxSnapshotFolderDepth + 10; ++i) text += R"([{"name":"d"},)";
    EXPECT_FALSE(Import(text));
    EXPECT_NE(report.error.find("nest deeper"), std::string::npos) << report.error;
    // An unknown field whose value is 100000 open brackets reaches a separate limit while being
    // skipped, with its own message.
    std::string skipped = R"([1,2,{},[{"name":"/r","x":)" + std::string(100000, '[');
    EXPECT_FALSE(Import(skipped));
    EXPECT_NE(report.error.find("nest too deep"), std::string::npos) << report.error;
}

TEST_F(NcduImportTest, ExportWritesWhatImportReadsBack) {
    ASSERT_TRUE(Import(kEveryField, true)) << report.error;
    // A copy, since report is compared after the round trip.
    const NcduImportReport first = report;
    SnapshotLineReader reader = SnapshotLineReader::FromCompressed(lines.TakeCompressed());
    SeekSectionStart(reader);
    std::string text;
    NcduExportReport written;
    ASSERT_TRUE(WriteNcduExport(
        model, reader, first.takenAt,
        [&](std::string_view piece) {
            text += piece;
            return true;
        },
        written))
        << written.error;
    EXPECT_EQ(written.stats.FilesCount, first.stats.FilesCount);
    EXPECT_TRUE(text.starts_with(R"([1,2,{"progname":"tandrel","progver":")")) << text.substr(0, 80);
    EXPECT_NE(text.find(R"("timestamp":1700000000},)"), std::string::npos);
    // dsize is written equal to asize, and the owner and mode read in are not written back for
    // "plain".
    EXPECT_NE(text.find(R"({"name":"link","asize":7,"dsize":7,"notreg":true})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"({"name":"plain","asize":1000,"dsize":1000,"mtime":1600000000})"), std::string::npos);
    // Escaped as ncdu escapes; bytes that are not UTF-8 as they stand.
    EXPECT_NE(text.find("\"caf\xc3\xa9 \xf0\x9f\x98\x80 \\\"q\\\" \\\\ \\n\\t\\u0001\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"raw\xff\xfe\""), std::string::npos);

    ScanModel again;
    again.ResetTreemap("", false);
    again.ResetDirectoryEntries();
    NcduImportReport back;
    // The exported text must load again with the same root, totals and time.
    ASSERT_TRUE(LoadNcduExportText(again, text, nullptr, back)) << back.error << "\n" << text;
    EXPECT_EQ(back.rootPath, "/srv/data");
    EXPECT_EQ(back.stats.Size, first.stats.Size);
    EXPECT_EQ(back.stats.FilesCount, first.stats.FilesCount);
    EXPECT_EQ(back.stats.DirectoriesCount, first.stats.DirectoriesCount);
    EXPECT_EQ(back.takenAt, first.takenAt);
    EXPECT_NE(ChildNamed(ChildNamed(again.Root(), "sub"), "raw\xff\xfe"), nullptr);
}

TEST_F(NcduImportTest, TellsAnExportFromASnapshotByItsFirstBytes) {
    testing::TempDir dir;
    // Leading whitespace is skipped and the file name's extension does not matter.
    EXPECT_TRUE(IsNcduExport(dir.WriteFile("a.json", " \n[1,2,{}]")));
    EXPECT_TRUE(IsNcduExport(dir.WriteFile("b.anything", "[\n  1,")));
    // This file is not taken as an export, although a '[' follows the first three bytes.
    EXPECT_FALSE(IsNcduExport(dir.WriteFile("c.snapshot", "\xEF\xBB\xBF[extended volume]\r\n")));
    EXPECT_FALSE(IsNcduExport(dir.WriteFile("d.json", "{\"a\":1}")));
    // A missing file is answered false, not an error.
    EXPECT_FALSE(IsNcduExport(dir.Path("missing.json")));
}

TEST_F(NcduImportTest, ReadsAFileInPiecesAsItReadsText) {
    // Longer than one piece of the reader, so strings and numbers cross pieces.
    std::string text = R"([1,2,{"timestamp":1},[{"name":"/big"})";
    std::int64_t sum = 0;
    for (int i = 0; i < 40000; ++i) {
        text += R"(,{"name":"file with a long name number )" + std::to_string(i) + R"(","asize":)" + std::to_string(i) +
                "}";
        // Sums 0 through 39999, which is 799980000.
        sum += i;
    }
    text += "]]";
    // Over 2 MiB, so reading spans many pieces.
    ASSERT_GT(text.size(), std::size_t(2) << 20);
    testing::TempDir dir;
    model.ResetTreemap("", false);
    model.ResetDirectoryEntries();
    // Unlike Import, this loads from a path on disk.
    ASSERT_TRUE(LoadNcduExport(model, dir.WriteFile("big.json", text), nullptr, report)) << report.error;
    EXPECT_EQ(report.stats.FilesCount, 40000);
    EXPECT_EQ(report.stats.Size, sum);
    // Cutting the final ']' must put the error at the end of the shortened file.
    text.resize(text.size() - 1);
    EXPECT_FALSE(LoadNcduExport(model, dir.WriteFile("cut.json", text), nullptr, report));
    EXPECT_EQ(report.errorOffset, static_cast<std::int64_t>(text.size())) << report.error;
}

}  // namespace
}  // namespace tandrel
