/*
 * Tests snapshot comparison end to end: the same-time and scope rules, merges of folder and file
 * lists built in memory, and full runs of the compare thread on saved snapshot files and live
 * folders. The in-memory tests fill both sides' folder and file lists through side helpers. They
 * then sort both file lists and merge folders before files, the order the run itself announces.
 * The run tests save snapshot text into a temporary folder, start TThreadCompareSnapshots on a
 * ScanModel and wait for it. They use the step hook to record, cancel or pause at each announced
 * step, and TearDown resets the hooks after each test.
 */
#include "compare/snapshot_compare.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/date_time.h"
#include "compare/snapshot_compare_thread.h"
#include "platform/file_system.h"
#include "platform/text_collate.h"
#include "scan/folder_records.h"
#include "scan/snapshot_file.h"
#include "support/comparison_sides.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

// Returns once a worker sleeps in its pause, so what is checked next cannot
// still move.
void WaitUntilPaused(const TStopToken& token) {
    while (token.PausedWorkers() == 0) std::this_thread::yield();
}

using testing::RecordingMessages;
using testing::TempDir;

// Base time for every snapshot line; FileLine always writes it as the third field.
const TDateTime kT0 = EncodeDateTime(2021, 3, 4, 5, 6, 7, 0);

// TDateTime counts days, so seconds become a fraction of 86400; for example, 3600 seconds adds
// 1/24.
TDateTime AddSeconds(TDateTime t, double seconds) { return t + seconds / 86400.0; }

// Builds one file line of snapshot text: name, size, two times and a fixed last field, separated
// by '|'.
std::string FileLine(const std::string& name, std::int64_t size, TDateTime modified) {
    return name + "|" + std::to_string(size) + "|" + FormatDateTimeMs(kT0) + "|" + FormatDateTimeMs(modified) + "|32";
}

using Side = testing::ComparisonSide;

// Renders a row as its status number, then the left and right full paths, with "-" for a missing
// side.
std::string RowText(const TMergedFileEntry& row) {
    return std::to_string(row.Status) + " " +
           (row.FileLeft ? row.GetFileParentPath_Left() + "/" + row.FileLeft->FileName : "-") + " " +
           (row.FileRight ? row.GetFileParentPath_Right() + "/" + row.FileRight->FileName : "-");
}

std::vector<std::string> FileRows(TSnapshotComparison& c) {
    std::vector<std::string> rows;
    c.MergedFiles.ForEach([&](TMergedFileEntry& row) { rows.push_back(RowText(row)); });
    return rows;
}

// Renders a folder row as L/R presence flags, its path and its left/right sizes.
std::vector<std::string> FolderRows(TSnapshotComparison& c) {
    std::vector<std::string> rows;
    c.MergedFolders.ForEach([&](TMergedFolderEntry& row) {
        rows.push_back(std::string(row.DirLeft ? "L" : "-") + (row.DirRight ? "R " : "- ") + row.Path + " " +
                       std::to_string(row.SizeLeft) + "/" + std::to_string(row.SizeRight));
    });
    return rows;
}

// Returns the first row, in row order, whose file on either side has exactly this name, or nullptr
// when none does.
TMergedFileEntry* RowOf(TSnapshotComparison& c, const std::string& name) {
    TMergedFileEntry* found = nullptr;
    c.MergedFiles.ForEach([&](TMergedFileEntry& row) {
        if (!found &&
            ((row.FileLeft && row.FileLeft->FileName == name) || (row.FileRight && row.FileRight->FileName == name))) {
            found = &row;
        }
    });
    return found;
}

// ---- the same-time test and the scope ----

TEST(SnapshotCompareTime, SameTimeWithinASecondOrOneHourShift) {
    // The cases trace the rule: two times count as the same when their gap is under one second, or
    // within one second of exactly one hour either way. So 3599.5 and 3600.9 match the hour, while
    // 3599 and 3601 miss it by a full second.
    struct Case {
        double seconds;
        bool same;
    } cases[] = {
        {0, true},      {0.9, true},   {-0.9, true},   {1.0, false},  {1.5, false},
        {-1.5, false},  {3599, false}, {3599.5, true}, {3600, true},  {-3600, true},
        {3600.9, true}, {3601, false}, {3602, false},  {7200, false}, {86400, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameSnapshotFileTime(kT0, AddSeconds(kT0, c.seconds)), c.same) << c.seconds;
    }
}

TEST(SnapshotCompareScope, FolderItselfAndBelowAreInScope) {
    // The scope is the path with one trailing slash added unless it already ends in one; case is
    // kept.
    EXPECT_EQ(ComparisonScopeOf("/Data/Photos"), "/Data/Photos/");
    EXPECT_EQ(ComparisonScopeOf("/mnt/D/"), "/mnt/D/");
    EXPECT_EQ(ComparisonScopeOf("/"), "/");
    struct Case {
        const char* path;
        const char* scope;
        bool inside;
    } cases[] = {
        {"/data/photos", "/data/photos/", true},  // the plain folder itself
        {"/data/photos/2020", "/data/photos/", true},
        {"/Data/Photos/2020", "/data/photos/", false},  // another folder on Linux
        {"/data/Photos", "/data/photos/", false},
        {"/data/photos2", "/data/photos/", false},
        {"/data", "/data/photos/", false},
        {"/mnt/c/x", "/mnt/d/", false},
        {"/anything", "/", true},
        {"/", "/", true},
        {"/x", "", true},
    };
    // A path is in scope when it equals the scope without its slash or starts with the whole
    // scope. The match is case-sensitive, "photos2" stays out, and an empty scope takes every
    // path.
    for (const Case& c : cases) EXPECT_EQ(InComparisonScope(c.path, c.scope), c.inside) << c.path << " in " << c.scope;
}

// ---- merges on lists built in memory ----

class SnapshotMergeTest : public ::testing::Test {
protected:
    // left and right bind to c's input lists and add folders and files to them.
    Side left{c.LeftFolders, c.LeftFiles};
    Side right{c.RightFolders, c.RightFiles};
    TSnapshotComparison c;
    RecordingMessages messages;

    // Sorts both file lists, then merges folders before files, in the order the run announces
    // these steps.
    void Merge() {
        c.SortLeftFiles();
        c.SortRightFiles();
        c.MergeFolders();
        c.MergeFiles();
    }
};

TEST_F(SnapshotMergeTest, TimeAndSizeChangesClassifyFiles) {
    struct Case {
        const char* name;
        double shift;
        std::int64_t rightSize;
        std::uint8_t status;
    } cases[] = {
        {"same", 0, 10, MergedFile_Identical},
        {"shift-0.9", 0.9, 10, MergedFile_Identical},
        {"shift-1.5", 1.5, 10, MergedFile_Updated},
        {"one-hour", 3600, 10, MergedFile_Identical},
        {"one-hour-back", -3600, 10, MergedFile_Identical},
        {"shift-3602", 3602, 10, MergedFile_Updated},
        {"bigger", 0, 11, MergedFile_Updated},
        {"huge", 0, (std::int64_t{1} << 32) + 10, MergedFile_Updated},  // differs above 32 bits only
    };
    // Each case's two files share a name and a folder, so each becomes one row with both sides
    // present.
    TDirectoryEntry* l = left.Folder(nullptr, "/r");
    TDirectoryEntry* r = right.Folder(nullptr, "/r");
    // Sizes and times unique per case, so no two rows could pair as a move.
    int n = 0;
    for (const Case& k : cases) {
        // Sizes and times are shifted by the case index; for example, the third case has 2010
        // bytes on the left at 20000 seconds.
        left.File(l, k.name, 10 + 1000 * n, AddSeconds(kT0, 10000 * n));
        right.File(r, k.name, k.rightSize + 1000 * n, AddSeconds(kT0, 10000 * n + k.shift));
        ++n;
    }
    Merge();
    for (const Case& k : cases) {
        TMergedFileEntry* row = RowOf(c, k.name);
        ASSERT_NE(row, nullptr) << k.name;
        EXPECT_EQ(row->Status, k.status) << k.name;
        EXPECT_NE(row->FileLeft, nullptr);
        EXPECT_NE(row->FileRight, nullptr);
    }
    // No case splits into two one-sided rows, so the row count equals the case count.
    EXPECT_EQ(c.MergedFiles.Count(), static_cast<int>(std::size(cases)));
}

TEST_F(SnapshotMergeTest, NamesDifferingOnlyInCaseAreOtherFilesAndFolders) {
    // Left: /r/Data and /r/data, /r/Readme and /r/readme. Right: /r/data and
    // /r/readme only. Sizes and times differ per file, so nothing pairs as a move.
    TDirectoryEntry* l = left.Folder(nullptr, "/r");
    TDirectoryEntry* lData = left.Folder(l, "Data");
    TDirectoryEntry* ldata = left.Folder(l, "data");
    left.File(l, "Readme", 10, kT0);
    left.File(l, "readme", 20, AddSeconds(kT0, 100));
    left.File(lData, "x", 30, AddSeconds(kT0, 200));
    left.File(ldata, "x", 40, AddSeconds(kT0, 300));
    TDirectoryEntry* r = right.Folder(nullptr, "/r");
    TDirectoryEntry* rdata = right.Folder(r, "data");
    right.File(r, "readme", 20, AddSeconds(kT0, 100));
    right.File(rdata, "x", 40, AddSeconds(kT0, 300));
    Merge();

    // Folder names are compared exactly, so Data and data are two folders, and Data sorts first.
    EXPECT_EQ(FolderRows(c), (std::vector<std::string>{"LR /r 0/0", "L- /r/Data 0/0", "LR /r/data 0/0"}));
    const std::string identical = std::to_string(MergedFile_Identical), deleted = std::to_string(MergedFile_Deleted);
    // Only the lowercase names exist on the right, so they pair as identical and the capitalized
    // ones come out deleted.
    EXPECT_EQ(FileRows(c), (std::vector<std::string>{deleted + " /r/Readme -", identical + " /r/readme /r/readme",
                                                     deleted + " /r/Data/x -", identical + " /r/data/x /r/data/x"}));
}

TEST_F(SnapshotMergeTest, RenameAndMoveArePairedBothWays) {
    // old-name.dat is renamed in place with the same size and time; moving.dat changes folder with
    // its time an hour later, which still counts as the same time.
    TDirectoryEntry* l = left.Folder(nullptr, "/r", 310);
    TDirectoryEntry* la = left.Folder(l, "a", 300);
    left.Folder(l, "b");
    left.File(la, "old-name.dat", 100, kT0);
    left.File(la, "moving.dat", 200, AddSeconds(kT0, 50));
    left.File(l, "gone.txt", 10, kT0);
    TDirectoryEntry* r = right.Folder(nullptr, "/r", 310);
    TDirectoryEntry* ra = right.Folder(r, "a", 100);
    TDirectoryEntry* rb = right.Folder(r, "b", 200);
    right.File(ra, "new-name.dat", 100, kT0);
    // The move also crossed a daylight-saving change.
    right.File(rb, "moving.dat", 200, AddSeconds(kT0, 50 + 3600));
    right.File(r, "fresh.txt", 10, AddSeconds(kT0, 30));  // same size, other time: not a move
    Merge();

    TMergedFileEntry* oldName = RowOf(c, "old-name.dat");
    TMergedFileEntry* newName = RowOf(c, "new-name.dat");
    ASSERT_TRUE(oldName && newName);
    EXPECT_EQ(oldName->Status, MergedFile_Moved);
    EXPECT_EQ(newName->Status, MergedFile_Moved);
    // The two halves of a move point at each other through ReferenceFile.
    EXPECT_EQ(oldName->ReferenceFile, newName);
    EXPECT_EQ(newName->ReferenceFile, oldName);
    // The left half's parent path is its left folder.
    EXPECT_EQ(oldName->GetFileParentPathX2(), "/r/a");

    TMergedFileEntry* movedFrom = nullptr;
    TMergedFileEntry* movedTo = nullptr;
    c.MergedFiles.ForEach([&](TMergedFileEntry& row) {
        // The half that holds the left file is where the move came from; the other half is where
        // it went.
        if (row.FileName != "moving.dat") return;
        (row.FileLeft ? movedFrom : movedTo) = &row;
    });
    ASSERT_TRUE(movedFrom && movedTo);
    EXPECT_EQ(movedFrom->Status, MergedFile_Moved);
    EXPECT_EQ(movedFrom->ReferenceFile, movedTo);
    EXPECT_EQ(movedTo->ReferenceFile, movedFrom);
    EXPECT_EQ(movedFrom->GetFileParentPath_Left(), "/r/a");
    // A half has no parent path on the side it lacks.
    EXPECT_EQ(movedFrom->GetFileParentPath_Right(), "");
    EXPECT_EQ(movedTo->GetFileParentPath_Right(), "/r/b");
    EXPECT_EQ(movedTo->GetFileParentPathX2(), "/r/b");

    // gone.txt and fresh.txt share size 10, but their times differ by 30 seconds, so they stay
    // deleted and new.
    EXPECT_EQ(RowOf(c, "gone.txt")->Status, MergedFile_Deleted);
    EXPECT_EQ(RowOf(c, "fresh.txt")->Status, MergedFile_New);
    EXPECT_EQ(RowOf(c, "gone.txt")->ReferenceFile, nullptr);
}

TEST_F(SnapshotMergeTest, SameSizeCandidatesPairInDateOrder) {
    TDirectoryEntry* l = left.Folder(nullptr, "/r");
    TDirectoryEntry* r = right.Folder(nullptr, "/r");
    // Name order differs from date order on both sides, so only the date
    // order gives these pairs.
    left.File(l, "p1", 500, kT0);
    left.File(l, "p2", 500, AddSeconds(kT0, 100));
    right.File(r, "q1", 500, AddSeconds(kT0, 100));
    right.File(r, "q2", 500, kT0);
    // q0 has the right size but no left file of its time, so it stays unpaired.
    right.File(r, "q0", 500, AddSeconds(kT0, -5000));
    Merge();
    // p1 at kT0 pairs with q2 at kT0, and p2 at +100 seconds pairs with q1 at +100 seconds.
    EXPECT_EQ(RowOf(c, "p1")->ReferenceFile, RowOf(c, "q2"));
    EXPECT_EQ(RowOf(c, "q2")->ReferenceFile, RowOf(c, "p1"));
    EXPECT_EQ(RowOf(c, "p2")->ReferenceFile, RowOf(c, "q1"));
    EXPECT_EQ(RowOf(c, "q1")->ReferenceFile, RowOf(c, "p2"));
    EXPECT_EQ(RowOf(c, "q0")->Status, MergedFile_New);
    EXPECT_EQ(RowOf(c, "q0")->ReferenceFile, nullptr);
    for (const char* name : {"p1", "p2", "q1", "q2"}) EXPECT_EQ(RowOf(c, name)->Status, MergedFile_Moved) << name;
}

// Each paired row as "left -> right", in row order.
std::vector<std::string> FolderMoves(TSnapshotComparison& c) {
    // Checks that each paired row is pointed back at and that each half is one-sided; only left
    // halves are pushed, so each pair appears once.
    std::vector<std::string> moves;
    c.MergedFolders.ForEach([&](TMergedFolderEntry& row) {
        if (!row.ReferenceFolder) return;
        EXPECT_EQ(row.ReferenceFolder->ReferenceFolder, &row) << row.Path;
        EXPECT_NE(row.DirLeft == nullptr, row.DirRight == nullptr) << row.Path;
        if (row.DirLeft) moves.push_back(row.Path + " -> " + row.ReferenceFolder->Path);
    });
    return moves;
}

TEST_F(SnapshotMergeTest, MovedAndRenamedFoldersArePairedBothWays) {
    // Sizes are what the folders hold; a, b, c and d differ by their extra file.
    TDirectoryEntry* l = left.Folder(nullptr, "/r", 174);
    TDirectoryEntry* la = left.Folder(l, "a", 8);
    left.Folder(la, "dup", 7);
    TDirectoryEntry* lb = left.Folder(l, "b", 9);
    left.Folder(lb, "dup", 7);
    left.Folder(l, "empty");
    left.Folder(l, "gone", 50);
    TDirectoryEntry* lm = left.Folder(l, "movedir", 35);
    left.Folder(lm, "sub", 5);
    left.Folder(l, "oldname", 40);
    left.Folder(l, "photos", 1);
    TDirectoryEntry* r = right.Folder(nullptr, "/r", 225);
    TDirectoryEntry* rc = right.Folder(r, "c", 10);
    right.Folder(rc, "dup", 7);
    TDirectoryEntry* rd = right.Folder(r, "d", 11);
    right.Folder(rd, "dup", 7);
    right.Folder(r, "newname", 40);
    TDirectoryEntry* ro = right.Folder(r, "other", 60);
    right.Folder(ro, "gone", 60);  // the same name with another size: no move
    TDirectoryEntry* rp = right.Folder(r, "photos", 36);
    right.Folder(rp, "empty");  // empty folders say nothing: no move
    TDirectoryEntry* rm = right.Folder(rp, "movedir", 35);
    right.Folder(rm, "sub", 5);
    Merge();

    // Two candidates of one name and size pair in path order; the moved
    // folder pairs with its subfolder, the renamed one by its place.
    EXPECT_EQ(FolderMoves(c), (std::vector<std::string>{
                                  "/r/a/dup -> /r/c/dup", "/r/b/dup -> /r/d/dup", "/r/movedir -> /r/photos/movedir",
                                  "/r/movedir/sub -> /r/photos/movedir/sub", "/r/oldname -> /r/newname"}));
    // The rows with neither a pair nor both sides: a, b, c and d differ in size, gone and
    // other/gone differ in size, and the empty folders are never paired.
    std::vector<std::string> unpaired;
    c.MergedFolders.ForEach([&](TMergedFolderEntry& row) {
        if (!row.ReferenceFolder && !(row.DirLeft && row.DirRight)) unpaired.push_back(row.Path);
    });
    EXPECT_EQ(unpaired, (std::vector<std::string>{"/r/a", "/r/b", "/r/c", "/r/d", "/r/empty", "/r/gone", "/r/other",
                                                  "/r/other/gone", "/r/photos/empty"}));
    // The detection runs once per merge; running it again pairs nothing new.
    c.DetectMovedFolders();
    EXPECT_EQ(FolderMoves(c).size(), 5u);
}

TEST_F(SnapshotMergeTest, FoldersMatchComponentByComponentAndExactly) {
    // Load order: a folder's block, then its siblings. "A/x" lies inside "A",
    // so it comes before "A B" although "A B" < "A/x" as plain text.
    TDirectoryEntry* l = left.Folder(nullptr, "/r", 6);
    TDirectoryEntry* la = left.Folder(l, "A", 3);
    left.File(left.Folder(la, "x", 3), "f", 3, kT0);
    left.File(left.Folder(l, "A B", 2), "f", 2, kT0);
    left.File(left.Folder(l, "Docs", 1), "Read.Me", 1, kT0);
    TDirectoryEntry* r = right.Folder(nullptr, "/r", 7);
    TDirectoryEntry* ra = right.Folder(r, "A", 3);
    right.File(right.Folder(ra, "x", 3), "f", 3, kT0);
    right.File(right.Folder(r, "A B", 2), "f", 2, kT0);
    right.File(right.Folder(r, "docs", 2), "read.me", 2, kT0);
    Merge();
    // "Docs" and "docs" are two folders.
    EXPECT_EQ(FolderRows(c), (std::vector<std::string>{"LR /r 6/7", "LR /r/A 3/3", "LR /r/A/x 3/3", "LR /r/A B 2/2",
                                                       "L- /r/Docs 1/0", "-R /r/docs 0/2"}));
    // Within matched folders, files pair only by exact name, so Read.Me is deleted and read.me is
    // new; their sizes of 1 and 2 also rule out a move.
    EXPECT_EQ(FileRows(c), (std::vector<std::string>{"0 /r/A/x/f /r/A/x/f", "0 /r/A B/f /r/A B/f",
                                                     "2 /r/Docs/Read.Me -", "1 - /r/docs/read.me"}));
    // A one-sided row's FileName is that side's name with its case kept.
    EXPECT_EQ(RowOf(c, "Read.Me")->FileName, "Read.Me");
}

TEST_F(SnapshotMergeTest, OneSidedFoldersAndFilesAtEitherEnd) {
    TDirectoryEntry* l = left.Folder(nullptr, "/r");
    left.File(left.Folder(l, "b"), "only-left", 1, kT0);
    left.Folder(l, "c");
    TDirectoryEntry* r = right.Folder(nullptr, "/r");
    right.File(right.Folder(r, "a"), "only-right", 2, kT0);
    right.Folder(r, "c");
    right.File(right.Folder(r, "z"), "after-last", 3, kT0);
    Merge();
    // One-sided folders are interleaved by path, including ones that sort before or after every
    // shared folder.
    EXPECT_EQ(FolderRows(c),
              (std::vector<std::string>{"LR /r 0/0", "-R /r/a 0/0", "L- /r/b 0/0", "LR /r/c 0/0", "-R /r/z 0/0"}));
    // Files in one-sided folders still get rows: new for right-only files, deleted for left-only
    // ones.
    EXPECT_EQ(FileRows(c),
              (std::vector<std::string>{"1 - /r/a/only-right", "2 /r/b/only-left -", "1 - /r/z/after-last"}));
}

TEST_F(SnapshotMergeTest, CorruptSideGivesItsMessageAndNoFolderRows) {
    for (const bool corruptLeft : {true, false}) {
        SCOPED_TRACE(corruptLeft);
        // ClearInputs empties both sides so each pass starts fresh; the recorded messages are
        // cleared by hand.
        c.ClearInputs();
        messages.shown.clear();
        // An empty root path on one side makes that side corrupt.
        TDirectoryEntry* l = left.Folder(nullptr, corruptLeft ? "" : "/r");
        TDirectoryEntry* r = right.Folder(nullptr, corruptLeft ? "/r" : "");
        left.File(l, "f", 1, kT0);
        right.File(r, "f", 1, kT0);
        Merge();
        // Exactly one message is shown, and it names the corrupt side.
        EXPECT_EQ(messages.shown,
                  std::vector<std::string>{corruptLeft ? "Corrupt left snapshot" : "Corrupt right snapshot"});
        EXPECT_EQ(c.MergedFolders.Count(), 0);
        // The file merge still runs; the folder paths differ, so no pair.
        EXPECT_EQ(FileRows(c).size(), 2u);
    }
}

TEST_F(SnapshotMergeTest, ClearingInputsDropsRowsThatPointIntoThem) {
    TDirectoryEntry* l = left.Folder(nullptr, "/r");
    left.File(l, "f", 1, kT0);
    Merge();
    ASSERT_EQ(c.MergedFiles.Count(), 1);
    // Merged rows point into the input entries, so clearing the inputs drops them too.
    c.ClearInputs();
    EXPECT_EQ(c.MergedFiles.Count(), 0);
    EXPECT_EQ(c.MergedFolders.Count(), 0);
}

// ---- whole runs on snapshot files and live folders ----

class SnapshotCompareRunTest : public ::testing::Test {
protected:
    // Resets the step hook and the pause step so that no later test runs with them.
    void TearDown() override {
        test_hooks::SetCompareStepHook({});
        test_hooks::SetPauseStepMs(0);
    }

    // Saves the body as a snapshot file, first adding the marker line unless told not to. A failed
    // save fails the test, but the path is still returned.
    std::string Snapshot(const std::string& name, TStringList body, bool withMarker = true) {
        if (withMarker) body.insert(body.begin(), "|files.v2|");
        const std::string file = dir.Path(name);
        EXPECT_TRUE(SaveExtendedVolume(body, file, "|version|\r\n3\r\n"));
        return file;
    }
    // Runs one whole comparison on the worker thread and waits for it, then keeps its failure flag
    // and error text for the checks.
    void Run(const std::string& leftFile, const std::string& rightPath) {
        c.LeftPath = leftFile;
        c.RightPath = rightPath;
        TThreadCompareSnapshots thread(model, c);
        thread.Start();
        thread.WaitFor();
        EXPECT_FALSE(thread.threadRunning);
        failed = thread.Failed();
        error = thread.ErrorText();
    }

    TempDir dir;
    ScanModel model;
    TSnapshotComparison c;
    RecordingMessages messages;
    bool failed = false;
    std::string error;
};

TEST_F(SnapshotCompareRunTest, UnchangedTreeASecondLaterIsAllIdentical) {
    // The same body is saved twice, so every row comes out identical.
    const TStringList body = {"|/v/", FileLine("a.txt", 5, kT0), "|/v/sub/", FileLine("b.bin", 7, AddSeconds(kT0, 9)),
                              FileLine("c.bin", 7, AddSeconds(kT0, 9))};
    const std::string older = Snapshot("older.snapshot", body);
    const std::string newer = Snapshot("newer.snapshot", body);
    Run(older, newer);
    EXPECT_FALSE(failed) << error;
    // Folder sizes include subfolders: /v holds 5 + 7 + 7 = 19 bytes, and /v/sub holds 14.
    EXPECT_EQ(FolderRows(c), (std::vector<std::string>{"LR /v 19/19", "LR /v/sub 14/14"}));
    EXPECT_EQ(FileRows(c), (std::vector<std::string>{"0 /v/a.txt /v/a.txt", "0 /v/sub/b.bin /v/sub/b.bin",
                                                     "0 /v/sub/c.bin /v/sub/c.bin"}));
    // Both sides are snapshot files, so no scope is set.
    EXPECT_TRUE(c.ComparisonScope.empty());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SnapshotCompareRunTest, SnapshotWithoutMarkerLineIsReadFromItsFirstLine) {
    // The left file has no marker line. On the right, "a" is an hour later, which still counts as
    // identical, and "b" is new.
    const std::string older = Snapshot("older.snapshot", {"|/v/", FileLine("a", 1, kT0)}, false);
    const std::string newer =
        Snapshot("newer.snapshot", {"|/v/", FileLine("a", 1, AddSeconds(kT0, 3600)), FileLine("b", 2, kT0)});
    Run(older, newer);
    EXPECT_FALSE(failed) << error;
    EXPECT_EQ(FileRows(c), (std::vector<std::string>{"0 /v/a /v/a", "1 - /v/b"}));
}

TEST_F(SnapshotCompareRunTest, UnreadableOrMissingSideFailsWithoutRows) {
    const std::string good = Snapshot("good.snapshot", {"|/v/", FileLine("a", 1, kT0)});
    // A short binary file that is not snapshot text.
    const std::string notSnapshot = dir.WriteFile("junk.snapshot", std::string("\x00\x01\x02\xff", 4));
    // Holds the marker line only, with no folders.
    const std::string empty = Snapshot("empty.snapshot", {});
    struct Case {
        std::string left, right, errorStart;
    } cases[] = {
        {good, dir.Path("missing.snapshot"), "Snapshot not found: "},
        {dir.Path("missing.snapshot"), good, "Snapshot not found: "},
        {dir.path(), good, "Snapshot not found: "},  // a folder is no left snapshot
        {good, notSnapshot, "Could not load snapshot "},
        {empty, good, "Could not load snapshot "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.left + " | " + k.right);
        messages.shown.clear();
        Run(k.left, k.right);
        EXPECT_TRUE(failed);
        // The error must begin with the expected text; rfind from position 0 checks just the
        // prefix.
        EXPECT_EQ(error.rfind(k.errorStart, 0), 0u) << error;
        // The error is also shown once as a message, and no rows remain.
        EXPECT_EQ(messages.shown, std::vector<std::string>{error});
        EXPECT_EQ(c.MergedFiles.Count(), 0);
        EXPECT_EQ(c.MergedFolders.Count(), 0);
    }
}

TEST_F(SnapshotCompareRunTest, LivePlainFolderMatchesItselfAndItsFiles) {
    const TDateTime when = EncodeDateTime(2022, 6, 1, 12, 0, 0, 0);
    const std::string tree = dir.MakeFolder("tree");
    for (const char* file : {"tree/top.txt", "tree/Keep/inner.txt", "tree/Other/skip.txt", "tree/Keep/zz/new.txt"}) {
        // Each file's time is set to when, so the live files match the snapshot lines that carry
        // it.
        ASSERT_TRUE(platform::SetLastWriteTime(dir.WriteFile(file, "1234"), LocalDateTimeToFileTime(when)));
    }
    // The left snapshot covers the whole tree; the right side is one plain folder of it.
    const std::string snapshot =
        Snapshot("tree.snapshot",
                 {"|" + tree + "/", FileLine("top.txt", 4, when), "|" + tree + "/Keep/", FileLine("inner.txt", 4, when),
                  FileLine("removed.txt", 4, kT0), "|" + tree + "/Other/", FileLine("skip.txt", 4, when)});
    // The right side is a live folder inside the snapshot's tree, which sets the scope to that
    // folder.
    Run(snapshot, tree + "/Keep/");
    EXPECT_FALSE(failed) << error;
    EXPECT_EQ(c.ComparisonScope, tree + "/Keep/");
    // Outside the scope: the tree root and Other give no rows at all.
    EXPECT_EQ(FolderRows(c), (std::vector<std::string>{"LR " + tree + "/Keep 8/8", "-R " + tree + "/Keep/zz 0/4"}));
    // Keep's sizes of 8/8 are inner.txt plus removed.txt on the left and inner.txt plus zz/new.txt
    // on the right, at 4 bytes each.
    EXPECT_EQ(FileRows(c),
              (std::vector<std::string>{"0 " + tree + "/Keep/inner.txt " + tree + "/Keep/inner.txt",
                                        "2 " + tree + "/Keep/removed.txt -", "1 - " + tree + "/Keep/zz/new.txt"}));
}

TEST_F(SnapshotCompareRunTest, LiveFolderOfAnotherVolumeComesOutAllNew) {
    const std::string tree = dir.MakeFolder("live");
    dir.WriteFile("live/a.txt", "x");
    dir.WriteFile("live/sub/b.txt", "yy");
    const std::string snapshot =
        Snapshot("c.snapshot", {"|/mnt/c/", FileLine("a.txt", 1, kT0), "|/mnt/c/sub/", FileLine("b.txt", 2, kT0)});
    // The snapshot covers /mnt/c, outside the live folder's scope, so only right-side rows appear
    // and every live file is new; the live root holds 1 + 2 = 3 bytes.
    Run(snapshot, tree);
    EXPECT_FALSE(failed) << error;
    EXPECT_EQ(FolderRows(c), (std::vector<std::string>{"-R " + tree + " 0/3", "-R " + tree + "/sub 0/2"}));
    EXPECT_EQ(FileRows(c), (std::vector<std::string>{"1 - " + tree + "/a.txt", "1 - " + tree + "/sub/b.txt"}));
}

TEST_F(SnapshotCompareRunTest, CancelBetweenStepsKeepsLaterListsEmpty) {
    const std::string older = Snapshot("older.snapshot", {"|/v/", FileLine("a", 1, kT0), FileLine("b", 2, kT0)});
    const std::string newer = Snapshot("newer.snapshot", {"|/v/", FileLine("a", 1, kT0), FileLine("c", 3, kT0)});

    // A first run with a hook that only records gives each step name once, right snapshot first.
    std::vector<std::string> steps;
    test_hooks::SetCompareStepHook([&](std::string_view step) { steps.emplace_back(step); });
    Run(older, newer);
    const std::vector<std::string> allSteps = {"Processing right snapshot...",
                                               "Processing left snapshot...",
                                               "Comparing snapshots...",
                                               "Sorting files list 1...",
                                               "Sorting files list 2...",
                                               "Processing directories...",
                                               "Comparing files..."};
    EXPECT_EQ(steps, allSteps);

    // Each case cancels when its step is announced, and the counts are the lists that then exist.
    // For example, a cancel at the left load keeps the two right files and loads no left ones.
    struct Case {
        const char* step;
        int leftFiles, rightFiles, leftSorted, rightSorted, folderRows, fileRows;
    } cases[] = {
        {"Processing right snapshot...", 0, 0, 0, 0, 0, 0}, {"Processing left snapshot...", 0, 2, 0, 0, 0, 0},
        {"Comparing snapshots...", 2, 2, 0, 0, 0, 0},       {"Sorting files list 1...", 2, 2, 2, 0, 0, 0},
        {"Sorting files list 2...", 2, 2, 2, 2, 0, 0},      {"Processing directories...", 2, 2, 2, 2, 1, 0},
        {"Comparing files...", 2, 2, 2, 2, 1, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.step);
        // Cleared on each pass, since the previous case left the cancel flag set.
        model.CancelOperation = false;
        test_hooks::SetCompareStepHook([&](std::string_view step) {
            if (step == k.step) model.CancelOperation = true;
        });
        Run(older, newer);
        EXPECT_FALSE(failed);  // a cancelled run ends quietly
        EXPECT_EQ(c.LeftFiles.Count(), k.leftFiles);
        EXPECT_EQ(c.RightFiles.Count(), k.rightFiles);
        EXPECT_EQ(static_cast<int>(c.LeftFilesSorted().size()), k.leftSorted);
        EXPECT_EQ(static_cast<int>(c.RightFilesSorted().size()), k.rightSorted);
        EXPECT_EQ(c.MergedFolders.Count(), k.folderRows);
        // The full run's three file rows are a identical, b deleted and c new; b and c differ in
        // size, so they do not pair.
        EXPECT_EQ(c.MergedFiles.Count(), k.fileRows);
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SnapshotCompareRunTest, PauseHoldsTheRunUntilReleased) {
    const std::string older = Snapshot("older.snapshot", {"|/v/", FileLine("a", 1, kT0)});
    // A short pause step, with a hook that pauses the run when the second sort is announced.
    test_hooks::SetPauseStepMs(5);
    test_hooks::SetCompareStepHook([&](std::string_view step) {
        if (step == "Sorting files list 2...") model.PauseOperation = true;
    });
    // Compares the snapshot with itself.
    c.LeftPath = c.RightPath = older;
    TThreadCompareSnapshots thread(model, c);
    thread.Start();
    // The model is passed as the stop token; once a worker is paused, nothing checked below can
    // change.
    WaitUntilPaused(model);
    EXPECT_TRUE(thread.threadRunning);
    // While the run waits at the second sort, folders are not yet merged, and the progress text
    // shows that step.
    EXPECT_EQ(c.MergedFolders.Count(), 0);
    EXPECT_EQ(model.ProgressText.GetText(), "Sorting files list 2...\r\n");
    // Releasing the pause lets the run finish with its single identical row.
    model.PauseOperation = false;
    thread.WaitFor();
    EXPECT_FALSE(thread.threadRunning);
    EXPECT_EQ(FileRows(c), std::vector<std::string>{"0 /v/a /v/a"});
}

}  // namespace
}  // namespace tandrel
