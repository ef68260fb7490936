#pragma once
// The listing of a directory comparison, on one worker: the left folder's
// files as rows, handed over folder by folder so the comparison can start on
// them at once, then the files of the right folder that have nothing at their
// place on the left, as right-only rows. Both sides pass the same filters.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/worker_thread.h"
#include "compare/dir_compare_thread.h"

namespace tandrel {

class ScanModel;

struct TFolderPairFilters {
    bool recursive = true;
    std::string include;  // ";"-separated name masks
    std::string exclude;
    std::int64_t minSize = 0;  // 0 = no limit
};

// Picks the right-only files: each listed right file whose relative place
// under the left root was not listed on the left and holds nothing on disk,
// so a left file the filters left out does not make its twin "right-only".
// Where the left side cannot be looked at, the row says "cannot be read".
class TRightOnlyFinder {
public:
    // The left rows are read, not copied: they outlive the finder.
    TRightOnlyFinder(const TFileEntryCompareList& left, std::string leftRoot, std::string rightRoot);
    ~TRightOnlyFinder();
    // Appends a row for each right-only file of rightFiles[from...] to rows.
    void Find(const TFileTypeList& rightFiles, std::size_t from, TFileEntryCompareList& rows) const;

private:
    struct Listed;
    std::unique_ptr<Listed> listed_;
    std::string leftRoot_, rightRoot_;
};

class TThreadListFolderPair : public TWorkerThread {
public:
    // Stops and pauses through the model; its progress line is the folder
    // being listed.
    explicit TThreadListFolderPair(ScanModel& model);
    ~TThreadListFolderPair() override;

    // Roots end in "/".
    void Init(std::string leftRoot, std::string rightRoot, TFolderPairFilters filters);

    // Optional, set before Start: called on the worker with the left rows of
    // each listed folder, which stay where they are until the job is read.
    std::function<void(const std::vector<TFileEntryCompare*>& rows)> OnLeftListed;
    // Rows of a run before, freed on the worker rather than on the window's thread.
    TFileEntryCompareList discard;

    // Read after the run: the left rows in listing order, then the right-only
    // rows. A cancel stops before the right side; an error keeps what was found.
    TFileEntryCompareList rows;
    std::size_t leftCount = 0;

private:
    void Execute() override;
    std::string ErrorPrefix() const override { return "Scan failed: "; }
    // Lists one root with the filters, handing the found files over folder
    // by folder; false after recording the listing's error.
    bool List(const std::string& root, const std::function<void(const TFileTypeList&, std::size_t)>& onListed);

    ScanModel& model_;
    std::string leftRoot_, rightRoot_;
    TFolderPairFilters filters_;
};

}  // namespace tandrel
