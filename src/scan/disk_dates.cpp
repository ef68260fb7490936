/*
 * Reads a path's creation or modification time from disk and converts it to a date. The cache
 * reads each path at most once per kind.
 */
#include "scan/disk_dates.h"

#include "platform/file_system.h"
#include "scan/snapshot_line_format.h"

namespace tandrel {

TDateTime CreationDateOf(const std::string& path) {
    platform::FileTime created = 0;
    if (path.empty() || !platform::GetFileTimes(path, &created, nullptr)) return 0;
    return ScanTimeToDateTime(created);
}

TDateTime ModificationDateOf(const std::string& path) {
    platform::FileTime modified = 0;
    if (path.empty() || !platform::GetFileTimes(path, nullptr, &modified)) return 0;
    return ScanTimeToDateTime(modified);
}

TDateTime TDiskDateCache::Created(const std::string& path) {
    // try_emplace stores 0 before the read, so a failed read stays cached as 0 and is not retried
    // until Clear.
    const auto [at, added] = created_.try_emplace(path, 0);
    if (added) at->second = CreationDateOf(path);
    return at->second;
}

TDateTime TDiskDateCache::Modified(const std::string& path) {
    const auto [at, added] = modified_.try_emplace(path, 0);
    if (added) at->second = ModificationDateOf(path);
    return at->second;
}

}  // namespace tandrel
