#include "scan/tree_size_tree.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "common/format_numbers.h"
#include "common/messages.h"

namespace tandrel {

namespace {

std::string SizeInMb(std::int64_t size) { return FormatGrouped(1, static_cast<double>(size) / 1048576.0); }

}  // namespace

std::string TreeSizeNodeText(const TDirectoryEntry& record, std::int64_t size) {
    std::string text = SizeInMb(size);
    text += " MB ";
    text += record.ParentIdx ? record.FolderName : record.CalcPath();
    return text;
}

std::string TreeSizeNodeText(const TDirectoryEntry& record) { return TreeSizeNodeText(record, record.TotalSize); }

std::string TTreeSizeNode::Text() const { return TreeSizeNodeText(*Record, TextSize); }

namespace {

// Takes over the record's change counter into seen; false when it has not
// moved. Compared first without the counter lock (the caller holds the model
// lock, under which the scanner counts), then again under it.
bool TakeOverChange(ScanModel& model, const TDirectoryEntry& record, int& seen) {
    if (record._ModifiedCount == seen) return false;
    std::lock_guard<std::mutex> lock(model.csModifiedCount);
    if (record._ModifiedCount == seen) return false;
    seen = record._ModifiedCount;
    return true;
}

// Sorts the record's children when its counter moved since its last sort.
bool ResortIfChanged(ScanModel& model, TDirectoryEntry& record) {
    if (!TakeOverChange(model, record, record._ModifiedPositionY)) return false;
    SortDirectoryChildren(record);
    return true;
}

void ResortChanged(ScanModel& model, TDirectoryEntry& record) {
    if (!ResortIfChanged(model, record)) return;
    for (TDirectoryEntry* child : record.ChildrenEntries)
        if (!child->ChildrenEntries.empty()) ResortChanged(model, *child);
}

}  // namespace

void ResortChangedDirectoryChildren(ScanModel& model) {
    std::lock_guard<std::recursive_mutex> lock(model.csTreemap);
    if (model.DirectoryEntries.Empty()) return;
    ResortChanged(model, *model.DirectoryEntries[0]);
}

namespace {

// Records a step of the prepared build takes under one hold of the model
// lock: about a millisecond, so the window's thread, which takes the lock to
// paint, never waits long while a worker prepares a million folders.
constexpr std::size_t kRecordsPerLockHold = 4096;

// Runs step(i) for every i below count, kRecordsPerLockHold at a time under
// the model lock. The lock is not fair: a worker that took it again at once
// would keep a woken waiter out for the whole loop, so it pauses between
// holds long enough for the waiter to get in.
template <class Step>
void InShortLockHolds(ScanModel& model, std::size_t count, Step step) {
    for (std::size_t from = 0; from < count; from += kRecordsPerLockHold) {
        {
            std::lock_guard<std::recursive_mutex> lock(model.csTreemap);
            for (std::size_t i = from; i < std::min(count, from + kRecordsPerLockHold); ++i) step(i);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

}  // namespace

void PrepareTreeSizeTree(ScanModel& model) {
    // The load has ended: the records neither come nor go any more.
    std::size_t count = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(model.csTreemap);
        count = static_cast<std::size_t>(model.DirectoryEntries.Count());
    }
    // Every record in store order rather than down from the root, so the
    // pass can stop between holds.
    InShortLockHolds(model, count,
                     [&](std::size_t i) { ResortIfChanged(model, *model.DirectoryEntries[static_cast<int>(i)]); });
    auto tree = std::make_unique<TTreeSizeTree>();
    tree->BuildWhole(model);
    std::lock_guard<std::recursive_mutex> lock(model.csTreemap);
    model.PreparedTreeSize = std::move(tree);
}

void TTreeSizeTree::BuildWhole(ScanModel& model) {
    std::vector<TDirectoryEntry*> fresh;
    {
        std::lock_guard<std::mutex> queueLock(model.csNewDirectoryEntries);
        fresh.swap(model.NewDirectoryEntries);
    }
    InShortLockHolds(model, fresh.size(), [&](std::size_t i) { AddNode(fresh[i]); });
    // Siblings by size at once, rather than each moved up on its own: a
    // stable sort keeps equal sizes in arrival order, as the moves would.
    InShortLockHolds(model, nodes_.size(), [&](std::size_t i) {
        TTreeSizeNode& node = nodes_[i];
        TakeOverChange(model, *node.Record, node.SeenModifiedCount);
        node.TextSize = node.Record->TotalSize;
        std::stable_sort(
            node.Children.begin(), node.Children.end(),
            [](const TTreeSizeNode* a, const TTreeSizeNode* b) { return a->Record->TotalSize > b->Record->TotalSize; });
        for (std::size_t row = 0; row < node.Children.size(); ++row) node.Children[row]->Row = static_cast<int>(row);
    });
}

bool TTreeSizeTree::Update(ScanModel& model) {
    const bool wasEmpty = top_ == nullptr;
    std::lock_guard<std::recursive_mutex> lock(model.csTreemap);
    if (model.DirectoryEntries.Empty()) return wasEmpty;
    if (wasEmpty && model.PreparedTreeSize) {
        // The nodes keep their addresses: a deque's move takes its blocks along.
        nodes_ = std::move(model.PreparedTreeSize->nodes_);
        top_ = model.PreparedTreeSize->top_;
        model.PreparedTreeSize.reset();
    }

    // The whole queue at once, oldest first: taking records one by one from
    // its front would cost the square of a large scan's folder count.
    std::vector<TDirectoryEntry*> fresh;
    {
        std::lock_guard<std::mutex> queueLock(model.csNewDirectoryEntries);
        fresh.swap(model.NewDirectoryEntries);
    }
    for (TDirectoryEntry* record : fresh) AddNode(record);

    if (TTreeSizeNode* rootNode = NodeOf(*model.DirectoryEntries[0])) Refresh(model, rootNode);
    return wasEmpty;
}

void TTreeSizeTree::Clear() {
    if (observer_) observer_->BeforeClear();
    top_ = nullptr;
    nodes_.clear();
    if (observer_) observer_->AfterClear();
}

void TTreeSizeTree::AddNode(TDirectoryEntry* record) {
    if (record->TreeNodeX) {
        GetMessages().ShowMessage(MessageKind::Info, "x14");
        return;
    }
    TTreeSizeNode* parent = nullptr;
    if (record->ParentIdx) {
        parent = NodeOf(*record->ParentIdx);
        if (!parent) {
            GetMessages().ShowMessage(MessageKind::Info, "x13");
            return;
        }
    } else if (top_) {
        // The tree has one top node; a second parentless record has no place.
        GetMessages().ShowMessage(MessageKind::Info, "x14");
        return;
    }

    const int row = parent ? static_cast<int>(parent->Children.size()) : 0;
    if (observer_) observer_->BeforeInsert(parent, row);
    TTreeSizeNode& node = nodes_.emplace_back();
    node.Record = record;
    node.Parent = parent;
    node.Row = row;
    node.TextSize = record->TotalSize;
    if (parent) {
        parent->Children.push_back(&node);
    } else {
        top_ = &node;
    }
    record->TreeNodeX = &node;
    if (observer_) observer_->AfterInsert(parent, row);
}

void TTreeSizeTree::Refresh(ScanModel& model, TTreeSizeNode* node) {
    if (!TakeOverChange(model, *node->Record, node->SeenModifiedCount)) return;
    RenewText(node);
    MoveUp(node);
    // A child that moves goes to a lower row, so the next row still holds
    // the next child not yet visited.
    for (std::size_t i = 0; i < node->Children.size(); ++i) Refresh(model, node->Children[i]);
}

void TTreeSizeTree::RenewText(TTreeSizeNode* node) {
    const std::int64_t size = node->Record->TotalSize;
    if (size == node->TextSize) return;
    // The name never changes: the text changed when the number shown did.
    const bool changed = SizeInMb(size) != SizeInMb(node->TextSize);
    node->TextSize = size;
    if (changed && observer_) observer_->TextChanged(node);
}

void TTreeSizeTree::MoveUp(TTreeSizeNode* node) {
    TTreeSizeNode* parent = node->Parent;
    if (!parent) return;
    std::vector<TTreeSizeNode*>& siblings = parent->Children;
    const int from = node->Row;
    const std::int64_t size = node->Record->TotalSize;
    // Past the smaller siblings right before it; an equal one keeps its place
    // in front, so equal sizes stay in arrival order.
    int to = from;
    while (to > 0 && siblings[to - 1]->Record->TotalSize < size) --to;
    if (to == from) return;
    if (observer_) observer_->BeforeMove(parent, from, to);
    std::rotate(siblings.begin() + to, siblings.begin() + from, siblings.begin() + from + 1);
    for (int i = to; i <= from; ++i) siblings[i]->Row = i;
    if (observer_) observer_->AfterMove(parent, from, to);
}

}  // namespace tandrel
