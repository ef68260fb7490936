/*
 * Deletes one item per call, either to the trash or permanently, and maps each attempt to an
 * outcome the caller can count. Delete checks presence with lstat and tries the trash. When the
 * trash refuses, it checks presence again and then asks the user through the messages service. A
 * Cancel answer sets a flag that turns every later call into Kept. DeleteForGood joins the
 * per-entry error lines from DeleteTree into Reason.
 */
#include "fileops/item_deleter.h"

#include <sys/stat.h>

#include "common/messages.h"
#include "platform/file_system.h"
#include "platform/trash.h"
#include "platform/tree_copy.h"

namespace tandrel {

namespace {

// lstat, so a link whose target is gone still counts as there.
bool Present(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string TrashRefusedQuestion(const std::string& path, const std::string& why) {
    return "The trash cannot take\r\n" + path + "\r\n(" + why +
           ").\r\n\r\nDelete it permanently? It cannot be restored.";
}

TDeleteOutcome TItemDeleter::Delete(const std::string& path) {
    reason_.clear();
    // The cancel flag is tested first, so after a Cancel even a missing path reports Kept.
    if (cancelled_ || !Present(path)) return cancelled_ ? TDeleteOutcome::Kept : TDeleteOutcome::Missing;
    if (mode_ == TDeleteMode::Permanently) return DeleteForGood(path);
    if (platform::MoveToTrash(path)) return TDeleteOutcome::Trashed;
    const std::string why = platform::LastErrorText();
    // A path that is gone after the failed trash attempt is reported Missing, and the user is not
    // asked about it.
    if (!Present(path)) return TDeleteOutcome::Missing;
    if (!PermanentDeleteConfirmed(path, why)) return TDeleteOutcome::Kept;
    return DeleteForGood(path);
}

TDeleteOutcome TItemDeleter::DeleteForGood(const std::string& path) {
    std::string lines;
    const bool gone = platform::DeleteTree(path, [&lines](const std::string& line) {
        if (!lines.empty()) lines += "; ";
        lines += line;
    });
    // Success needs both DeleteTree's result and the path being absent. Otherwise Reason holds the
    // joined lines, or the last system error when no lines came.
    if (gone && !Present(path)) return TDeleteOutcome::Deleted;
    reason_ = lines.empty() ? platform::LastErrorText() : lines;
    return TDeleteOutcome::Failed;
}

bool TItemDeleter::PermanentDeleteConfirmed(const std::string& path, const std::string& why) {
    Messages& messages = GetMessages();
    messages.AddErrorLine("Could not move to the trash: " + path + " (" + why + ")");
    const MessageAnswer answer =
        messages.Ask(AskButtons::YesNoCancel, TrashRefusedQuestion(path, why), "Delete permanently");
    if (answer == MessageAnswer::Cancel) cancelled_ = true;
    return answer == MessageAnswer::Yes;
}

}  // namespace tandrel
