// The window's file jobs on a real tree, without the window: the fault tests
// run them as another user, on a full file system, or kill them part-way.
//
//   fault_runner copy|move DEST ITEM...  the copy and move job (name conflicts: Skip)
//   fault_runner trash FILE...           the duplicates page's last step: each file to the trash
//   fault_runner text-checks FOLDER      the CR LF and tab searches
//   fault_runner fix-line-ends FILE...   the CR LF fix
//
// Every failure goes to standard error, one line each, as the window logs
// it. Exit 0 when everything was done, 1 when anything failed, 2 on a wrong
// command line.
#include <cstdio>
#include <string>
#include <vector>

#include "common/stop_token.h"
#include "fileops/file_operation_thread.h"
#include "platform/file_system.h"
#include "platform/trash.h"
#include "scan/text_checks.h"

namespace {

using namespace tandrel;

int Fail(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    return 1;
}

int CopyOrMove(platform::TreeOperation operation, const std::string& destination, std::vector<std::string> items) {
    TStopToken token;
    TThreadFileOperation job(token);
    job.Init(operation, std::move(items), destination);
    job.Start();
    job.WaitFor();
    for (const std::string& line : job.TakeLines()) std::fprintf(stderr, "%s\n", line.c_str());
    if (job.Failed()) return Fail(job.ErrorText());
    for (platform::ItemOutcome outcome : job.report.outcomes)
        if (outcome != platform::ItemOutcome::Done) return 1;
    return job.report.failures > 0 ? 1 : 0;
}

int Trash(const std::vector<std::string>& files) {
    int code = 0;
    for (const std::string& file : files) {
        if (platform::MoveToTrash(file)) continue;
        code = Fail("Could not move " + file + " to the trash (" + platform::LastErrorText() + ")");
    }
    return code;
}

int TextChecks(const std::string& folder) {
    TStopToken stop;
    int code = 0;
    for (const TTextCheckFindings& found : {FindCrLfFiles(stop, folder, "*"), FindFilesWithTab(stop, folder, "*")}) {
        for (const TTextCheckFile& file : found.files) std::printf("%s\n", file.FullPath().c_str());
        for (const std::string& path : found.unreadable) code = Fail("Could not read " + path);
    }
    return code;
}

int FixLineEndsOf(const std::vector<std::string>& files) {
    int code = 0;
    for (const std::string& file : files) {
        const TFixResult result = FixLineEnds(file, false);
        if (result.outcome == TFixOutcome::Failed) code = Fail(FixResultText(result));
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 3 && (args[0] == "copy" || args[0] == "move")) {
        const auto operation = args[0] == "copy" ? platform::TreeOperation::Copy : platform::TreeOperation::Move;
        return CopyOrMove(operation, args[1], {args.begin() + 2, args.end()});
    }
    if (args.size() >= 2 && args[0] == "trash") return Trash({args.begin() + 1, args.end()});
    if (args.size() == 2 && args[0] == "text-checks") return TextChecks(args[1]);
    if (args.size() >= 2 && args[0] == "fix-line-ends") return FixLineEndsOf({args.begin() + 1, args.end()});
    std::fprintf(stderr,
                 "usage: fault_runner copy|move DEST ITEM... | trash FILE... | text-checks FOLDER | "
                 "fix-line-ends FILE...\n");
    return 2;
}
