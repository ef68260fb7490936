/*
 * Tests for the text checks: counting CR LF, LF and lone CR line ends, counting lines that hold a
 * tab, scanning a folder for matching files with CR LF or tabs while logging progress and errors,
 * and rewriting CR LF to LF in place. Each test writes its files into a TempDir, runs one
 * function, and checks the result along with the file's bytes, mode, owner, time and the folder's
 * leftover entries. The chunk size and write-failure test hooks are process-wide, so every test
 * that sets them sets them back before it returns.
 */
#include "scan/text_checks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/compare.h"
#include "common/date_time.h"
#include "common/text_file.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using namespace std::string_literals;

const std::string kBom = "\xEF\xBB\xBF";
// Little-endian UTF-16 mark; the tab count then reads 16-bit units, and FixLineEnds refuses such a
// file with the Unicode outcome.
const std::string kUtf16Bom = "\xFF\xFE";

// All three log paths lie inside the temporary folder, so each test reads its own logs and they
// are removed with the folder.
TTextCheckOptions LogsIn(const TempDir& dir) {
    TTextCheckOptions options;
    options.logs = {dir.Path("x.log"), dir.Path("error1.log"), dir.Path("error2.log")};
    return options;
}

// The files found by full path.
std::map<std::string, TTextCheckFile> ByPath(const TTextCheckFindings& findings) {
    // Keyed by full path so a test can pick a file regardless of the findings' order; two findings
    // for one path would collapse into one entry.
    std::map<std::string, TTextCheckFile> files;
    for (const TTextCheckFile& file : findings.files) files[file.FullPath()] = file;
    return files;
}

std::vector<std::string> FolderNames(const std::string& folder) {
    // Only direct entries, sorted, so a stray temporary file beside the checked files shows up as
    // an extra name.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct stat StatOf(const std::string& path) {
    // stat follows links; on failure the check fails without stopping the test, and the zeroed
    // struct is returned.
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
}

TEST(CountLineEnds, CountsEachKindWhereverThePartsEnd) {
    struct Case {
        const char* name;
        std::string bytes;
        TLineEndCount expected;
    };
    // "cr cr lf" counts the first CR as lone and the next two bytes as one pair, giving {1, 0, 1};
    // "lf cr" is an LF followed by a lone CR, never a reversed pair.
    const std::vector<Case> cases = {
        {"crlf", "a\r\nb\r\nc\r\n", {3, 0, 0}},
        {"lf", "a\nb\n", {0, 2, 0}},
        {"lone cr", "a\rb\r", {0, 0, 2}},
        {"mixed", "a\r\nb\nc\rd\r\n", {2, 1, 1}},
        {"crlf at the very start and end", "\r\nx\r\n", {2, 0, 0}},
        {"cr cr lf", "a\r\r\nb", {1, 0, 1}},
        {"lf cr", "a\n\rb", {0, 1, 1}},
        {"no line end", "abc", {0, 0, 0}},
        {"empty", "", {0, 0, 0}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string file = dir.WriteFile(c.name, c.bytes);
        // Parts from one byte up to the whole file: a CR LF split between two
        // parts counts as one.
        for (std::size_t buffer = 1; buffer <= c.bytes.size() + 1; ++buffer) {
            // Starting from 9 shows CountLineEnds overwrites the count instead of adding to it.
            TLineEndCount count{9, 9, 9};
            ASSERT_EQ(CountLineEnds(file, count, buffer), TReadOutcome::Read);
            EXPECT_EQ(count.crLf, c.expected.crLf) << c.name << " in parts of " << buffer;
            EXPECT_EQ(count.lf, c.expected.lf) << c.name << " in parts of " << buffer;
            EXPECT_EQ(count.cr, c.expected.cr) << c.name << " in parts of " << buffer;
        }
    }
    TLineEndCount count;
    // A missing file reports OpenFailed rather than a zero count.
    EXPECT_EQ(CountLineEnds(dir.Path("missing"), count), TReadOutcome::OpenFailed);
}

TEST(CountTabLines, CountsLinesWithTabsOnceAndNumbersThemLikeAnEditor) {
    struct Case {
        const char* name;
        std::string bytes;
        std::int64_t lines, firstLine;
    };
    const std::vector<Case> cases = {
        {"none", "a\nb\n", 0, 0},
        {"two tabs on one line", "a\tb\tc\n", 1, 1},
        {"crlf lines", "a\r\nb\r\n\tc\r\n\td\r\n", 2, 3},
        {"lone cr ends a line", "a\rb\r\tc", 1, 3},
        {"utf16", kUtf16Bom + "a\0\n\0\t\0"s, 1, 2},
        // U+0109 holds the byte 09 but is no tab.
        {"utf16 without tab", kUtf16Bom + "\x09\x01"s, 0, 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        TTabCount count;
        ASSERT_EQ(CountTabLines(dir.WriteFile(c.name, c.bytes), count), TReadOutcome::Read) << c.name;
        EXPECT_EQ(count.lines, c.lines) << c.name;
        EXPECT_EQ(count.firstLine, c.firstLine) << c.name;
    }
}

TEST(FindCrLfFiles, ListsTextFilesHoldingCrLfAndLogsEveryFile) {
    TempDir dir;
    const std::string crlf = dir.WriteFile("src/crlf.pas", "unit a;\r\nbegin\r\nend.\r\n");
    dir.WriteFile("src/lf.pas", "unit a;\nend.\n");
    dir.WriteFile("src/sub/cr.PAS", "unit a;\rend.\r");
    const std::string mixed = dir.WriteFile("src/sub/mixed.php", "<?php\r\necho 1;\necho 2;\r\n");
    const std::string leading = dir.WriteFile("src/leading.pas", "\r\nx");
    dir.WriteFile("src/utf16.pas", kUtf16Bom + "a\0\r\n"s);  // U+0A0D: bytes 0D 0A
    // Starts like an executable and holds NUL bytes, so it is skipped as binary even though it
    // contains CR LF.
    dir.WriteFile("src/program.pas", "MZ\x90\0\x03\0\0\0\x04\0\0\0\xFF\xFF\0\0\r\nxx\r\n"s);
    // Does not match the mask, so it is neither listed nor logged.
    dir.WriteFile("src/other.txt", "a\r\nb\r\n");
    // A pipe would block a reader until someone writes to it.
    ASSERT_EQ(mkfifo(dir.Path("src/pipe.pas").c_str(), 0644), 0);
    const std::string unreadable = dir.WriteFile("src/locked/locked.pas", "a\r\nb\r\n");
    // Denies reading below this file, so its open fails and it lands in the unreadable list and
    // the open-error log.
    platform::test_hooks::DenyAccessBelow(unreadable);
    const TDateTime time = EncodeDateTime(2021, 3, 4, 5, 6, 7, 0);
    ASSERT_TRUE(platform::SetLastWriteTime(mixed, LocalDateTimeToFileTime(time)));

    TStopToken stop;
    const TTextCheckOptions options = LogsIn(dir);
    const TTextCheckFindings findings = FindCrLfFiles(stop, dir.Path("src"), "*.pas; *.php", options);
    // An empty path lifts the denial again.
    platform::test_hooks::DenyAccessBelow("");

    const auto files = ByPath(findings);
    // Only crlf, mixed and leading qualify: lf.pas and cr.PAS hold no CR LF, while the UTF-16,
    // binary, pipe and locked files are skipped.
    ASSERT_EQ(files.size(), 3u);
    ASSERT_TRUE(files.count(crlf) && files.count(mixed) && files.count(leading));
    const TTextCheckFile& m = files.at(mixed);
    EXPECT_EQ(m.name, "mixed.php");
    EXPECT_EQ(m.folder, dir.Path("src/sub/"));
    // 7 + 8 + 9 bytes: "<?php\r\n", "echo 1;\n", "echo 2;\r\n".
    EXPECT_EQ(m.size, 24);
    EXPECT_TRUE(SameDateTime(m.modified, time));
    EXPECT_EQ(m.lineEnds.crLf, 2);
    EXPECT_EQ(m.lineEnds.lf, 1);
    EXPECT_EQ(files.at(crlf).lineEnds.crLf, 3);
    EXPECT_EQ(findings.unreadable, TStringList{unreadable});

    const TStringList progress = ReadFromFile(options.logs.progress);
    // Nine files match, cr.PAS included, so matching ignores case; other.txt is the only file left
    // out.
    ASSERT_EQ(progress.size(), 9u);  // every matching file, skipped ones too
    // Each line starts with its zero-based index, a colon and the path.
    for (std::size_t n = 0; n < progress.size(); ++n)
        EXPECT_TRUE(progress[n].starts_with(std::to_string(n) + ": " + dir.Path("src/"))) << progress[n];
    EXPECT_EQ(ReadFromFile(options.logs.openErrors), TStringList{unreadable});
    // No read failed, so the read-error log is never created.
    EXPECT_FALSE(platform::FileExists(options.logs.readErrors));
}

TEST(FindFilesWithTab, ListsFilesHoldingATabWithTheirLines) {
    TempDir dir;
    const std::string tabbed = dir.WriteFile("a/tab.pas", "begin\n\tx := 1;\n\ty := 2;\nend.\n");
    dir.WriteFile("a/spaces.pas", "begin\n  x := 1;\nend.\n");
    const std::string wide = dir.WriteFile("a/wide.pas", kUtf16Bom + "a\0\t\0"s);
    dir.WriteFile("a/other.txt", "\t");
    // The 89 milliseconds are set but compared with SameDateTime.
    const TDateTime time = EncodeDateTime(2021, 3, 4, 5, 6, 7, 89);
    ASSERT_TRUE(platform::SetLastWriteTime(tabbed, LocalDateTimeToFileTime(time)));

    TStopToken stop;
    const TTextCheckFindings findings = FindFilesWithTab(stop, dir.path(), "*.pas", LogsIn(dir));
    const auto files = ByPath(findings);
    ASSERT_EQ(files.size(), 2u);
    ASSERT_TRUE(files.count(tabbed) && files.count(wide));
    const TTextCheckFile& t = files.at(tabbed);
    EXPECT_EQ(t.name, "tab.pas");
    EXPECT_EQ(t.folder, dir.Path("a/"));
    // 6 + 9 + 9 + 5 bytes across the four lines.
    EXPECT_EQ(t.size, 29);
    EXPECT_TRUE(SameDateTime(t.modified, time));
    EXPECT_EQ(t.tabs.lines, 2);
    EXPECT_EQ(t.tabs.firstLine, 2);
    EXPECT_TRUE(findings.unreadable.empty());
}

TEST(FixLineEnds, ChangesOnlyCrLfFilesAndKeepsEveryOtherByteAndTheMode) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        mode_t mode;
    };
    // In "cr cr lf" only the pair becomes LF and the first CR stays; in "nul after the binary
    // test" the NUL at offset 1200 lies past what the binary check examines, so the file is still
    // converted and the NUL kept.
    const std::vector<Case> cases = {
        {"lf", "a\nb\n", "a\nb\n", 0644},
        {"crlf", "a\r\nb\r\n", "a\nb\n", 0640},
        {"mixed", "a\r\nb\nc\r\n", "a\nb\nc\n", 0600},
        {"script", "#!/bin/sh\r\necho hi\r\n", "#!/bin/sh\necho hi\n", 0755},
        {"lf script", "#!/bin/sh\necho hi\n", "#!/bin/sh\necho hi\n", 0755},
        {"lone cr stays", "a\rb\r\nc\r", "a\rb\nc\r", 0644},
        {"cr cr lf", "a\r\r\nb", "a\r\nb", 0644},
        {"crlf at the very start and end", "\r\nx\r\n", "\nx\n", 0644},
        {"utf8 mark and open last line kept", kBom + "x\r\ny", kBom + "x\ny", 0644},
        {"bytes that are not utf8", "caf\xE9\r\n\x80\x81\r\n", "caf\xE9\n\x80\x81\n", 0644},
        {"nul after the binary test", std::string(1200, 'a') + "\0b\r\n"s, std::string(1200, 'a') + "\0b\n"s, 0644},
    };
    // An old time makes it visible whether an unchanged file was touched.
    const platform::FileTime old = LocalDateTimeToFileTime(EncodeDateTime(2020, 1, 2, 3, 4, 5, 0));
    // Parts of one to three bytes put a CR LF across every possible boundary.
    for (std::size_t chunk : {0u, 1u, 2u, 3u}) {
        // 0 leaves the default part size, the value restored after the loop.
        test_hooks::SetFixLineEndsChunkSize(chunk);
        // A fresh folder each round, so the leftover check sees only this round's files.
        TempDir dir;
        for (const Case& c : cases) {
            const std::string where = std::string(c.name) + " in parts of " + std::to_string(chunk);
            const std::string file = dir.WriteFile(c.name, c.before);
            ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
            ASSERT_TRUE(platform::SetLastWriteTime(file, old));
            const struct stat before = StatOf(file);

            const TFixResult result = FixLineEnds(file, false);
            const bool changes = c.before != c.after;
            EXPECT_EQ(result.outcome, changes ? TFixOutcome::Fixed : TFixOutcome::Unchanged) << where;
            EXPECT_EQ(ReadBytes(file), c.after) << where;
            const struct stat after = StatOf(file);
            // The mode must survive whether or not the file was rewritten.
            EXPECT_EQ(after.st_mode & 07777, c.mode) << where;
            if (!changes) {
                // Not rewritten at all: the same file with its time.
                EXPECT_EQ(after.st_ino, before.st_ino) << where;
                EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << where;
            }
        }
        std::vector<std::string> names;
        for (const Case& c : cases) names.push_back(c.name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(FolderNames(dir.path()), names) << "no temporary file is left";
    }
    test_hooks::SetFixLineEndsChunkSize(0);
}

TEST(FixLineEnds, KeepsOwnerGroupAndSpecialModeBits) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    TempDir dir;
    const std::string file = dir.WriteFile("shared.sh", "#!/bin/sh\r\necho\r\n");
    // Arbitrary ids that differ from root's, so keeping them proves the rewrite copies owner and
    // group.
    ASSERT_EQ(chown(file.c_str(), 4321, 4322), 0);
    // Set after the chown, which clears it.
    ASSERT_EQ(chmod(file.c_str(), 02750), 0);
    ASSERT_EQ(FixLineEnds(file, false).outcome, TFixOutcome::Fixed);
    const struct stat st = StatOf(file);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    // The setgid bit survives the rewrite too.
    EXPECT_EQ(st.st_mode & 07777, 02750u);
    EXPECT_EQ(ReadBytes(file), "#!/bin/sh\necho\n");
}

TEST(FixLineEnds, FollowsLinksAndRefusesWhatItMustNotRewrite) {
    TempDir dir;
    const std::string target = dir.WriteFile("real.pas", "a\r\nb\r\n");
    const std::string link = dir.Path("link.pas");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(FixLineEnds(link, false).outcome, TFixOutcome::Fixed);
    std::string linkText;
    // The link is still a link afterwards, so the target was rewritten and the link left alone.
    EXPECT_TRUE(platform::ReadSymbolicLink(link, linkText));
    EXPECT_EQ(ReadBytes(target), "a\nb\n");

    struct Case {
        const char* name;
        std::string bytes;
        TFixOutcome outcome;
    };
    const std::vector<Case> refused = {
        {"wide.pas", kUtf16Bom + "a\0\r\n"s, TFixOutcome::Unicode},
        {"prog.pas", "MZ\0\0\r\n\x01\x02\r\n"s, TFixOutcome::Binary},
        {"ro.pas", "a\r\nb\r\n", TFixOutcome::ReadOnly},
    };
    for (const Case& c : refused) {
        const std::string file = dir.WriteFile(c.name, c.bytes);
        if (c.outcome == TFixOutcome::ReadOnly) {
            ASSERT_EQ(chmod(file.c_str(), 0555), 0);
        }
        EXPECT_EQ(FixLineEnds(file, false).outcome, c.outcome) << c.name;
        // A refused file keeps every byte.
        EXPECT_EQ(ReadBytes(file), c.bytes) << c.name;
    }
    EXPECT_EQ(FixLineEnds(dir.Path("gone.pas"), false).outcome, TFixOutcome::Missing);
    ASSERT_EQ(mkfifo(dir.Path("pipe.pas").c_str(), 0644), 0);
    const TFixResult pipe = FixLineEnds(dir.Path("pipe.pas"), false);
    // The FIFO is reported as not a regular file and is never read, which would block.
    EXPECT_EQ(pipe.outcome, TFixOutcome::Failed);
    EXPECT_EQ(FixResultText(pipe), "Could not convert CR LF to LF in " + dir.Path("pipe.pas") + ": not a regular file");

    // Asked to, the read-only file is fixed and made writable; its other bits stay.
    const std::string readOnly = dir.Path("ro.pas");
    // The text depends only on path and outcome.
    EXPECT_EQ(FixResultText({readOnly, TFixOutcome::ReadOnly, {}}), "File is read-only, not changed: " + readOnly);
    EXPECT_EQ(FixLineEnds(readOnly, true).outcome, TFixOutcome::Fixed);
    EXPECT_EQ(ReadBytes(readOnly), "a\nb\n");
    // 0555 becomes 0755: only owner write is added.
    EXPECT_EQ(StatOf(readOnly).st_mode & 07777, 0755u);
}

TEST(FixLineEnds, InterruptedWriteLeavesTheOriginalWholeAndNoTemporaryFile) {
    TempDir dir;
    std::string original;
    for (int i = 0; i < 2000; ++i) original += "line " + std::to_string(i) + "\r\n";
    const std::string file = dir.WriteFile("big.pas", original);
    const platform::FileTime old = LocalDateTimeToFileTime(EncodeDateTime(2019, 5, 6, 7, 8, 9, 0));
    ASSERT_TRUE(platform::SetLastWriteTime(file, old));

    // Parts of 1000 bytes make the hook run several times before the file ends.
    test_hooks::SetFixLineEndsChunkSize(1000);
    std::int64_t seen = 0;
    // The hook gets the bytes written so far; returning false makes that write fail.
    test_hooks::SetFixLineEndsWriteHook([&](std::int64_t written) {
        seen = written;
        return written < 3000;  // fails part-way, like a full disk
    });
    const TFixResult result = FixLineEnds(file, false);
    // Cleared before the checks so a failing assertion cannot leave the hook set for later tests.
    test_hooks::SetFixLineEndsWriteHook({});
    test_hooks::SetFixLineEndsChunkSize(0);

    EXPECT_EQ(result.outcome, TFixOutcome::Failed);
    EXPECT_EQ(FixResultText(result), "Could not convert CR LF to LF in " + file + ": writing was interrupted");
    // At least three parts were written before the failure, so the original had to survive a
    // partly written copy.
    EXPECT_GE(seen, 3000);
    EXPECT_LT(seen, static_cast<std::int64_t>(original.size()));
    EXPECT_EQ(ReadBytes(file), original);
    platform::FileTime now = 0;
    ASSERT_TRUE(platform::GetFileTimes(file, nullptr, &now));
    // The original's modification time is untouched as well.
    EXPECT_EQ(now, old);
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"big.pas"});
}

}  // namespace
}  // namespace tandrel
