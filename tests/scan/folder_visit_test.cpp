/*
 * Walks a small folder tree with VisitFolderTree and checks which folders are entered, in what
 * order, and which files each one reports. The Visit helper wraps the visitor's two callbacks:
 * enter records each folder before the optional filter decides, and file files each path under the
 * folder entered last. The fixture builds the tree with a symlink to a second temporary folder and
 * a symlink to a file. The tests cover sorted versus listing order, a refused folder, the two stop
 * flags, and a mounted file system below the root.
 */
#include "scan/folder_visit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/paths.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::TempDir;

// The folders entered, in order, and the files met in each.
struct Visits {
    // Every folder enter was called for, in call order, including folders the filter refused.
    std::vector<std::string> folders;
    // Keyed by the folder entered last when the file came; a folder with no files gets no key,
    // which the refusal test counts on.
    std::map<std::string, std::set<std::string>> files;
};

// An empty enter function lets every folder in; otherwise its answer is passed back to the walk
// unchanged.
Visits Visit(const TStopToken& stop, const std::string& root, std::function<bool(const std::string&)> enter = {},
             SubfolderOrder order = SubfolderOrder::Sorted) {
    Visits visits;
    FolderVisitor visitor;
    visitor.enter = [&](const std::string& folder) {
        visits.folders.push_back(folder);
        // The folder is recorded before the filter is asked, so a refused folder still appears in
        // folders.
        return !enter || enter(folder);
    };
    visitor.file = [&](const std::string& path, const platform::FindRecord& entry) {
        EXPECT_EQ(ExtractFileName(path), entry.name);
        // A file belongs to the folder entered last: each folder's files come
        // before anything below it.
        ASSERT_FALSE(visits.folders.empty());
        // ExtractFilePath keeps the trailing separator, hence the added "/".
        EXPECT_EQ(ExtractFilePath(path), visits.folders.back() + "/") << path;
        visits.files[visits.folders.back()].insert(entry.name);
    };
    FolderWalkOptions options;
    options.order = order;
    VisitFolderTree(stop, root, visitor, std::move(options));
    return visits;
}

class FolderVisitTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.WriteFile("top.txt", "t");
        dir.WriteFile("b/x", "x");
        dir.WriteFile("a/y", "y");
        dir.WriteFile("a/inner/z", "z");
        // These two names differ only in case, and the sorted walk expects "a/Inner" before
        // "a/inner".
        dir.WriteFile("a/Inner/Z", "Z");
        outside.WriteFile("far.txt", "far");
        // A link to a folder outside the tree: the expected results hold neither it nor "far.txt",
        // as a folder or as a file.
        ASSERT_EQ(symlink(outside.path().c_str(), dir.Path("linked").c_str()), 0);
        // A link to a file is reported as an ordinary file under its own name.
        ASSERT_EQ(symlink(dir.Path("top.txt").c_str(), dir.Path("top.link").c_str()), 0);
    }
    TempDir dir, outside;
    TStopToken running;
};

TEST_F(FolderVisitTest, EveryFolderInWalkOrderWithItsFilesAndNoLinkedFolder) {
    const Visits visits = Visit(running, dir.path());
    // Depth-first: each folder comes before its subfolders, and all of them come before its next
    // sibling.
    EXPECT_EQ(visits.folders, (std::vector<std::string>{dir.path(), dir.Path("a"), dir.Path("a/Inner"),
                                                        dir.Path("a/inner"), dir.Path("b")}));
    const std::map<std::string, std::set<std::string>> files{{dir.path(), {"top.link", "top.txt"}},
                                                             {dir.Path("a"), {"y"}},
                                                             {dir.Path("a/Inner"), {"Z"}},
                                                             {dir.Path("a/inner"), {"z"}},
                                                             {dir.Path("b"), {"x"}}};
    EXPECT_EQ(visits.files, files);
    // In listing order the same folders and files, each folder's files first.
    Visits listed = Visit(running, dir.path(), {}, SubfolderOrder::Enumeration);
    std::sort(listed.folders.begin(), listed.folders.end());
    EXPECT_EQ(listed.folders, visits.folders);
    EXPECT_EQ(listed.files, files);
}

TEST_F(FolderVisitTest, AFolderRefusedIsLeftOutWithEverythingBelowIt) {
    // Refusing "a" records it but skips its files and both of its subfolders.
    const Visits visits = Visit(running, dir.path(), [&](const std::string& folder) { return folder != dir.Path("a"); });
    EXPECT_EQ(visits.folders, (std::vector<std::string>{dir.path(), dir.Path("a"), dir.Path("b")}));
    EXPECT_EQ(visits.files.count(dir.Path("a")), 0u);
    EXPECT_EQ(visits.files.count(dir.Path("b")), 1u);
}

TEST_F(FolderVisitTest, AStopEndsTheWalkWhereItIs) {
    TStopToken stopped;
    // A stop set before the start keeps enter from being called even for the root.
    stopped.CancelOperation = true;
    EXPECT_TRUE(Visit(stopped, dir.path()).folders.empty()) << "stopped before it began";
    // Stopped on entering "a": nothing of "a" nor after it.
    TStopToken stop;
    const Visits visits = Visit(stop, dir.path(), [&](const std::string& folder) {
        // Setting the other flag inside enter stops at once: "a" is recorded, but neither its
        // files nor "b" are visited.
        if (folder == dir.Path("a")) stop.AppClosing = true;
        return true;
    });
    EXPECT_EQ(visits.folders, (std::vector<std::string>{dir.path(), dir.Path("a")}));
    EXPECT_EQ(visits.files.size(), 1u);
}

TEST(FolderVisit, AnotherFileSystemIsNotEntered) {
    testing::SmallTmpfs fs;
    TANDREL_REQUIRE_TMPFS(fs);
    ASSERT_TRUE(platform::WriteFileBytes(fs.Path("mounted.txt"), "m"));
    // The root is the folder that holds the mount point, without its trailing separator, so it
    // matches what enter records.
    const std::string root = RemoveTrailingBackslash(ExtractFilePath(fs.path()));
    TStopToken running;
    const Visits visits = Visit(running, root);
    // The mount point is never handed to enter, so the check for another file system comes before
    // the callback, and "mounted.txt" is never met.
    EXPECT_EQ(visits.folders, std::vector<std::string>{root});
    EXPECT_TRUE(visits.files.empty());
}

}  // namespace
}  // namespace tandrel
