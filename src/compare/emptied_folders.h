#pragma once
// Folders left empty by deleting files: what the clean-up after a delete of
// identical files offers, and nothing else.
#include <string>
#include <vector>

namespace tandrel {

// Each folder (ending in "/") that held one of the deleted files and now
// holds nothing, and each folder above it that holds nothing but such
// folders, up to the root, which always stays. Sorted by path, so a folder
// comes before what lies inside it. Folders outside root are ignored.
std::vector<std::string> FoldersEmptiedBelow(const std::string& root, const std::vector<std::string>& deletedFrom);

// Removes the listed folders, the innermost first; a folder that is no
// longer empty stays, and so do the folders above it. The number removed.
int RemoveEmptiedFolders(const std::vector<std::string>& folders);

}  // namespace tandrel
