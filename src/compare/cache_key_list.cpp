/*
 * Holds the lines of one comparison cache list as numbers. Each folder part of a file key is
 * interned once in folders_, each remaining name once per folder in files_, and each line becomes
 * a pair of file numbers in pairs_. GroupedStrings and the pair table are both open-addressing
 * hash tables with linear probing. When not empty, they have power-of-two sizes of at least 64 and
 * are at most half full, so every probe loop ends at an empty slot. Texts live in chunks that are
 * never moved, so entry pointers stay valid. Sorting for output reorders pairs_, after which the
 * pair table is rebuilt.
 */
#include "compare/cache_key_list.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>

#include "platform/text_collate.h"

namespace tandrel {

namespace {

// Largest size Store grows a chunk to; a text longer than this still gets a chunk of its own
// length.
constexpr std::size_t kChunkBytes = 1 << 20;

std::uint64_t TextHash(std::string_view text) { return XXH3_64bits(text.data(), text.size()); }

// Seeds the hash of the group number with the text's hash, so one text in two groups usually lands
// in different slots; Find, Add and Grow all place entries by this value.
std::uint64_t Mix(std::uint32_t group, std::uint64_t hash) {
    return XXH3_64bits_withSeed(&group, sizeof group, hash);
}

std::uint64_t PairHash(std::uint32_t a, std::uint32_t b) {
    // a fills the high 32 bits and b the low, so (a, b) and (b, a) hash differently;
    // ContainsEitherOrder therefore probes both orders.
    const std::uint64_t both = (static_cast<std::uint64_t>(a) << 32) | b;
    return XXH3_64bits(&both, sizeof both);
}

// Where a file key's folder part ends: after its last "/" (0 without one).
std::size_t FolderEnd(std::string_view key) {
    // For "d/e.txt|t" the last "/" is at 1, so the folder part is "d/" and the name part is
    // "e.txt|t".
    const std::size_t slash = key.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

CacheKeyHash HashCacheKey(std::string_view fileKey) {
    // Splits at the same place FindFile and AddFile use, so each hash belongs to the exact part it
    // is looked up with.
    const std::size_t end = FolderEnd(fileKey);
    return {TextHash(fileKey.substr(0, end)), TextHash(fileKey.substr(end))};
}

bool SplitPairKey(std::string_view line, std::string_view& keyA, std::string_view& keyB) {
    std::size_t bars[3];
    int count = 0;
    // Records the positions of up to three "|"; finding a fourth makes the line not a pair.
    for (std::size_t at = line.find('|'); at != std::string_view::npos; at = line.find('|', at + 1)) {
        if (count == 3) return false;
        bars[count++] = at;
    }
    if (count != 3) return false;
    // For "p|t|q|u" the bars are at 1, 3 and 5: keyA is "p|t" and keyB is "q|u".
    keyA = line.substr(0, bars[1]);
    keyB = line.substr(bars[1] + 1);
    return true;
}

std::uint32_t GroupedStrings::Find(std::uint32_t group, std::string_view text, std::uint64_t hash) const {
    // Before the first Add there are no slots to mask into.
    if (slots_.empty()) return kNone;
    const std::uint64_t slotHash = Mix(group, hash);
    // The high half is compared first, so most probes past other entries cost one integer compare
    // before any text compare.
    const auto check = static_cast<std::uint32_t>(slotHash >> 32);
    const std::size_t mask = slots_.size() - 1;
    // Ends because Add keeps at least half the slots empty.
    for (std::size_t at = slotHash & mask;; at = (at + 1) & mask) {
        const std::uint32_t id = slots_[at];
        if (id == kNone) return kNone;
        if (checks_[id] == check && entries_[id].group == group && Text(id) == text)
            return id;
    }
}

std::uint32_t GroupedStrings::Add(std::uint32_t group, std::string_view text, std::uint64_t hash) {
    // Returning the existing number keeps each text once per group.
    if (const std::uint32_t found = Find(group, text, hash); found != kNone) return found;
    // Grows before passing half full: with 64 slots and 32 entries, (32 + 1) * 2 = 66 > 64 doubles
    // to 128; the first Add grows from 0 to 64 slots.
    if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
    const auto id = static_cast<std::uint32_t>(entries_.size());
    const std::uint64_t slotHash = Mix(group, hash);
    // An entry's number is its index, and checks_ grows alongside so both vectors stay indexed by
    // it.
    entries_.push_back({Store(text), static_cast<std::uint32_t>(text.size()), group});
    checks_.push_back(static_cast<std::uint32_t>(slotHash >> 32));
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = slotHash & mask;
    while (slots_[at] != kNone) at = (at + 1) & mask;
    slots_[at] = id;
    return id;
}

void GroupedStrings::Grow() {
    // Only the high half of a slot hash is kept: the rest is made again.
    std::vector<std::uint32_t> slots(std::max<std::size_t>(64, slots_.size() * 2), kNone);
    const std::size_t mask = slots.size() - 1;
    for (std::uint32_t id = 0; id < entries_.size(); ++id) {
        // Callers' hashes must equal TextHash of the text, as HashCacheKey's do, or entries land
        // elsewhere after a grow than where Find looks.
        std::size_t at = Mix(entries_[id].group, TextHash(Text(id))) & mask;
        while (slots[at] != kNone) at = (at + 1) & mask;
        slots[at] = id;
    }
    slots_ = std::move(slots);
}

const char* GroupedStrings::Store(std::string_view text) {
    // When the text does not fit in the rest of the chunk, a new chunk is started and the old tail
    // stays unused; earlier chunks are never reallocated, so stored pointers stay valid.
    if (chunks_.empty() || chunkSize_ - chunkUsed_ < text.size()) {
        // Small lists stay small: chunks grow from 4 KB to 1 MB.
        chunkSize_ = std::max(std::min(kChunkBytes, std::max<std::size_t>(4096, chunkSize_ * 2)), text.size());
        // Chunk sizes run 4096, 8192, 16384 and so on up to kChunkBytes, never below the text's
        // length.
        chunks_.push_back(std::unique_ptr<char[]>(new char[chunkSize_]));
        chunkUsed_ = 0;
    }
    char* at = chunks_.back().get() + chunkUsed_;
    // Skipped for empty text, whose data pointer may be null; the entry still gets a pointer into
    // the chunk.
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    chunkUsed_ += text.size();
    return at;
}

std::uint32_t CacheKeyList::FindFile(std::string_view key, const CacheKeyHash& hash) const {
    const std::size_t end = FolderEnd(key);
    // Find rather than Add, so a lookup never grows the lists; an unknown folder means no file
    // under it is known.
    const std::uint32_t folder = folders_.Find(0, key.substr(0, end), hash.folder);
    if (folder == GroupedStrings::kNone) return GroupedStrings::kNone;
    return files_.Find(folder, key.substr(end), hash.name);
}

std::uint32_t CacheKeyList::AddFile(std::string_view key, const CacheKeyHash& hash) {
    const std::size_t end = FolderEnd(key);
    // The folder's number becomes the group of the name part, so equal names in different folders
    // stay separate entries.
    return files_.Add(folders_.Add(0, key.substr(0, end), hash.folder), key.substr(end), hash.name);
}

void CacheKeyList::AppendFile(std::string& out, std::uint32_t file) const {
    // Rebuilds the full file key from its two parts.
    out += folders_.Text(files_.Group(file));
    out += files_.Text(file);
}

bool CacheKeyList::AddLine(std::string_view line) {
    std::string_view keyA, keyB;
    if (SplitPairKey(line, keyA, keyB)) return AddPair(keyA, HashCacheKey(keyA), keyB, HashCacheKey(keyB));
    // A non-pair line is stored as one file with b = kNone; lookups only probe pairs whose b is a
    // found file number, never kNone.
    return Add(AddFile(line, HashCacheKey(line)), GroupedStrings::kNone);
}

bool CacheKeyList::AddPair(std::string_view keyA, const CacheKeyHash& hashA, std::string_view keyB,
                           const CacheKeyHash& hashB) {
    const std::uint32_t a = AddFile(keyA, hashA);
    const std::uint32_t b = AddFile(keyB, hashB);
    return Add(a, b);
}

bool CacheKeyList::ContainsEitherOrder(std::string_view keyA, const CacheKeyHash& hashA, std::string_view keyB,
                                       const CacheKeyHash& hashB) const {
    const std::uint32_t a = FindFile(keyA, hashA);
    if (a == GroupedStrings::kNone) return false;
    const std::uint32_t b = FindFile(keyB, hashB);
    if (b == GroupedStrings::kNone) return false;
    // Pairs are kept in the order given and PairHash depends on it, so both orders are probed.
    return FindPair(a, b) != GroupedStrings::kNone || FindPair(b, a) != GroupedStrings::kNone;
}

bool CacheKeyList::Add(std::uint32_t a, std::uint32_t b) {
    // Rejects only the same order; the reverse order is not checked here.
    if (FindPair(a, b) != GroupedStrings::kNone) return false;
    if ((pairs_.size() + 1) * 2 > slots_.size()) Rehash(std::max<std::size_t>(64, slots_.size() * 2));
    // A pair's number is its index in pairs_, valid until ForEachSorted reorders them.
    const auto id = static_cast<std::uint32_t>(pairs_.size());
    pairs_.push_back({a, b});
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = PairHash(a, b) & mask;
    while (slots_[at] != GroupedStrings::kNone) at = (at + 1) & mask;
    slots_[at] = id;
    return true;
}

std::uint32_t CacheKeyList::FindPair(std::uint32_t a, std::uint32_t b) const {
    if (slots_.empty()) return GroupedStrings::kNone;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = PairHash(a, b) & mask;; at = (at + 1) & mask) {
        const std::uint32_t id = slots_[at];
        // kNone from an empty slot means absent.
        if (id == GroupedStrings::kNone || (pairs_[id].a == a && pairs_[id].b == b)) return id;
    }
}

void CacheKeyList::Rehash(std::size_t size) {
    std::vector<std::uint32_t> slots(size, GroupedStrings::kNone);
    const std::size_t mask = slots.size() - 1;
    for (std::uint32_t id = 0; id < pairs_.size(); ++id) {
        std::size_t at = PairHash(pairs_[id].a, pairs_[id].b) & mask;
        while (slots[at] != GroupedStrings::kNone) at = (at + 1) & mask;
        slots[at] = id;
    }
    slots_ = std::move(slots);
}

void CacheKeyList::AppendLine(std::string& out, const Pair& pair) const {
    AppendFile(out, pair.a);
    if (pair.b == GroupedStrings::kNone) return;
    out += '|';
    AppendFile(out, pair.b);
}

void CacheKeyList::ForEachSorted(const std::function<void(std::string_view)>& line) {
    std::string left, right;
    // Compares lines as they will be written, rebuilt into two reused buffers on each call, so the
    // order follows CollateCompare on full text, not file numbers.
    auto less = [&](const Pair& x, const Pair& y) {
        left.clear();
        right.clear();
        AppendLine(left, x);
        AppendLine(right, y);
        return platform::CollateCompare(left, right) < 0;
    };
    // Lines read from a file come in its order, mostly sorted already.
    const auto tail = pairs_.begin() + static_cast<std::ptrdiff_t>(sorted_);
    // Sorts only pairs added since the last call, and skips even that when they already arrive in
    // order; stable_sort keeps equal lines in insertion order.
    if (std::is_sorted_until(tail, pairs_.end(), less) != pairs_.end()) std::stable_sort(tail, pairs_.end(), less);
    // Merges only when the tail's first line sorts before the prefix's last; otherwise prefix and
    // tail already form one ordered run.
    if (tail != pairs_.begin() && tail != pairs_.end() && less(*tail, *(tail - 1)))
        std::inplace_merge(pairs_.begin(), tail, pairs_.end(), less);
    // The next call sorts only what is added after this.
    sorted_ = pairs_.size();
    // Slots hold indices into pairs_, so the table is rebuilt at its current size.
    Rehash(slots_.size());  // pair numbers moved
    for (const Pair& pair : pairs_) {
        left.clear();
        AppendLine(left, pair);
        line(left);
    }
}

}  // namespace tandrel
