/*
 * Tests the snapshot container and its reader. Container builds the expected layout: UTF-8 mark,
 * "[extended volume]" line, header text, an empty line, the three-byte separator and a zlib body.
 * SaveExtendedVolume writes that layout, and FindVolumeSeparator and ReadExtendedVolumeHeader
 * locate the split. LoadExtendedVolume opens it, or the older plain, UTF-16 and whole-file zlib
 * forms, into a SnapshotLineReader that inflates and yields lines step by step. The reader form
 * returns an error text, and the list form shows a message and leaves the list empty.
 */
#include "scan/snapshot_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "common/compressed_text.h"
#include "common/date_time.h"
#include "common/files.h"
#include "common/text_encoding.h"
#include "common/text_file.h"
#include "platform/file_system.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::ReadBytes;
using testing::RecordingMessages;
using testing::TempDir;

const std::string kBom = "\xEF\xBB\xBF";
// Built with an explicit length of 3 because the bytes hold NULs; built from the literal alone it
// would stop at the first zero.
const std::string kSeparator("\0\0\x01", 3);
const std::string kHeader = "|version|\r\n3\r\n|root_path|\r\n/data\r\n";
const TStringList kBody = {"|files.v2|", "|/data/", "a.txt|5|2021-01-01 00:00:00.000|2021-01-01 00:00:00.000|32"};

// The exact bytes SaveExtendedVolume must write; the empty line after the header comes before the
// separator.
std::string Container(const std::string& header, const std::string& body) {
    return kBom + "[extended volume]\r\n" + header + "\r\n" + kSeparator + body;
}

// LinesToText ends every line, the last one included, with CRLF; the mark goes inside the
// compressed text.
std::string BodyOf(const TStringList& lines) { return CompressZlib(kBom + LinesToText(lines)); }

// Reads until Next returns false. Whether that was the end or an error is left to reader.Failed().
TStringList ReadLines(SnapshotLineReader& reader) {
    TStringList lines;
    std::string_view line;
    while (reader.Next(line)) lines.emplace_back(line);
    return lines;
}

// Loads the file; the lines when it loaded, else the error.
struct Loaded {
    bool ok = false;
    TStringList lines;
    std::string error;
    bool failedLater = false;
};
Loaded Load(const std::string& file) {
    Loaded result;
    SnapshotLineReader reader;
    result.ok = LoadExtendedVolume(file, reader, &result.error);
    if (result.ok) {
        result.lines = ReadLines(reader);
        result.failedLater = reader.Failed();
    }
    return result;
}

TEST(SnapshotContainerTest, IsWrittenByteForByte) {
    TempDir dir;
    const std::string file = dir.Path("a.snapshot");
    const std::string body = BodyOf(kBody);
    ASSERT_TRUE(SaveExtendedVolume(file, kHeader, body));
    const std::string bytes = ReadBytes(file);
    EXPECT_EQ(bytes, Container(kHeader, body));
    // The separator offset is that of its last byte, the 01. The body starts right after it, so
    // offset = file size − body size − 1.
    EXPECT_EQ(FindVolumeSeparator(file), static_cast<std::int64_t>(bytes.size() - body.size() - 1));
    std::string inflated;
    ASSERT_TRUE(DecompressZlib(bytes.substr(bytes.size() - body.size()), inflated));
    EXPECT_EQ(inflated,
              kBom + "|files.v2|\r\n|/data/\r\na.txt|5|2021-01-01 00:00:00.000|2021-01-01 00:00:00.000|32\r\n");

    // The list form compresses the lines itself, into the same file.
    const std::string second = dir.Path("b.snapshot");
    // The list form takes the lines first and the file second, and must produce the same bytes.
    ASSERT_TRUE(SaveExtendedVolume(kBody, second, kHeader));
    EXPECT_EQ(ReadBytes(second), bytes);

    // The header comes back with the empty line that ends it.
    EXPECT_EQ(ReadExtendedVolumeHeader(file), kHeader + "\r\n");
    const Loaded loaded = Load(file);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_EQ(loaded.lines, kBody);
    // No temporary file is left beside it.
    EXPECT_EQ(ListFileNames(dir.path()).size(), 2u);
}

// Even without lines the file has a separator preceded by its two zeros, and a body that inflates
// to the UTF-8 mark alone.
TEST(SnapshotContainerTest, EmptyBodyStillHasTheSeparatorAndTheMark) {
    TempDir dir;
    const std::string file = dir.Path("empty.snapshot");
    ASSERT_TRUE(SaveExtendedVolume(TStringList{}, file, kHeader));
    const std::string bytes = ReadBytes(file);
    const std::int64_t separator = FindVolumeSeparator(file);
    ASSERT_GT(separator, 0);
    EXPECT_EQ(bytes.substr(separator - 2, 3), kSeparator);
    std::string inflated;
    ASSERT_TRUE(DecompressZlib(bytes.substr(separator + 1), inflated));
    EXPECT_EQ(inflated, kBom);
    const Loaded loaded = Load(file);
    EXPECT_TRUE(loaded.ok);
    EXPECT_TRUE(loaded.lines.empty());
}

// Writing under a missing folder or over a folder name fails. The existing file keeps its bytes
// and is the only name left in the folder.
TEST(SnapshotContainerTest, FailedWriteLeavesTheOldFileAlone) {
    TempDir dir;
    const std::string file = dir.Path("keep.snapshot");
    ASSERT_TRUE(SaveExtendedVolume(file, kHeader, BodyOf(kBody)));
    const std::string before = ReadBytes(file);
    // A folder of that name cannot be written; nothing is left behind either.
    EXPECT_FALSE(SaveExtendedVolume(dir.Path("missing/x.snapshot"), kHeader, "body"));
    dir.MakeFolder("taken.snapshot");
    EXPECT_FALSE(SaveExtendedVolume(dir.Path("taken.snapshot"), kHeader, "body"));
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(ListFileNames(dir.path()), (std::vector<std::string>{"keep.snapshot"}));
}

// The separator starts at fill + 26 (3 for the mark, 19 for the container line, fill + 2 for the
// header, 2 for the empty line). The fills put its three bytes at 65532, 65533, 65534, 65535 and
// 65536 and at 131070, so every split of the bytes across those offsets is tried.
TEST(FindVolumeSeparatorTest, FindsTheSeparatorAcrossReadBlocks) {
    TempDir dir;
    RecordingMessages messages;
    // Headers that put the separator bytes on both sides of every read boundary.
    for (std::size_t fill : {65536 - 30, 65536 - 29, 65536 - 28, 65536 - 27, 65536 - 26, 131072 - 28}) {
        SCOPED_TRACE(fill);
        std::string header = "|description|\r\n>";
        header += std::string(fill - header.size(), 'x');
        header += "\r\n";
        const std::string file = dir.Path("big.snapshot");
        ASSERT_TRUE(SaveExtendedVolume(file, header, BodyOf(kBody)));
        const std::string bytes = ReadBytes(file);
        const std::int64_t expected = static_cast<std::int64_t>(bytes.find(kSeparator)) + 2;
        EXPECT_EQ(FindVolumeSeparator(file), expected);
        EXPECT_EQ(ReadExtendedVolumeHeader(file), header + "\r\n");
    }
    EXPECT_TRUE(messages.shown.empty());
}

// Files without a separator give offset 0 and no header. A message is shown only when the file
// starts like a container, and the separator needs two zeros before the 01.
TEST(FindVolumeSeparatorTest, OtherFilesHaveNone) {
    TempDir dir;
    RecordingMessages messages;
    struct Case {
        const char* what;
        std::string bytes;
        bool reported;
    };
    const std::vector<Case> cases = {
        {"plain text", "|files.v2|\r\n|/a/\r\n", false},
        {"too short", kBom + "[exte", false},
        {"container without separator", kBom + "[extended volume]\r\n|version|\r\n3\r\n", true},
        {"only one zero before 01", kBom + "[extended volume]\r\n" + std::string("\0\x01", 2) + "x", true},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.shown.clear();
        const std::string file = dir.WriteFile("x", c.bytes);
        EXPECT_EQ(FindVolumeSeparator(file), 0);
        EXPECT_EQ(ReadExtendedVolumeHeader(file), "");
        if (c.reported) {
            ASSERT_FALSE(messages.shown.empty());
            EXPECT_EQ(messages.shown[0], "uncompressed-compressed volume separator not found in " + file);
        } else {
            EXPECT_TRUE(messages.shown.empty());
        }
    }
    EXPECT_EQ(FindVolumeSeparator(dir.Path("missing")), 0);
}

// Each older form must give the same lines through the reader form and the list form. Windows-1252
// é (E9) becomes UTF-8 C3 A9, UTF-16 LE is converted, and a plain file without a mark keeps its
// header lines as lines.
TEST(LoadExtendedVolumeTest, ReadsTheOlderForms) {
    TempDir dir;
    const TStringList section = {"|files.v2|", "|/r/", "f.txt|1|2021-01-01 00:00:00.000|2021-01-01 00:00:00.000|32"};
    const std::string text = LinesToText(section);
    const std::string withHeader = "|version|\r\n3\r\n" + text;
    struct Case {
        const char* what;
        std::string bytes;
        TStringList lines;
    };
    const std::vector<Case> cases = {
        {"plain UTF-8 with mark", kBom + text, section},
        {"plain without mark, header lines first", withHeader, TextToLines(withHeader)},
        {"plain Windows-1252", "|/r/\r\ncaf\xE9|1\r\n", {"|/r/", "caf\xC3\xA9|1"}},
        {"UTF-16 LE",
         std::string(kUtf16LeBom) + Utf8ToUtf16Le(text + "\xC3\xA9|2\r\n"),
         {section[0], section[1], section[2], "\xC3\xA9|2"}},
        {"whole-file zlib stream", CompressZlib(kBom + text), section},
        {"whole-file zlib stream without mark", CompressZlib(text), section},
        {"container with UTF-16 header and body",
         std::string(kUtf16LeBom) + Utf8ToUtf16Le("[extended volume]\r\n|version|\r\n3\r\n\r\n") + kSeparator +
             CompressZlib(std::string(kUtf16LeBom) + Utf8ToUtf16Le(text)),
         section},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.WriteFile("old", c.bytes);
        const Loaded loaded = Load(file);
        ASSERT_TRUE(loaded.ok) << loaded.error;
        EXPECT_EQ(loaded.lines, c.lines);
        TStringList list = {"stale"};
        // The list is refilled, not appended to, so "stale" must be gone.
        LoadExtendedVolume(list, file);
        EXPECT_EQ(list, c.lines);
    }
}

TEST(LoadExtendedVolumeTest, MalformedFilesGiveAClearError) {
    TempDir dir;
    RecordingMessages messages;
    std::mt19937 random(3);
    std::string junk(4096, '\0');
    for (char& c : junk) c = static_cast<char>(random());
    // A zlib-looking first two bytes must not get random data past the check.
    std::string zlibLookingJunk = "\x78\x01" + junk;
    const std::string body = BodyOf(kBody);
    std::string corrupt = body;
    corrupt[corrupt.size() / 2] = static_cast<char>(~corrupt[corrupt.size() / 2]);
    corrupt[2] = static_cast<char>(0xFF);  // an invalid block type
    struct Case {
        const char* what;
        std::string bytes;
        std::string error;  // start of the error text
    };
    const std::vector<Case> cases = {
        {"empty file", "", "the file is empty"},
        {"binary junk", junk, "not a snapshot"},
        {"junk behind a zlib header", zlibLookingJunk, "not a snapshot"},
        {"header only", kBom + "[extended volume]\r\n" + kHeader + "\r\n", "the snapshot has a header but no body"},
        {"separator without body", Container(kHeader, ""), "compressed body is truncated"},
        {"body cut short", Container(kHeader, body.substr(0, 3)), "compressed body is truncated"},
        {"corrupt body", Container(kHeader, corrupt), "compressed body is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.WriteFile("bad", c.bytes);
        const Loaded loaded = Load(file);
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(loaded.error.rfind(c.error, 0), 0u) << loaded.error;
        // The list form reports and leaves the list empty.
        messages.shown.clear();
        TStringList list = {"stale"};
        LoadExtendedVolume(list, file);
        EXPECT_TRUE(list.empty());
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_EQ(messages.shown.back(), "Could not load " + file + ": " + loaded.error);
    }

    const Loaded missing = Load(dir.Path("missing.snapshot"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error.rfind("cannot read the file", 0), 0u);
    const std::string denied = dir.WriteFile("denied.snapshot", Container(kHeader, body));
    // Denying access to the file makes the open fail; the empty path lifts the denial for later
    // tests.
    platform::test_hooks::DenyAccessBelow(denied);
    EXPECT_FALSE(Load(denied).ok);
    platform::test_hooks::DenyAccessBelow("");
}

// Cut at a third, or with the last 5 bytes gone (the 4-byte Adler-32 trailer and one more), the
// start still inflates, so the open succeeds and the reader fails later. The list form then keeps
// no lines at all and reports truncation.
TEST(LoadExtendedVolumeTest, BodyCutLaterFailsWhileReading) {
    TempDir dir;
    RecordingMessages messages;
    TStringList lines = {"|files.v2|", "|/r/"};
    std::mt19937 random(9);
    for (int i = 0; i < 50000; ++i) lines.push_back("f" + std::to_string(random()) + "|" + std::to_string(i));
    const std::string body = BodyOf(lines);
    for (std::size_t keep : {body.size() / 3, body.size() - 5}) {
        SCOPED_TRACE(keep);
        const std::string file = dir.WriteFile("cut.snapshot", Container(kHeader, body.substr(0, keep)));
        const Loaded loaded = Load(file);
        ASSERT_TRUE(loaded.ok);  // the start is fine
        EXPECT_TRUE(loaded.failedLater);
        TStringList list;
        LoadExtendedVolume(list, file);
        EXPECT_TRUE(list.empty());
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_EQ(messages.shown.back(), "Could not load " + file + ": compressed body is truncated");
    }
}

// An 8 MiB line is under the 64 MB line limit and must come back whole.
TEST(LoadExtendedVolumeTest, LineOfEightMegabytes) {
    TempDir dir;
    const TStringList lines = {"|files.v2|", "|/r/", std::string(8u << 20, 'a') + "|1"};
    const std::string file = dir.Path("long.snapshot");
    ASSERT_TRUE(SaveExtendedVolume(lines, file, kHeader));
    const Loaded loaded = Load(file);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.lines, lines);
}

// The body is read from the file in steps: a body of several steps reads
// back whole, and again after a rewind.
TEST(LoadExtendedVolumeTest, BodyOfSeveralReadStepsReadsWholeTwice) {
    TempDir dir;
    TStringList lines = {"|files.v2|", "|/r/"};
    std::mt19937_64 random(5);
    for (int i = 0; i < 200000; ++i) lines.push_back(std::to_string(random()) + "|" + std::to_string(random()));
    const std::string file = dir.WriteFile("big.snapshot", Container(kHeader, BodyOf(lines)));
    ASSERT_GT(platform::GetFileSize(file), 2 << 20);
    SnapshotLineReader reader;
    std::string error;
    ASSERT_TRUE(LoadExtendedVolume(file, reader, &error)) << error;
    EXPECT_EQ(ReadLines(reader), lines);
    EXPECT_FALSE(reader.Failed());
    reader.Rewind();
    EXPECT_EQ(ReadLines(reader), lines);
    EXPECT_FALSE(reader.Failed());
}

// A zlib stream whose start is a stored block of text, so the file passes
// for text, followed by bombBytes of one letter without a line end, which
// deflate packs into a few kB.
std::string TextThenBomb(std::string_view text, std::size_t bombBytes, char letter = 'a') {
    // Level 0 writes stored blocks, so the text lies raw at the stream start. The full flush ends
    // that block before the switch to level 9.
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 0), Z_OK);
    std::string out(1 << 20, '\0');
    std::size_t used = 0;
    const auto run = [&](std::string_view in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        do {
            // The buffer is doubled only when full, before the next deflate call gets the free
            // room.
            if (used == out.size()) out.resize(out.size() * 2);
            z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
            z.avail_out = static_cast<uInt>(out.size() - used);
            deflate(&z, flush);
            used = out.size() - z.avail_out;
        } while (z.avail_out == 0 || z.avail_in > 0);
    };
    run(text, Z_FULL_FLUSH);
    EXPECT_EQ(deflateParams(&z, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const std::string piece(1 << 20, letter);
    // The letters go in 1 MiB slices, with the last slice only what is left.
    for (std::size_t left = bombBytes; left > 0; left -= std::min(left, piece.size()))
        run(std::string_view(piece).substr(0, std::min(left, piece.size())), Z_NO_FLUSH);
    run({}, Z_FINISH);
    deflateEnd(&z);
    out.resize(used);
    return out;
}

// Older forms that inflate without end are read in steps like the current
// container: a line past the limit ends the load with the reader's error
// instead of inflating the whole stream into memory.
TEST(LoadExtendedVolumeTest, OlderFormsStopAtTheLineLimit) {
    TempDir dir;
    RecordingMessages messages;
    const std::size_t bomb = std::size_t(65) << 20;
    const std::string limitError = "compressed body holds a line longer than 64 MB";
    const std::string text = "|files.v2|\r\n|/r/\r\n" + std::string(1200, 'x');

    // A whole-file stream that looks like text: refused with the reader's error.
    const std::string wholeFile = TextThenBomb(text, bomb);
    ASSERT_LT(wholeFile.size(), 1u << 20);
    const Loaded whole = Load(dir.WriteFile("whole.snapshot", wholeFile));
    EXPECT_FALSE(whole.ok);
    // For the whole-file form the open itself fails, with the reader's error as its text.
    EXPECT_EQ(whole.error, limitError);

    // A container with a UTF-16 header and body: the first lines load, the
    // long one ends the lines with the error.
    const std::string utf16Text = std::string(kUtf16LeBom) + Utf8ToUtf16Le("|files.v2|\r\n|/r/\r\n");
    // Bytes "AA" are U+4141, three bytes of UTF-8 each.
    const std::string utf16Body = TextThenBomb(utf16Text, bomb, 'A');
    const std::string file = dir.WriteFile(
        "utf16.snapshot", std::string(kUtf16LeBom) + Utf8ToUtf16Le("[extended volume]\r\n|version|\r\n3\r\n\r\n") +
                              kSeparator + utf16Body);
    SnapshotLineReader reader;
    std::string error;
    ASSERT_TRUE(LoadExtendedVolume(file, reader, &error)) << error;
    std::string_view line;
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line, "|files.v2|");
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line, "|/r/");
    EXPECT_FALSE(reader.Next(line));
    EXPECT_TRUE(reader.Failed());
    EXPECT_EQ(reader.Error(), limitError);
}

// A UTF-16 body is converted as it inflates: characters cut between steps
// (a code unit's two bytes, a surrogate pair) come out whole.
TEST(LoadExtendedVolumeTest, Utf16BodyAcrossInflateSteps) {
    TempDir dir;
    TStringList lines = {"|files.v2|", "|/r/"};
    for (int i = 0; i < 40000; ++i)
        lines.push_back("\xF0\x9F\x98\x80" + std::to_string(i) + "\xC3\xA9|" + std::to_string(i));
    const std::string body = CompressZlib(std::string(kUtf16LeBom) + Utf8ToUtf16Le(LinesToText(lines)));
    const std::string file = dir.WriteFile(
        "utf16.snapshot",
        std::string(kUtf16LeBom) + Utf8ToUtf16Le("[extended volume]\r\n|version|\r\n3\r\n\r\n") + kSeparator + body);
    const Loaded loaded = Load(file);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_FALSE(loaded.failedLater);
    EXPECT_EQ(loaded.lines, lines);
}

// Ten keys with one value each give 20 lines. "saved on" must parse as a time no earlier than one
// second (1/86400 of a day) before the call.
TEST(SnapshotHeaderTest, BuildsTheKeysInOrder) {
    TDirectoryStats counts;
    counts.DirectoriesCount = 12;
    counts.FilesCount = 345;
    counts.Size = 6'000'000'000;
    const TDateTime before = Now();
    const TStringList header = BuildSnapshotHeader("/data/a|b\nc", "2024-05-06 07:08:09.010", "temp snapshot", counts);
    ASSERT_EQ(header.size(), 20u);
    const TStringList keys = {"|version|",   "|tandrel version|", "|saved on|",    "|created|", "|description|",
                              "|root_path|", "|folders_count|",   "|files_count|", "|size|",    "|text_encoding|"};
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(header[2 * i], keys[i]);
    EXPECT_EQ(header[1], "3");
    EXPECT_EQ(header[3], AppVersionText());
    TDateTime saved = 0;
    ASSERT_TRUE(TryParseIsoDateTime(header[5], saved));
    EXPECT_GE(saved, before - 1.0 / 86400);
    EXPECT_EQ(header[7], "2024-05-06 07:08:09.010");
    EXPECT_EQ(header[9], ">temp snapshot");
    // "|" becomes %7C and the line break %0A, so the value cannot look like a key or split.
    EXPECT_EQ(header[11], "/data/a%7Cb%0Ac");  // a path stays one value line
    EXPECT_EQ(header[13], "12");
    EXPECT_EQ(header[15], "345");
    EXPECT_EQ(header[17], "6000000000");
    EXPECT_EQ(header[19], "text_is_UTF8");
    // A description with line breaks stays one line.
    EXPECT_EQ(BuildSnapshotHeader("/", "", "two\r\nlines", counts)[9], ">two  lines");
}

// The key is accepted with or without bars. Its old value lines, up to the next key line, are
// replaced, so the empty line after ">temp snapshot" goes too. An unknown key is appended at the
// end with its values.
TEST(SnapshotHeaderTest, SetHeaderValueReplacesOrAppends) {
    TStringList header = {"|version|", "3", "|description|", ">temp snapshot", "", "|root_path|", "/r"};
    SetHeaderValue("description", header, {">new"});
    EXPECT_EQ(header, (TStringList{"|version|", "3", "|description|", ">new", "|root_path|", "/r"}));
    SetHeaderValue("|root_path|", header, {"/a", "/b"});
    EXPECT_EQ(header, (TStringList{"|version|", "3", "|description|", ">new", "|root_path|", "/a", "/b"}));
    SetHeaderValue("missing", header, {"x"});
    EXPECT_EQ(header.size(), 9u);
    EXPECT_EQ(header[7], "|missing|");
    EXPECT_EQ(header[8], "x");
    // Exact, case-sensitive keys.
    SetHeaderValue("VERSION", header, {"4"});
    EXPECT_EQ(header[1], "3");
    EXPECT_EQ(header[9], "|VERSION|");
}

}  // namespace
}  // namespace tandrel
