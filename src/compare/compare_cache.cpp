/*
 * Builds cache keys for a pair of files from each path and last-write time, and keeps two
 * CacheKeyList lists, identical pairs and different pairs, each tied to one file. Each lookup,
 * store or count first loads both files under lock_ if not yet loaded. A store marks a list
 * changed only when it adds a pair. SaveList reads the file's current lines back in before
 * replacing it, sorted, behind kExactKeysLine. Files without that first line give no keys and are
 * rewritten at the next save.
 */
#include "compare/compare_cache.h"

#include "common/app_folders.h"
#include "common/date_time.h"
#include "common/message_routines.h"
#include "common/messages.h"
#include "common/paths.h"
#include "common/strings.h"
#include "common/text_file.h"
#include "platform/file_system.h"

namespace tandrel {

namespace {

constexpr const char* kIdenticalFileName = "compare_T_identical.ini";
constexpr const char* kDifferentFileName = "compare_T_loose.ini";

// The first line of every file this build writes. Earlier builds lower-cased
// the paths of their keys, and a lower-cased key can match another file
// whose name differs only in case: files without this line are not trusted.
constexpr std::string_view kExactKeysLine = "[keys: exact names]";

// Every non-empty key line of the file into the list; a missing file adds
// none. The number of key lines dropped because the file is not known to
// hold exact keys.
int ReadKeys(CacheKeyList& keys, const std::string& file) {
    // No file name: nothing is read and nothing dropped.
    if (file.empty()) return 0;
    bool first = true, exact = false;
    int dropped = 0;
    ForEachLineOfFileRetry(file, [&](std::string_view line) {
        if (first) {
            first = false;
            // Only a first line equal to the marker makes the file trusted; otherwise the first
            // line counts like any other and, when not empty, is dropped.
            exact = line == kExactKeysLine;
            if (exact) return;
        }
        if (line.empty()) return;
        if (exact) {
            // AddLine ignores a line already held, so reading a file into a list that has its
            // lines keeps one copy.
            keys.AddLine(line);
        } else {
            ++dropped;
        }
    });
    return dropped;
}

}  // namespace

std::string CacheFileKey(std::string_view path, TDateTime lastWrite) {
    // Escaping leaves the key with exactly one "|" of its own, so a pair line has the three
    // SplitPairKey requires.
    std::string key = EscapeLineName(path);
    key += '|';
    AppendDateTimeMs(key, lastWrite);
    return key;
}

TComparePairKeys MakePairKeys(const std::string& fileA, const std::string& fileB) {
    platform::FileTime timeA = 0, timeB = 0;
    // When either time cannot be read, the default keys, with valid false, come back.
    if (!platform::GetFileTimes(fileA, nullptr, &timeA) || !platform::GetFileTimes(fileB, nullptr, &timeB)) {
        return {};
    }
    return MakePairKeys(fileA, timeA, fileB, timeB);
}

TComparePairKeys MakePairKeys(const std::string& fileA, platform::FileTime timeA, const std::string& fileB,
                              platform::FileTime timeB) {
    // Both overloads end in MakePairKeysAt with local times, so keys from a listing's local times
    // match keys from file times.
    return MakePairKeysAt(fileA, FileTimeToLocalDateTime(timeA), fileB, FileTimeToLocalDateTime(timeB));
}

TComparePairKeys MakePairKeysAt(const std::string& fileA, TDateTime localTimeA, const std::string& fileB,
                                TDateTime localTimeB) {
    TComparePairKeys keys;
    std::string keyA = CacheFileKey(fileA, localTimeA);
    std::string keyB = CacheFileKey(fileB, localTimeB);
    // Lookup and the stores split only aThenB, since the lists check both orders themselves.
    keys.aThenB = keyA + '|' + keyB;
    keys.bThenA = keyB + '|' + keyA;
    keys.valid = true;
    return keys;
}

TCompareCache::TCompareCache() { SelectThoroughMethod(); }

TCompareCache::TCompareCache(std::string identicalFile, std::string differentFile) {
    SetFileNames(std::move(identicalFile), std::move(differentFile));
}

void TCompareCache::SelectThoroughMethod() {
    SetFileNames(AppSettingsFile(kIdenticalFileName), AppSettingsFile(kDifferentFileName));
}

void TCompareCache::SetFileNames(std::string identicalFile, std::string differentFile) {
    std::lock_guard guard(lock_);
    // Verdicts not yet written belong to the files they were found for.
    if (identical_.file != identicalFile || different_.file != differentFile) {
        SaveList(identical_);
        SaveList(different_);
        // Emptied so the next load reads the new files into empty lists.
        identical_.keys = CacheKeyList();
        different_.keys = CacheKeyList();
    }
    identical_.file = std::move(identicalFile);
    different_.file = std::move(differentFile);
    // Even with unchanged names the files are read again at the next lookup; LoadList keeps a list
    // whose changes are unsaved.
    loaded_ = false;
}

TFileCompareResult TCompareCache::Lookup(const std::string& fileA, const std::string& fileB) {
    return Lookup(MakePairKeys(fileA, fileB));
}

TFileCompareResult TCompareCache::Lookup(const TComparePairKeys& keys) {
    if (!keys.valid) return FC_CACHE_MISS;
    std::string_view keyA, keyB;
    // A key that does not split into two file keys cannot match a stored pair and is a miss.
    if (!SplitPairKey(keys.aThenB, keyA, keyB)) return FC_CACHE_MISS;
    return LookupFileKeys(keyA, keyB);
}

TFileCompareResult TCompareCache::LookupFileKeys(std::string_view keyA, std::string_view keyB) {
    if (keyA.empty() || keyB.empty()) return FC_CACHE_MISS;
    // Hashed before taking the lock, to keep the time under it short.
    const CacheKeyHash hashA = HashCacheKey(keyA), hashB = HashCacheKey(keyB);
    std::lock_guard guard(lock_);
    EnsureLoadedLocked();
    // A pair in both lists reports FC_IDENTICAL, as the identical list is checked first.
    if (identical_.keys.ContainsEitherOrder(keyA, hashA, keyB, hashB)) return FC_IDENTICAL;
    if (different_.keys.ContainsEitherOrder(keyA, hashA, keyB, hashB)) return FC_LOOSE_COPY;
    return FC_CACHE_MISS;
}

void TCompareCache::Store(const std::string& fileA, const std::string& fileB, TFileCompareResult result) {
    Store(MakePairKeys(fileA, fileB), result);
}

void TCompareCache::Store(const TComparePairKeys& keys, TFileCompareResult result) { StoreMany({keys}, result); }

void TCompareCache::StoreMany(const std::vector<TComparePairKeys>& pairs, TFileCompareResult result) {
    // Only the two cacheable verdicts pass, so ListFor's other branch always means FC_LOOSE_COPY
    // here.
    if (result != FC_IDENTICAL && result != FC_LOOSE_COPY) return;
    std::lock_guard guard(lock_);
    EnsureLoadedLocked();
    List& list = ListFor(result);
    for (const TComparePairKeys& keys : pairs) {
        std::string_view keyA, keyB;
        // Invalid keys and keys that do not split are skipped without notice.
        if (keys.valid && SplitPairKey(keys.aThenB, keyA, keyB)) AddPairLocked(list, keyA, keyB);
    }
}

void TCompareCache::StorePairs(const std::vector<std::string>& fileKeys, const std::vector<std::pair<int, int>>& pairs,
                               TFileCompareResult result) {
    if (result != FC_IDENTICAL && result != FC_LOOSE_COPY) return;
    std::lock_guard guard(lock_);
    EnsureLoadedLocked();
    List& list = ListFor(result);
    for (const auto& [a, b] : pairs) {
        // Each index must lie within fileKeys; each key string serves all its pairs without being
        // rebuilt.
        const std::string& keyA = fileKeys[static_cast<std::size_t>(a)];
        const std::string& keyB = fileKeys[static_cast<std::size_t>(b)];
        if (!keyA.empty() && !keyB.empty()) AddPairLocked(list, keyA, keyB);
    }
}

void TCompareCache::AddPairLocked(List& list, std::string_view keyA, std::string_view keyB) {
    const CacheKeyHash hashA = HashCacheKey(keyA), hashB = HashCacheKey(keyB);
    // AddPair rejects only the same order, so the reverse is checked here; changed is set only on
    // a real addition, so storing known pairs causes no rewrite.
    if (list.keys.ContainsEitherOrder(keyA, hashA, keyB, hashB)) return;
    list.keys.AddPair(keyA, hashA, keyB, hashB);
    list.changed = true;
}

void TCompareCache::Load(const StatusFn& status) {
    std::lock_guard guard(lock_);
    if (!loaded_) LoadLocked(status);
}

bool TCompareCache::Loaded() {
    std::lock_guard guard(lock_);
    return loaded_;
}

void TCompareCache::EnsureLoadedLocked() {
    // Loads without status text; callers already hold lock_.
    if (!loaded_) LoadLocked({});
}

void TCompareCache::LoadLocked(const StatusFn& status) {
    if (status) status("Loading cache stats (1)...");
    int dropped = LoadList(identical_);
    if (status) status("Loading cache stats (2)...");
    dropped += LoadList(different_);
    // Set whatever the reads found, so the files are not read again until SetFileNames or Clear
    // resets it.
    loaded_ = true;
    // One message covers the dropped lines of both files.
    if (dropped > 0) {
        GetMessages().AddErrorLine("Comparison cache: " + std::to_string(dropped) +
                                   " verdicts of an earlier version were dropped (their names had been lower-cased)");
    }
}

int TCompareCache::LoadList(List& list) {
    // Unsaved verdicts (from before the file names were selected again) stay.
    if (!list.changed) list.keys = CacheKeyList();
    // Lines already held, such as unsaved verdicts, are not added twice.
    const int dropped = ReadKeys(list.keys, list.file);
    // Written again at the next save, so the untrusted lines go for good.
    if (dropped > 0) list.changed = true;
    return dropped;
}

bool TCompareCache::Save(std::vector<std::string>* unsaved) {
    std::lock_guard guard(lock_);
    bool saved = true;
    // Both lists are tried even after one fails, and each failing file is reported.
    for (List* list : {&identical_, &different_}) {
        if (SaveList(*list)) continue;
        saved = false;
        if (unsaved) unsaved->push_back(list->file);
    }
    return saved;
}

bool TCompareCache::SaveList(List& list) {
    // A list with nothing new is not rewritten and counts as saved.
    if (!list.changed) return true;
    // A changed list without a file cannot be written and is reported unsaved.
    if (list.file.empty()) return false;
    // Another run may have added to the file since it was loaded.
    ReadKeys(list.keys, list.file);
    // Replaced in one step, so a failed write or a kill never leaves a
    // truncated cache behind; the verdicts stay either way.
    platform::ForceFolders(ExtractFilePath(list.file));
    TextFileReplacer out(list.file);
    // The marker goes first so the next load trusts these lines.
    out.Add(kExactKeysLine);
    list.keys.ForEachSorted([&](std::string_view line) { out.Add(line); });
    if (!out.Commit()) return false;
    // Cleared only after a successful commit, so the next Save retries a failed one.
    list.changed = false;
    return true;
}

bool TCompareCache::Clear() {
    std::lock_guard guard(lock_);
    for (List* list : {&identical_, &different_}) {
        // Lists are emptied even where a delete fails; success is judged by whether the files
        // still exist afterwards.
        if (!list->file.empty()) platform::DeleteFile(list->file);
        list->keys = CacheKeyList();
        list->changed = false;
    }
    // The next lookup reads the files again; if the deletes succeeded, the lists stay empty.
    loaded_ = false;
    return !platform::PathExists(identical_.file) && !platform::PathExists(different_.file);
}

int TCompareCache::IdenticalCount() {
    std::lock_guard guard(lock_);
    EnsureLoadedLocked();
    // Size counts every line held, those that are not pairs included.
    return static_cast<int>(identical_.keys.Size());
}

int TCompareCache::DifferentCount() {
    std::lock_guard guard(lock_);
    EnsureLoadedLocked();
    return static_cast<int>(different_.keys.Size());
}

TCompareCache& ComparisonCache() {
    // A function-local static, built once on first call, even across threads, with the default
    // files of the thorough method.
    static TCompareCache cache;
    return cache;
}

void SaveComparisonCache() {
    std::vector<std::string> unsaved;
    if (ComparisonCache().Save(&unsaved)) return;
    // The user must learn which file is stale, to make room or fix its folder.
    for (const std::string& file : unsaved)
        GetMessages().AddErrorLine("The comparison cache could not be saved to " + file);
}

void ClearComparisonCache() {
    if (ComparisonCache().Clear()) {
        ShowInfo("Cache cleared");
    } else {
        ShowError("The comparison cache files could not be deleted");
    }
}

}  // namespace tandrel
