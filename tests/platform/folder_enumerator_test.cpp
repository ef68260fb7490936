/*
 * Checks folder listing and single-path lookups against a fixture folder. The fixture holds a
 * plain file, a hidden file, a read-only file, a subfolder, three symbolic links and a FIFO.
 * ListFolder drives a FolderEnumerator to its end and keys the records by name, and most tests
 * compare GetFindRecord, GetAttributes and the existence helpers against that listing. Other tests
 * cover a known device number, a very large folder, a mount point below the root, and open errors.
 * One test covers a hook that refuses reads below a path prefix until it is given an empty prefix.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

#include "support/temp_dir.h"

namespace tandrel::platform {
namespace {

using testing::TempDir;

// Walks one folder to its end, and a repeated name would overwrite the earlier record. Error()
// must still be 0 after Next returns false, which separates a clean end from a failed read.
std::map<std::string, FindRecord> ListFolder(const std::string& folder) {
    std::map<std::string, FindRecord> records;
    FolderEnumerator enumerator(folder);
    EXPECT_TRUE(enumerator.IsOpen()) << folder;
    FindRecord record;
    while (enumerator.Next(record)) records[record.name] = record;
    EXPECT_EQ(enumerator.Error(), 0);
    return records;
}

class FolderEnumeratorTest : public ::testing::Test {
protected:
    // Every link has a relative target, so each one resolves inside the fixture folder. The
    // ASSERTs stop the test if the file system refuses links or FIFOs.
    void SetUp() override {
        dir.WriteFile("file.txt", "12345");
        dir.WriteFile(".hidden", "x");
        dir.WriteFile("readonly.txt", "abc");
        // Mode 0444 leaves no write bit, which the listing reports as the extra 1 in the read-only
        // file's expected attributes.
        chmod(dir.Path("readonly.txt").c_str(), 0444);
        dir.WriteFile("sub/inner.txt", "inner");
        ASSERT_EQ(symlink("file.txt", dir.Path("link_to_file").c_str()), 0);
        ASSERT_EQ(symlink("sub", dir.Path("link_to_folder").c_str()), 0);
        ASSERT_EQ(symlink("missing", dir.Path("dangling").c_str()), 0);
        ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0644), 0);
    }
    TempDir dir;
};

TEST_F(FolderEnumeratorTest, SynthesisesAttributeWordsAndSizes) {
    auto records = ListFolder(dir.path());
    struct Expected {
        const char* name;
        std::uint32_t attributes;
        std::int64_t size;
    };
    // A link's size is the length of its target text, not the size of what it points to:
    // "file.txt" is 8 bytes, "sub" 3 and "missing" 7. Bits 16 and 1024 are the ones IsDirectory
    // and IsReparsePoint test, as the checks after the loop show.
    const Expected expected[] = {
        {"file.txt", 32, 5},
        {".hidden", 32 + 2, 1},
        {"readonly.txt", 32 + 1, 3},
        {"sub", 16, 0},
        {"link_to_file", 32 + 1024, 8},  // the link's own size: "file.txt"
        {"link_to_folder", 16 + 1024, 3},  // its own size too: "sub"
        {"dangling", 32 + 1024, 7},  // "missing"
        {"fifo", 32 + 4, 0},
    };
    ASSERT_EQ(records.size(), std::size(expected));  // "." and ".." left out
    for (const Expected& e : expected) {
        ASSERT_TRUE(records.count(e.name)) << e.name;
        EXPECT_EQ(records[e.name].attributes, e.attributes) << e.name;
        EXPECT_EQ(records[e.name].size, e.size) << e.name;
    }
    EXPECT_TRUE(records["link_to_folder"].IsDirectory());
    EXPECT_TRUE(records["link_to_folder"].IsReparsePoint());
    // A real subfolder carries the directory bit alone.
    EXPECT_FALSE(records["sub"].IsReparsePoint());
    // Links are told apart from mount points, which carry the same attributes.
    for (const char* link : {"link_to_file", "link_to_folder", "dangling"}) EXPECT_TRUE(records[link].symbolicLink) << link;
    for (const char* other : {"sub", "file.txt", "fifo"}) EXPECT_FALSE(records[other].symbolicLink) << other;
}

TEST_F(FolderEnumeratorTest, RecordsCarryTimes) {
    // Setting a known time first lets the listed lastWriteTime be compared exactly with the value
    // passed in.
    FileTime set = FileTimeFromUnix(1'500'000'000, 250'000'000);
    ASSERT_TRUE(SetLastWriteTime(dir.Path("file.txt"), set));
    auto records = ListFolder(dir.path());
    EXPECT_EQ(records["file.txt"].lastWriteTime, set);
    // Birth time when the file system keeps one, else the last-write time;
    // never empty.
    EXPECT_NE(records["file.txt"].creationTime, 0);
}

TEST_F(FolderEnumeratorTest, GetFindRecordMatchesTheListing) {
    auto records = ListFolder(dir.path());
    // A lookup of one path must give the same attributes and size as the listing. This holds for
    // plain files, folders, links to folders, dangling links and hidden files, so links are
    // described by themselves rather than by their targets.
    for (const char* name : {"file.txt", "sub", "link_to_folder", "dangling", ".hidden"}) {
        FindRecord single;
        ASSERT_TRUE(GetFindRecord(dir.Path(name), single)) << name;
        EXPECT_EQ(single.name, name);
        EXPECT_EQ(single.attributes, records[name].attributes) << name;
        EXPECT_EQ(single.size, records[name].size) << name;
    }
    FindRecord withSlash;
    // A trailing slash is dropped from the reported name.
    ASSERT_TRUE(GetFindRecord(dir.Path("sub/"), withSlash));
    EXPECT_EQ(withSlash.name, "sub");
    // A failed lookup returns INVALID_FILE_ATTRIBUTES and leaves ENOENT in LastError.
    EXPECT_EQ(GetAttributes(dir.Path("nothing")), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(LastError(), ENOENT);
}

// PathExists is true for a dangling link, while FileExists and DirectoryExists follow links to
// their target, so the dangling link is neither. GetFileSize also follows the link, giving the
// target's 5 bytes, and gives -1 for a missing path.
TEST_F(FolderEnumeratorTest, ExistenceFollowsLinks) {
    struct Case {
        const char* name;
        bool path, file, folder;
    };
    const Case cases[] = {
        {"file.txt", true, true, false},     {"sub", true, false, true},       {"link_to_folder", true, false, true},
        {"link_to_file", true, true, false}, {"dangling", true, false, false}, {"nothing", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathExists(dir.Path(c.name)), c.path) << c.name;
        EXPECT_EQ(FileExists(dir.Path(c.name)), c.file) << c.name;
        EXPECT_EQ(DirectoryExists(dir.Path(c.name)), c.folder) << c.name;
    }
    EXPECT_EQ(GetFileSize(dir.Path("link_to_file")), 5);
    EXPECT_EQ(GetFileSize(dir.Path("nothing")), -1);
}

TEST_F(FolderEnumeratorTest, KnownDeviceListsTheSameAndNeverFollowsALink) {
    auto records = ListFolder(dir.path());
    struct stat st;
    ASSERT_EQ(stat(dir.path().c_str(), &st), 0);
    FolderEnumerator plain(dir.path());
    EXPECT_EQ(plain.Device(), static_cast<std::uint64_t>(st.st_dev));

    // Passing the device number up front must list exactly what the plain constructor lists, with
    // the same attributes, size and time for each entry.
    FolderEnumerator known(dir.path(), st.st_dev);
    ASSERT_TRUE(known.IsOpen());
    EXPECT_EQ(known.Device(), static_cast<std::uint64_t>(st.st_dev));
    std::map<std::string, FindRecord> seen;
    FindRecord record;
    while (known.Next(record)) seen[record.name] = record;
    ASSERT_EQ(seen.size(), records.size());
    for (const auto& [name, expected] : records) {
        EXPECT_EQ(seen[name].attributes, expected.attributes) << name;
        EXPECT_EQ(seen[name].size, expected.size) << name;
        EXPECT_EQ(seen[name].lastWriteTime, expected.lastWriteTime) << name;
    }

    // A link put where a folder was is refused, not walked into.
    FolderEnumerator swapped(dir.Path("link_to_folder"), st.st_dev);
    // A refused open reports device 0.
    EXPECT_FALSE(swapped.IsOpen());
    EXPECT_EQ(swapped.Device(), 0u);
}

TEST(FolderEnumerator, FolderLargerThanOneReadIsListedWhole) {
    TempDir dir;
    const std::string padding(60, 'x');
    // 3000 names of 60 padding characters plus a counter make the listing long enough to need more
    // than one read. Every name must still come back exactly once.
    for (int i = 0; i < 3000; ++i) dir.WriteFile(padding + std::to_string(i), "");
    auto records = ListFolder(dir.path());
    ASSERT_EQ(records.size(), 3000u);
    for (int i = 0; i < 3000; ++i) EXPECT_EQ(records.count(padding + std::to_string(i)), 1u) << i;
}

TEST(FolderEnumerator, MountPointInsideTheWalkIsAReparsePoint) {
    // /proc is its own file system below "/".
    FindRecord proc;
    bool found = false;
    // Stops at the first entry named proc, which leaves that entry in proc; if none is found, the
    // ASSERT ends the test.
    FolderEnumerator root("/");
    while (root.Next(proc)) {
        if (proc.name == "proc") {
            found = true;
            break;
        }
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(proc.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    // A direct lookup of the mount point agrees with what the listing of its parent reported.
    EXPECT_EQ(GetAttributes("/proc"), proc.attributes);
    // The root of roots is a plain folder named "/".
    FindRecord rootRecord;
    ASSERT_TRUE(GetFindRecord("/", rootRecord));
    EXPECT_EQ(rootRecord.name, "/");
    // The read-only bit is masked out because whether "/" is writable depends on who runs the
    // tests.
    EXPECT_EQ(rootRecord.attributes & ~FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_DIRECTORY);
}

TEST(FolderEnumerator, MissingFolderReportsItsError) {
    TempDir dir;
    FolderEnumerator missing(dir.Path("nothing"));
    EXPECT_FALSE(missing.IsOpen());
    // The open fails in the constructor and keeps its errno for Error(). Next then returns false
    // without reading.
    EXPECT_EQ(missing.Error(), ENOENT);
    FindRecord record;
    EXPECT_FALSE(missing.Next(record));

    std::string file = dir.WriteFile("file", "x");
    FolderEnumerator notFolder(file);
    // A path that names a file gives ENOTDIR rather than ENOENT.
    EXPECT_EQ(notFolder.Error(), ENOTDIR);
}

TEST(DenyAccessBelow, RefusesReadsOfTheSubtreeOnly) {
    TempDir dir;
    std::string inside = dir.WriteFile("locked/a.txt", "secret");
    std::string sibling = dir.WriteFile("locked2/b.txt", "open");
    // The trailing slash makes the prefix a whole folder, which is why locked2 stays readable.
    test_hooks::DenyAccessBelow(dir.Path("locked/"));

    FolderEnumerator folder(dir.Path("locked"));
    EXPECT_FALSE(folder.IsOpen());
    EXPECT_EQ(folder.Error(), EACCES);
    File file;
    // Read and ReadWrite opens are both refused, and so is CopyFile, which must not leave a copy
    // behind.
    EXPECT_FALSE(file.Open(inside, File::Mode::Read));
    EXPECT_EQ(LastError(), EACCES);
    EXPECT_FALSE(file.Open(inside, File::Mode::ReadWrite));
    std::string bytes;
    EXPECT_FALSE(ReadFileBytes(inside, bytes));
    EXPECT_EQ(LastError(), EACCES);
    EXPECT_FALSE(CopyFile(inside, dir.Path("copy"), false));
    EXPECT_FALSE(PathExists(dir.Path("copy")));

    // A name that merely starts with the same text is not below it.
    EXPECT_TRUE(ReadFileBytes(sibling, bytes));
    EXPECT_EQ(bytes, "open");
    // Listing the parent and writing are unaffected.
    EXPECT_TRUE(FolderEnumerator(dir.path()).IsOpen());
    // Append mode is allowed inside the denied folder, so only reads are blocked.
    EXPECT_TRUE(file.Open(inside, File::Mode::Append));
    file.Close();

    // An empty prefix clears the hook, and the same reads succeed again.
    test_hooks::DenyAccessBelow("");
    EXPECT_TRUE(ReadFileBytes(inside, bytes));
    EXPECT_TRUE(FolderEnumerator(dir.Path("locked")).IsOpen());
}

}  // namespace
}  // namespace tandrel::platform
