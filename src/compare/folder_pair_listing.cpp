/*
 * Builds the rows of a directory comparison on a worker thread. Execute lists the left root first,
 * turning each listed batch into rows and handing their pointers to OnLeftListed. It then builds a
 * TRightOnlyFinder from those rows and lists the right root through it. The finder keeps a hash
 * set of left names relative to the left root. For a right file missing from that set, it checks
 * the disk at the matching left place. Right-only rows are gathered apart and appended after every
 * left row, so leftCount marks where they begin.
 */
#include "compare/folder_pair_listing.h"

#include <cerrno>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "platform/file_system.h"
#include "scan/scan_model.h"
#include "scan/scan_thread_x.h"

namespace tandrel {

namespace {

// A file by its folder below the root ("" for the root itself, else ending
// in "/") and its name; views into the rows, which outlive the set.
struct RelativeName {
    std::string_view folder;
    std::string_view name;
    bool operator==(const RelativeName&) const = default;
};

struct RelativeNameHash {
    std::size_t operator()(const RelativeName& key) const {
        const std::hash<std::string_view> hash;
        // Folder and name hashes are mixed, so one name in different folders gives different keys.
        return hash(key.folder) * 31 + hash(key.name);
    }
};

std::string_view Below(std::string_view path, std::string_view root) {
    // A path outside root comes back whole and so matches no relative key; "/L/a/" under "/L/"
    // gives "a/", the root itself gives "".
    return path.substr(0, root.size()) == root ? path.substr(root.size()) : path;
}

}  // namespace

struct TRightOnlyFinder::Listed {
    std::unordered_set<RelativeName, RelativeNameHash> names;
};

TRightOnlyFinder::TRightOnlyFinder(const TFileEntryCompareList& left, std::string leftRoot, std::string rightRoot)
    : listed_(std::make_unique<Listed>()), leftRoot_(std::move(leftRoot)), rightRoot_(std::move(rightRoot)) {
    listed_->names.reserve(left.size());
    for (const auto& entry : left) {
        // Right-only rows lie under the right root and would not strip to a left-relative folder.
        if (!entry->RightOnly) listed_->names.insert({Below(entry->Path, leftRoot_), entry->FileName});
    }
}

TRightOnlyFinder::~TRightOnlyFinder() = default;

void TRightOnlyFinder::Find(const TFileTypeList& rightFiles, std::size_t from, TFileEntryCompareList& rows) const {
    for (std::size_t i = from; i < rightFiles.size(); ++i) {
        const TFileType& file = *rightFiles[i];
        const std::string_view folder = Below(file.Path, rightRoot_);
        // A name listed on the left needs no disk access.
        if (listed_->names.count({folder, file.FileName})) continue;
        // A left file that the filters left out is not in the set but is still on disk.
        if (platform::PathExists(leftRoot_ + std::string(folder) + file.FileName)) continue;
        // A left folder that cannot be read hides whether its twin is there:
        // "cannot be read", never a "left-file not found" it cannot know.
        const int error = platform::LastError();
        auto row = MakeCompareEntry(file);
        row->RightOnly = true;
        // ENOENT or ENOTDIR means the left place really holds nothing; any other error only means
        // it could not be looked at.
        row->SetStatus(error == ENOENT || error == ENOTDIR ? FC_LEFT_MISSING : FC_ACCESS_VIOLATION);
        rows.push_back(std::move(row));
    }
}

TThreadListFolderPair::TThreadListFolderPair(ScanModel& model) : TWorkerThread(&model.ProgressText), model_(model) {}

// Waits for the run to end before the members it uses are destroyed.
TThreadListFolderPair::~TThreadListFolderPair() { WaitFor(); }

void TThreadListFolderPair::Init(std::string leftRoot, std::string rightRoot, TFolderPairFilters filters) {
    leftRoot_ = std::move(leftRoot);
    rightRoot_ = std::move(rightRoot);
    filters_ = std::move(filters);
}

bool TThreadListFolderPair::List(const std::string& root,
                                 const std::function<void(const TFileTypeList&, std::size_t)>& onListed) {
    TThreadScanX scan(model_);
    scan.Init(root, filters_.recursive, filters_.include, filters_.exclude, filters_.minSize, 0,
              [this](const std::string& dir) { SetProgress(dir); });
    scan.OnFilesListed = onListed;
    scan.KeepFiles = false;
    scan.Start();
    scan.WaitFor();
    // The scan's error becomes this worker's error, so Execute only needs the returned flag.
    if (scan.Failed()) Fail(scan.ErrorText());
    return !scan.Failed();
}

void TThreadListFolderPair::Execute() {
    // Freeing the previous run's rows here keeps that cost off the window's thread.
    discard.clear();
    const bool leftListed = List(leftRoot_, [this](const TFileTypeList& files, std::size_t from) {
        std::vector<TFileEntryCompare*> batch;
        // files grows across calls; only files[from...] are new this time.
        batch.reserve(files.size() - from);
        for (std::size_t i = from; i < files.size(); ++i) {
            rows.push_back(MakeCompareEntry(*files[i]));
            // The row object stays at its address as rows grows, so the pointer stays valid.
            batch.push_back(rows.back().get());
        }
        if (OnLeftListed) OnLeftListed(batch);
    });
    // Set before any early return, so it holds after a cancel or a failed listing too.
    leftCount = rows.size();
    if (!leftListed || model_.StopRequested()) return;
    const TRightOnlyFinder finder(rows, leftRoot_, rightRoot_);
    TFileEntryCompareList rightOnly;
    // A failed right listing has already recorded its error; the right-only rows found so far are
    // still appended.
    List(rightRoot_, [&](const TFileTypeList& files, std::size_t from) { finder.Find(files, from, rightOnly); });
    for (auto& row : rightOnly) rows.push_back(std::move(row));
}

}  // namespace tandrel
