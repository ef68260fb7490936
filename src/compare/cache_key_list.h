#pragma once
// One list of the comparison cache held compactly. A pair key is two file
// keys joined by "|", a file takes part in many pairs and many files share a
// folder: so each folder part of a file key is stored once, each file key
// once as its folder's number and the rest, and a pair is two numbers. Keys
// are found through hashes of their bytes, never by a walk over the list;
// names are case-sensitive, so keys match only byte for byte.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tandrel {

// A file key's hashes: of its folder part (up to its last "/") and of the
// rest.
struct CacheKeyHash {
    std::uint64_t folder = 0;
    std::uint64_t name = 0;
};
CacheKeyHash HashCacheKey(std::string_view fileKey);

// Texts held once each within a group (a number the caller gives).
class GroupedStrings {
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // The text's number, or kNone; hash is the folded hash of text.
    std::uint32_t Find(std::uint32_t group, std::string_view text, std::uint64_t hash) const;
    // The number of the text, added when it is new.
    std::uint32_t Add(std::uint32_t group, std::string_view text, std::uint64_t hash);
    std::string_view Text(std::uint32_t id) const { return {entries_[id].text, entries_[id].length}; }
    std::uint32_t Group(std::uint32_t id) const { return entries_[id].group; }

private:
    struct Entry {
        const char* text;
        std::uint32_t length;
        std::uint32_t group;
    };
    void Grow();
    const char* Store(std::string_view text);

    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t chunkUsed_ = 0;
    std::size_t chunkSize_ = 0;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> checks_;  // the high half of each entry's slot hash
    std::vector<std::uint32_t> slots_;   // entry numbers by slot hash; kNone is empty
};

// A list of pair keys: each line once, in the order added.
// A line that is not two file keys is kept whole, to be written back, and
// is never the answer to a lookup.
class CacheKeyList {
public:
    // False when the line was there already.
    bool AddLine(std::string_view line);
    // Adds the pair of file keys (a line "keyA|keyB"); false when there
    // already. Hashes are HashCacheKey's.
    bool AddPair(std::string_view keyA, const CacheKeyHash& hashA, std::string_view keyB, const CacheKeyHash& hashB);
    // Whether "keyA|keyB" or "keyB|keyA" is in the list; hashes are HashCacheKey's.
    bool ContainsEitherOrder(std::string_view keyA, const CacheKeyHash& hashA, std::string_view keyB,
                             const CacheKeyHash& hashB) const;
    std::size_t Size() const { return pairs_.size(); }

    // Every line in the locale order ignoring case, as the files keep them.
    // Lines added since the last call are sorted and merged into the rest.
    void ForEachSorted(const std::function<void(std::string_view line)>& line);

private:
    struct Pair {
        std::uint32_t a;
        std::uint32_t b;  // kNone for a line kept whole
    };
    std::uint32_t FindFile(std::string_view key, const CacheKeyHash& hash) const;
    std::uint32_t AddFile(std::string_view key, const CacheKeyHash& hash);
    bool Add(std::uint32_t a, std::uint32_t b);
    std::uint32_t FindPair(std::uint32_t a, std::uint32_t b) const;
    void Rehash(std::size_t slots);
    void AppendFile(std::string& out, std::uint32_t file) const;
    void AppendLine(std::string& out, const Pair& pair) const;

    GroupedStrings folders_;  // folder parts, all in group 0
    GroupedStrings files_;    // the rest of each file key, grouped by its folder part
    std::vector<Pair> pairs_;
    std::vector<std::uint32_t> slots_;  // pair numbers by hash of the two file numbers
    std::size_t sorted_ = 0;            // pairs_ up to here are in order
};

// Splits "keyA|keyB" where both file keys are "path|time": at the second
// of exactly three "|". False for any other line.
bool SplitPairKey(std::string_view line, std::string_view& keyA, std::string_view& keyB);

}  // namespace tandrel
