/*
 * Builds, writes, reads and queries the folder-totals file kept beside a snapshot. A build streams
 * the snapshot body through LoadSnapshotFolderTotals, sorts the records by path and merges
 * repeated paths. Writing front-codes each path against the one before it, stores the figures as
 * varints and zlib-compresses that payload behind a fixed header that carries the snapshot's size
 * and modified time. Reading checks the magic, version, stamp, decompressed length and every
 * record before any path reaches the visitor. LoadFolderTotalsIndex and
 * TFolderIndexReader::LoadSlice try the file first and build only when reading it fails.
 */
#include "scan/folder_totals_index.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "common/compressed_text.h"
#include "common/paths.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "scan/scan_model.h"
#include "scan/snapshot_file.h"
#include "scan/snapshot_lines.h"
#include "scan/snapshot_loader.h"

namespace tandrel {

namespace {

// The first eight bytes of every index file; Read rejects a file that starts otherwise.
constexpr std::string_view kMagic = "TNDRFIDX";
// Read accepts only this exact byte, so an index written with any other version fails and is
// rebuilt from the snapshot.
constexpr char kVersion = 1;
// Magic, version, stamp (2), count, payload length.
constexpr std::size_t kHeaderSize = 8 + 1 + 4 * 8;

// Least significant byte first; 0x0102 is written as 02 01 followed by six zero bytes, and a
// negative value goes out as its two's-complement bits.
void PutInt64(std::string& out, std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// Reverses PutInt64 by shifting bytes in from the highest one down. Nothing is bounds-checked, so
// the caller must guarantee at + 8 <= in.size(); Read does this with its kHeaderSize check.
std::int64_t GetInt64(std::string_view in, std::size_t at) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return static_cast<std::int64_t>(bits);
}

// Seven bits per byte, lowest group first, with the high bit set on every byte but the last; 300
// becomes 0xAC 0x02.
void PutVarint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

// Reads an unsigned value of at most int64's range; false past the end or
// on a value that does not fit.
bool GetVarint(std::string_view in, std::size_t& at, std::uint64_t& value) {
    value = 0;
    // At most nine bytes (shifts 0 to 56), or 63 bits of value; a run still continuing after the
    // ninth byte returns false.
    for (int shift = 0; shift < 63; shift += 7) {
        if (at >= in.size()) return false;
        const auto byte = static_cast<unsigned char>(in[at++]);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    }
    return false;
}

// Each record is the count of leading bytes shared with the previous path, the length of the rest,
// the rest itself, then size, files and folders. After "/a/b/", the path "/a/c/" is written as 3,
// 2, "c/". Sorted paths keep the shared parts long; the first record shares nothing.
std::string Payload(const TFolderTotalsIndex& index) {
    std::string out;
    std::string_view previous;
    for (const TFolderTotals& folder : index.folders) {
        std::size_t shared = 0;
        const std::size_t most = std::min(previous.size(), folder.path.size());
        while (shared < most && previous[shared] == folder.path[shared]) ++shared;
        PutVarint(out, shared);
        PutVarint(out, folder.path.size() - shared);
        out.append(folder.path, shared);
        PutVarint(out, static_cast<std::uint64_t>(folder.size));
        PutVarint(out, static_cast<std::uint64_t>(folder.files));
        PutVarint(out, static_cast<std::uint64_t>(folder.folders));
        previous = folder.path;
    }
    return out;
}

// Calls visit(path, size, files, folders) for each record of a payload, in
// order; path is built in the one buffer given and holds only during the
// call. False on anything a written index never holds.
template <typename Visit>
bool ParsePayload(std::string_view payload, std::int64_t count, std::string& path, Visit&& visit) {
    // Each record takes at least five bytes, so a count larger than the payload cannot be genuine
    // and fails before any loop.
    if (count < 0 || static_cast<std::uint64_t>(count) > payload.size()) return false;
    path.clear();
    std::size_t at = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        std::uint64_t shared = 0, length = 0, size = 0, files = 0, folders = 0;
        if (!GetVarint(payload, at, shared) || !GetVarint(payload, at, length)) return false;
        // A prefix longer than the path held so far, or a tail running past the payload, marks a
        // damaged file.
        if (shared > path.size() || length > payload.size() - at) return false;
        const std::string_view tail = payload.substr(at, length);
        at += length;
        // Each path sorts after the one before: past the shared bytes, the
        // new tail after the old one's.
        if (i > 0 && !(std::string_view(path).substr(shared) < tail)) return false;
        path.resize(shared);
        path.append(tail);
        if (!GetVarint(payload, at, size) || !GetVarint(payload, at, files) || !GetVarint(payload, at, folders))
            return false;
        // Every written path ends in "/", as Find and IsChildOf expect.
        if (path.empty() || path.back() != '/') return false;
        visit(std::string_view(path), static_cast<std::int64_t>(size), static_cast<std::int64_t>(files),
              static_cast<std::int64_t>(folders));
    }
    // Bytes left over after the last record also mean damage.
    return at == payload.size();
}

// A child of parent (with "/"): a path with no "/" between the parent and
// its own trailing one.
bool IsChildOf(std::string_view path, std::string_view parent) {
    // With parent "/a/", the path "/a/b/" passes because its first "/" after the parent is its
    // last byte. "/a/b/c/" fails because that "/" sits at index 4, not 6. "/a/" itself fails the
    // length test.
    if (path.size() <= parent.size() + 1 || path.compare(0, parent.size(), parent) != 0) return false;
    return path.find('/', parent.size()) == path.size() - 1;
}

// Reads the snapshot, and keeps its index beside it unless the snapshot
// changed while it was read: the index would name a state never seen.
bool BuildAndKeepIndex(ScanModel& model, const std::string& snapshotFile, const TSnapshotStamp& stamp,
                       TFolderTotalsIndex& index, std::string& error) {
    // The stamp comes from before the read, so a snapshot rewritten during the build leaves no
    // index behind. A failed write is ignored, and the built index is still returned.
    if (!BuildFolderTotalsIndex(model, snapshotFile, index, error)) return false;
    TSnapshotStamp after;
    if (ReadSnapshotStamp(snapshotFile, after) && after == stamp)
        WriteFolderTotalsIndex(FolderIndexFileOf(snapshotFile), index, stamp);
    return true;
}

}  // namespace

bool ReadSnapshotStamp(const std::string& snapshotFile, TSnapshotStamp& stamp) {
    platform::FileTime modified = 0;
    if (!platform::GetFileSizeAndTime(snapshotFile, stamp.size, modified)) return false;
    stamp.modified = static_cast<std::int64_t>(modified);
    return true;
}

// FolderWithSlash makes "x" and "x/" the same key. A binary search needs the folders sorted by
// path, which a build and a valid file both guarantee.
const TFolderTotals* TFolderTotalsIndex::Find(std::string_view path) const {
    const std::string key = FolderWithSlash(path);
    const auto it = std::lower_bound(folders.begin(), folders.end(), key,
                                     [](const TFolderTotals& folder, const std::string& k) { return folder.path < k; });
    return it != folders.end() && it->path == key ? &*it : nullptr;
}

std::vector<const TFolderTotals*> TFolderTotalsIndex::ChildrenOf(std::string_view path) const {
    const std::string parent = FolderWithSlash(path);
    std::vector<const TFolderTotals*> children;
    // Everything below the parent follows it in byte order; a child is an
    // entry with no "/" between the parent and its own trailing one.
    auto it = std::upper_bound(folders.begin(), folders.end(), parent,
                               [](const std::string& k, const TFolderTotals& folder) { return k < folder.path; });
    for (; it != folders.end() && it->path.compare(0, parent.size(), parent) == 0; ++it)
        if (IsChildOf(it->path, parent)) children.push_back(&*it);
    return children;
}

std::string FolderIndexFileOf(const std::string& snapshotFile) { return snapshotFile + ".folders"; }

bool BuildFolderTotalsIndex(ScanModel& model, const std::string& snapshotFile, TFolderTotalsIndex& index,
                            std::string& error) {
    // Cleared first, so a failed build never leaves records from an earlier call.
    index.folders.clear();
    SnapshotLineReader reader;
    if (!LoadExtendedVolume(snapshotFile, reader, &error)) return false;
    SeekSectionStart(reader);
    SnapshotLoadReport report;
    LoadSnapshotFolderTotals(
        model, reader,
        [&](const std::string& path, const TDirectoryStats& total) {
            index.folders.push_back({path, total.Size, total.FilesCount, total.DirectoriesCount});
        },
        &report);
    // A damaged body or a cancelled model discards whatever was collected, so a caller never sees
    // partial totals.
    if (!report.error.empty()) {
        error = report.error;
        index.folders.clear();
        return false;
    }
    if (model.StopRequested()) {
        error = "cancelled";
        index.folders.clear();
        return false;
    }
    // A stable sort keeps repeated paths in body order next to each other, ready for the merge
    // below.
    std::stable_sort(index.folders.begin(), index.folders.end(),
                     [](const TFolderTotals& a, const TFolderTotals& b) { return a.path < b.path; });
    // A folder listed twice in a damaged body counts in its parents twice;
    // its own row holds both parts.
    std::vector<TFolderTotals> merged;
    merged.reserve(index.folders.size());
    for (TFolderTotals& folder : index.folders) {
        if (!merged.empty() && merged.back().path == folder.path) {
            merged.back().size += folder.size;
            merged.back().files += folder.files;
            merged.back().folders += folder.folders;
        } else {
            merged.push_back(std::move(folder));
        }
    }
    index.folders = std::move(merged);
    return true;
}

bool WriteFolderTotalsIndex(const std::string& indexFile, const TFolderTotalsIndex& index,
                            const TSnapshotStamp& stamp) {
    // Header: magic, version byte, stamp size and modified time, record count and uncompressed
    // payload length (each eight bytes), then the payload compressed at zlib level 6.
    const std::string payload = Payload(index);
    std::string out(kMagic);
    out += kVersion;
    PutInt64(out, stamp.size);
    PutInt64(out, stamp.modified);
    PutInt64(out, static_cast<std::int64_t>(index.folders.size()));
    PutInt64(out, static_cast<std::int64_t>(payload.size()));
    out += CompressZlib(payload, 6);
    // Only Commit makes the new file visible; a failure at any step returns false.
    platform::AtomicFile file(indexFile);
    return file.IsOpen() && file.Write(out) && file.Commit();
}

bool ReadFolderTotalsIndex(const std::string& indexFile, const TSnapshotStamp& expected, TFolderTotalsIndex& index) {
    // A fresh reader per call, so no buffers are reused across calls here.
    return TFolderIndexReader().ReadAll(indexFile, expected, index);
}

bool LoadFolderTotalsIndex(ScanModel& model, const std::string& snapshotFile, TFolderTotalsIndex& index,
                           std::string& error, TIndexSource* source) {
    TSnapshotStamp stamp;
    if (!ReadSnapshotStamp(snapshotFile, stamp)) {
        error = "cannot be read";
        return false;
    }
    // Any read failure, whether missing, stale or damaged, falls through to a full build.
    if (ReadFolderTotalsIndex(FolderIndexFileOf(snapshotFile), stamp, index)) {
        if (source) *source = TIndexSource::Read;
        return true;
    }
    if (!BuildAndKeepIndex(model, snapshotFile, stamp, index, error)) return false;
    if (source) *source = TIndexSource::Built;
    return true;
}

// The result and the error are thrown away; a failed build is simply repeated on the next load.
void KeepFolderTotalsIndex(ScanModel& model, const std::string& snapshotFile) {
    TFolderTotalsIndex index;
    std::string error;
    LoadFolderTotalsIndex(model, snapshotFile, index, error);
}

TThreadFolderIndex::TThreadFolderIndex(std::string snapshotFile)
    : model_(std::make_unique<ScanModel>()), snapshotFile_(std::move(snapshotFile)) {}

TThreadFolderIndex::~TThreadFolderIndex() {
    // The worker's own model is cancelled before the wait, so the destructor does not block for a
    // whole build, and model_ outlives the worker thread.
    model_->CancelOperation = true;
    WaitFor();
}

void TThreadFolderIndex::Execute() { KeepFolderTotalsIndex(*model_, snapshotFile_); }

// Copies the records, so the slice stays valid after the index is gone; a missing folder gives
// found false and no children.
TFolderSlice SliceOf(const TFolderTotalsIndex& index, std::string_view folder) {
    TFolderSlice slice;
    if (const TFolderTotals* found = index.Find(folder)) {
        slice.found = true;
        slice.folder = *found;
        for (const TFolderTotals* child : index.ChildrenOf(folder)) slice.children.push_back(*child);
    }
    return slice;
}

template <typename Visit>
bool TFolderIndexReader::Read(const std::string& indexFile, const TSnapshotStamp& expected, Visit&& visit) {
    // Checking the size first makes every fixed-offset GetInt64 below stay inside bytes_.
    if (!platform::ReadFileBytes(indexFile, bytes_) || bytes_.size() < kHeaderSize) return false;
    const std::string_view bytes(bytes_);
    if (bytes.substr(0, kMagic.size()) != kMagic || bytes[kMagic.size()] != kVersion) return false;
    const std::size_t at = kMagic.size() + 1;
    const TSnapshotStamp stamp{GetInt64(bytes, at), GetInt64(bytes, at + 8)};
    if (!(stamp == expected)) return false;
    const std::int64_t count = GetInt64(bytes, at + 16);
    const std::int64_t length = GetInt64(bytes, at + 24);
    // The decompressed size must match the stored length exactly, which catches truncated or
    // altered payloads before any record is parsed.
    if (length < 0 || !DecompressZlib(bytes.substr(kHeaderSize), payload_) ||
        payload_.size() != static_cast<std::uint64_t>(length))
        return false;
    return ParsePayload(payload_, count, path_, visit);
}

bool TFolderIndexReader::ReadAll(const std::string& indexFile, const TSnapshotStamp& expected,
                                 TFolderTotalsIndex& index) {
    index.folders.clear();
    const bool read = Read(indexFile, expected,
                           [&](std::string_view path, std::int64_t size, std::int64_t files, std::int64_t folders) {
                               index.folders.push_back({std::string(path), size, files, folders});
                           });
    // The visitor may already have added records before a later one failed, so they are dropped.
    if (!read) index.folders.clear();
    return read;
}

bool TFolderIndexReader::ReadSlice(const std::string& indexFile, const TSnapshotStamp& expected,
                                   std::string_view folder, TFolderSlice& slice) {
    // Normalised once, as Find does. Records arrive sorted, so the children land in byte order
    // without further sorting.
    const std::string wanted = FolderWithSlash(folder);
    slice = {};
    const bool read = Read(indexFile, expected,
                           [&](std::string_view path, std::int64_t size, std::int64_t files, std::int64_t folders) {
                               if (path == wanted) {
                                   slice.found = true;
                                   slice.folder = {std::string(path), size, files, folders};
                               } else if (IsChildOf(path, wanted)) {
                                   slice.children.push_back({std::string(path), size, files, folders});
                               }
                           });
    // Resets any folder or children gathered before the failure.
    if (!read) slice = {};
    return read;
}

bool TFolderIndexReader::LoadSlice(ScanModel& model, const std::string& snapshotFile, std::string_view folder,
                                   TFolderSlice& slice, std::string& error, TIndexSource* source) {
    TSnapshotStamp stamp;
    if (!ReadSnapshotStamp(snapshotFile, stamp)) {
        error = "cannot be read";
        return false;
    }
    if (ReadSlice(FolderIndexFileOf(snapshotFile), stamp, folder, slice)) {
        if (source) *source = TIndexSource::Read;
        return true;
    }
    TFolderTotalsIndex index;
    // A miss builds and keeps the whole index, then cuts the slice from it in memory.
    if (!BuildAndKeepIndex(model, snapshotFile, stamp, index, error)) return false;
    slice = SliceOf(index, folder);
    if (source) *source = TIndexSource::Built;
    return true;
}

}  // namespace tandrel
