#include "scan/multi_rename.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include "common/compare.h"
#include "common/files.h"
#include "common/paths.h"
#include "common/sorted_list.h"
#include "common/strings.h"
#include "platform/file_system.h"

namespace tandrel {

namespace {

constexpr std::string_view kItemSeparator = " | ";
constexpr std::string_view kArrow = " -> ";

struct DatedName {
    std::string name;
    platform::FileTime time = 0;
};

bool IsBlank(std::string_view line) { return Trim(line).empty(); }

void DropTrailingBlankLines(std::vector<std::string>& lines) {
    while (!lines.empty() && IsBlank(lines.back())) lines.pop_back();
}

// A name as it can be read in a message: escaped, and NUL made visible.
std::string Shown(std::string_view name) { return ReplaceAll(EscapeLineName(name), std::string_view("\0", 1), "\\0"); }

}  // namespace

std::vector<std::string> ListNamesToRename(const std::string& folder, std::string_view mask, TRenameSort sort) {
    std::vector<std::string> names = ListFileNames(folder, mask);
    if (sort == TRenameSort::Natural) {
        SortLogical(names);
    } else if (sort == TRenameSort::DateModified) {
        std::vector<DatedName> dated;
        dated.reserve(names.size());
        for (std::string& name : names) {
            DatedName entry{std::move(name), 0};
            std::int64_t size = 0;
            platform::GetFileSizeAndTime(PathJoin(folder, entry.name), size, entry.time);
            dated.push_back(std::move(entry));
        }
        std::stable_sort(dated.begin(), dated.end(), [](const DatedName& a, const DatedName& b) {
            if (a.time != b.time) return a.time < b.time;
            return CompareTextLocale(a.name, b.name) < 0;
        });
        names.clear();
        for (DatedName& entry : dated) names.push_back(std::move(entry.name));
    }
    return names;
}

std::string NamesToLines(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += '\n';
        text += EscapeLineName(names[i]);
    }
    return text;
}

std::vector<std::string> EditorLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    DropTrailingBlankLines(lines);
    return lines;
}

TRenameBatch BuildRenameBatch(const std::string& folder, const std::vector<std::string>& originalLines,
                              const std::vector<std::string>& modifiedLines) {
    TRenameBatch batch;
    batch.folder = AddTrailingBackslash(folder);
    std::vector<std::string> original = originalLines;
    std::vector<std::string> modified = modifiedLines;
    DropTrailingBlankLines(original);
    DropTrailingBlankLines(modified);
    if (original.size() != modified.size()) {
        batch.linesDiffer = true;
        return batch;
    }
    for (std::size_t i = 0; i < original.size(); ++i) {
        if (IsBlank(original[i])) continue;
        std::string oldName = UnescapeLineName(original[i]);
        // Exactly as typed: "  lead.txt" is a name a file manager allows.
        std::string newName = UnescapeLineName(modified[i]);
        if (oldName == newName) continue;
        TRenameItem item;
        item.oldName = std::move(oldName);
        item.newName = std::move(newName);
        batch.items.push_back(std::move(item));
    }
    return batch;
}

std::string RenameQueueLine(const TRenameBatch& batch, const TRenameItem& item) {
    std::string line = batch.folder;
    line += kItemSeparator;
    line += EscapeLineName(item.oldName);
    line += kArrow;
    line += EscapeLineName(item.newName);
    if (item.outcome == TRenameOutcome::Renamed) line += " | [OK]";
    if (item.outcome == TRenameOutcome::Skipped) line += " | [skipped]";
    return line;
}

std::vector<std::string> RenameQueueLines(const TRenameBatch& batch) {
    std::vector<std::string> lines;
    lines.reserve(batch.items.size());
    for (const TRenameItem& item : batch.items) lines.push_back(RenameQueueLine(batch, item));
    return lines;
}

namespace {

bool IsPassedOver(const TRenameItem& item) {
    for (const std::string* name : {&item.oldName, &item.newName}) {
        if (Contains(*name, kItemSeparator) || Contains(*name, kArrow)) return true;
    }
    return false;
}

// Why a new name cannot be taken, or empty: a name may hold "/" to move the
// file into a subfolder of the batch's folder, never above it.
std::string NameProblem(const std::string& name) {
    if (name.empty()) return "a new name cannot be empty";
    if (name.find('\0') != std::string::npos) return "a name cannot hold a NUL character";
    if (name.front() == '/') return "a name cannot start with \"/\"";
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string_view part = std::string_view(name).substr(start, end - start);
        if (part == "..") return "a name cannot lead out of the folder with \"..\"";
        if (part.empty() || part == ".") return "not a file name";
        start = end + 1;
    }
    return {};
}

// The folder part of a name holding "/", else empty.
std::string FolderPartOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

// Every step of the relative folder path is a folder of its own or missing
// (to be made): a file or a link on the way would take the file elsewhere.
bool IsOwnSubfolderPath(const std::string& folder, const std::string& relative) {
    std::string path = folder;
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        path += relative.substr(start, end - start);
        if (!platform::PathExists(path)) return true;  // the rest is made anew
        platform::FindRecord record;
        if (!platform::GetFindRecord(path, record) || !record.IsDirectory() || record.IsReparsePoint()) return false;
        path += '/';
        start = end + 1;
    }
    return true;
}

// A free name in the folder for a file on its way round a cycle.
std::string TemporaryName(const std::string& folder, const std::set<std::string>& taken) {
    for (int i = 1;; ++i) {
        std::string name = ".tandrel-rename-" + std::to_string(i);
        if (!taken.count(name) && !platform::PathExists(folder + name)) return name;
    }
}

bool RenameInFolder(const std::string& folder, const std::string& from, const std::string& to) {
    const std::string target = folder + to;
    if (to.find('/') != std::string::npos && !ForceFileFolder(target)) return false;
    // Never replaces: the check may be overtaken by another program.
    return platform::MoveFile(folder + from, target) && platform::PathExists(target);
}

}  // namespace

const std::vector<std::string>& CheckRenameBatch(TRenameBatch& batch) {
    batch.problems.clear();
    std::set<std::string> sources, targets;
    for (const TRenameItem& item : batch.items)
        if (!IsPassedOver(item) && item.oldName != item.newName) sources.insert(item.oldName);
    for (const TRenameItem& item : batch.items) {
        if (item.oldName == item.newName || IsPassedOver(item)) continue;
        const std::string pair = Shown(item.oldName) + std::string(kArrow) + Shown(item.newName);
        if (const std::string problem = NameProblem(item.newName); !problem.empty()) {
            batch.problems.push_back(pair + ": " + problem);
            continue;
        }
        if (!platform::PathExists(batch.folder + item.oldName)) {
            batch.problems.push_back(pair + ": " + Shown(item.oldName) + " does not exist");
            continue;
        }
        if (!targets.insert(item.newName).second) {
            batch.problems.push_back(pair + ": another file of the list gets the name " + Shown(item.newName));
            continue;
        }
        // A name another file of the batch gives up is free by its turn.
        if (!sources.count(item.newName) && platform::PathExists(batch.folder + item.newName)) {
            batch.problems.push_back(pair + ": " + Shown(item.newName) + " exists already");
            continue;
        }
        if (const std::string folderPart = FolderPartOf(item.newName);
            !folderPart.empty() && !IsOwnSubfolderPath(batch.folder, folderPart)) {
            batch.problems.push_back(pair + ": " + Shown(folderPart) + " is not a folder of its own here");
        }
    }
    return batch.problems;
}

int RunRenameBatch(TRenameBatch& batch) {
    if (!CheckRenameBatch(batch).empty()) return -1;
    // Where each file to rename is now; a rename waits while its new name
    // still belongs to another file of the batch, and a cycle of such waits
    // is broken by moving one file to a temporary name first.
    std::vector<TRenameItem*> pending;
    std::map<std::string, TRenameItem*> holder;  // current name -> item still to rename
    std::map<TRenameItem*, std::string> current;
    for (TRenameItem& item : batch.items) {
        if (IsPassedOver(item)) {
            item.outcome = TRenameOutcome::PassedOver;
        } else if (item.oldName == item.newName) {
            item.outcome = TRenameOutcome::Skipped;
        } else {
            pending.push_back(&item);
            holder[item.oldName] = &item;
            current[&item] = item.oldName;
        }
    }
    std::set<std::string> temporaries;
    int renamed = 0;
    auto finish = [&](TRenameItem& item) {
        const std::string from = current[&item];
        holder.erase(from);
        if (RenameInFolder(batch.folder, from, item.newName)) {
            item.outcome = TRenameOutcome::Renamed;
            ++renamed;
            return;
        }
        item.outcome = TRenameOutcome::Failed;
        item.error = platform::LastErrorText();
        // A file left on its temporary name goes back to its own.
        if (from != item.oldName && !RenameInFolder(batch.folder, from, item.oldName))
            item.error += "; it is now named " + Shown(from);
    };
    // Two files trading names change them in one step, so that a kill
    // never leaves either on a third name.
    auto SwapPair = [&](TRenameItem& a, TRenameItem& b) {
        if (b.newName != current[&a] || current[&b] != a.newName) return false;
        if (!platform::ExchangeNames(batch.folder + current[&a], batch.folder + current[&b])) return false;
        for (TRenameItem* item : {&a, &b}) {
            item->outcome = TRenameOutcome::Renamed;
            ++renamed;
            pending.erase(std::find(pending.begin(), pending.end(), item));
        }
        holder.erase(current[&a]);
        holder.erase(current[&b]);
        return true;
    };
    while (!pending.empty()) {
        bool progress = false;
        for (auto it = pending.begin(); it != pending.end();) {
            TRenameItem& item = **it;
            const auto blocker = holder.find(item.newName);
            if (blocker != holder.end() && blocker->second != &item) {
                ++it;
                continue;
            }
            finish(item);
            it = pending.erase(it);
            progress = true;
        }
        if (progress) continue;
        // Every file left waits on another: following the waits from any of
        // them ends in a cycle, whose first file steps aside.
        std::set<TRenameItem*> seen;
        TRenameItem* step = pending.front();
        while (seen.insert(step).second) step = holder.at(step->newName);
        TRenameItem& first = *step;
        if (SwapPair(first, *holder.at(first.newName))) continue;
        const std::string temporary = TemporaryName(batch.folder, temporaries);
        if (!RenameInFolder(batch.folder, current[&first], temporary)) {
            first.outcome = TRenameOutcome::Failed;
            first.error = platform::LastErrorText();
            holder.erase(current[&first]);
            pending.erase(std::find(pending.begin(), pending.end(), &first));
            continue;  // the files waiting on it fail in turn: their names stay taken
        }
        temporaries.insert(temporary);
        holder.erase(current[&first]);
        holder[temporary] = &first;
        current[&first] = temporary;
    }
    return renamed;
}

std::string RenameFailureReport(const TRenameBatch& batch) {
    std::string renamed;
    std::string notRenamed;
    for (const TRenameItem& item : batch.items) {
        const std::string pair = Shown(item.oldName) + std::string(kArrow) + Shown(item.newName);
        switch (item.outcome) {
            case TRenameOutcome::Renamed:
                renamed += "\n  " + pair;
                break;
            case TRenameOutcome::Failed:
                notRenamed += "\n  " + pair + " (" + item.error + ")";
                break;
            case TRenameOutcome::PassedOver:
                notRenamed += "\n  " + pair + " (name holds \" | \" or \" -> \")";
                break;
            case TRenameOutcome::Pending:
                notRenamed += "\n  " + pair;
                break;
            case TRenameOutcome::Skipped:
                break;
        }
    }
    std::string report = "Renamed:" + (renamed.empty() ? std::string(" none") : renamed);
    report += "\nNot renamed:" + (notRenamed.empty() ? std::string(" none") : notRenamed);
    return report;
}

}  // namespace tandrel
