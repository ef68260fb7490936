/*
 * Builds filter limits from the file statistics controls and runs them over the scan's node list.
 * PrepareFileFilter turns sizes into bytes, dates into day bounds, and the name box into keywords
 * plus wildcard masks. FilterFiles then checks each file node under the model lock, cheap tests
 * first, and reads a birth time from disk only for a node that passed every other test.
 */
#include "scan/file_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "common/split.h"
#include "scan/disk_dates.h"
#include "platform/text_collate.h"

namespace tandrel {

namespace {

// Multiplies for the size limits and clamps on overflow to the bound with the value's sign, since
// the factor is positive. For example, 10000000000 GB exceeds the 64-bit range and becomes
// INT64_MAX.
std::int64_t SaturatedProduct(std::int64_t value, std::int64_t factor) {
    std::int64_t result = 0;
    if (!__builtin_mul_overflow(value, factor, &result)) return result;
    return value < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

TextFilter KeywordFilter(std::string_view text) { return PrepareTextFilter(SplitList(platform::LowerCase(text), " ")); }

bool IsWildcardWord(std::string_view word) { return word.find_first_of("*?") != std::string_view::npos; }

// The name box: words with a wildcard become masks, the others keywords.
void PrepareNameFilter(std::string_view text, TFileFilterLimits& limits) {
    std::vector<std::string> keywords;
    for (std::string& word : SplitList(platform::LowerCase(text), " ")) {
        // The wildcard test comes first, so a "-" word with no "*" or "?" stays a keyword for the
        // text filter, dash included.
        if (!IsWildcardWord(word)) {
            keywords.push_back(std::move(word));
        } else if (word.starts_with('-')) {
            if (word.size() > 1) limits.NameMasks.None.emplace_back(std::string_view(word).substr(1));
        } else {
            limits.NameMasks.Any.emplace_back(word);
        }
    }
    limits.Name = PrepareTextFilter(keywords);
}

}  // namespace

std::int64_t ByteUnitFactor(std::string_view unit) {
    const std::string lower = platform::LowerCase(unit);
    if (lower == "bytes") return 1;
    if (lower == "kb") return 1024;
    if (lower == "mb") return 1048576;
    if (lower == "gb") return 1073741824;
    throw TandrelError("Unknown byte unit: " + std::string(unit));
}

// floor gives the start of the value's day: 45000.75 becomes 45000.0.
TDateTime DatePart(TDateTime value) { return std::floor(value); }

TFileFilterLimits PrepareFileFilter(const TFileFilterInput& input) {
    const std::int64_t factor = ByteUnitFactor(input.ByteUnit);
    TFileFilterLimits limits;
    limits.MinSize = SaturatedProduct(input.SizeFrom, factor);
    limits.MaxSize = SaturatedProduct(input.SizeTo, factor);
    if (input.After) limits.After = DatePart(*input.After);
    // The whole "before:" day counts: the limit is the start of the next day.
    if (input.Before) limits.Before = DatePart(*input.Before) + 1;
    limits.DateKind = input.DateKind;
    PrepareNameFilter(input.NameWords, limits);
    limits.Folder = KeywordFilter(input.FolderWords);
    return limits;
}

bool TNameMasks::Matches(std::string_view name) const {
    const auto matches = [name](const WildcardMask& mask) { return mask.Matches(name); };
    // An empty Any list lets every name through this step. None is checked either way, so a single
    // "-" match rejects the name.
    if (!Any.empty() && std::none_of(Any.begin(), Any.end(), matches)) return false;
    return std::none_of(None.begin(), None.end(), matches);
}

bool PassesSizeAndDate(const TFileFilterLimits& limits, const TDiskTreeMapEntry& node) {
    // A zero limit is no limit, so a maximum of 0 excludes nothing and a minimum of 0 never tests.
    if (limits.MinSize != 0 && node.SizeTotal < limits.MinSize) return false;
    if (limits.MaxSize != 0 && node.SizeTotal > limits.MaxSize) return false;
    // With the created kind, the date test is left to FilterFiles, which has the path needed to
    // read the birth time.
    return limits.DateKind == TFileDateKind::Created || PassesDate(limits, node.DateM);
}

bool PassesDate(const TFileFilterLimits& limits, TDateTime date) {
    // Because the comparisons are negated, a NaN date fails any limit that is set.
    if (limits.Before && !(date <= *limits.Before)) return false;
    if (limits.After && !(date >= *limits.After)) return false;
    return true;
}

std::vector<TDiskTreeMapEntry*> FilterFiles(ScanModel& model, const TFileFilterInput& input) {
    return FilterFiles(model, PrepareFileFilter(input));
}

std::vector<TDiskTreeMapEntry*> FilterFiles(ScanModel& model, const TFileFilterLimits& limits) {
    std::vector<TDiskTreeMapEntry*> rows;
    std::lock_guard<std::recursive_mutex> lock(model.csTreemap);
    // Fewer than two entries means only the root, or nothing at all, so there is no file to test.
    if (model.DiskTreeMapEntries.Count() < 2) return rows;
    const TDiskTreeMapEntry* root = model.DiskTreeMapEntries[0];
    // Free space that is not part of the tree is no file of the scan.
    const TDiskTreeMapEntry* freeSpace = model.FreeSpaceEntry;
    const bool freeSpaceListed = freeSpace && std::find(root->ChildrenEntries.begin(), root->ChildrenEntries.end(),
                                                        freeSpace) != root->ChildrenEntries.end();
    const bool byName = !limits.Name.MatchesEverything();
    const bool byMask = !limits.NameMasks.MatchesEverything();
    const bool byFolder = !limits.Folder.MatchesEverything();
    // The birth time is read only when a date limit is set; with neither limit, the disk is never
    // touched.
    const bool byCreation = limits.DateKind == TFileDateKind::Created && (limits.After || limits.Before);
    // Files of one folder lie next to each other in the list: the folder's
    // verdict is kept while its files go by.
    const TDiskTreeMapEntry* lastParent = nullptr;
    bool lastParentPasses = true;

    const int count = model.DiskTreeMapEntries.Count();
    // Index 0 is the root, so the loop starts at 1.
    for (int i = 1; i < count; ++i) {
        TDiskTreeMapEntry* node = model.DiskTreeMapEntries[i];
        if (node->EntryType != EntryType_File && node->EntryType != EntryType_FreeSpace) continue;
        if (node == freeSpace && !freeSpaceListed) continue;
        if (!PassesSizeAndDate(limits, *node)) continue;
        if (byName && !MatchesTextFilter(limits.Name, node->Name)) continue;
        if (byMask && !limits.NameMasks.Matches(node->Name)) continue;
        if (byFolder) {
            // A null parent never counts as cached. The first file, and any file with no parent,
            // always gets a fresh folder verdict.
            if (node->ParentNodeIdx != lastParent || !lastParent) {
                lastParent = node->ParentNodeIdx;
                lastParentPasses = MatchesTextFilter(limits.Folder, GetNodeFullPath(model, lastParent));
            }
            if (!lastParentPasses) continue;
        }
        if (byCreation && !PassesDate(limits, CreationDateOf(GetNodeFullPath(model, node)))) continue;
        rows.push_back(node);
    }
    return rows;
}

const std::vector<TDateMenuItem>& DateMenuItems() {
    static const std::vector<TDateMenuItem> items = {
        {"Last day", 1},      {"Last 2 days", 2},   {"Last 3 days", 3},   {"Last 5 days", 5},
        {"Last 10 days", 10}, {"Last 15 days", 15}, {"Last 30 days", 30},
    };
    return items;
}

// Example: now 45000.6 and days 3 give Before 45000 and After 44997, the starts of today and of
// three days back. The ticked flags keep their defaults.
TDateMenuChoice LastDaysChoice(int days, TDateTime now) {
    TDateMenuChoice choice;
    choice.Before = DatePart(now);
    choice.After = choice.Before - days;
    return choice;
}

}  // namespace tandrel
