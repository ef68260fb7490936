/*
 * Wraps a TStringList with a lock: the public methods take lock_ through Guard and then work on
 * list_, and the Locked helpers expect the lock already held so methods can use them inside their
 * own critical section. With sorted_ set, additions go where FindLocked's binary search points and
 * duplicates_ decides what an equal line does, while Insert, Exchange and SetStrings refuse. The
 * destructor sets destroyed_, after which methods that check it change nothing. Text, delimited
 * text, name=value pairs, files and streams come in through AddLocked and go out through
 * LinesToText or DelimitedLocked.
 */
#include "common/thread_string_list.h"

#include <algorithm>
#include <istream>
#include <iterator>
#include <ostream>

#include "common/compare.h"
#include "common/text_encoding.h"
#include "common/text_file.h"
#include "platform/text_collate.h"

namespace tandrel {

namespace {

std::string_view NamePart(std::string_view line) {
    const std::size_t eq = line.find('=');
    // The text before the first '='; an empty view when there is none, which is also what "=x"
    // gives, so callers that need the '=' test for it themselves.
    return eq == std::string_view::npos ? std::string_view() : line.substr(0, eq);
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

bool NeedsQuotes(std::string_view line, char delimiter) {
    // Quoted when plain text would not read back through SetDelimitedLocked: an empty line (a lone
    // one would come back as an empty list), blanks at either end (parsing trims them), or the
    // delimiter or a quote inside.
    if (line.empty()) return true;
    if (static_cast<unsigned char>(line.front()) <= ' ' || static_cast<unsigned char>(line.back()) <= ' ') return true;
    return line.find(delimiter) != std::string_view::npos || line.find('"') != std::string_view::npos;
}

}  // namespace

TThreadStringList::TThreadStringList() = default;

TThreadStringList::~TThreadStringList() {
    // Set before the lock is taken; methods that check destroyed_ under the lock then change
    // nothing.
    destroyed_ = true;
    Guard guard(lock_);
    list_.clear();
}

TStringList& TThreadStringList::LockList() {
    // Returns with lock_ held; every LockList needs an UnlockList, and changes made through the
    // reference bypass the sorted order and duplicate rule.
    lock_.lock();
    return list_;
}

void TThreadStringList::UnlockList() { lock_.unlock(); }

void TThreadStringList::CheckIndex(int index, int count) const {
    // count is the exclusive bound: Insert passes size + 1 so the place after the last line is
    // allowed.
    if (index < 0 || index >= count) throw TandrelError("List index out of bounds (" + std::to_string(index) + ")");
}

bool TThreadStringList::FindLocked(std::string_view line, int& index) const {
    // A lower-bound search under platform::CollateCompare, meaningful only when list_ is in that
    // order. index ends at the first equal line or where the line would be inserted: in {"a", "b",
    // "b", "c"} "b" gives true and 1.
    int low = 0, high = static_cast<int>(list_.size()) - 1;
    bool found = false;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        // The list's own rule: lines equal ignoring case are duplicates.
        const int c = platform::CollateCompare(list_[mid], line);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0) found = true;  // keep going left: the first equal line
        }
    }
    index = low;
    return found;
}

int TThreadStringList::AddLocked(std::string_view line) {
    // Unsorted lists append without any duplicate check.
    if (!sorted_) {
        list_.emplace_back(line);
        return static_cast<int>(list_.size()) - 1;
    }
    int index = 0;
    if (FindLocked(line, index)) {
        // Ignore returns -1 and adds nothing, Error throws, and any other mode inserts the line
        // before the equal lines already there.
        if (duplicates_ == Duplicates::Ignore) return -1;
        if (duplicates_ == Duplicates::Error) throw TandrelError("String list does not allow duplicates");
    }
    list_.emplace(list_.begin() + index, line);
    return index;
}

int TThreadStringList::Add(std::string_view line) {
    Guard guard(lock_);
    if (destroyed_) return -1;
    // -1 also after destruction.
    return AddLocked(line);
}

void TThreadStringList::AddStrings(const TStringList& lines) {
    Guard guard(lock_);
    if (destroyed_) return;
    // The sorted and duplicate rules apply line by line; a Duplicates::Error throw leaves the
    // lines before it added.
    for (const std::string& line : lines) AddLocked(line);
}

void TThreadStringList::Delete(int index) {
    Guard guard(lock_);
    if (destroyed_) return;
    CheckIndex(index, static_cast<int>(list_.size()));
    list_.erase(list_.begin() + index);
}

bool TThreadStringList::DeleteFirstExact(std::string_view line) {
    Guard guard(lock_);
    if (destroyed_) return false;
    // Exact byte comparison and a linear search even in a sorted list, unlike IndexOf and Find.
    const auto it = std::find(list_.begin(), list_.end(), line);
    if (it == list_.end()) return false;
    list_.erase(it);
    return true;
}

void TThreadStringList::Clear() {
    Guard guard(lock_);
    if (destroyed_) return;
    list_.clear();
}

void TThreadStringList::Exchange(int index1, int index2) {
    Guard guard(lock_);
    if (destroyed_) return;
    if (sorted_) throw TandrelError("Operation not allowed on sorted list");
    // Both indices are checked before the swap, so a bad one changes nothing.
    CheckIndex(index1, static_cast<int>(list_.size()));
    CheckIndex(index2, static_cast<int>(list_.size()));
    std::swap(list_[index1], list_[index2]);
}

bool TThreadStringList::Find(std::string_view line, int& index) {
    Guard guard(lock_);
    // Does not look at sorted_; the list must be sorted for the result to mean anything.
    return FindLocked(line, index);
}

void TThreadStringList::Insert(int index, std::string_view line) {
    Guard guard(lock_);
    if (destroyed_) return;
    if (sorted_) throw TandrelError("Operation not allowed on sorted list");
    CheckIndex(index, static_cast<int>(list_.size()) + 1);
    list_.emplace(list_.begin() + index, line);
}

int TThreadStringList::IndexOf(std::string_view line) {
    Guard guard(lock_);
    // Linear and case-insensitive whatever sorted_ says.
    for (std::size_t i = 0; i < list_.size(); ++i)
        if (platform::SameTextIgnoreCase(list_[i], line)) return static_cast<int>(i);
    return -1;
}

int TThreadStringList::IndexOfName(std::string_view name) {
    Guard guard(lock_);
    for (std::size_t i = 0; i < list_.size(); ++i) {
        const std::string_view line = list_[i];
        // Lines without '=' are skipped, so an empty name matches only lines that start with '='.
        if (line.find('=') != std::string_view::npos && platform::SameTextIgnoreCase(NamePart(line), name))
            return static_cast<int>(i);
    }
    return -1;
}

void TThreadStringList::Sort() {
    Guard guard(lock_);
    if (destroyed_) return;
    // Stable: lines the comparison finds equal keep their order. sorted_ is left as it is.
    std::stable_sort(list_.begin(), list_.end(),
                     [](const std::string& a, const std::string& b) { return CompareTextLocale(a, b) < 0; });
}

bool TThreadStringList::LoadFromFile(const std::string& file) {
    TStringList lines;
    // The file is read before the lock is taken, so other threads are not held up by the read. A
    // failed read still clears the list and returns false; lines go through AddLocked, so sorting
    // and the duplicate rule apply.
    const bool ok = LoadTextFile(lines, file);
    Guard guard(lock_);
    if (destroyed_) return false;
    list_.clear();
    for (const std::string& line : lines) AddLocked(line);
    return ok;
}

bool TThreadStringList::SaveToFile(const std::string& file) {
    Guard guard(lock_);
    // Written while the lock is held; SaveTextFile drops one empty last line.
    return SaveTextFile(list_, file);
}

void TThreadStringList::LoadFromStream(std::istream& in) {
    // Reads the stream to its end, decodes it and replaces the list through SetText.
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    SetText(DecodeTextBytes(bytes));
}

void TThreadStringList::SaveToStream(std::ostream& out) {
    // Unlike SaveToFile: no mark, and every line, an empty last one too, is followed by CR LF.
    const std::string text = GetText();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string TThreadStringList::GetNames(int index) {
    Guard guard(lock_);
    CheckIndex(index, static_cast<int>(list_.size()));
    // A line without '=' gives "".
    return std::string(NamePart(list_[index]));
}

std::string TThreadStringList::GetValues(std::string_view name) {
    Guard guard(lock_);
    const int index = IndexOfName(name);
    if (index < 0) return {};
    const std::string& line = list_[index];
    // The text after the first '=': "a=b=c" gives "b=c". A missing name and an empty value both
    // give "".
    return line.substr(line.find('=') + 1);
}

void TThreadStringList::SetValues(std::string_view name, std::string_view value) {
    Guard guard(lock_);
    if (destroyed_) return;
    const int index = IndexOfName(name);
    // An empty value removes the pair when present instead of storing "name=".
    if (value.empty()) {
        if (index >= 0) list_.erase(list_.begin() + index);
        return;
    }
    // The name is stored as given, though finding it ignored case.
    std::string line(name);
    line += '=';
    line += value;
    if (index < 0) {
        AddLocked(line);
    } else if (sorted_) {
        list_.erase(list_.begin() + index);
        AddLocked(line);
    } else {
        list_[index] = std::move(line);
    }
}

std::string TThreadStringList::GetStrings(int index) {
    Guard guard(lock_);
    CheckIndex(index, static_cast<int>(list_.size()));
    return list_[index];
}

void TThreadStringList::SetStrings(int index, std::string_view line) {
    Guard guard(lock_);
    if (destroyed_) return;
    // Refused on sorted lists, where a changed line could break the order.
    if (sorted_) throw TandrelError("Operation not allowed on sorted list");
    CheckIndex(index, static_cast<int>(list_.size()));
    list_[index] = line;
}

Duplicates TThreadStringList::GetDuplicates() {
    Guard guard(lock_);
    return duplicates_;
}

void TThreadStringList::SetDuplicates(Duplicates mode) {
    Guard guard(lock_);
    // A new mode applies to later additions only; lines already present are not checked.
    duplicates_ = mode;
}

bool TThreadStringList::GetSorted() {
    Guard guard(lock_);
    return sorted_;
}

void TThreadStringList::SetSorted(bool sorted) {
    Guard guard(lock_);
    // Sorts only when switching on; switching off keeps the order, and existing duplicates stay
    // either way.
    if (sorted && !sorted_)
        std::stable_sort(list_.begin(), list_.end(),
                         [](const std::string& a, const std::string& b) { return CompareTextLocale(a, b) < 0; });
    sorted_ = sorted;
}

int TThreadStringList::GetCapacity() {
    Guard guard(lock_);
    return static_cast<int>(list_.capacity());
}

void TThreadStringList::SetCapacity(int capacity) {
    Guard guard(lock_);
    // Only grows: zero or negative is ignored and reserve never shrinks.
    if (capacity > 0) list_.reserve(static_cast<std::size_t>(capacity));
}

char TThreadStringList::GetDelimiter() {
    Guard guard(lock_);
    return delimiter_;
}

void TThreadStringList::SetDelimiter(char delimiter) {
    Guard guard(lock_);
    delimiter_ = delimiter;
}

std::string TThreadStringList::DelimitedLocked(char delimiter) const {
    // Inner quotes are doubled: say "hi" becomes "say ""hi""", and {"a", "", " b"} with ',' gives
    // a,""," b".
    std::string out;
    for (std::size_t i = 0; i < list_.size(); ++i) {
        if (i > 0) out += delimiter;
        const std::string& line = list_[i];
        if (!NeedsQuotes(line, delimiter)) {
            out += line;
            continue;
        }
        out += '"';
        for (const char c : line) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

void TThreadStringList::SetDelimitedLocked(std::string_view text, char delimiter) {
    list_.clear();
    // Blank text gives an empty list, not one empty item.
    if (TrimBlanks(text).empty()) return;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (true) {
        while (i < n && static_cast<unsigned char>(text[i]) <= ' ' && text[i] != delimiter) ++i;
        std::string item;
        // Inside quotes a doubled quote is one quote; a missing closing quote takes the rest of
        // the text.
        if (i < n && text[i] == '"') {
            for (++i; i < n; ++i) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        ++i;
                    } else {
                        ++i;
                        break;
                    }
                } else {
                    item += text[i];
                }
            }
        }
        // Unquoted text (or what follows a closing quote) up to the delimiter.
        const std::size_t end = std::min(text.find(delimiter, i), n);
        // Trimmed text after the closing quote is added to the item: "a""b" x ,c gives a"bx and c.
        item += TrimBlanks(text.substr(i, end - i));
        // Each item goes through AddLocked, so in a sorted list items are placed in order and
        // duplicates follow duplicates_.
        AddLocked(item);
        if (end >= n) break;
        // end + 1 may equal n; the next round then adds an empty item, so "a," gives "a" and "".
        i = end + 1;
    }
}

std::string TThreadStringList::GetDelimitedText() {
    Guard guard(lock_);
    return DelimitedLocked(delimiter_);
}

void TThreadStringList::SetDelimitedText(std::string_view text) {
    Guard guard(lock_);
    if (destroyed_) return;
    SetDelimitedLocked(text, delimiter_);
}

std::string TThreadStringList::GetCommaText() {
    Guard guard(lock_);
    // Always ',', whatever the delimiter setting.
    return DelimitedLocked(',');
}

void TThreadStringList::SetCommaText(std::string_view text) {
    Guard guard(lock_);
    if (destroyed_) return;
    SetDelimitedLocked(text, ',');
}

int TThreadStringList::GetCount() {
    // destroyed_ is read before and again under the lock; either way a destroyed list counts zero
    // lines.
    if (destroyed_) return 0;
    Guard guard(lock_);
    return destroyed_ ? 0 : static_cast<int>(list_.size());
}

std::string TThreadStringList::GetText() {
    Guard guard(lock_);
    return LinesToText(list_);
}

void TThreadStringList::SetText(std::string_view text) {
    Guard guard(lock_);
    if (destroyed_) return;
    list_.clear();
    // Each line is added through AddLocked, so a sorted list stays sorted and the duplicate rule
    // applies.
    for (const std::string& line : TextToLines(text)) AddLocked(line);
}

}  // namespace tandrel
