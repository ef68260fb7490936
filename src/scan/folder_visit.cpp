/*
 * Adapts FolderWalk to two callbacks. VisitorSink carries only each folder's path with "/" and
 * passes every entered folder to enter and every file, with its full path, to file.
 * VisitFolderTree runs a walk with it, and CountFolderContents adds a time budget that sets the
 * stop token once it has passed.
 */
#include "scan/folder_visit.h"

#include <utility>

#include "scan/folder_records.h"

namespace tandrel {

namespace {

class VisitorSink {
public:
    struct Folder {
        std::string path;  // with "/"
    };
    // Pause and stop are polled before each entry.
    static constexpr bool kPauseAfterFile = false;

    explicit VisitorSink(const FolderVisitor& visitor) : visitor_(visitor) {}

    int& Depth() { return depth_; }
    bool Enter(const std::string& path) {
        // Notified even when enter then refuses the folder.
        NotifyFolderVisit(path);
        return !visitor_.enter || visitor_.enter(path);
    }
    void Open(Folder& folder, const std::string& pathWithDelim, platform::FindRecord*) { folder.path = pathWithDelim; }
    void Reserve(Folder&, std::size_t) {}
    void SubfolderMet(const platform::FindRecord&) {}
    // The path Open stored already ends in "/", so the entry name is appended directly.
    void AddFile(Folder& folder, platform::FindRecord& entry) {
        if (visitor_.file) visitor_.file(folder.path + entry.name, entry);
    }
    void Flush(Folder&) {}
    Folder NewChild(Folder&) { return {}; }
    void Complete(Folder&, const TDirectoryStats&, const TDirectoryStats&) {}

private:
    const FolderVisitor& visitor_;
    int depth_ = 0;
};

}  // namespace

void VisitFolderTree(const TStopToken& stop, const std::string& root, const FolderVisitor& visitor,
                     FolderWalkOptions options) {
    // A stopped job starts no listing threads.
    if (stop.StopRequested()) return;
    VisitorSink sink(visitor);
    FolderWalk<VisitorSink> walk(stop, sink, root, std::move(options));
    walk.Run({});
}

TFolderContents CountFolderContents(const std::string& folder, std::chrono::milliseconds budget) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + budget;
    TStopToken stop;
    int sinceLook = 0;
    FolderVisitor visitor;
    // The clock is read every few hundred entries: it costs more than a file.
    visitor.file = [&](const std::string&, const platform::FindRecord&) {
        // With 256 files between reads, a walk can run at most 255 files past the deadline before
        // it notices.
        if (++sinceLook < 256) return;
        sinceLook = 0;
        // Cancelling through the token ends the walk, which returns the totals of what it reached.
        if (Clock::now() > deadline) stop.CancelOperation = true;
    };
    visitor.enter = [&](const std::string&) {
        if (Clock::now() > deadline) stop.CancelOperation = true;
        return true;
    };
    VisitorSink sink(visitor);
    FolderWalkOptions options;
    // Folder links count as files of their own size, as a scan counts them.
    options.folderLinksAsEntries = true;
    FolderWalk<VisitorSink> walk(stop, sink, folder, std::move(options));
    TFolderContents contents;
    contents.stats = walk.Run({});
    // The only thing that sets this token is the deadline, so false means the budget ran out.
    contents.complete = !stop.StopRequested();
    return contents;
}

}  // namespace tandrel
