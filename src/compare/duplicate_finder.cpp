/*
 * Keeps the duplicate finder's list of files and groups them into sets of copies. Entries go into
 * a TDuplicateList that stores names in shared blocks and a folder once per run of equal folders;
 * FillIndexList then sorts an index of positions by size, largest first, then folder, then name,
 * so copies of one size sit side by side. GroupFilter walks that index to build rows of groups,
 * each opened by kGroupSeparatorRow, and counts several names of one file only once through
 * FileTally. Lists and results are saved and loaded as "|"-separated lines in the settings folder,
 * under a name made from the scanned folders.
 */
#include "compare/duplicate_finder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

#include "common/app_folders.h"
#include "common/compare.h"
#include "common/date_time.h"
#include "common/format_numbers.h"
#include "common/split.h"
#include "common/strings.h"
#include "common/text_file.h"
#include "common/text_filter.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"

namespace tandrel {

namespace {

// Letters, digits and these few marks survive in a cache file's name; DuplicatesBaseName turns
// every other character into "_".
bool KeptInBaseName(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return std::string_view(" '+,-.[]^_~").find(c) != std::string_view::npos;
}

// Trailing slashes go first, so "/a/b/" gives "b"; a path without any slash comes back whole, and
// an empty one comes back empty.
std::string LastFolderName(const std::string& path) {
    std::string folder = path;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    std::size_t slash = folder.rfind('/');
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

// The size the listing's stat gave; nothing once the finder deleted it.
std::int64_t ListedSize(const TFileEntryDuplicates& entry) { return entry.Deleted() ? 0 : entry.Size; }

// An entry with an empty name counts as gone without asking the file system.
bool OnDisk(const TFileEntryDuplicates& entry) {
    return !entry.FileName().empty() && platform::FileExists(entry.FullFileName());
}

// The files behind names: a name whose file was met before under another
// name adds nothing. Names of unknown identity are files of their own.
class FileTally {
public:
    // Adds a name with its size on disk; false when its file was met before.
    bool Add(const TFileEntryDuplicates& entry, std::int64_t size) {
        // An inode of 0 is an unknown identity: each such name is counted as a file of its own.
        if (entry.Inode == 0) {
            sizes_.push_back(size);
            return true;
        }
        // A new device and inode pair is mapped to the slot the push_back below fills; a known
        // pair leaves the map alone and points at the earlier slot.
        const auto [at, added] = files_.try_emplace({entry.Device, entry.Inode}, sizes_.size());
        if (added) {
            sizes_.push_back(size);
            return true;
        }
        // A name that vanished reads 0 while another name still holds the file.
        sizes_[at->second] = std::max(sizes_[at->second], size);
        return false;
    }
    int Files() const { return static_cast<int>(sizes_.size()); }
    // One size per distinct file: two names of one 100-byte file plus a 50-byte file give Files 2
    // and Bytes 150.
    std::int64_t Bytes() const {
        std::int64_t total = 0;
        for (std::int64_t size : sizes_) total += size;
        return total;
    }

private:
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> files_;  // device and inode: index in sizes_
    std::vector<std::int64_t> sizes_;
};

// Device and inode are copied so that FileTally and SameFile can tell hard links from copies.
TFileEntryDuplicates& AddListed(TDuplicateList& list, const TFileType& file) {
    TFileEntryDuplicates& entry = list.Add(file.FileName, file.Path, file.Size, file.DateM);
    entry.Device = file.Device;
    entry.Inode = file.Inode;
    return entry;
}

// "name|folder/|size|date" with the fields trimmed, added to list; false
// when the line has too few fields, a size that is not a number of bytes or
// a bad group. Name and folder are escaped as in snapshots: a line break or
// "|" in them would split the record.
bool ParseListLine(const std::string& line, TDuplicateList& list, bool withGroup) {
    std::vector<std::string> fields = SplitString(line, "|", true);
    // A results line carries a fifth field, its group number, which a plain list line lacks.
    if (fields.size() < (withGroup ? 5u : 4u)) return false;
    // A negative size, or a group number beyond int, is a damaged line.
    std::int64_t size = 0;
    if (!TryStrToInt64(fields[2], size) || size < 0) return false;
    std::string& date = fields[3];
    // A "T" between date and time becomes a blank before parsing; a date that still fails leaves
    // the entry's date at 0 rather than rejecting the line.
    if (date.size() > 10 && date[10] == 'T') date[10] = ' ';
    TDateTime dateM = 0;
    if (!TryParseIsoDateTime(date, dateM)) dateM = 0;
    std::int64_t group = 0;
    if (withGroup && (!TryStrToInt64(fields[4], group) || group < 0 || group > std::numeric_limits<int>::max()))
        return false;
    // Only fields holding "%" are unescaped, since escaping is what brings "%" into them.
    for (std::size_t i : {0u, 1u})
        if (fields[i].find('%') != std::string::npos) fields[i] = UnescapeLineName(fields[i]);
    TFileEntryDuplicates& entry = list.Add(fields[0], fields[1], size, dateM);
    if (withGroup) {
        entry.DuplicateGroupId = static_cast<int>(group);
        // The group's text becomes the entry's key, so members of one saved group share a key; a
        // run of lines with the same group shares one stored string.
        list.SetKeyText(entry, fields[4]);
    }
    return true;
}

// Most names need no escaping: no copy is made of them.
void AppendListField(std::string& out, std::string_view text) {
    // "%" itself is escaped too, so a name holding a literal "%" comes back unchanged from
    // UnescapeLineName.
    if (text.find_first_of("|\r\n%") == std::string_view::npos)
        out.append(text);
    else
        out.append(EscapeLineName(text));
}

// The fields in the order ParseListLine reads them: name, folder, size, date.
void AppendListLine(std::string& out, const TFileEntryDuplicates& entry) {
    AppendListField(out, entry.FileName());
    out += '|';
    AppendListField(out, entry.Path());
    out.append("|").append(std::to_string(entry.Size));
    out += '|';
    AppendDateTimeMs(out, entry.DateM);
}

// A list file replaced line by line (its folder made first).
class ListFileWriter : public TextFileReplacer {
public:
    // Prepared runs before the base constructor, so the folder already exists when the replacer
    // opens the file.
    explicit ListFileWriter(const std::string& file) : TextFileReplacer(Prepared(file)) {}

private:
    static const std::string& Prepared(const std::string& file) {
        const std::size_t slash = file.rfind('/');
        // A slash at index 0 is a file in the root, which needs no folder made.
        if (slash != std::string::npos && slash > 0) platform::ForceFolders(file.substr(0, slash));
        return file;
    }
};

// FormatCount of the size padded with blanks to 16 characters, a blank.
std::string KeyPrefix(std::int64_t size) {
    // The padding gives keys of one size one common prefix; a 5-character count gets 11 blanks and
    // the closing blank, 17 characters, the least KeyIs allows for.
    std::string text = FormatCount(static_cast<double>(size));
    if (text.size() < 16) text.insert(0, 16 - text.size(), ' ');
    text += ' ';
    return text;
}

}  // namespace

// One empty string for the whole run, so a reference to it never dangles.
const std::string& TFileEntryDuplicates::EmptyText() {
    static const std::string empty;
    return empty;
}

std::string TFileEntryDuplicates::FullFileName() const {
    std::string full = Path();
    full.append(FileName());
    return full;
}

std::string TFileEntryDuplicates::FullFileNameRaw() const {
    std::string full = RawPath();
    full.append(RawName());
    return full;
}

// Checks the length, then the folder prefix, then the name, without building the joined string.
bool TFileEntryDuplicates::RawFullNameIs(std::string_view text) const {
    const std::string& path = RawPath();
    return text.size() == path.size() + nameSize_ && text.starts_with(path) && text.substr(path.size()) == RawName();
}

// key_ points at the group's first entry for First and SizeOnly, and at a string in the list's
// keyTexts_ for Text.
std::string TFileEntryDuplicates::Checksum() const {
    switch (keyKind_) {
        case KeyKind::None:
            return {};
        case KeyKind::First: {
            // Made from the first file as it was listed: deleting it later
            // does not change its group's key.
            const auto& first = *static_cast<const TFileEntryDuplicates*>(key_);
            return KeyPrefix(first.Size) + first.FullFileNameRaw();
        }
        case KeyKind::SizeOnly:
            return KeyPrefix(static_cast<const TFileEntryDuplicates*>(key_)->Size);
        case KeyKind::Text:
            return *static_cast<const std::string*>(key_);
    }
    return {};
}

bool TFileEntryDuplicates::SameKey(const TFileEntryDuplicates& other) const {
    // The same kind and the same pointer mean the same key without building any strings.
    if (keyKind_ == other.keyKind_ && key_ == other.key_) return true;
    if (keyKind_ == KeyKind::None || other.keyKind_ == KeyKind::None) return false;
    if (keyKind_ == KeyKind::First && other.keyKind_ == KeyKind::First) {
        // Two first files give one key only with the same size and full path.
        const auto& a = *static_cast<const TFileEntryDuplicates*>(key_);
        const auto& b = *static_cast<const TFileEntryDuplicates*>(other.key_);
        if (a.Size != b.Size) return false;
        // With equal folder lengths the folder and name can be compared apart; otherwise the
        // joined strings are compared, as a different split can still join to the same text.
        if (a.RawPath().size() == b.RawPath().size()) return a.RawPath() == b.RawPath() && a.RawName() == b.RawName();
        return a.FullFileNameRaw() == b.FullFileNameRaw();
    }
    return Checksum() == other.Checksum();
}

bool TFileEntryDuplicates::KeyIs(std::string_view key) const {
    if (keyKind_ == KeyKind::First) {
        // The cheap tests first: a page asks this of every file of the list.
        const auto& first = *static_cast<const TFileEntryDuplicates*>(key_);
        const std::size_t full = first.nameSize_ + first.RawPath().size();
        // A match must hold the 17-character size prefix plus the whole name and end with the
        // name; shorter keys fail before any string is built.
        if (key.size() < full + 17 || !key.ends_with(first.RawName())) return false;
        const std::size_t prefix = key.size() - full;
        return first.RawFullNameIs(key.substr(prefix)) && key.substr(0, prefix) == KeyPrefix(first.Size);
    }
    if (keyKind_ == KeyKind::Text) return *static_cast<const std::string*>(key_) == key;
    return Checksum() == key;
}

TFileEntryDuplicates& TDuplicateList::Add(std::string_view name, std::string_view folder, std::int64_t size,
                                          TDateTime dateM) {
    // Only a folder equal to the one before is shared; a folder met again after another gets a new
    // copy.
    if (folders_.empty() || folders_.back() != folder) folders_.emplace_back(folder);
    TFileEntryDuplicates& entry = records_.emplace_back();
    entry.Size = size;
    entry.DateM = dateM;
    entry.name_ = StoreName(name);
    entry.nameSize_ = static_cast<std::uint32_t>(name.size());
    entry.folder_ = &folders_.back();
    return entry;
}

const char* TDuplicateList::StoreName(std::string_view name) {
    // An empty name takes no space and points at a literal.
    if (name.empty()) return "";
    // When the current block lacks room, a new one starts and the rest of the old block stays
    // unused.
    if (name.size() > nameBlockLeft_) {
        // A name longer than a block gets one of its own.
        const std::size_t block = std::max(kNameBlock, name.size());
        nameBlocks_.push_back(std::make_unique_for_overwrite<char[]>(block));
        nameNext_ = nameBlocks_.back().get();
        nameBlockLeft_ = block;
    }
    char* stored = nameNext_;
    // Names are stored without a terminator; nameSize_ gives their length.
    std::memcpy(stored, name.data(), name.size());
    nameNext_ += name.size();
    nameBlockLeft_ -= name.size();
    return stored;
}

void TDuplicateList::SetKeyText(TFileEntryDuplicates& entry, std::string_view key) {
    if (keyTexts_.empty() || keyTexts_.back() != key) keyTexts_.emplace_back(key);
    entry.key_ = &keyTexts_.back();
    entry.keyKind_ = TFileEntryDuplicates::KeyKind::Text;
}

// shrink_to_fit hands back the memory of a large list rather than only emptying it.
void TDuplicateList::clear() {
    records_.clear();
    records_.shrink_to_fit();
    nameBlocks_.clear();
    nameBlocks_.shrink_to_fit();
    nameBlockLeft_ = 0;
    nameNext_ = nullptr;
    folders_.clear();
    folders_.shrink_to_fit();
    keyTexts_.clear();
    keyTexts_.shrink_to_fit();
}

// from lets a caller add only the files listed after an earlier call; symbolic links are never
// added.
void AddListedFiles(TDuplicateList& list, const TFileTypeList& files, std::size_t from) {
    for (std::size_t i = from; i < files.size(); ++i)
        if (!files[i]->SymbolicLink) AddListed(list, *files[i]);
}

// A run of replaced characters gives one "_" and trailing ones are trimmed: "/home/a b" gives
// "tandrel_cache_home_a b", and an empty text gives "tandrel_cache".
std::string DuplicatesBaseName(std::string_view folders) {
    std::string name = "tandrel_cache_";
    for (char c : folders) {
        char kept = KeptInBaseName(c) ? c : '_';
        if (kept == '_' && !name.empty() && name.back() == '_') continue;
        name += kept;
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

std::string DuplicatesFileListFile(std::string_view folders) {
    return AppSettingsFile(DuplicatesBaseName(folders) + ".filelist");
}

std::string DuplicatesResultsFile(std::string_view folders) {
    return AppSettingsFile(DuplicatesBaseName(folders) + ".results");
}

std::string DeletedFilesLogFile() { return AppSettingsFile("Tandrel_DeletedFiles.log"); }

// Every deletion becomes one line with its time, appended to the log.
void LogDeletedFile(const std::string& path) {
    AppendLineToFile(DeletedFilesLogFile(), FormatDateTimeSec(Now()) + ": deleting " + path);
}

// Once the first file is deleted the key is its size prefix alone.
std::string DuplicateGroupKey(const TFileEntryDuplicates& first) {
    std::string key = KeyPrefix(first.Size);
    if (first.deleted_) return key;
    key.append(first.RawPath()).append(first.RawName());
    return key;
}

// Directories and reparse points give no identity and leave device and inode as they were.
bool FileIdentity(const std::string& path, std::uint64_t& device, std::uint64_t& inode) {
    platform::FindRecord record;
    if (!platform::GetFindRecord(path, record) || record.IsDirectory() || record.IsReparsePoint()) return false;
    device = record.device;
    inode = record.inode;
    return true;
}

// The folder must end in the delimiter, so with subfolders "/a/b/" matches "/a/b/c/" but not
// "/a/bc/".
bool InFolder(std::string_view fileFolder, std::string_view folder, bool subfolders) {
    if (folder.empty() || folder.back() != platform::PathDelim) return false;
    return subfolders ? fileFolder.starts_with(folder) : fileFolder == folder;
}

// Larger files come first; files sharing one folder string skip the path comparison.
int CompareDuplicates(const TFileEntryDuplicates& a, const TFileEntryDuplicates& b) {
    if (a.Size != b.Size) return a.Size > b.Size ? -1 : 1;
    // Files of one folder share its string.
    if (&a.Path() != &b.Path())
        if (int c = ComparePaths(a.Path(), b.Path()); c != 0) return c;
    return CompareTextLocale(a.FileName(), b.FileName());
}

std::string DuplicatesSummaryText(int files, std::int64_t totalSize, int groups, std::int64_t uniqueSize) {
    return "Files: " + FormatCount(files) + " ( " + FormatBytes(totalSize) + " ) " +
           ", Unique files: " + FormatCount(groups) + " ( " + FormatBytes(uniqueSize) + " ) ";
}

void TDuplicateFinder::Clear() {
    Entries.clear();
    duplicateFilesLVItems.Clear();
    Counters = {};
}

// Entries is rebuilt from scratch; the index is refilled after the last file.
void TDuplicateFinder::TakeScanResult(TFileTypeList&& files) {
    Clear();
    // Each listed file is released as its entry is made, so the two lists
    // are never both whole.
    for (auto& file : files) {
        if (!file->SymbolicLink) AddListed(Entries, *file);
        file.reset();
    }
    files.clear();
    files.shrink_to_fit();
    FillIndexList();
}

void TDuplicateFinder::TakeScanResult(const TFileTypeList& files) {
    Clear();
    AddListedFiles(Entries, files, 0);
    FillIndexList();
}

void TDuplicateFinder::TakeList(TDuplicateList&& list) {
    Clear();
    Entries = std::move(list);
    FillIndexList();
}

// The index holds positions in Entries; sorting it leaves Entries in the order they were added, so
// positions stay valid.
void TDuplicateFinder::FillIndexList() {
    duplicateFilesLVItems.Clear();
    duplicateFilesLVItems.Reserve(static_cast<int>(Entries.size()));
    for (std::size_t i = 0; i < Entries.size(); ++i) duplicateFilesLVItems.Add(static_cast<int>(i));
    duplicateFilesLVItems.Sort([this](int a, int b) { return CompareDuplicates(Entry(a), Entry(b)); });
}

bool TDuplicateFinder::SaveFileList(std::string_view folders) const {
    ListFileWriter out(DuplicatesFileListFile(folders));
    for (const auto& entry : Entries) {
        AppendListLine(out.Line(), entry);
        out.EndLine();
    }
    return out.Commit();
}

// A file that cannot be read keeps the current list; lines that fail to parse are skipped without
// notice.
bool TDuplicateFinder::LoadFileList(std::string_view folders) {
    TStringList lines;
    if (!LoadTextFile(lines, DuplicatesFileListFile(folders))) return false;
    Clear();
    for (const std::string& line : lines) ParseListLine(line, Entries, false);
    FillIndexList();
    return true;
}

// Each line is one path; paths that cannot be looked up, and files under kDuplicateMinSize, are
// skipped, and every date is 0.
bool TDuplicateFinder::ImportList(const std::string& file) {
    TStringList lines;
    if (!LoadTextFile(lines, file)) return false;
    Clear();
    for (const std::string& line : lines) {
        const std::string path = Trim(line);
        if (path.empty()) continue;
        // One stat gives the size and the file behind the name; a link is
        // no copy, as in a collection.
        platform::FindRecord record;
        if (!platform::GetFindRecord(path, record) || record.IsDirectory() || record.IsReparsePoint()) continue;
        if (record.size < kDuplicateMinSize) continue;
        // A path without "/" is stored with an empty folder.
        const std::size_t slash = path.rfind('/');
        const std::string_view full = path;
        TFileEntryDuplicates& entry =
            slash == std::string::npos ? Entries.Add(full, {}, record.size, 0)
                                       : Entries.Add(full.substr(slash + 1), full.substr(0, slash + 1), record.size, 0);
        entry.Device = record.device;
        entry.Inode = record.inode;
    }
    FillIndexList();
    return true;
}

// Written in index order, grouped entries only, with the group number as fifth field.
bool TDuplicateFinder::SaveResults(std::string_view folders) const {
    ListFileWriter out(DuplicatesResultsFile(folders));
    for (int position : duplicateFilesLVItems) {
        const TFileEntryDuplicates& entry = Entry(position);
        if (entry.DuplicateGroupId == 0) continue;
        AppendListLine(out.Line(), entry);
        out.Line().append("|").append(std::to_string(entry.DuplicateGroupId));
        out.EndLine();
    }
    return out.Commit();
}

bool TDuplicateFinder::LoadResults(std::string_view folders) {
    TStringList lines;
    if (!LoadTextFile(lines, DuplicatesResultsFile(folders))) return false;
    Clear();
    for (const std::string& line : lines) {
        // An empty line ends the reading; the lines after it are ignored.
        if (line.empty()) break;
        ParseListLine(line, Entries, true);
    }
    // The file holds no identities; the grouped files are few enough to ask.
    for (auto& entry : Entries) FileIdentity(entry.FullFileName(), entry.Device, entry.Inode);
    FillIndexList();
    return true;
}

// Entries that are gone leave only the index, so positions stay valid; ungrouped entries are kept
// with no disk check.
int TDuplicateFinder::CleanUpDeleted(const std::function<void(const std::string&)>& progress) {
    std::vector<int> kept;
    const int n = duplicateFilesLVItems.Count();
    int k = 0, removed = 0;
    for (int position : duplicateFilesLVItems) {
        const TFileEntryDuplicates& entry = Entry(position);
        ++k;
        if (entry.DuplicateGroupId != 0) {
            if (progress)
                progress("Checking file " + FormatCount(k) + " of " + FormatCount(n) + ": " + entry.FullFileName());
            if (!OnDisk(entry)) {
                ++removed;
                continue;
            }
        }
        kept.push_back(position);
    }
    duplicateFilesLVItems.Clear();
    for (int position : kept) duplicateFilesLVItems.Add(position);
    return removed;
}

// Only the first entry with that full name is marked.
bool TDuplicateFinder::MarkDeleted(const std::string& fullPath) {
    for (auto& entry : Entries) {
        if (entry.FileName().empty() || entry.FullFileName() != fullPath) continue;
        entry.MarkDeleted();
        return true;
    }
    return false;
}

// Processed keeps an entry from joining two groups. Members of a must follow it in the index with
// its size; the sort by size lets the inner loop stop at the first other size.
TDuplicateRows TDuplicateFinder::GroupFilter(const TGroupFilterOptions& options) {
    TDuplicateRows result;
    for (auto& entry : Entries) entry.Processed = false;
    const TextFilter words = PrepareTextFilter(SplitList(options.filter, " "));
    const std::vector<int>& index = duplicateFilesLVItems.Items();
    for (std::size_t i = 0; i < index.size(); ++i) {
        TFileEntryDuplicates& a = Entry(index[i]);
        if (a.Processed || a.Size == 0 || a.DuplicateGroupId == 0) continue;
        if (!MatchesTextFilter(words, a.FullFileName())) continue;
        // The group's start is kept so a group left with a single file can be cut off again.
        const std::size_t groupStart = result.rows.size();
        result.rows.push_back(kGroupSeparatorRow);
        result.rows.push_back(index[i]);
        const std::int64_t firstSize = ListedSize(a);
        FileTally files;
        files.Add(a, firstSize);
        // Names are equal as their bytes are: "Match filename" keeps a.jpg
        // and A.JPG apart, as the file system does.
        const std::string parent = options.matchParentFolderName ? LastFolderName(a.Path()) : std::string();
        for (std::size_t j = i + 1; j < index.size(); ++j) {
            TFileEntryDuplicates& b = Entry(index[j]);
            if (b.Size != a.Size) break;
            if (b.DuplicateGroupId == 0) continue;
            if (options.matchFilename && a.FileName() != b.FileName()) continue;
            if (options.matchParentFolderName && parent != LastFolderName(b.Path())) continue;
            if (b.Processed || !b.SameKey(a) || !MatchesTextFilter(words, b.FullFileName())) continue;
            // a is marked only once a member is found, so a lone entry stays open for later
            // groups.
            a.Processed = true;
            b.Processed = true;
            result.rows.push_back(index[j]);
            files.Add(b, ListedSize(b));
        }
        // Names of one file are one copy: no group without a second file.
        if (files.Files() < 2) {
            result.rows.resize(groupStart);
            continue;
        }
        result.files += files.Files();
        result.groups += 1;
        result.totalSize += files.Bytes();
        // A group of three names, two of them hard links of one 100-byte file, adds Files 2,
        // totalSize 200 and uniqueSize 100.
        result.uniqueSize += firstSize;
    }
    return result;
}

// Every entry is asked, so the cost grows with the whole list; an empty key finds none.
std::vector<int> TDuplicateFinder::GroupMembers(const std::string& key) const {
    std::vector<int> members;
    if (key.empty()) return members;
    for (std::size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i].KeyIs(key)) members.push_back(static_cast<int>(i));
    return members;
}

// Only distinct files still on disk are counted; the size 0 passed to the tally never matters
// here.
int TDuplicateFinder::ExistingCopies(const std::string& key) const {
    FileTally files;
    for (int position : GroupMembers(key))
        if (OnDisk(Entry(position))) files.Add(Entry(position), 0);
    return files.Files();
}

// The entry itself, other names of its file and copies outside the folder are left out.
int TDuplicateFinder::CopiesIn(const TFileEntryDuplicates& entry, const std::string& folder, bool subfolders) const {
    FileTally files;
    for (int position : GroupMembers(entry.Checksum())) {
        const TFileEntryDuplicates& copy = Entry(position);
        if (&copy == &entry || copy.SameFile(entry) || !InFolder(copy.Path(), folder, subfolders)) continue;
        if (OnDisk(copy)) files.Add(copy, 0);
    }
    return files.Files();
}

// rows come in GroupFilter's layout. Each unordered pair of folders sharing a copy gets one
// record, whose folders are listed from disk the first time the pair appears.
std::vector<FileGroupStats> TDuplicateFinder::FolderPairStatistics(const std::vector<int>& rows) {
    std::vector<FileGroupStats> stats;
    auto countFolder = [this](const std::string& folder, std::int64_t& size, int& files) {
        platform::FolderEnumerator listing(folder);
        platform::FindRecord item;
        while (listing.Next(item)) {
            if (item.IsDirectory()) continue;
            // A bound of 0 means no bound.
            if (_tempMinSize > 0 && item.size < _tempMinSize) continue;
            if (_tempMaxSize > 0 && item.size > _tempMaxSize) continue;
            size += item.size;
            ++files;
        }
    };
    auto addGroup = [&](const std::vector<int>& members) {
        for (std::size_t p = 0; p < members.size(); ++p) {
            for (std::size_t q = p + 1; q < members.size(); ++q) {
                const TFileEntryDuplicates& a = Entry(members[p]);
                const TFileEntryDuplicates& b = Entry(members[q]);
                // Two names of one file are no identical pair.
                if (a.SameFile(b)) continue;
                std::string path1 = a.Path(), path2 = b.Path();
                // Folders equal but for case are two: their order must not
                // depend on which member came first.
                if (CompareTextLocale(path1, path2) > 0) std::swap(path1, path2);
                auto found = std::find_if(stats.begin(), stats.end(), [&](const FileGroupStats& s) {
                    return s.Path1 == path1 && s.Path2 == path2;
                });
                if (found != stats.end()) {
                    // Each further pair of copies adds the size of one copy.
                    found->IdentSize += a.Size;
                    found->IdentFiles += 1;
                    continue;
                }
                FileGroupStats s;
                s.Path1 = path1;
                s.Path2 = path2;
                countFolder(path1, s.Size1, s.Files1);
                countFolder(path2, s.Size2, s.Files2);
                s.IdentFiles = 1;
                s.IdentSize = a.Size;
                stats.push_back(std::move(s));
            }
        }
    };
    std::vector<int> members;
    // The opening separator flushes an empty member list, which adds nothing.
    for (int row : rows) {
        if (row == kGroupSeparatorRow) {
            addGroup(members);
            members.clear();
        } else {
            members.push_back(row);
        }
    }
    // The last group has no separator after it, so it is added here.
    addGroup(members);
    for (FileGroupStats& s : stats) {
        // Shares of each folder that are identical: IdentSize 50 against Size1 200 gives S1 25; a
        // folder with 0 bytes or files leaves its share unset.
        if (s.Size1 != 0) s.S1 = static_cast<float>(100.0 * static_cast<double>(s.IdentSize) / s.Size1);
        if (s.Size2 != 0) s.S2 = static_cast<float>(100.0 * static_cast<double>(s.IdentSize) / s.Size2);
        if (s.Files1 != 0) s.F1 = static_cast<float>(100.0 * s.IdentFiles / s.Files1);
        if (s.Files2 != 0) s.F2 = static_cast<float>(100.0 * s.IdentFiles / s.Files2);
    }
    return stats;
}

}  // namespace tandrel
