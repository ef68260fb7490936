#pragma once
// One list of the comparison cache held compactly: a pair key is two file
// keys joined by "|", and a file takes part in many pairs, so each file key
// is stored once and a pair is two numbers. Keys are found case-blind
// through a hash of their folded form, never by a walk over the list.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tandrel {

// The folded-case hash a list finds its file keys by.
std::uint64_t CacheKeyHash(std::string_view fileKey);

// File keys, each held once; equal ignoring case counts as the same key.
class CacheFileKeys {
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // The key's number, or kNone; hash is CacheKeyHash(key).
    std::uint32_t Find(std::string_view key, std::uint64_t hash) const;
    // The number of the key, added when it is new.
    std::uint32_t Add(std::string_view key, std::uint64_t hash);
    std::string_view Key(std::uint32_t id) const { return keys_[id]; }
    std::size_t Size() const { return keys_.size(); }

private:
    void Grow();
    std::string_view Store(std::string_view key);

    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t chunkUsed_ = 0;
    std::size_t chunkSize_ = 0;
    std::vector<std::string_view> keys_;
    std::vector<std::uint32_t> hashes_;  // the high half of each key's hash
    std::vector<std::uint32_t> slots_;   // key numbers by hash; kNone is empty
};

// A list of pair keys: each line once (ignoring case), in the order added.
// A line that is not two file keys is kept whole, to be written back, and
// is never the answer to a lookup.
class CacheKeyList {
public:
    // False when the line was there already.
    bool AddLine(std::string_view line);
    // Adds the pair of file keys (a line "keyA|keyB"); false when there already.
    bool AddPair(std::string_view keyA, std::string_view keyB);
    // Whether "keyA|keyB" or "keyB|keyA" is in the list; hashes are CacheKeyHash.
    bool ContainsEitherOrder(std::string_view keyA, std::uint64_t hashA, std::string_view keyB,
                             std::uint64_t hashB) const;
    std::size_t Size() const { return pairs_.size(); }
    bool Empty() const { return pairs_.empty(); }

    // Every line in the locale order ignoring case, as the files keep them.
    // Lines added since the last call are sorted and merged into the rest.
    void ForEachSorted(const std::function<void(std::string_view line)>& line);

private:
    struct Pair {
        std::uint32_t a;
        std::uint32_t b;  // kNone for a line kept whole
    };
    bool Add(std::uint32_t a, std::uint32_t b);
    std::uint32_t FindPair(std::uint32_t a, std::uint32_t b) const;
    void Rehash(std::size_t slots);
    void AppendLine(std::string& out, const Pair& pair) const;

    CacheFileKeys files_;
    std::vector<Pair> pairs_;
    std::vector<std::uint32_t> slots_;  // pair numbers by hash of the two key numbers
    std::size_t sorted_ = 0;            // pairs_ up to here are in order
};

// Splits "keyA|keyB" where both file keys are "path|time": at the second
// of exactly three "|". False for any other line.
bool SplitPairKey(std::string_view line, std::string_view& keyA, std::string_view& keyB);

}  // namespace tandrel
