#include "compare/emptied_folders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::TempDir;

// Files were deleted from nest/deeper, keep and the root. The clean-up
// offers what that emptied, parents included, and no other empty folder.
TEST(EmptiedFolders, ListsWhatTheDeletesEmptiedAndRemovesOnlyThat) {
    TempDir dir;
    dir.MakeFolder("L/nest/deeper");
    dir.MakeFolder("L/nest/also-empty");  // empty, but nest goes only with it
    dir.MakeFolder("L/emptyL");            // empty before: not the comparison's
    dir.WriteFile("L/keep/other.txt", "x");
    dir.MakeFolder("L/keep/was-empty");
    dir.MakeFolder("L/Nest");  // another folder than nest
    const std::string root = dir.Path("L") + "/";
    const std::vector<std::string> deletedFrom = {root + "nest/deeper/", root + "keep/", root, root + "nest/deeper",
                                                  dir.Path("elsewhere") + "/"};

    const std::vector<std::string> found = FoldersEmptiedBelow(root, deletedFrom);
    EXPECT_EQ(found, (std::vector<std::string>{root + "nest/deeper/"}))
        << "nest still holds also-empty, which no delete emptied";

    platform::RemoveFolder(root + "nest/also-empty");
    const std::vector<std::string> again = FoldersEmptiedBelow(root, deletedFrom);
    EXPECT_EQ(again, (std::vector<std::string>{root + "nest/", root + "nest/deeper/"}));

    // Something put into a listed folder meanwhile keeps it and its parents.
    dir.WriteFile("L/nest/deeper/new.txt", "n");
    EXPECT_EQ(RemoveEmptiedFolders(again), 0);
    platform::DeleteFile(root + "nest/deeper/new.txt");
    EXPECT_EQ(RemoveEmptiedFolders(again), 2);
    EXPECT_FALSE(platform::DirectoryExists(root + "nest"));
    for (const char* stays : {"emptyL", "Nest", "keep/was-empty", "keep/other.txt"})
        EXPECT_TRUE(platform::PathExists(root + stays)) << stays;

    // Everything below the root emptied: the root itself stays.
    TempDir other;
    other.MakeFolder("r/x");
    const std::string r = other.Path("r") + "/";
    EXPECT_EQ(FoldersEmptiedBelow(r, {r + "x/", r}), (std::vector<std::string>{r + "x/"}));
}

}  // namespace
}  // namespace tandrel
