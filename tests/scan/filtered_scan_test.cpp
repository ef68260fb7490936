/*
 * Tests the filtered file scan: TFileMask pattern compiling and matching, splitting include and
 * exclude lists, TScan over real trees (several roots, excluded folders, size and date limits,
 * links, unreadable folders), the one-call ScanFiles form, and TThreadScanX running a scan on its
 * own thread. All scans share a TStopToken whose pause, cancel and closing flags stop or hold the
 * walk. The FilteredScan fixture sets a short pause step for each test and resets it after, and
 * its Scan forwards to ScanFiles with the fixture's token. Results are compared as sets of paths
 * relative to the temp folder, so order is checked only where a test says so.
 */
#include "scan/filtered_scan.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/date_time.h"
#include "platform/file_system.h"
#include "scan/scan_model.h"
#include "scan/scan_thread_x.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::TempDir;
using Names = std::set<std::string>;

// Full paths relative to the fixture folder, for readable expectations.
Names Relative(const TFileTypeList& files, const TempDir& dir) {
    // Strips "dir/" from each full name; a file outside the folder fails the check and is still
    // inserted.
    Names names;
    for (const auto& file : files) {
        std::string full = file->FullFileName();
        EXPECT_TRUE(full.starts_with(dir.path() + "/")) << full;
        names.insert(full.substr(dir.path().size() + 1));
    }
    return names;
}

// Calls ScanFiles with the settings in its own order: recursive comes before the masks.
TFileTypeList Scan(TStopToken& stop, const std::string& paths, std::string_view include = "",
                   std::string_view exclude = "", bool recursive = true) {
    return ScanFiles(stop, paths, recursive, include, exclude);
}

void SetModified(const std::string& path, TDateTime time) {
    // Converts the local time to a file time; a failed set fails the test at this path.
    ASSERT_TRUE(platform::SetLastWriteTime(path, LocalDateTimeToFileTime(time))) << path;
}

class FilteredScan : public ::testing::Test {
protected:
    void SetUp() override { test_hooks::SetPauseStepMs(5); }
    void TearDown() override { test_hooks::SetPauseStepMs(0); }
    TFileTypeList Scan(const std::string& paths, std::string_view include = "", std::string_view exclude = "",
                       bool recursive = true) {
        // The member Scan hides the free one, so the call names it fully.
        return tandrel::Scan(stop, paths, include, exclude, recursive);
    }
    TStopToken stop;
};

TEST(FileMask, CompilesPatternsAndMatchesIgnoringCase) {
    struct Case {
        const char* pattern;
        const char* compiled;
        const char* name;
        bool matches;
    };
    // Spaces round a pattern are trimmed; a pattern without "*" is wrapped in "*" at both ends,
    // and brackets turn into "?".
    const Case cases[] = {
        {"*.jpg", "*.jpg", "HOLIDAY.JPG", true},
        {"*.jpg", "*.jpg", "holiday.jpeg", false},
        {"  *.png ", "*.png", "a.png", true},
        // A bare word matches anywhere in the name.
        {"report", "*report*", "annual report 2010.doc", true},
        {"report", "*report*", "REPORT.TXT", true},
        {"report", "*report*", "repo.txt", false},
        // Brackets are no character sets: each stands for any one character.
        {"a[1].txt", "*a?1?.txt*", "a[1].txt", true},
        {"a[1].txt", "*a?1?.txt*", "ab1c.txt", true},
        {"a[1].txt", "*a?1?.txt*", "a1.txt", false},
        {"*.?", "*.?", "main.c", true},
        {"*.?", "*.?", "main.cc", false},
        // "*.*" is every file, also one without an extension.
        {"*.*", "*.*", "Makefile", true},
        {"\xC3\xA4rger", "*\xC3\xA4rger*", "\xC3\x84RGER.txt", true},  // "ärger" finds "ÄRGER.txt"
        {"?rger", "*?rger*", "\xC3\x84rger", true},                    // "?" is one code point
    };
    for (const Case& c : cases) {
        TFileMask mask(c.pattern);
        EXPECT_EQ(mask.Mask(), c.compiled) << c.pattern;
        // Mask() gives the compiled form; Matches tests one whole name against it.
        EXPECT_EQ(mask.Matches(c.name), c.matches) << c.pattern << " / " << c.name;
    }
}

TEST(SetInclusions, SplitsTrimsAndDropsEmptyItems) {
    struct Case {
        const char* text;
        TStringList patterns;
    };
    const Case cases[] = {
        {"*.jpg; *.png", {"*.jpg", "*.png"}},
        {"", {}},
        {" ; ;", {}},
        {"thumb;", {"thumb"}},
        // An empty item would match every name; it is dropped wherever it stands.
        {"*.tmp;;*.bak", {"*.tmp", "*.bak"}},
        {"; *.txt", {"*.txt"}},
    };
    TStopToken stop;
    for (const Case& c : cases) {
        TScan scan(stop);
        // The same text goes to both lists, so both must split it alike.
        scan.SetInclusions(c.text, c.text);
        EXPECT_EQ(scan.includeAr, c.patterns) << c.text;
        EXPECT_EQ(scan.excludeAr, c.patterns) << c.text;
    }
}

TEST_F(FilteredScan, IncludeAndExcludePatternsOverATree) {
    TempDir dir;
    for (const char* name : {"a.jpg", "B.PNG", "thumb_a.jpg", "notes.txt", "sub/c.jpg", "sub/Thumbnail.png",
                             "sub/deeper/d.png", "sub/deeper/e.gif"})
        dir.WriteFile(name, "xx");

    // "thumb" excludes thumb_a.jpg and sub/Thumbnail.png, ignoring case; notes.txt and e.gif match
    // no include.
    EXPECT_EQ(Relative(Scan(dir.path(), "*.jpg; *.png", "thumb"), dir),
              (Names{"a.jpg", "B.PNG", "sub/c.jpg", "sub/deeper/d.png"}));
    // An empty item in the exclude list does not drop every file.
    EXPECT_EQ(Relative(Scan(dir.path(), "", "*.gif;;*.txt"), dir),
              (Names{"a.jpg", "B.PNG", "thumb_a.jpg", "sub/c.jpg", "sub/Thumbnail.png", "sub/deeper/d.png"}));
    // Nor does one in the include list let every file in.
    EXPECT_EQ(Relative(Scan(dir.path(), "*.gif;;", ""), dir), (Names{"sub/deeper/e.gif"}));
}

TEST_F(FilteredScan, RecordsStatisticsAndDepthFirstOrder) {
    TempDir dir;
    dir.WriteFile("top1.txt", "1");
    dir.WriteFile("top2.txt", "22");
    dir.WriteFile("a/a1.txt", "333");
    dir.WriteFile("a/x/ax1.txt", "4444");
    dir.WriteFile("b/b1.txt", "55555");
    dir.MakeFolder("a/empty");
    const TDateTime when = EncodeDateTime(2021, 6, 15, 10, 20, 30, 0);
    SetModified(dir.Path("a/a1.txt"), when);

    TScan scan(stop);
    scan.paths = dir.path();
    scan.flagRecursive = true;
    std::vector<std::string> entered1, entered2;
    scan.CallBack1 = [&](const std::string& d) { entered1.push_back(d); };
    scan.CallBack2 = [&](const std::string& d) { entered2.push_back(d); };
    scan.Scan();

    EXPECT_EQ(scan.rootStatistics.FilesCount, 5);
    EXPECT_EQ(scan.rootStatistics.DirectoriesCount, 4);  // a, a/x, a/empty, b
    // 1 + 2 + 3 + 4 + 5 = 15 bytes.
    EXPECT_EQ(scan.rootStatistics.Size, 15);
    ASSERT_EQ(scan.tempFilesAr.size(), 5u);

    std::map<std::string, const TFileType*> byName;
    for (const auto& f : scan.tempFilesAr) byName[f->FileName] = f.get();
    const TFileType& a1 = *byName.at("a1.txt");
    // Path is the folder with a trailing "/".
    EXPECT_EQ(a1.Path, dir.Path("a/"));
    EXPECT_EQ(a1.Size, 3);
    // The tolerance is a hundredth of a second, in days.
    EXPECT_NEAR(a1.DateM, when, 1.0 / 86400 / 100);
    EXPECT_TRUE(a1.CheckSumK.empty());
    EXPECT_EQ(a1.PointerX, 0);

    // Both callbacks see every folder with its "/", each folder before its
    // subtree and every subtree in one piece.
    EXPECT_EQ(entered1, entered2);
    // root, a, a/x, a/empty and b.
    ASSERT_EQ(entered1.size(), 5u);
    EXPECT_EQ(entered1.front(), dir.path() + "/");
    for (std::size_t i = 0; i < entered1.size(); ++i) {
        // j skips the entries inside entered1[i]; any later entry still inside it would mean its
        // subtree was split.
        std::size_t j = i + 1;
        while (j < entered1.size() && entered1[j].starts_with(entered1[i])) ++j;
        for (std::size_t k = j; k < entered1.size(); ++k) EXPECT_FALSE(entered1[k].starts_with(entered1[i]));
    }
    // The files come in the order their folders were entered, each folder's
    // files together.
    std::vector<std::string> fileFolders;
    for (const auto& f : scan.tempFilesAr)
        if (fileFolders.empty() || fileFolders.back() != f->Path) fileFolders.push_back(f->Path);
    std::vector<std::string> enteredWithFiles;
    for (const std::string& d : entered1)
        if (std::count(fileFolders.begin(), fileFolders.end(), d)) enteredWithFiles.push_back(d);
    EXPECT_EQ(fileFolders, enteredWithFiles);
}

TEST_F(FilteredScan, RootsAreScannedOnceAndExclusionsSkipWholeTrees) {
    TempDir dir;
    for (const char* name : {"data/f.txt", "data/Sub/s.txt", "data/Cache/c.txt", "data/Cache/inner/i.txt",
                             "data/mytemp/t1.txt", "data/temp/t2.txt", "data/temporary/t3.txt", "other/o.txt"})
        dir.WriteFile(name, "x");
    const std::string data = dir.Path("data"), sub = dir.Path("data/Sub"), other = dir.Path("other");
    const Names allData{"data/f.txt",         "data/Sub/s.txt",   "data/Cache/c.txt",     "data/Cache/inner/i.txt",
                        "data/mytemp/t1.txt", "data/temp/t2.txt", "data/temporary/t3.txt"};

    struct Case {
        std::string paths;
        Names expected;
    };
    const std::vector<Case> cases = {
        {sub + ";" + data, allData},
        {data + ";" + sub, allData},  // a root inside an earlier root is not listed twice either
        {data + "; " + data + "/", allData},
        {" " + sub + " ;;" + dir.Path("missing"), {"data/Sub/s.txt"}},
        {data + ";" + other,
         [&] {
             Names n = allData;
             n.insert("other/o.txt");
             return n;
         }()},
        {data + ";-" + dir.Path("data/Cache"),
         {"data/f.txt", "data/Sub/s.txt", "data/mytemp/t1.txt", "data/temp/t2.txt", "data/temporary/t3.txt"}},
        // A fragment skips every folder with a path component ending in it.
        {data + ";-temp",
         {"data/f.txt", "data/Sub/s.txt", "data/Cache/c.txt", "data/Cache/inner/i.txt", "data/temporary/t3.txt"}},
        {data + ";-" + data, {}},
    };
    for (const Case& c : cases) {
        TFileTypeList files = Scan(c.paths);
        EXPECT_EQ(files.size(), c.expected.size()) << c.paths;  // no file twice
        EXPECT_EQ(Relative(files, dir), c.expected) << c.paths;
    }
}

TEST_F(FilteredScan, RootsAndExcludedFoldersAreFoldersByteForByte) {
    // Folders that differ only in case, or by a longer last name.
    TempDir dir;
    for (const char* name : {"a/photos/p.jpg", "a/photos/Cache/c.jpg", "a/photos/cache/c2.jpg", "a/Photos/P.jpg",
                             "a/photosX/x.jpg", "a/Temp/t.jpg"})
        dir.WriteFile(name, "x");
    const std::string a = dir.Path("a"), lower = dir.Path("a/photos"), upper = dir.Path("a/Photos");
    const Names photos{"a/photos/p.jpg", "a/photos/Cache/c.jpg", "a/photos/cache/c2.jpg"};
    struct Case {
        std::string paths;
        Names expected;
    };
    const std::vector<Case> cases = {
        {lower, photos},
        // Two roots that differ in case are two roots, each listed once.
        {lower + ";" + upper, {"a/photos/p.jpg", "a/photos/Cache/c.jpg", "a/photos/cache/c2.jpg", "a/Photos/P.jpg"}},
        {upper + ";" + lower, {"a/photos/p.jpg", "a/photos/Cache/c.jpg", "a/photos/cache/c2.jpg", "a/Photos/P.jpg"}},
        // An excluded folder is that folder: not its namesake in other case, not a longer name.
        {a + ";-" + lower, {"a/Photos/P.jpg", "a/photosX/x.jpg", "a/Temp/t.jpg"}},
        {lower + ";-" + dir.Path("a/photos/Cache"), {"a/photos/p.jpg", "a/photos/cache/c2.jpg"}},
        // A fragment is a pattern typed to match anywhere, ignoring case.
        {a + ";-temp",
         {"a/photos/p.jpg", "a/photos/Cache/c.jpg", "a/photos/cache/c2.jpg", "a/Photos/P.jpg", "a/photosX/x.jpg"}},
        {a + ";-CACHE", {"a/photos/p.jpg", "a/Photos/P.jpg", "a/photosX/x.jpg", "a/Temp/t.jpg"}},
    };
    for (const Case& c : cases) {
        TFileTypeList files = Scan(c.paths);
        EXPECT_EQ(files.size(), c.expected.size()) << c.paths;
        EXPECT_EQ(Relative(files, dir), c.expected) << c.paths;
    }
}

TEST_F(FilteredScan, ListedFilesCarryTheFileBehindTheirName) {
    TempDir dir;
    const std::string one = dir.WriteFile("one.txt", "same file");
    dir.WriteFile("other.txt", "same file");
    // A hard link: the same device and inode as one.txt.
    ASSERT_EQ(link(one.c_str(), dir.Path("second name.txt").c_str()), 0);
    ASSERT_EQ(symlink(one.c_str(), dir.Path("link.txt").c_str()), 0);
    std::map<std::string, const TFileType*> byName;
    TFileTypeList files = Scan(dir.path());
    for (const auto& file : files) byName[file->FileName] = file.get();
    // one, other, second name and the link: four entries.
    ASSERT_EQ(byName.size(), 4u);
    struct stat st;
    ASSERT_EQ(stat(one.c_str(), &st), 0);
    for (const char* name : {"one.txt", "second name.txt"}) {
        EXPECT_EQ(byName[name]->Device, st.st_dev) << name;
        EXPECT_EQ(byName[name]->Inode, st.st_ino) << name;
        EXPECT_FALSE(byName[name]->SymbolicLink) << name;
    }
    // Same content, but a different file.
    EXPECT_NE(byName["other.txt"]->Inode, st.st_ino);
    // The link is listed as itself.
    EXPECT_TRUE(byName["link.txt"]->SymbolicLink);
    EXPECT_NE(byName["link.txt"]->Inode, st.st_ino);
}

TEST_F(FilteredScan, NonRecursiveCountsSubfoldersWithoutEnteringThem) {
    TempDir dir;
    dir.WriteFile("top.txt", "x");
    dir.WriteFile("one/inner.txt", "x");
    dir.MakeFolder("two");
    TScan scan(stop);
    scan.paths = dir.path();
    // flagRecursive is left unset, so subfolders are counted but not entered.
    scan.Scan();
    EXPECT_EQ(Relative(scan.tempFilesAr, dir), (Names{"top.txt"}));
    // one and two, though neither is entered.
    EXPECT_EQ(scan.rootStatistics.DirectoriesCount, 2);
}

TEST_F(FilteredScan, LinkedFoldersAreNeitherCountedNorFollowed) {
    TempDir dir, outside;
    dir.WriteFile("tree/own.txt", "x");
    outside.WriteFile("far/away.txt", "x");
    // One link points outside the tree, the other back at the tree itself.
    ASSERT_EQ(symlink(outside.Path("far").c_str(), dir.Path("tree/link").c_str()), 0);
    ASSERT_EQ(symlink(dir.Path("tree").c_str(), dir.Path("tree/loop").c_str()), 0);
    TScan scan(stop);
    scan.paths = dir.Path("tree");
    scan.flagRecursive = true;
    scan.Scan();
    EXPECT_EQ(Relative(scan.tempFilesAr, dir), (Names{"tree/own.txt"}));
    // Neither link is counted as a folder, and nothing behind them is listed.
    EXPECT_EQ(scan.rootStatistics.DirectoriesCount, 0);
}

TEST_F(FilteredScan, UnreadableFolderIsSkippedAndSiblingsListed) {
    TempDir dir;
    dir.WriteFile("a/a.txt", "x");
    dir.WriteFile("locked/l.txt", "x");
    dir.WriteFile("z/z.txt", "x");
    platform::test_hooks::DenyAccessBelow(dir.Path("locked"));
    TFileTypeList files = Scan(dir.path());
    // Lifted here at once, since this fixture's TearDown does not clear it.
    platform::test_hooks::DenyAccessBelow("");
    EXPECT_EQ(Relative(files, dir), (Names{"a/a.txt", "z/z.txt"}));
}

TEST_F(FilteredScan, SizeLimits) {
    TempDir dir;
    dir.WriteFile("s0", "");
    dir.WriteFile("s1", "1");
    dir.WriteFile("s10", std::string(10, 'x'));
    dir.WriteFile("s100", std::string(100, 'x'));
    struct Case {
        std::int64_t min, max;
        Names expected;
    };
    const Case cases[] = {
        {0, 0, {"s0", "s1", "s10", "s100"}},
        {1, 0, {"s1", "s10", "s100"}},  // empty files skipped, no upper limit
        {0, 10, {"s0", "s1", "s10"}},
        {10, 10, {"s10"}},
        {11, 99, {}},
    };
    for (const Case& c : cases) {
        TScan scan(stop);
        scan.paths = dir.path();
        scan.UnitFsMinSize = c.min;
        scan.UnitFsMaxSize = c.max;
        scan.Scan();
        EXPECT_EQ(Relative(scan.tempFilesAr, dir), c.expected) << c.min << ".." << c.max;
        std::int64_t total = 0;
        for (const auto& f : scan.tempFilesAr) total += f->Size;
        // Statistics count only the files listed, not every file seen.
        EXPECT_EQ(scan.rootStatistics.Size, total);
        EXPECT_EQ(scan.rootStatistics.FilesCount, static_cast<int>(c.expected.size()));
    }
}

TEST_F(FilteredScan, DateLimits) {
    TempDir dir;
    const TDateTime jan = EncodeDateTime(2020, 1, 10, 12, 0, 0, 0);
    const TDateTime jun = EncodeDateTime(2020, 6, 10, 12, 0, 0, 0);
    const TDateTime dec = EncodeDateTime(2020, 12, 10, 12, 0, 0, 0);
    SetModified(dir.WriteFile("jan", "x"), jan);
    SetModified(dir.WriteFile("jun", "x"), jun);
    SetModified(dir.WriteFile("dec", "x"), dec);
    struct Case {
        TDateTime min, max;
        Names expected;
    };
    const Case cases[] = {
        {0, 0, {"jan", "jun", "dec"}}, {0.1, 0.1, {"jan", "jun", "dec"}},  // 0.1 or less is no limit
        {jun, 0, {"jun", "dec"}},                                          // both ends are inclusive
        {0, jun, {"jan", "jun"}},      {jun - 1, jun + 1, {"jun"}},
    };
    for (const Case& c : cases) {
        TScan scan(stop);
        scan.paths = dir.path();
        scan.UnitFsMinDate = c.min;
        scan.UnitFsMaxDate = c.max;
        scan.Scan();
        EXPECT_EQ(Relative(scan.tempFilesAr, dir), c.expected) << c.min << ".." << c.max;
    }
}

// A folder on tmpfs, which keeps file times far outside what ext4 can store.
class ShmDir {
public:
    ShmDir() {
        // mkdtemp fills in the X's; when it fails the path stays empty and the test skips.
        char pattern[] = "/dev/shm/tandrel_test_XXXXXX";
        if (mkdtemp(pattern)) path_ = pattern;
    }
    ~ShmDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TEST_F(FilteredScan, FileWithUnknownTimeIsListedButOutsideAnyDateWindow) {
    ShmDir dir;
    if (dir.path().empty()) GTEST_SKIP() << "no /dev/shm";
    const std::string farFuture = dir.path() + "/far_future";
    ASSERT_TRUE(platform::WriteFileBytes(farFuture, "x"));
    // UTIME_OMIT leaves the access time; only the modification time is set.
    const timespec times[2] = {{0, UTIME_OMIT}, {50'000'000'000LL, 0}};  // the year 3554
    ASSERT_EQ(utimensat(AT_FDCWD, farFuture.c_str(), times, 0), 0);
    struct stat st {};
    // Skips when the file system did not keep the time exactly.
    if (stat(farFuture.c_str(), &st) != 0 || st.st_mtime != 50'000'000'000LL) GTEST_SKIP() << "time not kept";

    TScan scan(stop);
    scan.paths = dir.path();
    scan.Scan();
    ASSERT_EQ(scan.tempFilesAr.size(), 1u);
    // A time outside the date range comes back as 0, yet the file is still listed.
    EXPECT_EQ(scan.tempFilesAr[0]->DateM, 0);

    // With any upper date set, the zero date falls outside the window and the file drops out.
    scan.UnitFsMaxDate = EncodeDateTime(2999, 1, 1, 0, 0, 0, 0);
    scan.Scan();
    EXPECT_TRUE(scan.tempFilesAr.empty());
}

TEST_F(FilteredScan, OneCallFormPassesEveryFolderToItsCallback) {
    TempDir dir;
    dir.WriteFile("a.log", "x");
    dir.WriteFile("sub/b.log", "x");
    dir.WriteFile("sub/c.txt", "x");
    std::vector<std::string> entered;
    TFileTypeList files =
        ScanFiles(stop, dir.path(), true, "*.log", "", [&](const std::string& d) { entered.push_back(d); });
    EXPECT_EQ(Relative(files, dir), (Names{"a.log", "sub/b.log"}));
    // Every folder entered reaches the callback with its "/", including sub, whose c.txt is
    // filtered out.
    EXPECT_EQ(entered, (std::vector<std::string>{dir.path() + "/", dir.Path("sub/")}));
}

void MakeFiles(const TempDir& dir, int count) {
    // count files in the folder plus sub/inner: count + 1 in all.
    for (int i = 0; i < count; ++i) dir.WriteFile("f" + std::to_string(i), "x");
    dir.WriteFile("sub/inner", "x");
}

// Polls threadRunning every 5 ms until it clears or the limit passes; true only if the thread
// stopped.
bool WaitUntilStopped(const TThreadScanX& thread, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (thread.threadRunning && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !thread.threadRunning;
}

// Waits until a worker sleeps in its pause; false when none does in time.
bool WaitUntilPaused(const TStopToken& stop) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (stop.PausedWorkers() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return stop.PausedWorkers() > 0;
}

TEST_F(FilteredScan, ThreadRunsTheScanWithItsSettings) {
    TempDir dir;
    dir.WriteFile("small.dat", "1");
    dir.WriteFile("keep.dat", "12345");
    dir.WriteFile("big.dat", std::string(50, 'x'));
    dir.WriteFile("skip.tmp", "12345");
    dir.WriteFile("sub/deep.dat", "123");
    std::vector<std::string> entered;
    TThreadScanX thread(stop);
    // -sub excludes the subfolder and *.tmp the .tmp file, and 2 to 10 bytes drops small.dat (1)
    // and big.dat (50), leaving keep.dat.
    thread.Init(dir.path() + ";-sub", true, "*.dat;*.tmp", "*.tmp", 2, 10,
                [&](const std::string& d) { entered.push_back(d); });
    thread.Start();
    ASSERT_TRUE(WaitUntilStopped(thread, std::chrono::seconds(10)));
    thread.WaitFor();
    EXPECT_FALSE(thread.Failed());
    EXPECT_EQ(Relative(thread.tempFilesAr, dir), (Names{"keep.dat"}));
    EXPECT_EQ(thread.rootStatistics.FilesCount, 1);
    // sub is counted as a folder, and the callback sees it, though none of its files are listed.
    EXPECT_EQ(thread.rootStatistics.DirectoriesCount, 1);
    EXPECT_EQ(thread.rootStatistics.Size, 5);
    EXPECT_EQ(entered, (std::vector<std::string>{dir.path() + "/", dir.Path("sub/")}));
}

TEST_F(FilteredScan, PauseHoldsTheWorkerAndCancelEndsItWithWhatWasFound) {
    TempDir dir;
    MakeFiles(dir, 20);
    // Set before Start, so the worker pauses early in its walk.
    stop.PauseOperation = true;
    TThreadScanX thread(stop);
    thread.Init(dir.path(), true, "", "", 0, 0, {});
    thread.Start();
    ASSERT_TRUE(WaitUntilPaused(stop));
    EXPECT_TRUE(thread.threadRunning);
    stop.CancelOperation = true;
    // The cancel reaches the paused worker, which ends without resuming the walk.
    ASSERT_TRUE(WaitUntilStopped(thread, std::chrono::seconds(2)));
    thread.WaitFor();
    // It paused after the first file and never went on.
    EXPECT_EQ(thread.tempFilesAr.size(), 1u);
    EXPECT_EQ(thread.rootStatistics.FilesCount, 1);
}

TEST_F(FilteredScan, ResumeAfterPauseFinishesTheScan) {
    TempDir dir;
    MakeFiles(dir, 20);
    stop.PauseOperation = true;
    TThreadScanX thread(stop);
    thread.Init(dir.path(), true, "", "", 0, 0, {});
    thread.Start();
    ASSERT_TRUE(WaitUntilPaused(stop));
    EXPECT_TRUE(thread.threadRunning);
    stop.PauseOperation = false;
    ASSERT_TRUE(WaitUntilStopped(thread, std::chrono::seconds(10)));
    thread.WaitFor();
    // 20 files plus sub/inner.
    EXPECT_EQ(thread.tempFilesAr.size(), 21u);
}

TEST_F(FilteredScan, CancelStopsAtTheNextFileAndAStaleCancelIsCleared) {
    TempDir dir;
    MakeFiles(dir, 20);
    TScan scan(stop);
    scan.paths = dir.path();
    scan.flagRecursive = true;
    int entered = 0;
    // Cancel as the subfolder is entered: nothing more is listed after it.
    scan.CallBack1 = [&](const std::string& d) {
        ++entered;
        if (d.ends_with("/sub/")) stop.CancelOperation = true;
    };
    scan.Scan();
    // The 20 root files are listed before sub is entered; sub/inner is not.
    EXPECT_EQ(scan.tempFilesAr.size(), 20u);
    EXPECT_EQ(entered, 2);

    // The flag is left set; the next scan starts afresh.
    ASSERT_TRUE(stop.CancelOperation);
    // The new scan lists all 21 files though the flag is still set, so the scan clears it when it
    // starts.
    EXPECT_EQ(Scan(dir.path()).size(), 21u);
}

TEST_F(FilteredScan, ClosingTheApplicationStopsTheScan) {
    TempDir dir;
    MakeFiles(dir, 5);
    // Set before the scan, so it lists nothing.
    stop.AppClosing = true;
    EXPECT_TRUE(Scan(dir.path()).empty());
}

}  // namespace
}  // namespace tandrel
