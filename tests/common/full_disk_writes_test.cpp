// The writers behind every save (settings, comparison cache, snapshots) on a
// real tmpfs filled to its last block: each says it failed, the previous
// file stays whole, and nothing is left beside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "common/files.h"
#include "common/text_file.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::ReadBytes;
using testing::SmallTmpfs;

// Writes a hidden filler until the file system has no block left.
void FillUp(const SmallTmpfs& fs) {
    std::FILE* filler = std::fopen(fs.Path(".filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {}
    std::fclose(filler);
}

int EntriesIn(const std::string& folder) {
    int entries = 0;
    platform::FolderEnumerator listing(folder);
    platform::FindRecord record;
    while (listing.Next(record)) ++entries;
    return entries;
}

TEST(FullDiskWrites, EverySaveFailsKeepingTheOldFileWhole) {
    struct Case {
        const char* writer;  // the save it stands for
        std::function<bool(const std::string& file)> write;
    };
    const TStringList lines(2000, std::string(60, 'v'));
    const Case cases[] = {
        {"ReplaceTextFile (settings)", [&](const std::string& file) { return ReplaceTextFile(lines, file); }},
        {"TextFileReplacer (comparison cache)",
         [&](const std::string& file) {
             TextFileReplacer out(file);
             for (const std::string& line : lines) out.Add(line);
             return out.Commit();
         }},
        {"WriteFileReplacing (snapshot)",
         [&](const std::string& file) {
             return WriteFileReplacing(file, [&](platform::AtomicFile& out) {
                 for (const std::string& line : lines)
                     if (!out.Write(line)) return false;
                 return true;
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        SmallTmpfs fs("256k");
        TANDREL_REQUIRE_TMPFS(fs);
        const std::string file = fs.Path("kept.ini");
        ASSERT_TRUE(WriteRawFile(file, "old settings\n"));
        FillUp(fs);
        EXPECT_FALSE(c.write(file));
        EXPECT_EQ(ReadBytes(file), "old settings\n");
        EXPECT_EQ(EntriesIn(fs.path()), 2) << "a temporary file was left beside the old one";
        // A first save on a full disk leaves no file at all.
        EXPECT_FALSE(c.write(fs.Path("fresh.ini")));
        EXPECT_FALSE(platform::PathExists(fs.Path("fresh.ini")));
        EXPECT_EQ(EntriesIn(fs.path()), 2);
    }
}

}  // namespace
}  // namespace tandrel
