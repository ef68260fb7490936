#pragma once
// Deleting the items a user chose, one at a time: to the freedesktop trash,
// so they can be restored, or for good when the user asked for that. An item
// the trash cannot take (another file system without a usable trash) is
// never deleted for good behind the user's back: the refusal is logged with
// its reason and the user is asked whether to delete it permanently.
#include <string>

namespace tandrel {

enum class TDeleteMode { ToTrash, Permanently };
enum class TDeleteOutcome {
    Trashed,  // in the trash, with its original path recorded
    Deleted,  // gone for good
    Kept,     // the user declined to delete it for good
    Failed,   // still there; Reason() says why
    Missing,  // nothing at that path
};

class TItemDeleter {
public:
    explicit TItemDeleter(TDeleteMode mode) : mode_(mode) {}

    // Deletes a file, a link (as the link, never its target) or a folder
    // with everything below it.
    TDeleteOutcome Delete(const std::string& path);
    // The user cancelled a question: the items not done yet stay.
    bool Cancelled() const { return cancelled_; }
    // Why the last item failed ("" when it did not).
    const std::string& Reason() const { return reason_; }

private:
    TDeleteOutcome DeleteForGood(const std::string& path);
    // Told that the trash refused the item, the user chooses.
    bool PermanentDeleteConfirmed(const std::string& path, const std::string& why);

    TDeleteMode mode_;
    bool cancelled_ = false;
    std::string reason_;
};

// The question asked when the trash refuses an item.
std::string TrashRefusedQuestion(const std::string& path, const std::string& why);

}  // namespace tandrel
