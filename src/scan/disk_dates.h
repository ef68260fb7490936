#pragma once
// Dates the scan does not keep, read from the disk when a view shows them: a
// file's birth time (statx, where the file system records it) and a
// folder's last change. A node stays seven words; the few rows on screen
// cost a stat each, once.
#include <string>
#include <unordered_map>

#include "common/types.h"

namespace tandrel {

// The local birth time of the entry at path, else its last-write time where
// the file system keeps no birth time; 0 when the entry cannot be read.
TDateTime CreationDateOf(const std::string& path);
// The local last-write time of the entry at path; 0 when it cannot be read.
TDateTime ModificationDateOf(const std::string& path);

// The dates read so far, by path; cleared when the rows are made anew.
class TDiskDateCache {
public:
    TDateTime Created(const std::string& path);
    TDateTime Modified(const std::string& path);
    void Clear() {
        created_.clear();
        modified_.clear();
    }

private:
    std::unordered_map<std::string, TDateTime> created_, modified_;
};

}  // namespace tandrel
