/*
 * Lists the folders of a pre-order walk on worker threads and hands each listing to the walk when
 * it enters that folder. The constructor puts the root on a stack of pending folders and starts
 * the workers. Each worker pops the top entry and lists it with the lock released; Publish then
 * pushes the folder's subfolders, minus those skip names, and files the listing in ready_. Take
 * returns a filed listing, or lists some pending folder itself rather than sitting idle. mutex_
 * guards every shared member, bufferedEntries_ limits how far the workers run ahead, and the
 * destructor sets closing_ and joins all workers.
 */
#include "scan/folder_prefetch.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "common/compare.h"

namespace tandrel {

std::unique_ptr<FolderListing> ListFolder(const std::string& folderWithDelim, std::uint64_t device,
                                          SubfolderOrder order, const FolderPlace& place, bool keepOpen) {
    auto listing = std::make_unique<FolderListing>();
    std::optional<platform::FolderEnumerator> opened;
    if (device != 0) {
        std::string_view name;
        // With the parent still held open, the child is opened by its bare name: for "/a/b/" with
        // nameStart 3 the name is substr(3, 5 - 1 - 3) = "b". An empty name leaves the full path
        // to be used.
        if (place.parent && place.nameStart > 0 && place.nameStart + 1 < folderWithDelim.size())
            name =
                std::string_view(folderWithDelim).substr(place.nameStart, folderWithDelim.size() - 1 - place.nameStart);
        opened.emplace(folderWithDelim, device, place.parent, name);
    } else {
        opened.emplace(folderWithDelim);
    }
    platform::FolderEnumerator& folder = *opened;
    listing->opened = folder.IsOpen();
    listing->device = folder.Device();
    platform::FindRecord record;
    while (folder.Next(record)) {
        // Reparse points stay in entries but are never queued as subfolders, so the walk does not
        // follow them.
        if (record.IsDirectory() && !record.IsReparsePoint())
            listing->subfolders.push_back(static_cast<std::uint32_t>(listing->entries.size()));
        listing->entries.push_back(std::move(record));
    }
    listing->error = folder.Error();
    if (keepOpen && !listing->subfolders.empty()) listing->openFolder = folder.KeepOpen();
    // Only the subfolder index list is sorted; entries keep the order the file system listed them
    // in.
    if (order == SubfolderOrder::Enumeration) return listing;
    auto& entries = listing->entries;
    std::sort(listing->subfolders.begin(), listing->subfolders.end(), [&entries](std::uint32_t a, std::uint32_t b) {
        return CompareTextLocale(entries[a].name, entries[b].name) < 0;
    });
    return listing;
}

FolderPrefetcher::FolderPrefetcher(const std::string& rootWithDelim, int threads, const TStopToken& stop,
                                   SubfolderOrder order, std::function<bool(const std::string&)> skip)
    : stop_(stop), order_(order), skip_(std::move(skip)) {
    // The root has no held parent, so it is opened by its full path.
    pending_.push_back(Pending{rootWithDelim, {}});
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

FolderPrefetcher::~FolderPrefetcher() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so a worker cannot check the predicate, miss the flag and then sleep
        // forever.
        closing_ = true;
    }
    workAvailable_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void FolderPrefetcher::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idleWorkers_;
        workAvailable_.wait(
            lock, [this] { return closing_ || (!pending_.empty() && bufferedEntries_ < kMaxBufferedEntries); });
        --idleWorkers_;
        if (closing_) return;
        // Clearing the stack leaves the predicate false, so the workers sleep until closing.
        if (StopRequested()) {
            pending_.clear();
            continue;
        }
        if (stop_.PauseOperation.load(std::memory_order_relaxed)) {
            // The walk waits too; poll rather than list ahead while paused.
            workAvailable_.wait_for(lock, std::chrono::milliseconds(100));
            continue;
        }
        Pending next = std::move(pending_.back());
        pending_.pop_back();
        ListAndPublish(lock, std::move(next));
    }
}

// Lists the folder without holding the lock, then publishes the listing.
void FolderPrefetcher::ListAndPublish(std::unique_lock<std::mutex>& lock, Pending pending) {
    const std::string& folder = pending.folder;
    // Marked before unlocking, so a Take for this folder waits or does other work instead of
    // listing it a second time.
    inProgress_.insert(folder);
    const std::uint64_t device = device_;
    lock.unlock();
    // Past kMaxHeldOpen held folders, the subfolders are opened by their whole path.
    const bool keepOpen = platform::HeldFolder::HeldOpen() < kMaxHeldOpen;
    std::unique_ptr<FolderListing> listing = ListFolder(folder, device, order_, pending.place, keepOpen);
    // The parent's folder closes once its last subfolder is open.
    pending.place.parent.reset();
    lock.lock();
    inProgress_.erase(folder);
    // The first listing to finish is the root's, because only the root is pending at the start;
    // every later listing reuses its device.
    if (device_ == 0) device_ = listing->device;
    Publish(folder, std::move(listing));
}

// Called with mutex_ held. Wakes a thread only when one waits for this:
// a scan publishes one listing per folder, and needless wake-ups cost more
// than the listing.
void FolderPrefetcher::Publish(const std::string& folder, std::unique_ptr<FolderListing> listing) {
    // Children go on the stack last-first, so the first one in walk order is on top.
    platform::HeldFolderRef self = std::move(listing->openFolder);
    for (auto it = listing->subfolders.rbegin(); it != listing->subfolders.rend(); ++it) {
        std::string child = folder;
        child += listing->entries[*it].name;
        child += platform::PathDelim;
        if (skip_ && skip_(child)) continue;
        // folder.size() is where the child's name starts in its path, because child is folder +
        // name + delimiter.
        pending_.push_back(Pending{std::move(child), FolderPlace{self, folder.size()}});
    }
    bufferedEntries_ += listing->entries.size();
    const bool awaited = folder == awaited_;
    ready_.emplace(folder, std::move(listing));
    // Workers held back by a full buffer are not woken here; Take wakes them once the buffer drops
    // below half.
    if (idleWorkers_ > 0 && !pending_.empty() && bufferedEntries_ < kMaxBufferedEntries) workAvailable_.notify_one();
    if (awaited) listingReady_.notify_one();
}

std::unique_ptr<FolderListing> FolderPrefetcher::Take(const std::string& folderWithDelim) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        auto found = ready_.find(folderWithDelim);
        if (found != ready_.end()) {
            std::unique_ptr<FolderListing> listing = std::move(found->second);
            ready_.erase(found);
            // Hysteresis: workers stop at kMaxBufferedEntries and are woken together only when the
            // walk brings the count below kResumeBelowEntries, not on each Take.
            const bool wasHeldBack = bufferedEntries_ >= kResumeBelowEntries;
            bufferedEntries_ -= listing->entries.size();
            if (wasHeldBack && idleWorkers_ > 0 && bufferedEntries_ < kResumeBelowEntries && !pending_.empty())
                workAvailable_.notify_all();
            return listing;
        }
        if (inProgress_.count(folderWithDelim)) {
            if (!pending_.empty() && !StopRequested()) {
                Pending next = std::move(pending_.back());
                pending_.pop_back();
                ListAndPublish(lock, std::move(next));
                continue;
            }
            awaited_ = folderWithDelim;
            // Publish signals only when it files the awaited folder; the loop checks ready_ again
            // after any wake-up.
            listingReady_.wait(lock);
            awaited_.clear();
            continue;
        }
        // Not started yet (the workers are busy elsewhere or held back):
        // list it here, and let the workers go on with its children.
        Pending mine{folderWithDelim, {}};
        // Searched from the top, where the walk's next folder usually sits. It is removed so no
        // worker lists it, and its place is kept so the parent's open handle is still used.
        auto pending = std::find_if(pending_.rbegin(), pending_.rend(),
                                    [&folderWithDelim](const Pending& p) { return p.folder == folderWithDelim; });
        if (pending != pending_.rend()) {
            mine.place = std::move(pending->place);
            pending_.erase(std::next(pending).base());
        }
        ListAndPublish(lock, std::move(mine));
    }
}

}  // namespace tandrel
