#include "scan/multi_rename.h"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using Files = std::map<std::string, std::string>;  // name -> content

// Every plain file of the folder with its content.
Files FolderFiles(const TempDir& dir) {
    Files files;
    for (const std::string& name : ListNamesToRename(dir.path(), "*.*", TRenameSort::Natural))
        files[name] = ReadBytes(dir.Path(name));
    return files;
}

// Writes each file with its own name as content, so moves can be traced.
void MakeFiles(const TempDir& dir, const std::vector<std::string>& names) {
    for (const std::string& name : names) dir.WriteFile(name, name);
}

TRenameBatch Batch(const TempDir& dir, const std::vector<std::string>& original,
                   const std::vector<std::string>& modified) {
    return BuildRenameBatch(dir.path(), original, modified);
}

TEST(MultiRename, PlainBatchRenamesOnlyTheEditedLinesAndMarksThem) {
    TempDir dir;
    MakeFiles(dir, {"a.txt", "b.txt", "c.txt", "d.txt"});
    TRenameBatch batch = Batch(dir, {"a.txt", "b.txt", "c.txt", "d.txt"}, {"a.txt", "B.txt", "c.txt", "d-new.txt", "", " "});
    // Only changed lines are queued; a change of capitals is a real change.
    ASSERT_EQ(batch.items.size(), 2u);
    EXPECT_EQ(RenameQueueLine(batch, batch.items[0]), dir.path() + "/ | b.txt -> B.txt");

    EXPECT_EQ(RunRenameBatch(batch), 2);
    EXPECT_EQ(RenameQueueLines(batch), (std::vector<std::string>{dir.path() + "/ | b.txt -> B.txt | [OK]",
                                                                 dir.path() + "/ | d.txt -> d-new.txt | [OK]"}));
    EXPECT_EQ(FolderFiles(dir),
              (Files{{"a.txt", "a.txt"}, {"B.txt", "b.txt"}, {"c.txt", "c.txt"}, {"d-new.txt", "d.txt"}}));
}

TEST(MultiRename, UnequalLineCountsGiveNoQueue) {
    TempDir dir;
    TRenameBatch batch = Batch(dir, {"a", "b", "c"}, {"a", "c", "", " "});
    EXPECT_TRUE(batch.linesDiffer);
    EXPECT_TRUE(batch.items.empty());
    // Trailing blank lines on either side do not count.
    EXPECT_FALSE(Batch(dir, {"a", "b", ""}, {"a", "x", "  ", ""}).linesDiffer);
}

TEST(MultiRename, OneEditAmongAHundredQueuesOneLine) {
    TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i) names.push_back("file" + std::to_string(i) + ".dat");
    std::vector<std::string> edited = names;
    edited[57] = "renamed.dat";
    TRenameBatch batch = Batch(dir, names, edited);
    ASSERT_EQ(batch.items.size(), 1u);
    EXPECT_EQ(batch.items[0].oldName, "file57.dat");
}

// Names are taken exactly as typed, as file managers take them: blanks at
// either end are part of the name.
TEST(MultiRename, NamesAreTakenExactlyAsTypedBlanksIncluded) {
    TempDir dir;
    MakeFiles(dir, {"a.txt", "b.txt", " lead.txt"});
    TRenameBatch batch = Batch(dir, {"a.txt", "b.txt", " lead.txt"}, {"a.txt", " new b.txt  ", "lead.txt"});
    ASSERT_EQ(batch.items.size(), 2u);
    EXPECT_EQ(batch.items[0].newName, " new b.txt  ");
    EXPECT_EQ(RunRenameBatch(batch), 2);
    EXPECT_EQ(FolderFiles(dir), (Files{{"a.txt", "a.txt"}, {" new b.txt  ", "b.txt"}, {"lead.txt", " lead.txt"}}));
}

// Each of these stops the whole batch before its first, harmless rename.
TEST(MultiRename, UnsafeBatchesAreRefusedBeforeAnythingIsRenamed) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> modified;  // for the files in order
        std::string problem;                // a part of the first problem reported
    };
    const std::vector<Case> cases = {
        {"empty name", {"a", "b", "c"}, {"a2", "", "c"}, "b -> : a new name cannot be empty"},
        {"escape upwards", {"a", "b"}, {"a2", "../b"}, "cannot lead out of the folder"},
        {"dot dot", {"a", "b"}, {"a2", ".."}, "cannot lead out of the folder"},
        {"absolute", {"a", "b"}, {"a2", "/tmp/b"}, "cannot start with \"/\""},
        {"empty step", {"a", "b"}, {"a2", "sub//b"}, "not a file name"},
        {"dot", {"a", "b"}, {"a2", "."}, "not a file name"},
        {"NUL", {"a", "b"}, {"a2", std::string("b\0c", 3)}, "NUL"},
        {"existing file", {"a", "b", "c"}, {"a2", "c", "c"}, "c exists already"},
        {"existing folder", {"a", "b", "dir"}, {"a2", "dir", "dir"}, "dir exists already"},
        {"two renames to one name", {"a", "b", "c"}, {"a2", "x", "x"}, "another file of the list gets the name x"},
        {"a file on the way", {"a", "b", "c"}, {"a2", "c/b", "c"}, "c is not a folder of its own here"},
        {"a link on the way", {"a", "b", "ln"}, {"a2", "ln/b", "ln"}, "ln is not a folder of its own here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const std::string& name : c.files) {
            if (name == "dir")
                dir.MakeFolder(name);
            else if (name == "ln")
                ASSERT_EQ(symlink("/tmp", dir.Path(name).c_str()), 0);
            else
                dir.WriteFile(name, name);
        }
        const Files before = FolderFiles(dir);
        TRenameBatch batch = Batch(dir, c.files, c.modified);
        EXPECT_EQ(RunRenameBatch(batch), -1);
        ASSERT_FALSE(batch.problems.empty());
        EXPECT_NE(batch.problems[0].find(c.problem), std::string::npos) << batch.problems[0];
        EXPECT_EQ(FolderFiles(dir), before);
        EXPECT_FALSE(platform::PathExists(dir.Path("a2")));
        for (const TRenameItem& item : batch.items) EXPECT_EQ(item.outcome, TRenameOutcome::Pending);
    }
}

// As if every rename happened at once, as vidir does it: chains in any
// order, swaps and longer cycles through a temporary name, none left over.
TEST(MultiRename, ChainsSwapsAndCyclesEndAsIfRenamedAtOnce) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> modified;
        Files expected;  // name -> the file it was
    };
    const std::vector<Case> cases = {
        {"chain, targets freed first", {"3", "2", "1"}, {"4", "3", "2"}, {{"4", "3"}, {"3", "2"}, {"2", "1"}}},
        {"chain, targets freed last", {"1", "2", "3"}, {"2", "3", "4"}, {{"2", "1"}, {"3", "2"}, {"4", "3"}}},
        {"swap", {"a", "b", "c"}, {"b", "a", "c"}, {{"b", "a"}, {"a", "b"}, {"c", "c"}}},
        {"three-name cycle beside a plain rename",
         {"a", "b", "c", "d"},
         {"b", "c", "a", "e"},
         {{"b", "a"}, {"c", "b"}, {"a", "c"}, {"e", "d"}}},
        {"two swaps", {"a", "b", "c", "d"}, {"b", "a", "d", "c"}, {{"b", "a"}, {"a", "b"}, {"d", "c"}, {"c", "d"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        MakeFiles(dir, c.files);
        TRenameBatch batch = Batch(dir, c.files, c.modified);
        ASSERT_TRUE(CheckRenameBatch(batch).empty()) << batch.problems[0];
        int expectedCount = 0;
        for (std::size_t i = 0; i < c.files.size(); ++i) expectedCount += c.files[i] != c.modified[i] ? 1 : 0;
        EXPECT_EQ(RunRenameBatch(batch), expectedCount);
        EXPECT_EQ(FolderFiles(dir), c.expected);  // no temporary name left behind either
        for (const TRenameItem& item : batch.items) EXPECT_EQ(item.outcome, TRenameOutcome::Renamed);
    }
}

// A new name holding "/" moves the file into that subfolder, made with its
// parents when missing; an existing folder is used as it is.
TEST(MultiRename, ANameWithASlashMovesTheFileIntoASubfolder) {
    TempDir dir;
    MakeFiles(dir, {"a.txt", "b.txt"});
    dir.MakeFolder("have");
    TRenameBatch batch = Batch(dir, {"a.txt", "b.txt"}, {"new/deeper/a.txt", "have/b2.txt"});
    EXPECT_EQ(RunRenameBatch(batch), 2);
    EXPECT_EQ(ReadBytes(dir.Path("new/deeper/a.txt")), "a.txt");
    EXPECT_EQ(ReadBytes(dir.Path("have/b2.txt")), "b.txt");
    EXPECT_TRUE(FolderFiles(dir).empty());
}

TEST(MultiRename, NamesThatAreNotUtf8AndNamesWithLineBreaksKeepTheirBytes) {
    TempDir dir;
    const std::string latin1 = "caf\xe9.txt";
    const std::string withBreak = "two\nlines|x";
    MakeFiles(dir, {latin1, withBreak, "plain"});
    const std::vector<std::string> names = ListNamesToRename(dir.path(), "*.*", TRenameSort::Natural);
    const std::string text = NamesToLines(names);
    std::vector<std::string> lines = EditorLines(text);
    ASSERT_EQ(lines.size(), 3u) << text;  // a line break in a name does not split its line
    for (std::string& line : lines) {
        if (line == "plain") line = "plain2";
        if (line.starts_with("caf")) line = "\xe9t\xe9 " + line;
        if (line.starts_with("two")) line += ".bak";
    }
    TRenameBatch batch = BuildRenameBatch(dir.path(), EditorLines(text), lines);
    EXPECT_EQ(RunRenameBatch(batch), 3);
    EXPECT_EQ(FolderFiles(dir),
              (Files{{"\xe9t\xe9 " + latin1, latin1}, {withBreak + ".bak", withBreak}, {"plain2", "plain"}}));
}

TEST(MultiRename, NamesHoldingTheQueueSeparatorsArePassedOverUnmarked) {
    TempDir dir;
    MakeFiles(dir, {"a -> b", "c"});
    TRenameBatch batch = Batch(dir, {"a -> b", "c"}, {"x", "d"});
    EXPECT_EQ(RunRenameBatch(batch), 1);
    EXPECT_EQ(batch.items[0].outcome, TRenameOutcome::PassedOver);
    EXPECT_EQ(RenameQueueLine(batch, batch.items[0]), dir.path() + "/ | a -> b -> x");
    EXPECT_EQ(FolderFiles(dir), (Files{{"a -> b", "a -> b"}, {"d", "c"}}));
}

// A rename the system refuses part-way leaves that file as it was, the run
// goes on, and the report says what was renamed and what was not.
TEST(MultiRename, FailurePartWayIsReportedAndNothingIsLost) {
    TempDir dir;
    MakeFiles(dir, {"a", "b", "c"});
    const std::string tooLong(300, 'x');  // passes the check, refused by the system
    TRenameBatch batch = Batch(dir, {"a", "b", "c"}, {"a2", tooLong, "c2"});
    EXPECT_EQ(RunRenameBatch(batch), 2);
    EXPECT_EQ(batch.items[1].outcome, TRenameOutcome::Failed);
    EXPECT_EQ(RenameQueueLine(batch, batch.items[1]), dir.path() + "/ | b -> " + tooLong);
    EXPECT_EQ(FolderFiles(dir), (Files{{"a2", "a"}, {"b", "b"}, {"c2", "c"}}));
    const std::string report = RenameFailureReport(batch);
    EXPECT_EQ(report,
              "Renamed:\n  a -> a2\n  c -> c2\nNot renamed:\n  b -> " + tooLong + " (" + batch.items[1].error + ")");
    EXPECT_FALSE(batch.items[1].error.empty());
}

// A file that appears after the check is still never replaced.
TEST(MultiRename, RunChecksAgainAndNeverReplaces) {
    TempDir dir;
    MakeFiles(dir, {"a", "b"});
    TRenameBatch batch = Batch(dir, {"a", "b"}, {"a2", "b2"});
    ASSERT_TRUE(CheckRenameBatch(batch).empty());
    dir.WriteFile("b2", "someone else's");
    EXPECT_EQ(RunRenameBatch(batch), -1);
    EXPECT_EQ(FolderFiles(dir), (Files{{"a", "a"}, {"b", "b"}, {"b2", "someone else's"}}));
}

TEST(MultiRename, ListingFollowsTheSortMethodAndMask) {
    TempDir dir;
    MakeFiles(dir, {"img10.jpg", "img2.jpg", "Beta.jpg", "alpha.jpg", "notes.txt"});
    dir.MakeFolder("sub.jpg");
    EXPECT_EQ(ListNamesToRename(dir.path(), "*.jpg", TRenameSort::Natural),
              (std::vector<std::string>{"alpha.jpg", "Beta.jpg", "img2.jpg", "img10.jpg"}));

    // Equal times are ordered by name ignoring case; the oldest comes first.
    auto setTime = [&](const std::string& name, time_t seconds) {
        struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimes(dir.Path(name).c_str(), times), 0);
    };
    setTime("img10.jpg", 1000);
    setTime("img2.jpg", 3000);
    setTime("Beta.jpg", 2000);
    setTime("alpha.jpg", 2000);
    EXPECT_EQ(ListNamesToRename(dir.path(), "*.jpg", TRenameSort::DateModified),
              (std::vector<std::string>{"img10.jpg", "alpha.jpg", "Beta.jpg", "img2.jpg"}));
    EXPECT_EQ(ListNamesToRename(dir.path(), "*.*", TRenameSort::Alphabetic).size(), 5u);
    EXPECT_TRUE(ListNamesToRename(dir.Path("missing"), "*.*", TRenameSort::Natural).empty());
}

}  // namespace
}  // namespace tandrel
