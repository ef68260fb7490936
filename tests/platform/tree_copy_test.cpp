/*
 * Tests for CopyOrMoveTree and DeleteTree. Each test builds a fixture in a temporary folder,
 * copies or moves a list of items into one destination folder, then checks three things: the
 * report's per-item outcomes and counters, the failure lines gathered by a Recorder, and the files
 * left on disk. The Recorder answers every name conflict with one preset answer and names
 * keep-both copies by appending "_stamp". A small tmpfs stands in for a second file system or a
 * full disk, and test_hooks::DenyAccessBelow makes chosen files unreadable. The hook is cleared
 * right after the run, before any ASSERT can end the test early.
 */
#include "platform/tree_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

namespace tandrel::platform {
namespace {

using testing::ReadBytes;
using testing::SmallTmpfs;
using testing::TempDir;

// The callbacks capture this, so a Recorder must stay where it was built while CopyOrMoveTree may
// call them.
struct Recorder {
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, std::string>> conflicts;
    // Read at every conflict rather than copied into the callback, so changing it between runs
    // takes effect, as the keep-both run after the refusals shows.
    ConflictAnswer answer = ConflictAnswer::Skip;
    TreeCopyCallbacks callbacks;
    Recorder() {
        callbacks.failure = [this](const std::string& line) { lines.push_back(line); };
        callbacks.conflict = [this](const std::string& source, const std::string& target) {
            conflicts.emplace_back(source, target);
            return answer;
        };
        // Gives a predictable keep-both name, e.g. dest/f.txt becomes dest/f.txt_stamp, so tests
        // can read the second copy directly.
        callbacks.keepBothName = [](const std::string& target) { return target + "_stamp"; };
    }
};

// readlink does not add a terminator, so the returned length bounds the string; on failure the
// result is empty and so matches no expected target.
std::string LinkTarget(const std::string& path) {
    char buffer[4096];
    ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
    return length < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

// lstat reports the entry itself, not what a link points to; a failed call leaves st zeroed and
// yields 0.
ino_t Inode(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_ino;
}

// Asks GetFileTimes only for the write time; if the call sets nothing the result stays 0.
FileTime WriteTime(const std::string& path) {
    FileTime time = 0;
    GetFileTimes(path, nullptr, &time);
    return time;
}

// src/tree: a file, a subfolder with a file, a link to an outside folder and
// a link to a file; src/single.txt beside it.
void MakeTree(const TempDir& dir) {
    dir.WriteFile("src/tree/a.txt", "alpha");
    dir.WriteFile("src/tree/sub/b.bin", std::string(70000, 'b'));
    dir.WriteFile("outside/kept.txt", "kept");
    // An absolute link out of the tree and a relative one inside it; ASSERT here ends only this
    // helper, not the calling test.
    ASSERT_EQ(symlink(dir.Path("outside").c_str(), dir.Path("src/tree/to_outside").c_str()), 0);
    ASSERT_EQ(symlink("a.txt", dir.Path("src/tree/to_a").c_str()), 0);
    dir.WriteFile("src/single.txt", "single");
    // The date checked after copying, so the copy must carry over write times.
    ASSERT_TRUE(SetLastWriteTime(dir.Path("src/tree/sub/b.bin"), FileTimeFromUnix(1'000'000'000, 0)));
    dir.MakeFolder("dest");
}

// Checks contents, b.bin's date, both link targets unchanged, and that the folder the outer link
// points to was neither copied nor altered.
void ExpectTreeCopied(const TempDir& dir, const std::string& root, const std::string& into) {
    EXPECT_EQ(ReadBytes(into + "/tree/a.txt"), "alpha");
    EXPECT_EQ(ReadBytes(into + "/tree/sub/b.bin"), std::string(70000, 'b'));
    EXPECT_EQ(WriteTime(into + "/tree/sub/b.bin"), FileTimeFromUnix(1'000'000'000, 0));
    // Links stay links to the same place; what they point to is not copied.
    EXPECT_EQ(LinkTarget(into + "/tree/to_outside"), dir.Path("outside"));
    EXPECT_EQ(LinkTarget(into + "/tree/to_a"), "a.txt");
    EXPECT_EQ(ReadBytes(into + "/single.txt"), "single");
    EXPECT_EQ(ReadBytes(dir.Path("outside/kept.txt")), "kept");
    (void)root;
}

// The trailing slash on src/tree/ must not change the target name: it still lands as dest/tree.
TEST(TreeCopy, CopiesItemsFlatIntoTheDestinationKeepingTimesAndLinks) {
    TempDir dir;
    MakeTree(dir);
    Recorder recorder;
    std::vector<std::string> progressItems;
    recorder.callbacks.progress = [&](const std::string& item, std::int64_t) { progressItems.push_back(item); };
    TreeCopyReport report = CopyOrMoveTree(TreeOperation::Copy, {dir.Path("src/tree/"), dir.Path("src/single.txt")},
                                           dir.Path("dest"), recorder.callbacks);
    // gtest builds the streamed message only when the expectation fails, so front() is reached
    // only when lines is non-empty.
    EXPECT_TRUE(recorder.lines.empty()) << recorder.lines.front();
    ASSERT_EQ(report.outcomes, (std::vector<ItemOutcome>{ItemOutcome::Done, ItemOutcome::Done}));
    EXPECT_EQ(report.targets[0], dir.Path("dest/tree"));
    // Three regular files (a.txt, b.bin, single.txt); the two links are not counted as copied
    // files.
    EXPECT_EQ(report.filesCopied, 3);
    // 5 bytes of alpha, 70000 of b.bin and 6 of single, i.e. 70011; links add nothing.
    EXPECT_EQ(report.bytesCopied, 5 + 70000 + 6);
    EXPECT_FALSE(progressItems.empty());
    ExpectTreeCopied(dir, dir.Path("src"), dir.Path("dest"));
    // The sources are untouched.
    EXPECT_EQ(ReadBytes(dir.Path("src/tree/a.txt")), "alpha");
    EXPECT_EQ(ReadBytes(dir.Path("src/single.txt")), "single");
}

TEST(TreeCopy, MoveWithinOneFileSystemIsARenameOfTheItem) {
    TempDir dir;
    MakeTree(dir);
    // Recorded before the move so the same inode at dest/tree proves the folder was renamed, not
    // rebuilt.
    const ino_t folder = Inode(dir.Path("src/tree"));
    Recorder recorder;
    TreeCopyReport report = CopyOrMoveTree(TreeOperation::Move, {dir.Path("src/tree"), dir.Path("src/single.txt")},
                                           dir.Path("dest"), recorder.callbacks);
    ASSERT_EQ(report.outcomes, (std::vector<ItemOutcome>{ItemOutcome::Done, ItemOutcome::Done}));
    // A rename copies no file data, so the counter stays 0.
    EXPECT_EQ(report.filesCopied, 0);
    EXPECT_EQ(Inode(dir.Path("dest/tree")), folder);
    EXPECT_FALSE(PathExists(dir.Path("src/tree")));
    EXPECT_FALSE(PathExists(dir.Path("src/single.txt")));
    ExpectTreeCopied(dir, dir.Path("src"), dir.Path("dest"));
}

TEST(TreeCopy, NameConflictsFollowTheAnswer) {
    struct Case {
        TreeOperation operation;
        ConflictAnswer answer;
        ItemOutcome outcome;
        const char* targetContent;   // the name in the destination afterwards
        const char* stampedContent;  // the time-stamped name ("" = absent)
        bool sourceLeft;
    };
    const Case cases[] = {
        {TreeOperation::Copy, ConflictAnswer::Replace, ItemOutcome::Done, "new", "", true},
        {TreeOperation::Copy, ConflictAnswer::Skip, ItemOutcome::Skipped, "old", "", true},
        {TreeOperation::Copy, ConflictAnswer::KeepBoth, ItemOutcome::Done, "old", "new", true},
        {TreeOperation::Copy, ConflictAnswer::Cancel, ItemOutcome::Cancelled, "old", "", true},
        {TreeOperation::Move, ConflictAnswer::Replace, ItemOutcome::Done, "new", "", false},
        {TreeOperation::Move, ConflictAnswer::Skip, ItemOutcome::Skipped, "old", "", true},
        {TreeOperation::Move, ConflictAnswer::KeepBoth, ItemOutcome::Done, "old", "new", false},
        {TreeOperation::Move, ConflictAnswer::Cancel, ItemOutcome::Cancelled, "old", "", true},
    };
    // Every case gets a fresh TempDir, so one answer's leftovers cannot affect the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.operation)) + "/" + std::to_string(static_cast<int>(c.answer)));
        TempDir dir;
        const std::string source = dir.WriteFile("src/f.txt", "new");
        dir.WriteFile("src/later.txt", "later");
        const std::string target = dir.WriteFile("dest/f.txt", "old");
        Recorder recorder;
        recorder.answer = c.answer;
        TreeCopyReport report =
            CopyOrMoveTree(c.operation, {source, dir.Path("src/later.txt")}, dir.Path("dest"), recorder.callbacks);
        ASSERT_EQ(recorder.conflicts.size(), 1u);
        EXPECT_EQ(recorder.conflicts[0].second, target);
        EXPECT_EQ(report.outcomes[0], c.outcome);
        EXPECT_EQ(ReadBytes(target), c.targetContent);
        EXPECT_EQ(ReadBytes(target + "_stamp"), c.stampedContent);
        EXPECT_EQ(PathExists(source), c.sourceLeft);
        // Cancel ends the whole run; the other answers go on.
        EXPECT_EQ(report.outcomes[1], c.answer == ConflictAnswer::Cancel ? ItemOutcome::Cancelled : ItemOutcome::Done);
        EXPECT_EQ(report.cancelled, c.answer == ConflictAnswer::Cancel);
        // Nothing half-made is left behind.
        EXPECT_FALSE(PathExists(dir.Path("dest/later.txt")) && c.answer == ConflictAnswer::Cancel);
        int entries = 0;
        FolderEnumerator listing(dir.Path("dest"));
        FindRecord record;
        while (listing.Next(record)) ++entries;
        // f.txt is always there, the _stamp copy only for KeepBoth, and later.txt unless
        // cancelled; e.g. Copy/KeepBoth gives 1+1+1 = 3, either Cancel gives 1.
        EXPECT_EQ(entries, 1 + (c.stampedContent[0] ? 1 : 0) + (c.answer == ConflictAnswer::Cancel ? 0 : 1));
    }
}

// Replace on a folder must remove the old folder's contents rather than merge them, for both copy
// and move.
TEST(TreeCopy, ReplacingAFolderSwapsInTheWholeNewOne) {
    for (TreeOperation operation : {TreeOperation::Copy, TreeOperation::Move}) {
        TempDir dir;
        dir.WriteFile("src/box/new.txt", "new");
        dir.WriteFile("dest/box/old.txt", "old");
        Recorder recorder;
        recorder.answer = ConflictAnswer::Replace;
        TreeCopyReport report = CopyOrMoveTree(operation, {dir.Path("src/box")}, dir.Path("dest"), recorder.callbacks);
        EXPECT_EQ(report.outcomes[0], ItemOutcome::Done);
        EXPECT_EQ(ReadBytes(dir.Path("dest/box/new.txt")), "new");
        EXPECT_FALSE(PathExists(dir.Path("dest/box/old.txt")));
        EXPECT_EQ(PathExists(dir.Path("src/box")), operation == TreeOperation::Copy);
        EXPECT_TRUE(recorder.lines.empty());
    }
}

TEST(TreeCopy, RefusesToReplaceAnItemByItselfOrCopyAFolderIntoItself) {
    TempDir dir;
    const std::string file = dir.WriteFile("src/f.txt", "keep");
    dir.MakeFolder("src/box/inner");
    Recorder recorder;
    recorder.answer = ConflictAnswer::Replace;
    // The destination is the file's own folder, so the file conflicts with itself and Replace must
    // be refused with a line.
    TreeCopyReport report = CopyOrMoveTree(TreeOperation::Copy, {file}, dir.Path("src"), recorder.callbacks);
    EXPECT_EQ(report.outcomes[0], ItemOutcome::Failed);
    EXPECT_EQ(ReadBytes(file), "keep");
    // Copying box into its own subfolder must fail before anything is made there.
    report = CopyOrMoveTree(TreeOperation::Copy, {dir.Path("src/box")}, dir.Path("src/box/inner"), recorder.callbacks);
    EXPECT_EQ(report.outcomes[0], ItemOutcome::Failed);
    EXPECT_FALSE(PathExists(dir.Path("src/box/inner/box")));
    ASSERT_EQ(recorder.lines.size(), 2u);
    EXPECT_EQ(recorder.lines[0], "Cannot replace " + file + " by itself");
    EXPECT_EQ(recorder.lines[1], "Cannot copy " + dir.Path("src/box") + " into " + dir.Path("src/box/inner") +
                                     ": the target is inside the source");
    // Keep both beside itself is the ordinary duplicate.
    recorder.answer = ConflictAnswer::KeepBoth;
    report = CopyOrMoveTree(TreeOperation::Copy, {file}, dir.Path("src"), recorder.callbacks);
    // KeepBoth on the self-conflict makes an ordinary duplicate under the stamped name.
    EXPECT_EQ(ReadBytes(file + "_stamp"), "keep");
}

TEST(TreeCopy, AnUnreadableFileIsReportedAndTheRestCopied) {
    TempDir dir;
    MakeTree(dir);
    // The hook makes reads of b.bin fail; cleared before the assertions so a failing ASSERT cannot
    // leave it set.
    test_hooks::DenyAccessBelow(dir.Path("src/tree/sub/b.bin"));
    Recorder recorder;
    TreeCopyReport report =
        CopyOrMoveTree(TreeOperation::Copy, {dir.Path("src/tree")}, dir.Path("dest"), recorder.callbacks);
    test_hooks::DenyAccessBelow("");
    // One failed file marks the whole tree item Failed, yet a.txt is still copied and no partial
    // b.bin is left.
    EXPECT_EQ(report.outcomes[0], ItemOutcome::Failed);
    ASSERT_EQ(recorder.lines.size(), 1u);
    EXPECT_EQ(recorder.lines[0], "Could not copy " + dir.Path("src/tree/sub/b.bin") + " to " +
                                     dir.Path("dest/tree/sub/b.bin") + " (Permission denied)");
    EXPECT_FALSE(PathExists(dir.Path("dest/tree/sub/b.bin")));
    EXPECT_EQ(ReadBytes(dir.Path("dest/tree/a.txt")), "alpha");
}

TEST(TreeCopy, CancelStopsBetweenFilesAndLeavesNoPartialFile) {
    TempDir dir;
    MakeTree(dir);
    Recorder recorder;
    int polls = 0;
    // keepGoing is true for the first two polls and false from the third, so the run stops
    // partway.
    recorder.callbacks.keepGoing = [&] { return ++polls < 3; };
    TreeCopyReport report = CopyOrMoveTree(TreeOperation::Copy, {dir.Path("src/tree"), dir.Path("src/single.txt")},
                                           dir.Path("dest"), recorder.callbacks);
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(report.outcomes[1], ItemOutcome::Cancelled);
    EXPECT_FALSE(PathExists(dir.Path("dest/single.txt")));
    EXPECT_TRUE(recorder.lines.empty());
    // Wherever the stop fell, b.bin is either absent or complete at 70000 bytes, never truncated.
    if (PathExists(dir.Path("dest/tree/sub/b.bin"))) {
        EXPECT_EQ(GetFileSize(dir.Path("dest/tree/sub/b.bin")), 70000);
    }
}

TEST(TreeCopy, ADestinationOutOfRoomKeepsWhatFitsAndRemovesThePartialFile) {
    // 1 MiB of room: two 400 KiB files (800 KiB) fit, the third would need 1200 KiB and must fail.
    SmallTmpfs fs("1m");
    TANDREL_REQUIRE_TMPFS(fs);
    TempDir dir;
    const std::string block(400 * 1024, 'x');
    std::vector<std::string> items = {dir.WriteFile("src/1.bin", block), dir.WriteFile("src/2.bin", block),
                                      dir.WriteFile("src/3.bin", block)};
    Recorder recorder;
    TreeCopyReport report = CopyOrMoveTree(TreeOperation::Copy, items, fs.path(), recorder.callbacks);
    EXPECT_EQ(report.outcomes, (std::vector<ItemOutcome>{ItemOutcome::Done, ItemOutcome::Done, ItemOutcome::Failed}));
    ASSERT_EQ(recorder.lines.size(), 1u);
    EXPECT_EQ(recorder.lines[0],
              "Could not copy " + dir.Path("src/3.bin") + " to " + fs.Path("3.bin") + " (No space left on device)");
    // The failed third file must be removed, not left partly written.
    EXPECT_FALSE(PathExists(fs.Path("3.bin")));
    EXPECT_EQ(ReadBytes(fs.Path("2.bin")), block);
}

TEST(TreeCopy, MoveToAnotherFileSystemCopiesChecksAndDeletesTheSource) {
    // 4 MiB comfortably holds the roughly 70 KB tree, so this move should succeed completely.
    SmallTmpfs fs("4m");
    TANDREL_REQUIRE_TMPFS(fs);
    TempDir dir;
    MakeTree(dir);
    Recorder recorder;
    TreeCopyReport report = CopyOrMoveTree(TreeOperation::Move, {dir.Path("src/tree"), dir.Path("src/single.txt")},
                                           fs.path(), recorder.callbacks);
    // The message is built only on failure, so front() is never called on an empty list.
    EXPECT_TRUE(recorder.lines.empty()) << recorder.lines.front();
    ASSERT_EQ(report.outcomes, (std::vector<ItemOutcome>{ItemOutcome::Done, ItemOutcome::Done}));
    ExpectTreeCopied(dir, dir.Path("src"), fs.path());
    EXPECT_FALSE(PathExists(dir.Path("src/tree")));
    EXPECT_FALSE(PathExists(dir.Path("src/single.txt")));
}

TEST(TreeCopy, AMoveToAnotherFileSystemFailingHalfWayLeavesTheSourceWhole) {
    SmallTmpfs fs("1m");
    TANDREL_REQUIRE_TMPFS(fs);
    // Two ways to fail mid-tree: the 1 MiB tmpfs filling up, or an unreadable file. Each runs in
    // its own folder on the same tmpfs; because the half copy is taken back, the second case finds
    // the room free again.
    for (bool outOfRoom : {true, false}) {
        SCOPED_TRACE(outOfRoom ? "out of room" : "unreadable file");
        TempDir dir;
        const std::string block(400 * 1024, 'x');
        dir.WriteFile("src/big/1.bin", block);
        dir.WriteFile("src/big/2.bin", block);
        // In the unreadable case 3.bin is tiny, so the total (about 805 KiB) fits and only the
        // denied read can fail.
        dir.WriteFile("src/big/3.bin", outOfRoom ? block : "small");
        const std::string small = dir.WriteFile("src/small.txt", "small");
        if (!outOfRoom) test_hooks::DenyAccessBelow(dir.Path("src/big/2.bin"));
        const std::string into = fs.Path(outOfRoom ? "room" : "unreadable");
        ASSERT_TRUE(CreateFolder(into));
        Recorder recorder;
        TreeCopyReport report =
            CopyOrMoveTree(TreeOperation::Move, {dir.Path("src/big"), small}, into, recorder.callbacks);
        // Cleared before the assertions so a failing ASSERT cannot leave reads denied for later
        // cases.
        test_hooks::DenyAccessBelow("");
        // big fails as one item while small.txt, listed after it, is still moved.
        EXPECT_EQ(report.outcomes, (std::vector<ItemOutcome>{ItemOutcome::Failed, ItemOutcome::Done}));
        ASSERT_EQ(recorder.lines.size(), 1u);
        // The source is whole, the half copy taken back, the next item moved.
        for (const char* name : {"1.bin", "2.bin"}) EXPECT_EQ(ReadBytes(dir.Path("src/big/") + name), block);
        EXPECT_FALSE(PathExists(into + "/big"));
        EXPECT_EQ(ReadBytes(into + "/small.txt"), "small");
        EXPECT_FALSE(PathExists(small));
    }
}

}  // namespace
}  // namespace tandrel::platform

namespace tandrel::platform {
namespace {

// The one recursive delete: a tree goes with its links (never what they point
// to); a mount point inside stays, and so do the folders holding it, each
// told as a line.
TEST(DeleteTree, RemovesTreesAndLinksButNeverLeavesTheFileSystem) {
    testing::TempDir dir;
    dir.WriteFile("outside/keep.txt", "keep");
    dir.WriteFile("tree/a.txt", "a");
    dir.WriteFile("tree/sub/deeper/b.txt", "b");
    ASSERT_EQ(0, symlink(dir.Path("outside").c_str(), dir.Path("tree/sub/to-outside").c_str()));
    // A link whose target does not exist must be removed as well.
    ASSERT_EQ(0, symlink("nowhere", dir.Path("tree/dangling").c_str()));
    std::vector<std::string> lines;
    const auto failure = [&](const std::string& line) { lines.push_back(line); };
    EXPECT_TRUE(DeleteTree(dir.Path("tree"), failure));
    EXPECT_FALSE(PathExists(dir.Path("tree")));
    EXPECT_EQ(testing::ReadBytes(dir.Path("outside/keep.txt")), "keep");
    // Deleting a path that no longer exists counts as success.
    EXPECT_TRUE(DeleteTree(dir.Path("tree"), failure)) << "a path already gone is gone";
    EXPECT_TRUE(DeleteTree(dir.WriteFile("single.txt", "s"), failure));
    EXPECT_TRUE(lines.empty());

    testing::SmallTmpfs mount;
    if (!mount.Mounted()) GTEST_SKIP() << mount.Reason();
    // The mount point sits directly inside holder, so the only folder that must stay, and the only
    // line, is holder itself.
    const std::string holder = std::filesystem::path(mount.path()).parent_path();
    ASSERT_TRUE(WriteFileBytes(mount.Path("inside.txt"), "inside"));
    EXPECT_FALSE(DeleteTree(holder, failure));
    EXPECT_EQ(testing::ReadBytes(mount.Path("inside.txt")), "inside");
    EXPECT_EQ(lines, std::vector<std::string>{"Could not delete folder: " + holder});
}

}  // namespace
}  // namespace tandrel::platform
