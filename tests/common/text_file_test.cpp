/*
 * Tests the text file helpers: splitting and joining lines, saving with a mark and CR LF breaks,
 * and loading by mark or content. Also covered are replacing only when bytes differ, reading large
 * files in pieces, retrying readers and appenders, binary detection, Windows-1252 output and
 * timestamped log lines. The TextFileTest fixture swaps the retry sleep for a recorder, so each
 * loop's attempt count and delays appear in sleeps without waiting. Deny makes access to a path
 * fail through a platform hook. TearDown clears both hooks so neither a denial nor the recorder
 * leaks into the next test.
 */
#include "common/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <thread>
#include <vector>

#include "common/app_folders.h"
#include "common/retry.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::ReadBytes;
using testing::TempDir;

// Every test records the sleeps of the retry loops instead of waiting.
class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each sleep is recorded before onSleep runs, so inside onSleep sleeps.size() already
        // counts the current one.
        test_hooks::SetRetrySleep([this](int ms) {
            sleeps.push_back(ms);
            if (onSleep) onSleep();
        });
    }
    void TearDown() override {
        // An empty function and an empty path restore normal sleeping and lift any denial.
        test_hooks::SetRetrySleep({});
        platform::test_hooks::DenyAccessBelow("");
    }
    // Returns the path so a test can write and deny a file in one expression.
    std::string Deny(const std::string& file) {
        platform::test_hooks::DenyAccessBelow(file);
        return file;
    }

    TempDir dir;
    std::vector<int> sleeps;
    std::function<void()> onSleep;
};

TEST(TextLinesTest, TextToLines) {
    struct Case {
        std::string text;
        TStringList lines;
    };
    // CR, LF and CR LF each end one line, and a single final break adds no empty line. "\r\r\n" is
    // a CR followed by a CR LF, which makes two breaks. A NUL ends the text: what follows it is
    // dropped, and a leading NUL gives no lines at all.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\n", {"a"}},
        {"a\n\n", {"a", ""}},
        {"\r\n", {""}},
        {"a\r\r\nb\n\rc", {"a", "", "b", "", "c"}},
        {std::string("a\nb\0c\nd", 7), {"a", "b"}},
        {std::string("\0a", 2), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(TextToLines(c.text), c.lines) << c.text;
}

TEST(TextLinesTest, LinesToTextEndsEveryLine) {
    // Every line gets CR LF, the last one included.
    EXPECT_EQ(LinesToText({"a", ""}), "a\r\n\r\n");
    EXPECT_EQ(LinesToText({}), "");
}

TEST_F(TextFileTest, SaveTextFileLeavesOutOnlyAnEmptyLastLine) {
    const std::string file = dir.Path("a.txt");
    TStringList lines = {"one", "", "two", ""};
    ASSERT_TRUE(SaveTextFile(lines, file));
    // The file starts with the UTF-8 mark. Only a final empty line is left out, and the caller's
    // list still holds all four entries.
    EXPECT_EQ(ReadBytes(file), "\xEF\xBB\xBFone\r\n\r\ntwo\r\n");
    EXPECT_EQ(lines.size(), 4u);
    EXPECT_EQ(ReadFromFile(file), (TStringList{"one", "", "two"}));

    ASSERT_TRUE(SaveTextFile({""}, file));
    EXPECT_EQ(ReadBytes(file), "\xEF\xBB\xBF");
}

TEST_F(TextFileTest, SaveTextFileReportsWriteFailure) {
    const std::string folder = dir.MakeFolder("taken");
    // SaveTextFile creates no missing folders, unlike WriteTextFile.
    EXPECT_FALSE(SaveTextFile({"x"}, folder));
    EXPECT_FALSE(SaveTextFile({"x"}, dir.Path("missing/a.txt")));
    SaveTextFileRetry({"x"}, folder);
    // The retrying saver makes 11 attempts with 10 pauses of 200 ms, then returns without raising.
    EXPECT_EQ(sleeps, std::vector<int>(10, 200));
}

TEST_F(TextFileTest, LoadDecodesByMarkOrContent) {
    struct Case {
        std::string bytes;
        TStringList lines;
    };
    // The cases are: UTF-8 with mark, UTF-16 LE and BE with marks, and UTF-8 found by content.
    // Bytes that are not valid UTF-8 are each turned into a multi-byte UTF-8 sequence, the mapping
    // SaveAnsiTextFile reverses.
    const Case cases[] = {
        {"\xEF\xBB\xBF"
         "caf\xC3\xA9\r\nx",
         {"caf\xC3\xA9", "x"}},
        {std::string("\xFF\xFE"
                     "a\0\r\0\n\0\xE9\0",
                     10),
         {"a", "\xC3\xA9"}},
        {std::string("\xFE\xFF\0a\0\n\0\xE9", 8), {"a", "\xC3\xA9"}},
        {"caf\xC3\xA9\nx", {"caf\xC3\xA9", "x"}},
        {"caf\xE9\nx\x80", {"caf\xC3\xA9", "x\xE2\x82\xAC"}},
    };
    for (const auto& c : cases) {
        const std::string file = dir.WriteFile("load.txt", c.bytes);
        // Pre-filled so the check shows LoadTextFile replaces the list rather than appending.
        TStringList lines = {"old"};
        EXPECT_TRUE(LoadTextFile(lines, file));
        EXPECT_EQ(lines, c.lines);
        // Line by line gives the same lines.
        TStringList handed;
        ForEachLineOfFileRetry(file, [&handed](std::string_view line) { handed.emplace_back(line); });
        EXPECT_EQ(handed, c.lines);
    }
}

// A file that already holds the bytes is kept (same inode, never forced to
// disk again); any other is replaced, whether it is shorter, longer or
// differs inside a piece.
TEST_F(TextFileTest, ReplacingLeavesAFileWithTheSameBytesAlone) {
    auto inode = [](const std::string& file) {
        struct stat st {};
        // A failed stat gives inode 0.
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    TStringList lines;
    for (int i = 0; i < 60000; ++i) lines.push_back("line " + std::to_string(i));  // pieces of 1 MB
    const std::string file = dir.Path("list.txt");
    ASSERT_TRUE(ReplaceTextFile(lines, file));
    const std::string bytes = ReadBytes(file);
    const auto first = inode(file);
    ASSERT_TRUE(ReplaceTextFile(lines, file));
    // An unchanged inode shows the file was neither rewritten nor replaced by a new one.
    EXPECT_EQ(inode(file), first) << "the same bytes are not written again";

    TStringList shorter(lines.begin(), lines.end() - 1), longer = lines, changed = lines;
    longer.push_back("one more");
    // The change sits near the end of the list, so a difference inside a later piece must still be
    // found.
    changed[59000] = "line 5900X";
    for (const TStringList* other : {&shorter, &longer, &changed, &lines}) {
        const auto before = inode(file);
        ASSERT_TRUE(ReplaceTextFile(*other, file));
        // A new inode shows the file was replaced by another file rather than kept.
        EXPECT_NE(inode(file), before);
        TStringList read;
        ASSERT_TRUE(LoadTextFile(read, file));
        EXPECT_EQ(read, *other);
    }
    // The loop ends on the original lines, so the final file is byte for byte the first one
    // written.
    EXPECT_EQ(ReadBytes(file), bytes);
}

// Read in 1 MB pieces: a CR LF split by a piece boundary is one break, a
// line longer than a piece comes whole, a NUL ends the text.
TEST_F(TextFileTest, LinesOfALargeFileComeWholeAcrossReadPieces) {
    constexpr std::size_t kPiece = 1 << 20;
    const std::string bom = "\xEF\xBB\xBF";
    // BOM plus these bytes fill the first piece but one, so its CR is the piece's last byte and
    // the LF opens the second piece.
    const std::string beforeCr(kPiece - bom.size() - 1, 'a');  // its CR ends the first piece
    // At 2.5 MB this line spans three pieces.
    const std::string longLine(kPiece * 5 / 2, 'b');
    const std::string text = bom + beforeCr + "\r\nnext\r\n" + longLine + "\r\rafter\n\nlast";
    // The copy with a NUL and trailing text must give the same lines, so everything after the NUL
    // is ignored.
    for (const std::string& bytes : {text, text + std::string(1, '\0') + "ignored\r\n"}) {
        const std::string file = dir.WriteFile("large.txt", bytes);
        TStringList handed;
        ForEachLineOfFileRetry(file, [&handed](std::string_view line) { handed.emplace_back(line); });
        EXPECT_EQ(handed, (TStringList{beforeCr, "next", longLine, "", "after", "", "last"}));
        TStringList loaded;
        ASSERT_TRUE(LoadTextFile(loaded, file));
        EXPECT_EQ(handed, loaded);
    }
}

TEST_F(TextFileTest, ReadFromFileOfMissingFileIsEmptyAtOnce) {
    EXPECT_TRUE(ReadFromFile(dir.Path("none.txt")).empty());
    // A missing file is not retried.
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(TextFileTest, ReadersRetryElevenTimesThenRaise) {
    const std::string file = Deny(dir.WriteFile("locked.txt", "x"));
    try {
        ReadFromFile(file);
        FAIL() << "no error";
    } catch (const TandrelError& e) {
        EXPECT_EQ(std::string(e.what()), "ReadFromFile_s_5x failed: " + file);
    }
    // ReadFromFile makes 11 attempts with 200 ms pauses, ReadTextFile makes them with 1000 ms
    // pauses. Both then raise the same message naming the file.
    EXPECT_EQ(sleeps, std::vector<int>(10, 200));

    sleeps.clear();
    try {
        ReadTextFile(file);
        FAIL() << "no error";
    } catch (const TandrelError& e) {
        EXPECT_EQ(std::string(e.what()), "ReadFromFile_s_5x failed: " + file);
    }
    EXPECT_EQ(sleeps, std::vector<int>(10, 1000));
}

TEST_F(TextFileTest, ReaderSucceedsWhenTheFileIsReleased) {
    const std::string file = Deny(dir.WriteFile("locked.txt", "a\nb"));
    onSleep = [&] {
        // The denial is lifted during the third pause, so the fourth attempt reads the file and no
        // more sleeps are recorded.
        if (sleeps.size() == 3) platform::test_hooks::DenyAccessBelow("");
    };
    EXPECT_EQ(ReadFromFile(file), (TStringList{"a", "b"}));
    EXPECT_EQ(sleeps.size(), 3u);
}

TEST_F(TextFileTest, LoadTextFileRetryNeverReports) {
    TStringList lines = {"stale"};
    // A missing file empties the list at once, without retries.
    LoadTextFileRetry(lines, dir.Path("none.txt"));
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(sleeps.empty());

    lines = {"stale"};
    // After 11 denied attempts the list is emptied and nothing is raised.
    LoadTextFileRetry(lines, Deny(dir.WriteFile("locked.txt", "x")));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(sleeps, std::vector<int>(10, 200));

    // Lifted here because the fixture only clears the denial in TearDown.
    platform::test_hooks::DenyAccessBelow("");
    LoadTextFileRetry(lines, dir.WriteFile("ok.txt", "\xEF\xBB\xBFy\r\n"));
    EXPECT_EQ(lines, TStringList{"y"});
}

TEST_F(TextFileTest, ReadTextFileTrims) {
    // The mark is dropped and the whole text is trimmed at both ends, including blank lines, while
    // the inner CR LF stays.
    EXPECT_EQ(ReadTextFile(dir.WriteFile("t.txt", "\xEF\xBB\xBF \r\n text\r\nmore \r\n\r\n")), "text\r\nmore");
}

TEST_F(TextFileTest, ByteOrderMarkTests) {
    struct Case {
        std::string bytes;
        bool utf8, utf16le;
    };
    // Only the full three-byte mark counts as UTF-8. FE FF matches neither check.
    const Case cases[] = {
        {"\xEF\xBB\xBFx", true, false}, {"\xEF\xBB\xBF", true, false}, {"\xEF\xBB", false, false},
        {"\xFF\xFE", false, true},      {"\xFE\xFF", false, false},    {"", false, false},
    };
    for (const auto& c : cases) {
        const std::string file = dir.WriteFile("bom.txt", c.bytes);
        EXPECT_EQ(HasUtf8Bom(file), c.utf8);
        EXPECT_EQ(HasUtf16LeBom(file), c.utf16le);
    }
    EXPECT_FALSE(HasUtf8Bom(dir.Path("none")));
    const std::string locked = Deny(dir.WriteFile("locked.txt", "\xEF\xBB\xBF\xFF\xFE"));
    // These bytes would match the mark, so false here comes from the denied read, not from the
    // content.
    EXPECT_FALSE(HasUtf8Bom(locked));
}

TEST(BinaryDataTest, IsBinaryData) {
    std::string accented;
    for (int i = 0; i < 200; ++i) accented += "\xC3\xA9t\xC3\xA9 ";
    struct Case {
        std::string name, bytes;
        bool binary;
    };
    // Text starting "MZ" and text with an FE FF mark count as binary, while an FF FE mark never
    // does. Three control bytes pass but a fourth tips it; NUL, tab, CR and LF are not counted.
    // Suspicious bytes such as F5 must exceed 0.4 of the data: 3 of 5 (0.6) is binary, 2 of 5
    // (0.4) is not, and F0 is not counted.
    const Case cases[] = {
        {"empty", "", false},
        {"exe", "MZ plain text after it", true},
        {"utf16le", "\xFF\xFE\x01\x02\x03\x04\x05", false},
        {"utf16be", "\xFE\xFFtext", true},
        {"accented utf-8", accented, false},
        {"ones", std::string(1000, '\x01'), true},
        {"three controls", "text\x01\x02\x03 more text", false},
        {"fourth control", "text\x01\x02\x03\x04 more text", true},
        {"skipped bytes", std::string("a\0\t\r\n\0\0\0\0\0b", 11), false},
        {"suspicious over 0.4",
         "\xF5\xF5\xF5"
         "ab",
         true},
        {"suspicious exactly 0.4",
         "\xF5\xF5"
         "abc",
         false},
        {"F0 is not suspicious",
         "\xF0\xF0\xF0"
         "ab",
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsBinaryData(c.bytes), c.binary) << c.name;
}

TEST_F(TextFileTest, IsBinaryFileLooksAtTheFirst1000Bytes) {
    // Controls after the first 1000 bytes are not seen, while four controls ending exactly at byte
    // 1000 are.
    EXPECT_FALSE(IsBinaryFile(dir.WriteFile("late.txt", std::string(1000, 'a') + "\x01\x02\x03\x04\x05")));
    EXPECT_TRUE(IsBinaryFile(dir.WriteFile("early.bin", std::string(996, 'a') + "\x01\x02\x03\x04")));
    EXPECT_FALSE(IsBinaryFile(dir.WriteFile("empty.txt", "")));
    // An unreadable file is reported as not binary.
    EXPECT_FALSE(IsBinaryFile(Deny(dir.WriteFile("locked.bin", std::string(100, '\x01')))));
}

TEST_F(TextFileTest, WriteTextFileReplacesAndCreatesFolders) {
    const std::string file = dir.Path("new/sub/w.txt");
    // Missing folders are created, LF becomes CR LF and the last line gets a break.
    ASSERT_TRUE(WriteTextFile(file, "a\nb\r\n"));
    EXPECT_EQ(ReadBytes(file),
              "\xEF\xBB\xBF"
              "a\r\nb\r\n");
    // A second write replaces the whole content, not appends to it.
    ASSERT_TRUE(WriteTextFile(file, "c"));
    EXPECT_EQ(ReadBytes(file),
              "\xEF\xBB\xBF"
              "c\r\n");
}

TEST_F(TextFileTest, WriteRawFileWritesExactBytes) {
    const std::string file = dir.Path("raw/r.bin");
    const std::string bytes("\0\xFF\r\n", 4);
    ASSERT_TRUE(WriteRawFile(file, bytes));
    EXPECT_EQ(ReadBytes(file), bytes);
    // Empty content still leaves a zero-length file, and a folder as target fails.
    ASSERT_TRUE(WriteRawFile(file, ""));
    EXPECT_TRUE(platform::FileExists(file));
    EXPECT_EQ(platform::GetFileSize(file), 0);
    EXPECT_FALSE(WriteRawFile(dir.MakeFolder("folder"), "x"));
}

TEST_F(TextFileTest, AnsiWritingUsesWindows1252) {
    const std::string file = dir.Path("ansi.txt");
    // The output has no mark, and a character Windows-1252 cannot hold is written as '?'.
    ASSERT_TRUE(SaveAnsiTextFile({"caf\xC3\xA9 \xE2\x82\xAC", "\xE6\xBC\xA2"}, file));
    EXPECT_EQ(ReadBytes(file), "caf\xE9 \x80\r\n?\r\n");

    const std::string log = dir.Path("ansi.log");
    ASSERT_TRUE(AppendAnsiLine(log, "\xC3\xA9"));
    ASSERT_TRUE(AppendAnsiLine(log, "b"));
    EXPECT_EQ(ReadBytes(log), "\xE9\r\nb\r\n");
}

TEST_F(TextFileTest, AppendingStartsANewFileWithTheMark) {
    const std::string file = dir.Path("append.txt");
    // The mark is written once when the file is created. AppendToFile adds no break,
    // AppendLineToFile adds CR LF, and the _5x forms succeed at once without pausing.
    ASSERT_TRUE(AppendToFile(file, "a"));
    ASSERT_TRUE(AppendLineToFile(file, "b"));
    AppendToFile_5x(file, "c");
    AppendToFileLn_5x(file, "d");
    EXPECT_EQ(ReadBytes(file),
              "\xEF\xBB\xBF"
              "ab\r\ncd\r\n");
    EXPECT_TRUE(sleeps.empty());

    // A file that exists already gets no mark, even when it is empty.
    for (const std::string& old : {std::string("x"), std::string()}) {
        const std::string existing = dir.WriteFile("existing.txt", old);
        ASSERT_TRUE(AppendLineToFile(existing, "y"));
        EXPECT_EQ(ReadBytes(existing), old + "y\r\n");
    }
}

TEST_F(TextFileTest, AppendFailures) {
    const std::string folder = dir.MakeFolder("taken");
    // The plain appenders fail without retrying.
    EXPECT_FALSE(AppendToFile(folder, "x"));
    EXPECT_FALSE(AppendLineToFile(folder, "x"));
    EXPECT_FALSE(AppendAnsiLine(folder, "x"));
    EXPECT_TRUE(sleeps.empty());

    struct Case {
        void (*append)(const std::string&, std::string_view);
        std::string message;
    };
    const Case cases[] = {
        {AppendToFile_5x, "AppendToFile_5x failed: " + folder},
        {AppendToFileLn_5x, "AppendToFileLn_5x failed: " + folder},
    };
    for (const auto& c : cases) {
        sleeps.clear();
        try {
            c.append(folder, "x");
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const TandrelError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // The _5x appenders pause 10 times for 1000 ms, then raise with their own name and the
        // path.
        EXPECT_EQ(sleeps, std::vector<int>(10, 1000));
    }
}

TEST_F(TextFileTest, AppendLogLineGoesToTheSettingsFolderWithTime) {
    // A bare file name goes into AppSettingsFolder. Each line is "YYYY-MM-DD HH:MM:SS: text" with
    // CR LF, and a new file starts with the mark.
    AppendLogLine("tandrel_test.log", "first");
    const std::string file = AppSettingsFolder() + "tandrel_test.log";
    const std::regex line("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: first\r\n");
    const std::string bytes = ReadBytes(file);
    ASSERT_TRUE(bytes.starts_with("\xEF\xBB\xBF")) << bytes;
    EXPECT_TRUE(std::regex_match(bytes.substr(3), line)) << bytes;
    // Removed by hand because it lies outside the temporary folder.
    platform::DeleteFile(file);

    const std::string elsewhere = dir.Path("logs/x.log");
    // A path with folders is used as given, and the missing "logs" folder is created.
    AppendLogLine(elsewhere, "second");
    EXPECT_TRUE(ReadBytes(elsewhere).ends_with(": second\r\n"));
}

TEST_F(TextFileTest, AppendLogLineFromManyThreadsKeepsEveryLine) {
    const std::string file = dir.Path("threads.log");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) AppendLogLine(file, "t" + std::to_string(t) + " i" + std::to_string(i));
        });
    }
    for (auto& thread : threads) thread.join();
    TStringList lines = ReadFromFile(file);
    // 8 threads times 25 lines each give 200 lines. Every one must match the full pattern, so
    // concurrent appends neither lose nor interleave lines.
    ASSERT_EQ(lines.size(), 200u);
    const std::regex line("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: t\\d i\\d+");
    for (const auto& text : lines) EXPECT_TRUE(std::regex_match(text, line)) << text;
}

}  // namespace
}  // namespace tandrel
