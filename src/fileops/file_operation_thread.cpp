/*
 * Copies or moves a list of items into one destination on a worker thread. It connects the
 * tree-copy callbacks to the stop token, to the starter's conflict handler and to a locked list of
 * failure lines. Init stores the job and must run before the thread executes. Execute passes the
 * job to CopyOrMoveTree and keeps the report.
 */
#include "fileops/file_operation_thread.h"

#include <utility>

#include "common/date_time.h"

namespace tandrel {

TThreadFileOperation::TThreadFileOperation(TStopToken& token, TThreadStringList* progress)
    : TWorkerThread(progress), token_(token) {}

// Waits for the worker, so no callback that captured this can run after the object is gone.
TThreadFileOperation::~TThreadFileOperation() { WaitFor(); }

void TThreadFileOperation::Init(platform::TreeOperation operation, std::vector<std::string> items,
                                std::string destination) {
    operation_ = operation;
    items_ = std::move(items);
    destination_ = std::move(destination);
}

std::vector<std::string> TThreadFileOperation::TakeLines() {
    std::lock_guard<std::mutex> lock(linesLock_);
    // Swaps in an empty vector under the same lock the failure callback takes, so each line is
    // handed out exactly once.
    return std::exchange(lines_, {});
}

void TThreadFileOperation::Execute() {
    platform::TreeCopyCallbacks callbacks;
    callbacks.keepGoing = [this] { return token_.WaitWhilePaused(); };
    callbacks.progress = [this](const std::string& item, std::int64_t done) {
        bytesDone = done;
        SetProgress(item);
    };
    callbacks.conflict = [this](const std::string& source, const std::string& target) {
        // Once a stop is requested, every conflict answers Cancel without asking the starter.
        if (token_.StopRequested()) return platform::ConflictAnswer::Cancel;
        return OnConflict ? OnConflict(source, target) : platform::ConflictAnswer::Skip;
    };
    callbacks.keepBothName = [](const std::string& target) { return AddTimestampToFileName(target); };
    callbacks.failure = [this](const std::string& line) {
        std::lock_guard<std::mutex> lock(linesLock_);
        lines_.push_back(line);
    };
    report = platform::CopyOrMoveTree(operation_, items_, destination_, callbacks);
}

}  // namespace tandrel
