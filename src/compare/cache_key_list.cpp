#include "compare/cache_key_list.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>

#include "platform/text_collate.h"

namespace tandrel {

namespace {

constexpr std::size_t kChunkBytes = 1 << 20;

std::uint32_t HighHalf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

std::uint64_t PairHash(std::uint32_t a, std::uint32_t b) {
    const std::uint64_t both = (static_cast<std::uint64_t>(a) << 32) | b;
    return XXH3_64bits(&both, sizeof both);
}

}  // namespace

std::uint64_t CacheKeyHash(std::string_view fileKey) {
    thread_local std::string folded;
    folded.clear();
    platform::AppendCaseFolded(folded, fileKey);
    return XXH3_64bits(folded.data(), folded.size());
}

bool SplitPairKey(std::string_view line, std::string_view& keyA, std::string_view& keyB) {
    std::size_t bars[3];
    int count = 0;
    for (std::size_t at = line.find('|'); at != std::string_view::npos; at = line.find('|', at + 1)) {
        if (count == 3) return false;
        bars[count++] = at;
    }
    if (count != 3) return false;
    keyA = line.substr(0, bars[1]);
    keyB = line.substr(bars[1] + 1);
    return true;
}

std::uint32_t CacheFileKeys::Find(std::string_view key, std::uint64_t hash) const {
    if (slots_.empty()) return kNone;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint32_t id = slots_[at];
        if (id == kNone) return kNone;
        if (hashes_[id] == HighHalf(hash) && platform::SameTextIgnoreCase(keys_[id], key)) return id;
    }
}

std::uint32_t CacheFileKeys::Add(std::string_view key, std::uint64_t hash) {
    if (const std::uint32_t found = Find(key, hash); found != kNone) return found;
    if ((keys_.size() + 1) * 2 > slots_.size()) Grow();
    const auto id = static_cast<std::uint32_t>(keys_.size());
    keys_.push_back(Store(key));
    hashes_.push_back(HighHalf(hash));
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at] != kNone) at = (at + 1) & mask;
    slots_[at] = id;
    return id;
}

void CacheFileKeys::Grow() {
    // The low half of a key's hash is not kept: it is made again from the key.
    std::vector<std::uint32_t> slots(std::max<std::size_t>(64, slots_.size() * 2), kNone);
    const std::size_t mask = slots.size() - 1;
    for (std::uint32_t id = 0; id < keys_.size(); ++id) {
        std::size_t at = CacheKeyHash(keys_[id]) & mask;
        while (slots[at] != kNone) at = (at + 1) & mask;
        slots[at] = id;
    }
    slots_ = std::move(slots);
}

std::string_view CacheFileKeys::Store(std::string_view key) {
    if (chunks_.empty() || chunkSize_ - chunkUsed_ < key.size()) {
        chunkSize_ = std::max(kChunkBytes, key.size());
        chunks_.push_back(std::make_unique<char[]>(chunkSize_));
        chunkUsed_ = 0;
    }
    char* at = chunks_.back().get() + chunkUsed_;
    std::memcpy(at, key.data(), key.size());
    chunkUsed_ += key.size();
    return {at, key.size()};
}

bool CacheKeyList::AddLine(std::string_view line) {
    std::string_view keyA, keyB;
    if (SplitPairKey(line, keyA, keyB)) return AddPair(keyA, keyB);
    return Add(files_.Add(line, CacheKeyHash(line)), CacheFileKeys::kNone);
}

bool CacheKeyList::AddPair(std::string_view keyA, std::string_view keyB) {
    const std::uint32_t a = files_.Add(keyA, CacheKeyHash(keyA));
    const std::uint32_t b = files_.Add(keyB, CacheKeyHash(keyB));
    return Add(a, b);
}

bool CacheKeyList::ContainsEitherOrder(std::string_view keyA, std::uint64_t hashA, std::string_view keyB,
                                       std::uint64_t hashB) const {
    const std::uint32_t a = files_.Find(keyA, hashA);
    if (a == CacheFileKeys::kNone) return false;
    const std::uint32_t b = files_.Find(keyB, hashB);
    if (b == CacheFileKeys::kNone) return false;
    return FindPair(a, b) != CacheFileKeys::kNone || FindPair(b, a) != CacheFileKeys::kNone;
}

bool CacheKeyList::Add(std::uint32_t a, std::uint32_t b) {
    if (FindPair(a, b) != CacheFileKeys::kNone) return false;
    if ((pairs_.size() + 1) * 2 > slots_.size()) Rehash(std::max<std::size_t>(64, slots_.size() * 2));
    const auto id = static_cast<std::uint32_t>(pairs_.size());
    pairs_.push_back({a, b});
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = PairHash(a, b) & mask;
    while (slots_[at] != CacheFileKeys::kNone) at = (at + 1) & mask;
    slots_[at] = id;
    return true;
}

std::uint32_t CacheKeyList::FindPair(std::uint32_t a, std::uint32_t b) const {
    if (slots_.empty()) return CacheFileKeys::kNone;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = PairHash(a, b) & mask;; at = (at + 1) & mask) {
        const std::uint32_t id = slots_[at];
        if (id == CacheFileKeys::kNone || (pairs_[id].a == a && pairs_[id].b == b)) return id;
    }
}

void CacheKeyList::Rehash(std::size_t size) {
    std::vector<std::uint32_t> slots(size, CacheFileKeys::kNone);
    const std::size_t mask = slots.size() - 1;
    for (std::uint32_t id = 0; id < pairs_.size(); ++id) {
        std::size_t at = PairHash(pairs_[id].a, pairs_[id].b) & mask;
        while (slots[at] != CacheFileKeys::kNone) at = (at + 1) & mask;
        slots[at] = id;
    }
    slots_ = std::move(slots);
}

void CacheKeyList::AppendLine(std::string& out, const Pair& pair) const {
    out += files_.Key(pair.a);
    if (pair.b == CacheFileKeys::kNone) return;
    out += '|';
    out += files_.Key(pair.b);
}

void CacheKeyList::ForEachSorted(const std::function<void(std::string_view)>& line) {
    std::string left, right;
    auto less = [&](const Pair& x, const Pair& y) {
        left.clear();
        right.clear();
        AppendLine(left, x);
        AppendLine(right, y);
        return platform::CollateCompare(left, right) < 0;
    };
    // Lines read from a file come in its order, mostly sorted already.
    const auto tail = pairs_.begin() + static_cast<std::ptrdiff_t>(sorted_);
    if (std::is_sorted_until(tail, pairs_.end(), less) != pairs_.end()) std::stable_sort(tail, pairs_.end(), less);
    if (tail != pairs_.begin() && tail != pairs_.end() && less(*tail, *(tail - 1)))
        std::inplace_merge(pairs_.begin(), tail, pairs_.end(), less);
    sorted_ = pairs_.size();
    Rehash(slots_.size());  // pair numbers moved
    for (const Pair& pair : pairs_) {
        left.clear();
        AppendLine(left, pair);
        line(left);
    }
}

}  // namespace tandrel
