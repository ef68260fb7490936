#pragma once
// The tree of folder sizes: one node per folder record, siblings kept in
// descending TotalSize order while a scan runs. Each refresh costs what
// changed: new folders get nodes, and only records whose change counter moved
// are revisited. An observer lets an item model follow every insert, move
// and text change.
#include <deque>
#include <string>
#include <vector>

#include "scan/scan_model.h"

namespace tandrel {

struct TTreeSizeNode {
    TDirectoryEntry* Record = nullptr;
    TTreeSizeNode* Parent = nullptr;  // null for the top node
    std::vector<TTreeSizeNode*> Children;
    int Row = 0;  // position among the parent's children (0 for the top node)
    // The record's change counter as this node last took it over.
    int SeenModifiedCount = 0;
    // The record's TotalSize as the tree last took it over: what the node
    // shows, made into text only when asked for (most nodes never are).
    std::int64_t TextSize = 0;
    // "12,345.6 MB name" without the view's padding of the number.
    std::string Text() const;
};

// Told about every change of the tree, before and after, as an item model
// needs it. Rows are the parent's children positions; the top node's parent
// is null.
class TTreeSizeObserver {
public:
    virtual ~TTreeSizeObserver() = default;
    virtual void BeforeInsert(TTreeSizeNode* parent, int row) {}
    virtual void AfterInsert(TTreeSizeNode* parent, int row) {}
    // The child at row `from` moves up to row `to` (to < from): it ends
    // before the child that was at `to`, which is also where an item model's
    // beginMoveRows wants the destination.
    virtual void BeforeMove(TTreeSizeNode* parent, int from, int to) {}
    virtual void AfterMove(TTreeSizeNode* parent, int from, int to) {}
    virtual void TextChanged(TTreeSizeNode* node) {}
    virtual void BeforeClear() {}
    virtual void AfterClear() {}
};

// The text of a record's node: TotalSize in MB with one decimal and the
// locale's separators, " MB ", then the full path for the root record and
// FolderName otherwise.
std::string TreeSizeNodeText(const TDirectoryEntry& record);
// The same for the given size in place of TotalSize.
std::string TreeSizeNodeText(const TDirectoryEntry& record, std::int64_t size);

// On a load's worker, once every record is in: the children re-sort of every
// changed record and a tree of all queued records, left in
// model.PreparedTreeSize for the view's next Update to take over. The
// window's thread then has nothing left to build.
void PrepareTreeSizeTree(ScanModel& model);

// The children re-sort of the folder records: from the root record, every
// record whose change counter moved since the last pass (_ModifiedPositionY)
// gets its children sorted by TotalSize descending, and the pass goes on into
// its children that have children. Takes the model lock.
void ResortChangedDirectoryChildren(ScanModel& model);

class TTreeSizeTree {
public:
    TTreeSizeTree() = default;
    TTreeSizeTree(const TTreeSizeTree&) = delete;
    TTreeSizeTree& operator=(const TTreeSizeTree&) = delete;

    // Not owned; null for none.
    void SetObserver(TTreeSizeObserver* observer) { observer_ = observer; }

    // Brings the tree up to date with the model, under its lock. An empty
    // tree first takes over the model's prepared tree, if any. Then nodes for
    // the queued new records (oldest first), then from the root record every
    // record whose change counter moved gets its text renewed and moves up
    // past its smaller preceding siblings. Unchanged subtrees are not walked.
    // The records' TreeNodeX point at their nodes. Returns whether the tree
    // was empty before.
    bool Update(ScanModel& model);

    // Builds an empty tree from the whole queue of new records, in steps
    // that each hold the model lock briefly, siblings sorted by size and
    // every change counter taken over. For a worker that alone owns this
    // tree; the window's trees use Update.
    void BuildWhole(ScanModel& model);

    // Forgets every node. The records are left alone: the reset that calls
    // this frees them too. A tree that is cleared while its records live on
    // must not be updated with them again.
    void Clear();

    TTreeSizeNode* Top() const { return top_; }
    bool Empty() const { return top_ == nullptr; }
    int NodeCount() const { return static_cast<int>(nodes_.size()); }
    static TTreeSizeNode* NodeOf(const TDirectoryEntry& record) {
        return static_cast<TTreeSizeNode*>(record.TreeNodeX);
    }

private:
    void AddNode(TDirectoryEntry* record);
    void Refresh(ScanModel& model, TTreeSizeNode* node);
    void MoveUp(TTreeSizeNode* node);
    void RenewText(TTreeSizeNode* node);

    std::deque<TTreeSizeNode> nodes_;
    TTreeSizeNode* top_ = nullptr;
    TTreeSizeObserver* observer_ = nullptr;
};

}  // namespace tandrel
