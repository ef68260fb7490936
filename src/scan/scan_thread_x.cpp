/*
 * Runs a TThreadScanX job on the worker: Execute builds a TScan on the shared stop token from the
 * fields Init stored, then passes each new batch of listed files to OnFilesListed whenever a
 * folder is entered and once more at the end. It publishes the files (when KeepFiles is set) and
 * the root statistics whether or not an error stopped the scan.
 */
#include "scan/scan_thread_x.h"

#include <exception>
#include <utility>

namespace tandrel {

// Joins the worker so that Execute never writes to members of a destroyed object.
TThreadScanX::~TThreadScanX() { WaitFor(); }

void TThreadScanX::Init(std::string path, bool recursive, std::string includeStr, std::string excludeStr,
                        std::int64_t minSize, std::int64_t maxSize, TCallBack1 callBack1) {
    Fpath = std::move(path);
    Frecursive = recursive;
    FincludeStr = std::move(includeStr);
    FexcludeStr = std::move(excludeStr);
    FUnitFsMinSize = minSize;
    FUnitFsMaxSize = maxSize;
    FCallBack1 = std::move(callBack1);
}

void TThreadScanX::Execute() {
    TScan scan(stop_);
    scan.paths = Fpath;
    scan.flagRecursive = Frecursive;
    scan.SetInclusions(FincludeStr, FexcludeStr);
    scan.UnitFsMinSize = FUnitFsMinSize;
    scan.UnitFsMaxSize = FUnitFsMaxSize;
    std::size_t handed = 0;
    // handed is the index of the first file not yet passed on: with 5 files passed and 8 listed,
    // the call gets from = 5. Clearing the list resets it to 0.
    auto handOver = [&] {
        // Skips empty batches, so the final call does nothing when the last folder added no files.
        if (!OnFilesListed || handed == scan.tempFilesAr.size()) return;
        OnFilesListed(scan.tempFilesAr, handed);
        handed = scan.tempFilesAr.size();
        // Nobody reads them again: the list never holds more than a folder.
        if (!KeepFiles) {
            scan.tempFilesAr.clear();
            handed = 0;
        }
    };
    scan.CallBack1 = [&](const std::string& dir) {
        handOver();
        if (FCallBack1) FCallBack1(dir);
    };
    // An error ends the scan but keeps what was found, and the files found
    // are still handed over.
    try {
        scan.ScanKeepingCancel();
    } catch (const std::exception& e) {
        Fail(ErrorPrefix() + e.what());
    } catch (...) {
        Fail(ErrorPrefix() + "unknown error");
    }
    // This sits outside the first try, so files listed before an error still reach OnFilesListed.
    try {
        handOver();
    } catch (const std::exception& e) {
        Fail(ErrorPrefix() + e.what());
    }
    if (KeepFiles)
        tempFilesAr = std::move(scan.tempFilesAr);
    else
        scan.tempFilesAr.clear();
    // Copied even after a failure, so partial totals stay readable.
    rootStatistics = scan.rootStatistics;
}

}  // namespace tandrel
