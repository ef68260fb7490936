/*
 * Serves file icons without blocking painting. On the window's thread, GetIconForFile turns a path
 * into a key with KeyOf and answers from iconsDict; a key not cached yet queues the path and
 * returns a null icon. The worker thread in Execute drains the queue through FetchForced, which
 * stores only the MIME icon names of each new key, then HandOffRepaint posts a repaint to
 * receiver_'s thread. The next paint request finds the record and builds the QIcon there, since
 * only that thread calls MakeIcon. SettleIconTheme runs once, from the constructor, to pick a
 * theme that has file-type icons.
 */
#include "gui/shell/thread_icons.h"

#include <pthread.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QStyle>
#include <QThread>
#include <chrono>
#include <exception>
#include <utility>

#include "common/messages.h"
#include "gui/shell/icon_key.h"

namespace tandrel {

namespace {

// Queuing a path does not wake the idle wait, so a queued path waits up to this long before the
// fetcher sees it.
constexpr auto kIdlePoll = std::chrono::milliseconds(100);


std::mutex g_hookLock;
std::function<void(test_hooks::IconBatchPoint)> g_batchHook;

// The hook is copied under the lock and called outside it, so a test hook that blocks the fetcher
// does not block SetIconBatchHook.
void RunBatchHook(test_hooks::IconBatchPoint point) {
    std::function<void(test_hooks::IconBatchPoint)> hook;
    {
        std::lock_guard lock(g_hookLock);
        hook = g_batchHook;
    }
    if (hook) hook(point);
}

// Decodes the byte path with QFile::decodeName, the local file-name encoding.
QString QPath(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

// A theme that draws file types: the offscreen platform names no theme and
// no folders, and a bare X server only "hicolor", which has no file types.
void SettleIconTheme() {
    // Only the first call does anything; later fetchers keep the theme chosen here.
    static bool settled = false;
    if (settled) return;
    settled = true;
    const QString probe = QStringLiteral("text-x-generic");
    if (QIcon::hasThemeIcon(probe)) return;
    // Adds each generic data folder's "icons" subfolder that exists and is not already a search
    // path, so themes installed there can be found.
    QStringList paths = QIcon::themeSearchPaths();
    QStringList dataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString& dir : dataDirs) {
        const QString icons = dir + QStringLiteral("/icons");
        if (!paths.contains(icons) && QFileInfo(icons).isDir()) paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    const QString before = QIcon::themeName();
    // A named theme that finds the probe only through the added paths is kept.
    if (!before.isEmpty() && QIcon::hasThemeIcon(probe)) return;
    QStringList candidates = {QStringLiteral("Adwaita"), QStringLiteral("breeze"), QStringLiteral("gnome"),
                              QStringLiteral("oxygen"), QStringLiteral("Tango")};
    // After the well-known themes, every folder with an index.theme in any search path is a
    // candidate, in name order and without repeats.
    for (const QString& dir : paths)
        for (const QString& theme : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            if (!candidates.contains(theme) && QFileInfo(dir + '/' + theme + QStringLiteral("/index.theme")).exists())
                candidates << theme;
    for (const QString& theme : candidates) {
        QIcon::setThemeName(theme);
        if (QIcon::hasThemeIcon(probe)) return;
    }
    QIcon::setThemeName(before);  // none found: the standard pictures stand in
}

// Tries the type's own name, then its family's, each only when the theme has it; otherwise the
// style's standard folder or file picture.
QIcon MakeIcon(const TIconNames& names) {
    for (const QString& name : {names.name, names.genericName})
        if (!name.isEmpty() && QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    return QApplication::style()->standardIcon(names.folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
}

bool OnThreadOf(const QObject& object) { return QThread::currentThread() == object.thread(); }

}  // namespace

TIconNames IconNamesForKey(const std::string& key) {
    static const QMimeDatabase database;
    QMimeType type;
    TIconNames names;
    // Folder keys never reach the MIME database by name matching; they take the directory type and
    // are flagged so MakeIcon can fall back to the folder picture.
    if (key == kFolderIconKey) {
        type = database.mimeTypeForName(QStringLiteral("inode/directory"));
        names.folder = true;
    } else if (IconKeyIsPath(key) && !QFileInfo(QPath(key)).isSymLink()) {
        type = database.mimeTypeForName(QStringLiteral("application/x-executable"));
    } else {
        // A dangling link's path, or an extension: the type its name gives.
        const std::string name = IconKeyIsPath(key) ? key : "file" + key;
        type = database.mimeTypeForFile(QPath(name), QMimeDatabase::MatchExtension);
    }
    names.name = type.iconName();
    names.genericName = type.genericIconName();
    return names;
}

// Start is called last, after folderIcon is set, so the thread never runs before construction has
// finished.
TThreadIcons::TThreadIcons(const TStopToken& stop, std::function<void()> callback)
    : callbackProc(std::move(callback)), stop_(stop) {
    SettleIconTheme();
    TIconNames folder;
    folder.name = QStringLiteral("folder");
    folder.folder = true;
    folderIcon = MakeIcon(folder);
    Start();
}

// terminated_ is set under idleLock_ so the fetcher cannot test it and then miss the notify;
// WaitFor then joins the thread before any member is destroyed.
TThreadIcons::~TThreadIcons() {
    {
        std::lock_guard lock(idleLock_);
        terminated_ = true;
    }
    idle_.notify_all();
    WaitFor();
}

int TThreadIcons::QueuedCount() {
    std::lock_guard lock(queueLock_);
    return static_cast<int>(iconsQueueSl.size());
}

int TThreadIcons::CachedCount() {
    std::lock_guard lock(cacheLock_);
    return static_cast<int>(iconsDict.size());
}

void TThreadIcons::ResetQueue() {
    std::lock_guard lock(queueLock_);
    iconsQueueSl.clear();
}

// Order: the per-path index first, then the name alone, which is enough for unforced calls while
// EnableHeuristics is set. Otherwise ForcedIconKey is asked, outside every lock, and the result is
// remembered only when it differs from the name key; emplace keeps an entry already there.
std::string TThreadIcons::KeyOf(const std::string& path, bool forced) {
    {
        std::lock_guard lock(linkLock_);
        if (auto known = linkTargetsAr.find(path); known != linkTargetsAr.end()) return known->second;
    }
    const std::string byName = PaintIconKey(path);
    if (!forced && EnableHeuristics) return byName;
    std::string key = ForcedIconKey(path);
    if (key != byName) {
        std::lock_guard lock(linkLock_);
        linkTargetsAr.emplace(path, key);
    }
    return key;
}

// Called from both threads: by FetchForced on the fetcher and by forced lookups on the window's
// thread.
TIconNames TThreadIcons::LookUp(const std::string& key) {
    ++lookups_;
    return IconNamesForKey(key);
}

// Null when closing or when called off receiver_'s thread, the only thread allowed to make icons.
QIcon TThreadIcons::GetIconForFile(const std::string& path, bool force) {
    if (Closing() || !OnThreadOf(receiver_)) return {};
    try {
        const std::string key = KeyOf(path, force);
        TIconNames names;
        bool known = false;
        {
            std::lock_guard lock(cacheLock_);
            if (auto hit = iconsDict.find(key); hit != iconsDict.end()) {
                // A record with its icon already made is the fast path of every later paint; a
                // record without one was added by the fetcher and only needs its icon made.
                if (!hit->second.icon.isNull()) return hit->second.icon;
                names = hit->second.names;
                known = true;
            }
        }
        // The set keeps one entry per path however often it is painted; the repaint after the
        // batch asks again.
        if (!known && !force) {
            std::lock_guard lock(queueLock_);
            iconsQueueSl.insert(path);
            return {};
        }
        if (!known) names = LookUp(key);
        // Made outside the lock: only this thread makes icons, the fetcher
        // only adds records.
        QIcon icon = MakeIcon(names);
        std::lock_guard lock(cacheLock_);
        // The fetcher may have added this key meanwhile; operator[] finds or creates the record,
        // and a fresh lookup overwrites it with the same names.
        TIconRecord& record = iconsDict[key];
        if (!known) record = TIconRecord{key, names, {}};
        record.icon = icon;
        return icon;
    } catch (const std::exception& e) {
        // Only forced callers get a message, with the "2: " prefix; paint-time failures just draw
        // no icon.
        if (force) GetMessages().ShowMessage(MessageKind::Info, std::string("2: ") + e.what());
        return {};
    }
}

void TThreadIcons::FetchForced(const std::string& path) {
    if (Closing()) return;
    const std::string key = KeyOf(path, true);
    {
        std::lock_guard lock(cacheLock_);
        // A key already cached, added by either thread, costs no second MIME lookup; emplace below
        // also leaves a record that arrived meanwhile untouched.
        if (iconsDict.count(key)) return;
    }
    TIconNames names = LookUp(key);
    std::lock_guard lock(cacheLock_);
    iconsDict.emplace(key, TIconRecord{key, std::move(names), {}});
}

void TThreadIcons::Execute() {
    pthread_setname_np(pthread_self(), "TThreadIcons");  // for debuggers and top
    // Each pass either waits idle for up to kIdlePoll or drains one batch, then rechecks Closing.
    while (!Closing()) {
        if (QueuedCount() == 0) {
            std::unique_lock lock(idleLock_);
            idle_.wait_for(lock, kIdlePoll, [this] { return terminated_.load(); });
            continue;
        }
        RunBatchHook(test_hooks::IconBatchPoint::Start);
        while (!Closing()) {
            std::string path;
            {
                std::lock_guard lock(queueLock_);
                if (iconsQueueSl.empty()) break;
                // One path at a time leaves the sorted front under the queue lock, which is
                // released before the lookup, so painting can keep queueing; paths added during
                // the batch are drained in the same batch.
                path = std::move(iconsQueueSl.extract(iconsQueueSl.begin()).value());
            }
            try {
                FetchForced(path);
            } catch (const std::exception& e) {
                // A failing path is reported with the "1: " prefix and the batch goes on with the
                // next one.
                GetMessages().ShowMessage(MessageKind::Info, std::string("1: ") + e.what());
            }
        }
        // No repaint is posted once closing has begun.
        if (Closing()) break;
        HandOffRepaint();
        RunBatchHook(test_hooks::IconBatchPoint::HandedOff);
    }
}

void TThreadIcons::HandOffRepaint() {
    // Queued, so the fetcher never waits for the window; a repaint still
    // pending when closing began is dropped.
    QMetaObject::invokeMethod(
        &receiver_,
        [this] {
            // Checked again on the window's thread, because closing may have begun after the post;
            // callbackLv is a QPointer, so a list that is gone is skipped.
            if (Closing()) return;
            if (callbackLv) callbackLv->Invalidate();
            if (callbackProc) callbackProc();
        },
        Qt::QueuedConnection);
}



namespace test_hooks {
// An empty function disables the hook, since RunBatchHook calls only a non-empty one.
void SetIconBatchHook(std::function<void(IconBatchPoint)> hook) {
    std::lock_guard lock(g_hookLock);
    g_batchHook = std::move(hook);
}
}  // namespace test_hooks

}  // namespace tandrel
