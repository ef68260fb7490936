#pragma once
// The duplicate finder: collects the files of one or more folder trees,
// groups files of identical content and keeps the groups on the records
// themselves (a group number and a group key). Saved per set of folders so a
// later run can reopen them.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/integer_list_x.h"
#include "common/types.h"
#include "common/worker_thread.h"
#include "compare/compare_cache.h"
#include "scan/filtered_scan.h"
#include "scan/scan_model.h"

namespace tandrel {

// One collected file. Its name, folder and group key live in the
// TDuplicateList that holds it: a million files must not cost a heap object
// and three strings each.
class TFileEntryDuplicates {
public:
    std::int64_t Size = 0;
    TDateTime DateM = 0;  // local last-write time when collected; 0 for imported files
    bool Processed = false;
    int DuplicateGroupId = 0;  // 0 = in no group, else from 1001 upward
    // The file behind the name (0 when unknown). Names of one file, hard
    // links or one folder reached twice, are one copy: never duplicates of
    // each other, counted once, and deleting one of them frees nothing.
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    bool SameFile(const TFileEntryDuplicates& other) const {
        return Inode != 0 && Inode == other.Inode && Device == other.Device;
    }

    // Both empty once the file was deleted through the finder.
    std::string_view FileName() const { return deleted_ ? std::string_view() : RawName(); }
    // Its folder, ending in "/".
    const std::string& Path() const { return deleted_ || !folder_ ? EmptyText() : *folder_; }
    std::string FullFileName() const;
    bool Deleted() const { return deleted_; }

    // The group key; empty until compared. Made on demand: equal keys are
    // told apart without making them with SameKey and KeyIs.
    std::string Checksum() const;
    bool HasKey() const { return keyKind_ != KeyKind::None; }
    // Checksum() == other.Checksum().
    bool SameKey(const TFileEntryDuplicates& other) const;
    // Checksum() == key.
    bool KeyIs(std::string_view key) const;
    // The key of a group whose first file is first (DuplicateGroupKey), which
    // must be held by the same list. It stays the same when first is deleted.
    void SetKey(const TFileEntryDuplicates& first) {
        key_ = &first;
        // A deleted file's key holds no path, and gets none back.
        keyKind_ = first.deleted_ ? KeyKind::SizeOnly : KeyKind::First;
    }
    void ClearKey() {
        key_ = nullptr;
        keyKind_ = KeyKind::None;
    }
    // Empties its name, folder, key and group.
    void MarkDeleted() {
        deleted_ = true;
        ClearKey();
        DuplicateGroupId = 0;
    }

private:
    friend class TDuplicateList;
    friend std::string DuplicateGroupKey(const TFileEntryDuplicates& first);
    enum class KeyKind : std::uint8_t { None, First, SizeOnly, Text };
    static const std::string& EmptyText();
    std::string_view RawName() const { return {name_, nameSize_}; }
    const std::string& RawPath() const { return folder_ ? *folder_ : EmptyText(); }
    std::string FullFileNameRaw() const;
    // RawPath() + RawName() == text.
    bool RawFullNameIs(std::string_view text) const;

    const char* name_ = "";                // in the list's name arena
    const std::string* folder_ = nullptr;  // in the list's folder table
    const void* key_ = nullptr;            // the first file (First, SizeOnly) or a string of the list (Text)
    std::uint32_t nameSize_ = 0;
    KeyKind keyKind_ = KeyKind::None;
    bool deleted_ = false;
};

// The duplicate list: records in blocks that never move, names in an arena,
// one string per folder shared by its files, and the loaded group keys once
// per group. Positions are indices; records stay where they are while the
// list grows and when it is moved.
class TDuplicateList {
public:
    TDuplicateList() = default;
    TDuplicateList(TDuplicateList&&) noexcept = default;
    TDuplicateList& operator=(TDuplicateList&&) noexcept = default;
    TDuplicateList(const TDuplicateList&) = delete;
    TDuplicateList& operator=(const TDuplicateList&) = delete;

    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    TFileEntryDuplicates& operator[](std::size_t i) { return records_[i]; }
    const TFileEntryDuplicates& operator[](std::size_t i) const { return records_[i]; }
    auto begin() { return records_.begin(); }
    auto end() { return records_.end(); }
    auto begin() const { return records_.begin(); }
    auto end() const { return records_.end(); }

    // Appends a file; folder ends in "/" (a folder equal to the one added last
    // is shared with it).
    TFileEntryDuplicates& Add(std::string_view name, std::string_view folder, std::int64_t size, TDateTime dateM);
    // Gives the entry key as its group key (a key equal to the one given
    // last is shared with it).
    void SetKeyText(TFileEntryDuplicates& entry, std::string_view key);
    void clear();

private:
    static constexpr std::size_t kNameBlock = 64 * 1024;
    const char* StoreName(std::string_view name);

    std::deque<TFileEntryDuplicates> records_;
    std::vector<std::unique_ptr<char[]>> nameBlocks_;
    std::size_t nameBlockLeft_ = 0;
    char* nameNext_ = nullptr;
    std::deque<std::string> folders_;
    std::deque<std::string> keyTexts_;
};

// The row index value that opens a group in the shown rows.
inline constexpr int kGroupSeparatorRow = -100;
// The smallest file the finder collects when no size limit is given.
inline constexpr std::int64_t kDuplicateMinSize = 1024;
inline constexpr int kFirstGroupId = 1001;

// "tandrel_cache_" and the folder specification with every character other
// than blank, "'+,-.", digits, letters, "[]^_~" made "_", runs of "__"
// collapsed and a trailing "_" removed.
std::string DuplicatesBaseName(std::string_view folders);
// The ".filelist" and ".results" of a folder specification in the settings folder.
std::string DuplicatesFileListFile(std::string_view folders);
std::string DuplicatesResultsFile(std::string_view folders);
// The log of files deleted through the finder, in the settings folder.
std::string DeletedFilesLogFile();
// Appends "yyyy-mm-dd hh:nn:ss: deleting PATH" to the log.
void LogDeletedFile(const std::string& path);

// The key of a group whose first file is first: its size with thousands
// separators padded with blanks to 16 characters, a blank, its full path.
std::string DuplicateGroupKey(const TFileEntryDuplicates& first);

// The device and inode behind a name that was listed without them (a saved
// list); false when no file (a folder or a link is none) is there.
bool FileIdentity(const std::string& path, std::uint64_t& device, std::uint64_t& inode);

// Whether a file whose folder is fileFolder lies in folder (both with "/"),
// or below it with subfolders: whole folder names, byte for byte, so
// /a/photos/ holds neither /a/photosX/ nor /a/Photos/.
bool InFolder(std::string_view fileFolder, std::string_view folder, bool subfolders);

// Duplicate order: Size descending, then Path in folder path order, then
// FileName ignoring case. Negative when a goes first.
int CompareDuplicates(const TFileEntryDuplicates& a, const TFileEntryDuplicates& b);

// "Files: 12 ( 3.00MB ) , Unique files: 4 ( 1.00MB )".
std::string DuplicatesSummaryText(int files, std::int64_t totalSize, int groups, std::int64_t uniqueSize);

// The shown rows of the group filter and their totals. The totals count
// files on disk: names of one file are one file.
struct TDuplicateRows {
    std::vector<int> rows;  // positions in the duplicate list; kGroupSeparatorRow opens a group
    int files = 0;
    int groups = 0;
    std::int64_t totalSize = 0;
    std::int64_t uniqueSize = 0;
    std::string Summary() const { return DuplicatesSummaryText(files, totalSize, groups, uniqueSize); }
};

struct TGroupFilterOptions {
    std::string filter;  // words over full paths ("-word" excludes)
    bool matchFilename = false;
    bool matchParentFolderName = false;
};

// One pair of folders holding copies of the same files.
struct FileGroupStats {
    std::string Path1, Path2;
    std::int64_t Size1 = 0;
    int Files1 = 0;
    std::int64_t Size2 = 0;
    int Files2 = 0;
    std::int64_t IdentSize = 0;
    int IdentFiles = 0;
    float S1 = 0, S2 = 0, F1 = 0, F2 = 0;
};

// Counts of one search, shown as "Cache" and "Disk": the pair verdicts that
// came from the comparison cache, and the files whose content was read.
struct TDuplicateCounters {
    int fromCache = 0;
    int fromDisk = 0;
    int unreadable = 0;  // listed files that could not be read as listed: in no group
};

// One group a running search has finished: positions in the duplicate list
// in index-list order, and how many files on disk they are (names of one
// file count once).
struct TFoundGroup {
    std::vector<int> members;
    int files = 0;
};

// The groups a running search has finished, for a window that shows them
// while the search goes on. The search adds each group whole, once all its
// members are known, so a reader never sees half of one; group k (from 0)
// gets the number kFirstGroupId + k when the search ends.
class TFoundGroups {
public:
    void Clear() {
        std::lock_guard lock(mutex_);
        groups_.clear();
    }
    // The finished groups of one size, in the order of their first members;
    // a group of fewer than two files is none.
    void Add(std::vector<TFoundGroup> groups) {
        std::lock_guard lock(mutex_);
        for (auto& group : groups)
            if (group.files >= 2) groups_.push_back(std::move(group));
    }
    std::size_t Count() const {
        std::lock_guard lock(mutex_);
        return groups_.size();
    }
    // Copies of the groups from index from on.
    std::vector<TFoundGroup> From(std::size_t from) const {
        std::lock_guard lock(mutex_);
        if (from >= groups_.size()) return {};
        return {groups_.begin() + static_cast<std::ptrdiff_t>(from), groups_.end()};
    }

private:
    mutable std::mutex mutex_;
    std::vector<TFoundGroup> groups_;
};

// Adds files[from] onwards to list, for a scan that hands its files over as it
// lists them (TThreadScanX::OnFilesListed), so the scan's own list never
// holds them all. Symbolic links are left out: a link is no copy of its
// target, and deleting the target behind it would leave it dangling.
void AddListedFiles(TDuplicateList& list, const TFileTypeList& files, std::size_t from);

class TDuplicateFinder {
public:
    // Stops and pauses through model, publishes progress in its ProgressText.
    TDuplicateFinder(ScanModel& model, TCompareCache& cache) : model_(model), cache_(cache) {}

    TDuplicateList Entries;               // the duplicate list
    TIntegerListX duplicateFilesLVItems;  // positions in Entries, in duplicate order
    TDuplicateCounters Counters;
    std::int64_t _tempMinSize = 0;
    std::int64_t _tempMaxSize = 0;
    // Cleared when a search starts; filled as it finishes each size.
    TFoundGroups FoundGroups;

    // Replaces the list with the found files (emptying files) and sorts the index list.
    void TakeScanResult(TFileTypeList&& files);
    // Replaces the list with one made elsewhere (see AddListedFiles) and sorts the index list.
    void TakeList(TDuplicateList&& list);
    // The same, leaving files as they are.
    void TakeScanResult(const TFileTypeList& files);
    // Fills the index list with every position and sorts it in duplicate order.
    void FillIndexList();
    void Clear();

    // The ".filelist" of the specification; false when it cannot be written.
    bool SaveFileList(std::string_view folders) const;
    // Reads the ".filelist" instead of collecting; false when it is missing.
    bool LoadFileList(std::string_view folders);
    // A plain list of full paths: current sizes, files below 1024 bytes (or
    // missing) skipped, DateM 0. False when the list cannot be read.
    bool ImportList(const std::string& file);

    // Groups equal files. Runs on the caller's thread (a worker); stops on the
    // model's cancel, leaving the groups found so far. False when cancelled.
    bool FindDuplicates();

    // The ".results": every grouped entry in index-list order.
    bool SaveResults(std::string_view folders) const;
    // Reads the ".results" up to its first empty line; false when it is missing.
    bool LoadResults(std::string_view folders);

    // Drops grouped positions whose file is gone; returns how many.
    // progress gets "Checking file k of n: path".
    int CleanUpDeleted(const std::function<void(const std::string&)>& progress = {});
    // The first entry with exactly this full path loses its name, folder,
    // key and group. False when no entry has it.
    bool MarkDeleted(const std::string& fullPath);

    // The rows shown for the options (see TDuplicateRows).
    TDuplicateRows GroupFilter(const TGroupFilterOptions& options);

    // Positions of every entry with the key.
    std::vector<int> GroupMembers(const std::string& key) const;
    // How many files with the key still exist on disk (names of one file count once).
    int ExistingCopies(const std::string& key) const;
    // How many other files of entry's group exist in folder (with "/"; also
    // below it with subfolders): names of entry's own file are no copies.
    int CopiesIn(const TFileEntryDuplicates& entry, const std::string& folder, bool subfolders) const;

    // The pairs of folders among the shown rows; sizes within
    // _tempMinSize/_tempMaxSize.
    std::vector<FileGroupStats> FolderPairStatistics(const std::vector<int>& rows);

    const TFileEntryDuplicates& Entry(int position) const { return Entries[static_cast<std::size_t>(position)]; }
    TFileEntryDuplicates& Entry(int position) { return Entries[static_cast<std::size_t>(position)]; }

private:
    ScanModel& model_;
    TCompareCache& cache_;
};

// Runs FindDuplicates on a worker; the caller polls threadRunning.
class TThreadFindDuplicates : public TWorkerThread {
public:
    TThreadFindDuplicates(ScanModel& model, TDuplicateFinder& finder)
        : TWorkerThread(&model.ProgressText), finder_(finder) {}
    ~TThreadFindDuplicates() override { WaitFor(); }
    // Read after threadRunning went false: the search ran to its end.
    bool completed = false;

protected:
    void Execute() override { completed = finder_.FindDuplicates(); }
    std::string ErrorPrefix() const override { return "Find duplicates failed: "; }

private:
    TDuplicateFinder& finder_;
};

namespace test_hooks {
// Replaces the content hash of the search (nullptr restores it), so a test
// can make different files collide.
void SetDuplicateHash(std::uint64_t (*hash)(const void* data, std::size_t size, std::uint64_t seed));
// Buckets of up to this many files are compared side by side instead of
// hashed to the end (0: never; negative restores the default).
void SetDuplicateLockstepLimit(int files);
}  // namespace test_hooks

}  // namespace tandrel
