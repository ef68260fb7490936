#include "scan/statistics_comparators.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <unordered_map>

#include "common/compare.h"
#include "common/paths.h"
#include "common/run_in_parts.h"
#include "platform/text_collate.h"

namespace tandrel {

namespace {

template <typename T>
int Sign(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The last resort of every chain: distinct records never compare equal.
template <typename T>
int CompareAddresses(const T* a, const T* b) {
    if (a == b) return 0;
    return std::less<const T*>()(a, b) ? -1 : 1;
}

// The root shows 100 % like an only child, but ranks above every folder.
float ShareRank(const TDirectoryEntry& record) { return record.ParentIdx ? record.PercentOfParent() : 101.0f; }

int CompareDirectoryKey(DirectoryAnalysisKey key, const TDirectoryEntry& a, const TDirectoryEntry& b) {
    switch (key) {
        case DirectoryAnalysisKey::LoadOrder: {
            const int c = Sign(a.Idx, b.Idx);
            return c != 0 ? c : CompareTextLocale(a.FolderName, b.FolderName);
        }
        case DirectoryAnalysisKey::Level:
            return CompareInt64Desc(a.Level, b.Level);
        case DirectoryAnalysisKey::Share:
            return CompareSingleDesc(ShareRank(a), ShareRank(b));
        case DirectoryAnalysisKey::TotalSize:
            return CompareInt64Desc(a.TotalSize, b.TotalSize);
        case DirectoryAnalysisKey::TotalDirs:
            return CompareInt64Desc(a.TotalDirs, b.TotalDirs);
        case DirectoryAnalysisKey::TotalFiles:
            return CompareInt64Desc(a.TotalFiles, b.TotalFiles);
        case DirectoryAnalysisKey::RootSize:
            return CompareInt64Desc(a.RootSize, b.RootSize);
        case DirectoryAnalysisKey::RootDirs:
            return CompareInt64Desc(a.RootDirs, b.RootDirs);
        case DirectoryAnalysisKey::RootFiles:
            return CompareInt64Desc(a.RootFiles, b.RootFiles);
        case DirectoryAnalysisKey::FolderName:
            return CompareTextLocale(a.FolderName, b.FolderName);
    }
    return 0;
}

}  // namespace

// ---- folder statistics ----

const std::vector<std::string_view>& DirectoryAnalysisCaptions() {
    static const std::vector<std::string_view> captions = {"Path",       "Full Path",   "level",      "Bar",
                                                           "Total Size", "% of parent", "Total Dirs", "Total Files",
                                                           "Root Size",  "Root Dirs",   "Root Files", "Date"};
    return captions;
}

DirectoryAnalysisKey DirectoryAnalysisKeyOfCaption(std::string_view caption) {
    struct Entry {
        std::string_view caption;
        DirectoryAnalysisKey key;
    };
    static const Entry table[] = {
        {"Path", DirectoryAnalysisKey::LoadOrder},       {"Full Path", DirectoryAnalysisKey::LoadOrder},
        {"level", DirectoryAnalysisKey::Level},          {"Bar", DirectoryAnalysisKey::Share},
        {"Total Size", DirectoryAnalysisKey::TotalSize}, {"% of parent", DirectoryAnalysisKey::Share},
        {"Total Dirs", DirectoryAnalysisKey::TotalDirs}, {"Total Files", DirectoryAnalysisKey::TotalFiles},
        {"Root Size", DirectoryAnalysisKey::RootSize},   {"Root Dirs", DirectoryAnalysisKey::RootDirs},
        {"Root Files", DirectoryAnalysisKey::RootFiles},
    };
    for (const Entry& entry : table)
        if (entry.caption == caption) return entry.key;
    return DirectoryAnalysisKey::FolderName;
}

DirectoryAnalysisKey DirectoryAnalysisKeyOfColumn(int column) {
    const auto& captions = DirectoryAnalysisCaptions();
    if (column < 0 || column >= static_cast<int>(captions.size())) return DirectoryAnalysisKey::FolderName;
    return DirectoryAnalysisKeyOfCaption(captions[column]);
}

int CompareDirectoryAnalysis(DirectoryAnalysisKey key, bool inverse, const TDirectoryEntry& a,
                             const TDirectoryEntry& b) {
    int c = CompareDirectoryKey(key, a, b);
    if (c == 0) c = Sign(a.Idx, b.Idx);
    if (c == 0) c = CompareAddresses(&a, &b);
    return inverse ? -c : c;
}

int CompareDirectoryAnalysis(int column, bool inverse, const TDirectoryEntry& a, const TDirectoryEntry& b) {
    return CompareDirectoryAnalysis(DirectoryAnalysisKeyOfColumn(column), inverse, a, b);
}

void SortDirectoryAnalysisRows(std::vector<int>& rows, const TOwningStore<TDirectoryEntry>& entries,
                               DirectoryAnalysisKey key, bool inverse) {
    std::sort(rows.begin(), rows.end(),
              [&](int a, int b) { return CompareDirectoryAnalysis(key, inverse, *entries[a], *entries[b]) < 0; });
}

// ---- folder chart ----

namespace {
DirectoryAnalysisKey ChartKeyOfColumn(int column) {
    switch (column) {
        case 1:
            return DirectoryAnalysisKey::Share;
        case 2:
            return DirectoryAnalysisKey::TotalSize;
        case 3:
            return DirectoryAnalysisKey::Share;
        case 4:
            return DirectoryAnalysisKey::TotalDirs;
        case 5:
            return DirectoryAnalysisKey::TotalFiles;
        case 6:
            return DirectoryAnalysisKey::RootSize;
        case 7:
            return DirectoryAnalysisKey::RootDirs;
        case 8:
            return DirectoryAnalysisKey::RootFiles;
        case 11:
            return DirectoryAnalysisKey::Level;
        default:
            return DirectoryAnalysisKey::FolderName;  // 0 "Path", 9 "Date", 10 "Full Path"
    }
}
}  // namespace

int CompareDirectoryChart(int column, bool inverse, const TDirectoryEntry& a, const TDirectoryEntry& b) {
    const DirectoryAnalysisKey key = ChartKeyOfColumn(column);
    int c = CompareDirectoryKey(key, a, b);
    if (c == 0 && key != DirectoryAnalysisKey::FolderName) c = CompareTextLocale(a.FolderName, b.FolderName);
    if (c == 0) c = Sign(a.Idx, b.Idx);
    if (c == 0) c = CompareAddresses(&a, &b);
    return inverse ? -c : c;
}

void SortDirectoryChartRows(std::vector<TDirectoryEntry*>& rows, int column, bool inverse) {
    std::sort(rows.begin(), rows.end(), [&](const TDirectoryEntry* a, const TDirectoryEntry* b) {
        return CompareDirectoryChart(column, inverse, *a, *b) < 0;
    });
}

// ---- file nodes ----

FileNodeKey FileAnalysisKeyOfColumn(int column) {
    switch (column) {
        case 1:
            return FileNodeKey::FullPath;
        case 2:
            return FileNodeKey::Size;
        case 3:
        case 4:
            return FileNodeKey::Date;
        default:
            return FileNodeKey::Name;
    }
}

FileNodeKey SearchResultsKeyOfColumn(int column) {
    switch (column) {
        case 1:
            return FileNodeKey::Size;
        case 2:
            return FileNodeKey::FullPath;
        default:
            return FileNodeKey::Name;
    }
}

namespace {
// The tie-break of every file order: Name (locale, case ignored, then byte
// by byte), then the address.
int CompareNames(const TDiskTreeMapEntry& a, const TDiskTreeMapEntry& b) {
    int c = CompareTextLocale(a.Name, b.Name);
    if (c == 0) c = CompareAddresses(&a, &b);
    return c;
}
}  // namespace

int CompareFileNodes(ScanModel& model, FileNodeKey key, bool inverse, const TDiskTreeMapEntry& a,
                     const TDiskTreeMapEntry& b) {
    int c = 0;
    switch (key) {
        case FileNodeKey::Name:
            break;
        case FileNodeKey::FullPath:
            // Collation alone: paths it calls equal are ordered by name, as
            // the keyed sort orders them.
            c = platform::CollateCompare(GetNodeFullPath(model, &a), GetNodeFullPath(model, &b));
            break;
        case FileNodeKey::Size:
            c = CompareInt64Desc(a.SizeTotal, b.SizeTotal);
            break;
        case FileNodeKey::Date:
            c = CompareDoubleDesc(a.DateM, b.DateM);
            break;
    }
    if (c == 0) c = CompareNames(a, b);
    return inverse ? -c : c;
}

int CompareFileAnalysis(ScanModel& model, int column, bool inverse, const TDiskTreeMapEntry& a,
                        const TDiskTreeMapEntry& b) {
    return CompareFileNodes(model, FileAnalysisKeyOfColumn(column), inverse, a, b);
}

int CompareSearchResults(ScanModel& model, int column, bool inverse, const TDiskTreeMapEntry& a,
                         const TDiskTreeMapEntry& b) {
    return CompareFileNodes(model, SearchResultsKeyOfColumn(column), inverse, a, b);
}

namespace {

// Keys many rows start with (the key of a folder's path for its files),
// stored once and shared by the rows of every part.
class KeyPrefixes {
public:
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};
    std::uint32_t Add(std::string_view key) {
        spans_.push_back({pool_.size(), key.size()});
        pool_ += key;
        return static_cast<std::uint32_t>(spans_.size() - 1);
    }
    std::string_view operator[](std::uint32_t prefix) const {
        if (prefix == kNone) return {};
        return {pool_.data() + spans_[prefix].first, spans_[prefix].second};
    }

private:
    std::vector<std::pair<std::size_t, std::size_t>> spans_;
    std::string pool_;
};

// Rows with their byte keys in one shared buffer: a million small strings
// would cost a heap block each. A row's key may start with a shared prefix,
// kept once instead of copied into every row's key. Each row carries eight
// bytes of its key as a number, so most comparisons never leave the row
// array.
class KeyedRows {
public:
    explicit KeyedRows(const KeyPrefixes* prefixes = nullptr) : prefixes_(prefixes) {}
    void Reserve(std::size_t rows, std::size_t bytes) {
        rows_.reserve(rows);
        pool_.reserve(bytes);
    }
    void Begin(TDiskTreeMapEntry* node) { rows_.push_back({0, pool_.size(), 0, KeyPrefixes::kNone, node}); }
    // The current row's key starts with this shared prefix.
    void SetPrefix(std::uint32_t prefix) { rows_.back().prefix = prefix; }
    // Takes over the rows and keys of other, made with the same prefixes.
    void Append(KeyedRows&& other) {
        const std::size_t shift = pool_.size();
        pool_ += other.pool_;
        rows_.reserve(rows_.size() + other.rows_.size());
        for (Row row : other.rows_) {
            row.offset += shift;
            rows_.push_back(row);
        }
    }
    // A collation key ends in its only zero byte, so keys put one after the
    // other still compare part by part.
    void AppendCollationKey(std::string_view text) { platform::AppendCollateSortKey(pool_, text); }
    // Primary keys hold no zero byte at all. False on an ICU failure.
    bool AppendPrimaryKey(std::string_view text) { return platform::AppendCollatePrimaryKey(pool_, text); }
    void AppendBytes(std::string_view text) { pool_ += text; }
    void End() {
        Row& row = rows_.back();
        row.length = static_cast<std::uint32_t>(pool_.size() - row.offset);
        row.word = WordAt(row, 0);
    }

    // Sorts by key, then by address, and writes the nodes back into out.
    void SortInto(TDiskTreeMapEntry** out) {
        SortRange(rows_.data(), rows_.size(), 0);
        for (std::size_t i = 0; i < rows_.size(); ++i) out[i] = rows_[i].node;
    }
    // After SortInto(out): calls f(out + start, n) for every run of n > 1
    // rows whose keys are equal.
    template <typename F>
    void ForEachEqualRun(TDiskTreeMapEntry** out, F f) const {
        std::size_t start = 0;
        for (std::size_t i = 1; i <= rows_.size(); ++i) {
            if (i < rows_.size() && CompareFrom(rows_[i], rows_[start], 0) == 0) continue;
            if (i - start > 1) f(out + start, i - start);
            start = i;
        }
    }

private:
    struct Row {
        std::uint64_t word;  // the key's 8 bytes at the sort's current depth, big-endian
        std::size_t offset;
        std::uint32_t length;  // of the row's own part, after the prefix
        std::uint32_t prefix;
        TDiskTreeMapEntry* node;
    };

    std::string_view Prefix(const Row& row) const { return prefixes_ ? (*prefixes_)[row.prefix] : std::string_view(); }
    std::size_t Length(const Row& row) const { return Prefix(row).size() + row.length; }
    // The key's bytes from at on, as far as they lie in one piece.
    std::string_view PieceAt(const Row& row, std::size_t at) const {
        const std::string_view prefix = Prefix(row);
        if (at < prefix.size()) return prefix.substr(at);
        at -= prefix.size();
        if (at >= row.length) return {};
        return {pool_.data() + row.offset + at, row.length - at};
    }

    // 8 key bytes from depth on, zero-padded past the end. A key either ends
    // in a byte that is not zero (the name's own bytes come last, or a
    // primary key, which has no zero) or holds its only zero byte at its end
    // (a lone collation key), so no key is another one padded with zeros:
    // padded words order exactly as the keys do, a key before its longer
    // extensions.
    std::uint64_t WordAt(const Row& row, std::size_t depth) const {
        std::uint64_t word = 0;
        std::size_t filled = 0;
        while (filled < 8) {
            const std::string_view piece = PieceAt(row, depth + filled);
            if (piece.empty()) break;
            const std::size_t n = std::min<std::size_t>(piece.size(), 8 - filled);
            for (std::size_t i = 0; i < n; ++i) word = (word << 8) | static_cast<unsigned char>(piece[i]);
            filled += n;
        }
        // No bytes at all is the zero word: a shift by 64 bits is undefined.
        if (filled == 0) return 0;
        return filled == 8 ? word : word << (8 * (8 - filled));
    }

    // Whole keys from depth on (the bytes before are equal): -1, 0 or 1.
    int CompareFrom(const Row& a, const Row& b, std::size_t depth) const {
        for (std::size_t at = depth;;) {
            const std::string_view pa = PieceAt(a, at), pb = PieceAt(b, at);
            if (pa.empty() || pb.empty()) return pa.empty() ? (pb.empty() ? 0 : -1) : 1;
            const std::size_t n = std::min(pa.size(), pb.size());
            const int c = pa.substr(0, n).compare(pb.substr(0, n));
            if (c != 0) return c < 0 ? -1 : 1;
            at += n;
        }
    }

    // Whole keys from depth on (all rows of a range share the bytes before),
    // then addresses.
    bool Less(const Row& a, const Row& b, std::size_t depth) const {
        const int c = CompareFrom(a, b, depth);
        return c != 0 ? c < 0 : std::less<const TDiskTreeMapEntry*>()(a.node, b.node);
    }

    // A three-way radix quicksort over the keys' 8-byte words, each row
    // carrying its word at the current depth: paths share long folder
    // prefixes, which a comparison sort would read again on every compare.
    // The rows of a range share their first depth bytes and hold their words
    // at depth. Ranges wait on a list of their own, so no input can run the
    // call stack out.
    void SortRange(Row* first, std::size_t count, std::size_t startDepth) {
        struct Range {
            Row* rows;
            std::size_t n, depth;
        };
        std::vector<Range> pending{{first, count, startDepth}};
        while (!pending.empty()) {
            auto [rows, n, depth] = pending.back();
            pending.pop_back();
            if (n < 2) continue;
            if (n < 16) {
                std::sort(rows, rows + n, [&, depth = depth](const Row& a, const Row& b) { return Less(a, b, depth); });
                continue;
            }
            const std::uint64_t a = rows[0].word, b = rows[n / 2].word, c = rows[n - 1].word;
            const std::uint64_t pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
            std::size_t lt = 0, i = 0, gt = n;
            while (i < gt) {
                if (rows[i].word < pivot) {
                    std::swap(rows[lt++], rows[i++]);
                } else if (rows[i].word > pivot) {
                    std::swap(rows[i], rows[--gt]);
                } else {
                    ++i;
                }
            }
            pending.push_back({rows, lt, depth});
            pending.push_back({rows + gt, n - gt, depth});
            // The equal rows go on with their next word, unless every key of
            // them has ended: then only length and address are left. Rows
            // that all share one prefix skip to its end at once.
            Row* equal = rows + lt;
            const std::size_t equalCount = gt - lt;
            std::size_t next = depth + 8;
            bool samePrefix = true;
            for (std::size_t k = 1; k < equalCount && samePrefix; ++k) samePrefix = equal[k].prefix == equal[0].prefix;
            if (samePrefix) next = std::max(next, Prefix(equal[0]).size());
            bool more = false;
            for (std::size_t k = 0; k < equalCount; ++k) {
                equal[k].word = WordAt(equal[k], next);
                more = more || Length(equal[k]) > next;
            }
            if (more) {
                pending.push_back({equal, equalCount, next});
            } else {
                std::sort(equal, equal + equalCount, [this](const Row& x, const Row& y) {
                    const std::size_t lx = Length(x), ly = Length(y);
                    return lx != ly ? lx < ly : std::less<const TDiskTreeMapEntry*>()(x.node, y.node);
                });
            }
        }
    }

    const KeyPrefixes* prefixes_;
    std::vector<Row> rows_;
    std::string pool_;
};

// The name tie-breaks of CompareFileNodes: locale order, then bytes.
void AppendNameKey(KeyedRows& keyed, const TDiskTreeMapEntry* node) {
    keyed.AppendCollationKey(node->Name);
    keyed.AppendBytes(node->Name);
}

// Keys for every row, made by up to four threads on long lists: making the
// keys costs more than sorting them. make(keyed, node, row) appends the key
// of first[row] and must only read shared state; it runs off the calling
// thread, so it must not take the model lock the caller holds.
template <typename Make>
KeyedRows MakeKeys(TDiskTreeMapEntry** first, std::size_t count, std::size_t bytesPerRow, const Make& make,
                   const KeyPrefixes* prefixes = nullptr) {
    std::vector<KeyedRows> parts = RunInParts(count, 100000, [&](std::size_t begin, std::size_t end) {
        KeyedRows keyed(prefixes);
        keyed.Reserve(end - begin, (end - begin) * bytesPerRow);
        for (std::size_t i = begin; i < end; ++i) {
            keyed.Begin(first[i]);
            make(keyed, first[i], i);
            keyed.End();
        }
        return keyed;
    });
    for (std::size_t part = 1; part < parts.size(); ++part) parts[0].Append(std::move(parts[part]));
    return std::move(parts[0]);
}

void SortByName(TDiskTreeMapEntry** first, std::size_t count) {
    if (count < 2) return;
    MakeKeys(first, count, 48, [](KeyedRows& keyed, const TDiskTreeMapEntry* node, std::size_t) {
        AppendNameKey(keyed, node);
    }).SortInto(first);
}

// The folders of a list of files: each folder's path (with the separator its
// files' names follow) built once, as the files' full paths start.
class FolderPaths {
public:
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};

    // The caller holds the model lock.
    FolderPaths(TDiskTreeMapEntry* const* first, std::size_t count) : rowFolder_(count, kNone) {
        // Files of one folder mostly come one after the other.
        const TDiskTreeMapEntry* lastParent = nullptr;
        std::uint32_t lastFolder = kNone;
        for (std::size_t i = 0; i < count; ++i) {
            const TDiskTreeMapEntry* parent = first[i]->ParentNodeIdx;
            if (!parent) continue;
            if (parent != lastParent) {
                const auto [it, added] = index_.emplace(parent, static_cast<std::uint32_t>(paths_.size()));
                if (added) paths_.push_back(PathJoin(NodeFullPath(parent), ""));
                lastParent = parent;
                lastFolder = it->second;
            }
            rowFolder_[i] = lastFolder;
        }
    }
    std::size_t Count() const { return paths_.size(); }
    const std::string& Path(std::size_t folder) const { return paths_[folder]; }
    // The folder of the row at this position in the list; kNone for a node
    // without a parent.
    std::uint32_t FolderOfRow(std::size_t row) const { return rowFolder_[row]; }
    // The node's full path, as GetNodeFullPath builds it.
    void AppendFullPath(std::string& out, const TDiskTreeMapEntry* node) const {
        if (node->ParentNodeIdx) out += paths_[index_.at(node->ParentNodeIdx)];
        out += node->Name.view();
    }
    std::string FullPath(const TDiskTreeMapEntry* node) const {
        std::string path;
        AppendFullPath(path, node);
        return path;
    }

private:
    std::unordered_map<const TDiskTreeMapEntry*, std::uint32_t> index_;
    std::vector<std::string> paths_;
    std::vector<std::uint32_t> rowFolder_;
};

// From this many rows on, collation keys are cheaper than comparing names
// pairwise (measured: a key costs about five comparisons).
constexpr std::size_t kKeyedRunMin = 64;

// A run of rows whose full paths have the same primary key: the letters
// agree, accents and case may not. The full comparison decides, then the
// name tie-breaks.
void SortSamePrimaryRun(TDiskTreeMapEntry** run, std::size_t n, const FolderPaths& folders) {
    if (n >= kKeyedRunMin) {
        MakeKeys(run, n, 128, [&folders](KeyedRows& keyed, const TDiskTreeMapEntry* node, std::size_t) {
            keyed.AppendCollationKey(folders.FullPath(node));
            AppendNameKey(keyed, node);
        }).SortInto(run);
        return;
    }
    struct Item {
        std::string path;
        TDiskTreeMapEntry* node;
    };
    std::vector<Item> items;
    items.reserve(n);
    for (std::size_t i = 0; i < n; ++i) items.push_back({folders.FullPath(run[i]), run[i]});
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        const int c = platform::CollateCompare(a.path, b.path);
        return c != 0 ? c < 0 : CompareNames(*a.node, *b.node) < 0;
    });
    for (std::size_t i = 0; i < n; ++i) run[i] = items[i].node;
}

// Primary keys of the full paths: each folder's key is made once and shared
// as the prefix of its files' keys, each file adds its name's. False when the
// locale has no primary keys or ICU failed on one.
bool SortByPrimaryKeys(TDiskTreeMapEntry** first, std::size_t count, const FolderPaths& folders) {
    if (!platform::HasCollatePrimaryKeys()) return false;
    std::atomic<bool> failed = false;
    std::vector<std::string> folderKeys(folders.Count());
    RunInParts(folders.Count(), 10000, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            if (!platform::AppendCollatePrimaryKey(folderKeys[i], folders.Path(i))) failed = true;
    });
    if (failed) return false;
    KeyPrefixes prefixes;
    for (std::string& key : folderKeys) {
        prefixes.Add(key);
        std::string().swap(key);
    }
    KeyedRows keyed = MakeKeys(
        first, count, 24,
        [&](KeyedRows& keyed, const TDiskTreeMapEntry* node, std::size_t row) {
            bool made = false;
            const std::uint32_t folder = folders.FolderOfRow(row);
            if (folder == FolderPaths::kNone) {
                made = keyed.AppendPrimaryKey(node->Name);
            } else if (const std::string& path = folders.Path(folder); !path.empty() && path.back() == '/') {
                keyed.SetPrefix(folder);
                made = keyed.AppendPrimaryKey(node->Name);
            } else {
                made = keyed.AppendPrimaryKey(folders.FullPath(node));
            }
            if (!made) failed = true;
        },
        &prefixes);
    if (failed) return false;
    keyed.SortInto(first);
    keyed.ForEachEqualRun(first,
                          [&folders](TDiskTreeMapEntry** run, std::size_t n) { SortSamePrimaryRun(run, n, folders); });
    return true;
}

void SortByFullPath(TDiskTreeMapEntry** first, std::size_t count) {
    if (count < 2) return;
    const FolderPaths folders(first, count);
    if (SortByPrimaryKeys(first, count, folders)) return;
    // Otherwise the collator's whole keys of the full paths. Equal paths are
    // rare, so the name tie-breaks are settled after the sort instead of
    // made for every row.
    KeyedRows keyed =
        MakeKeys(first, count, 96, [&folders](KeyedRows& keyed, const TDiskTreeMapEntry* node, std::size_t) {
            thread_local std::string path;
            path.clear();
            folders.AppendFullPath(path, node);
            keyed.AppendCollationKey(path);
        });
    keyed.SortInto(first);
    keyed.ForEachEqualRun(first, [](TDiskTreeMapEntry** run, std::size_t n) {
        std::sort(run, run + n,
                  [](const TDiskTreeMapEntry* a, const TDiskTreeMapEntry* b) { return CompareNames(*a, *b) < 0; });
    });
}

// Sorts by a number first, read once per row into an array of its own (the
// comparisons then touch no node); only runs of equal numbers need the name
// keys.
template <typename Value>
void SortByNumberThenName(TDiskTreeMapEntry** first, std::size_t count, Value value) {
    using Number = decltype(value(first[0]));
    struct Row {
        Number number;
        TDiskTreeMapEntry* node;
    };
    std::vector<Row> rows(count);
    for (std::size_t i = 0; i < count; ++i) rows[i] = {value(first[i]), first[i]};
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.number > b.number; });
    for (std::size_t i = 0; i < count; ++i) first[i] = rows[i].node;
    std::size_t runStart = 0;
    for (std::size_t i = 1; i <= count; ++i) {
        if (i < count && !(rows[i].number < rows[runStart].number)) continue;
        const std::size_t run = i - runStart;
        if (run >= kKeyedRunMin) {
            SortByName(first + runStart, run);
        } else if (run > 1) {
            // A short run compares fewer times than it would make keys.
            std::sort(first + runStart, first + i,
                      [](const TDiskTreeMapEntry* a, const TDiskTreeMapEntry* b) { return CompareNames(*a, *b) < 0; });
        }
        runStart = i;
    }
}

}  // namespace

void SortFileNodes(std::vector<TDiskTreeMapEntry*>& rows, FileNodeKey key, bool inverse) {
    TDiskTreeMapEntry** first = rows.data();
    const std::size_t count = rows.size();
    switch (key) {
        case FileNodeKey::Name:
            SortByName(first, count);
            break;
        case FileNodeKey::FullPath:
            SortByFullPath(first, count);
            break;
        case FileNodeKey::Size:
            SortByNumberThenName(first, count, [](const TDiskTreeMapEntry* n) { return n->SizeTotal; });
            break;
        case FileNodeKey::Date:
            SortByNumberThenName(first, count, [](const TDiskTreeMapEntry* n) { return n->DateM; });
            break;
    }
    // Every order is total, so the inverse order is the natural one reversed.
    if (inverse) std::reverse(rows.begin(), rows.end());
}

}  // namespace tandrel
