/*
 * Tests how paths become icon keys and how TThreadIcons fetches icons on a background thread.
 * KindsTree lays out one file of each kind in a temporary folder. ForcedIconKey looks at what is
 * on disk, while PaintIconKey looks only at the name. BatchGate hooks into the fetcher's batches,
 * counting them and their hand-offs, and holds the fetcher at a chosen point until the test
 * releases it, so the queue, the cache and closing can be checked while a batch is in flight. The
 * window tests run a real scan and watch the file list and the treemap repaint once a batch hands
 * over its icons.
 */
#include "gui/shell/thread_icons.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gui/disk/directory_analysis_view.h"
#include "gui/disk/disk_treemap_view.h"
#include "gui/disk/scan_run.h"
#include "gui/disk/treemap_painter.h"
#include "gui/shell/icon_key.h"
#include "gui/app/main_window.h"
#include "support/temp_dir.h"

namespace tandrel {
namespace {

using testing::TempDir;

// Resolves any link in the temporary folder's path, so expected keys built from root match
// resolved target paths. On failure the path is returned as given.
std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

// One file of every kind the keys tell apart.
struct KindsTree {
    // Members initialise in declaration order, so dir exists before any file is written, d exists
    // before the link placed in it, and Run.sh exists before run_link points at it.
    TempDir dir;
    std::string root = RealPath(dir.path());
    std::string txtA = dir.WriteFile("a/Notes.TXT", "a");
    std::string txtB = dir.WriteFile("b/other.txt", "b");
    std::string unknown = dir.WriteFile("c/data.ZzQq", "c");
    std::string folder = dir.MakeFolder("d/sub");
    std::string linkToFolder = Link("d/sub", "d/sub_link.txt");
    // The target is never written, so this link dangles.
    std::string dangling = Link("missing.pdf", "broken.txt");
    std::string executable = Executable("bin/Run.sh");
    std::string linkToExecutable = Link("bin/Run.sh", "run_link");
    // Passing content makes Link write pic.PNG first, so the link resolves to a real file.
    std::string linkToPng = Link("pic.PNG", "alias.txt", "png");
    std::string noExtension = dir.WriteFile("Makefile", "m");
    std::string notUtf8 = dir.WriteFile("r\xe9sum\xe9.\xc3\x89T\xff", "x");

    // Writes the target only when content is given, then makes name a link to the target's full
    // path. A failed symlink is recorded, but the path is still returned.
    std::string Link(const std::string& target, const std::string& name, const std::string& content = "") {
        if (!content.empty()) dir.WriteFile(target, content);
        const std::string path = dir.Path(name);
        EXPECT_EQ(0, symlink(dir.Path(target).c_str(), path.c_str()));
        return path;
    }
    std::string Executable(const std::string& name) {
        const std::string path = dir.WriteFile(name, "#!/bin/sh\n");
        EXPECT_EQ(0, chmod(path.c_str(), 0755));
        return path;
    }
};

// Files share their lower-cased extension, and folders, including links to folders, share
// "folder". A dangling link and an executable key by their own path, a link to an executable keys
// by its resolved target, and a path that does not exist still keys by its extension.
TEST(IconKeyTest, KindsShareKeysExecutablesAndDanglingLinksKeepTheirPaths) {
    KindsTree t;
    struct Case {
        std::string path, forced;
    };
    const std::vector<Case> cases = {
        {t.txtA, ".txt"},
        {t.txtB, ".txt"},
        {t.unknown, ".zzqq"},
        {t.folder, "folder"},
        {t.linkToFolder, "folder"},
        {t.dangling, t.dangling},
        {t.executable, t.executable},
        {t.linkToExecutable, t.root + "/bin/Run.sh"},
        {t.linkToPng, ".png"},
        {t.noExtension, ""},
        {t.notUtf8, ".\xc3\xa9t\xff"},  // simple lower-casing, stray bytes kept
        {t.dir.Path("gone/Never.DOC"), ".doc"},
    };
    for (const Case& c : cases) EXPECT_EQ(ForcedIconKey(c.path), c.forced) << c.path;

    // At paint time only the name counts.
    EXPECT_EQ(PaintIconKey("/x/y/Readme.TXT"), ".txt");
    // A dot in a folder name does not make an extension, so Makefile gets none.
    EXPECT_EQ(PaintIconKey("/x.d/Makefile"), "");
    // Only the name counts, so this folder link's .txt name gives .txt, unlike the folder key
    // ForcedIconKey gives on disk.
    EXPECT_EQ(PaintIconKey("/x/sub_link.txt"), ".txt");
    // Without any slash the name comes back unchanged, case and all.
    EXPECT_EQ(PaintIconKey("Loose.TXT"), "Loose.TXT");
    EXPECT_EQ(PaintIconKey("/x/r\xe9sum\xe9.\xc3\x89T\xff"), ".\xc3\xa9t\xff");
}

// Holds the fetcher at the first time it reaches a point of a batch until
// the test lets it go.
class BatchGate {
public:
    using Point = test_hooks::IconBatchPoint;
    // The hook runs on the fetcher's thread, which is why the counters and flags are atomic.
    // held_.exchange lets only the first arrival at hold_ block; every later batch and every other
    // point only counts and passes.
    explicit BatchGate(Point hold = Point::Start) : hold_(hold) {
        test_hooks::SetIconBatchHook([this](Point point) {
            if (point == Point::Start) ++batches_;
            if (point == Point::HandedOff) ++handedOff_;
            if (point != hold_ || held_.exchange(true)) return;
            entered_.set_value();
            release_.get_future().wait();
        });
    }
    // Releases before removing the hook, so a fetcher still held is not left waiting forever.
    ~BatchGate() {
        Release();
        test_hooks::SetIconBatchHook(nullptr);
    }
    // A promise's future can be obtained only once, so this may be called at most once per gate.
    void WaitEntered() { entered_.get_future().wait(); }
    // released_ makes repeated calls harmless, where a second set_value would throw.
    void Release() {
        if (!released_.exchange(true)) release_.set_value();
    }
    int Batches() const { return batches_.load(); }
    int HandedOff() const { return handedOff_.load(); }

private:
    const Point hold_;
    std::atomic<int> batches_{0};
    std::atomic<int> handedOff_{0};
    std::atomic<bool> held_{false};
    std::atomic<bool> released_{false};
    std::promise<void> entered_;
    std::promise<void> release_;
};

class ThreadIconsTest : public ::testing::Test {
protected:
    bool WaitForRepaints(int count) {
        // Processes events while waiting, up to 20 seconds, until the repaint callback has run
        // count times.
        return QTest::qWaitFor([&] { return repaints.load() >= count; }, 20000);
    }

    // Shared with every fetcher a test makes; setting AppClosing puts them into closing.
    TStopToken stop;
    std::atomic<int> repaints{0};
};

TEST_F(ThreadIconsTest, FirstPaintGivesNoneThenOneRepaintBringsEveryIconWithOneLookupPerKey) {
    KindsTree t;
    const std::vector<std::string> paths = {t.txtA,         t.txtB,        t.unknown,    t.folder,
                                            t.linkToFolder, t.dangling,    t.executable, t.linkToExecutable,
                                            t.linkToPng,    t.noExtension, t.notUtf8};
    // The gate holds the start of the first batch, so all eleven paths sit in the queue before any
    // lookup.
    BatchGate gate;
    TThreadIcons icons(stop, [&] { ++repaints; });
    for (const std::string& path : paths) EXPECT_TRUE(icons.GetIconForFile(path).isNull()) << path;
    for (const std::string& path : paths) icons.GetIconForFile(path);  // asked again: queued once
    // Eleven are queued, not twenty-two.
    EXPECT_EQ(icons.QueuedCount(), static_cast<int>(paths.size()));
    gate.Release();

    ASSERT_TRUE(WaitForRepaints(1));
    for (const std::string& path : paths) EXPECT_FALSE(icons.GetIconForFile(path).isNull()) << path;
    // .txt, .zzqq, folder, the dangling link, the executable (twice by its
    // link), .png, no extension, the stray-byte extension.
    EXPECT_EQ(icons.MimeLookups(), 8);
    // There is one cache entry per key, the same eight.
    EXPECT_EQ(icons.CachedCount(), 8);
    EXPECT_EQ(icons.QueuedCount(), 0);
    // Another file of a known kind is answered at once.
    EXPECT_FALSE(icons.GetIconForFile(t.dir.Path("elsewhere/more.Txt")).isNull());
    // After events are processed, the cached answer has caused no further repaint and no second
    // batch.
    QApplication::processEvents();
    EXPECT_EQ(repaints.load(), 1);
    EXPECT_EQ(gate.Batches(), 1);
}

TEST_F(ThreadIconsTest, AnIconTellsTheKind) {
    const TIconNames folder = IconNamesForKey("folder");
    EXPECT_TRUE(folder.folder);
    EXPECT_EQ(folder.genericName, "folder");
    EXPECT_EQ(IconNamesForKey(".txt").genericName, "text-x-generic");
    EXPECT_EQ(IconNamesForKey("/opt/tool").name, "application-x-executable");
    EXPECT_EQ(IconNamesForKey(".zzqq").name, "application-octet-stream");
    // A theme is settled when the fetcher starts, so kinds get pictures of
    // their own where one is installed.
    TThreadIcons icons(stop, nullptr);
    EXPECT_FALSE(icons.folderIcon.isNull());
    if (QIcon::hasThemeIcon("text-x-generic")) {
        // The true argument asks for a forced lookup, answered at once. The two pictures are
        // compared only where the theme has the generic text icon.
        const QImage text = icons.GetIconForFile("/x/a.txt", true).pixmap(16, 16).toImage();
        const QImage image = icons.GetIconForFile("/x/a.png", true).pixmap(16, 16).toImage();
        EXPECT_NE(text, image);
    }
}

TEST_F(ThreadIconsTest, ForcedLookupAnswersAtOnceAndCountsOncePerKey) {
    TThreadIcons icons(stop, [&] { ++repaints; });
    // Both names give the key .txt, so the second is answered from the cache: one lookup, nothing
    // queued.
    EXPECT_FALSE(icons.GetIconForFile("/nowhere/a.txt", true).isNull());
    EXPECT_FALSE(icons.GetIconForFile("/nowhere/b.TXT", true).isNull());
    EXPECT_EQ(icons.MimeLookups(), 1);
    EXPECT_EQ(icons.QueuedCount(), 0);
}

TEST_F(ThreadIconsTest, AfterClosingNothingIsAnsweredOrQueuedAndAPendingRepaintIsDropped) {
    KindsTree t;
    // Held after the batch has done its lookup for txtA and is handing its repaint over.
    BatchGate gate(BatchGate::Point::HandedOff);
    TThreadIcons icons(stop, [&] { ++repaints; });
    EXPECT_TRUE(icons.GetIconForFile(t.txtA).isNull());
    // The batch's repaint is on its way to the window when closing begins.
    gate.WaitEntered();
    stop.AppClosing = true;
    EXPECT_TRUE(icons.GetIconForFile(t.txtB).isNull());  // its kind is cached, yet none
    EXPECT_TRUE(icons.GetIconForFile(t.unknown).isNull());
    // A forced lookup gets nothing either once closing has begun.
    EXPECT_TRUE(icons.GetIconForFile(t.folder, true).isNull());
    EXPECT_EQ(icons.QueuedCount(), 0);
    gate.Release();
    // Waiting for the thread to stop and then processing events shows that the repaint was
    // dropped, not merely late. The one lookup is the txtA batch's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !icons.threadRunning.load(); }, 20000));
    QApplication::processEvents();
    EXPECT_EQ(repaints.load(), 0);
    EXPECT_EQ(icons.MimeLookups(), 1);
}

TEST_F(ThreadIconsTest, ResetQueueForgetsWaitingPaths) {
    BatchGate gate;
    TThreadIcons icons(stop, [&] { ++repaints; });
    icons.GetIconForFile("/x/a.txt");
    icons.GetIconForFile("/x/b.pdf");
    // Both paths are queued and the batch is held at its start, before any lookup.
    gate.WaitEntered();
    icons.ResetQueue();
    gate.Release();
    EXPECT_EQ(icons.QueuedCount(), 0);
    // The batch still ends with one repaint, though the reset left it nothing to look up.
    ASSERT_TRUE(WaitForRepaints(1));
    EXPECT_EQ(icons.MimeLookups(), 0);
}

// The window: the file statistics list shows icons once the fetcher has them.
class WindowIconsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Three files of 10, 4 and 8 bytes, of two kinds.
        dir.WriteFile("tree/a.txt", "0123456789");
        dir.WriteFile("tree/b/c.txt", "0123");
        dir.WriteFile("tree/b/d.zzqq", "01234567");
        window = std::make_unique<TFormMain>(model);
        window->resize(900, 600);
        window->show();
        // The first show starts a scan of "/" shortly after; none beside ours.
        if (auto* init = window->findChild<QTimer*>("TimerInit")) init->stop();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        // Closes the window before destroying it.
        window->close();
        window.reset();
    }

    TempDir dir;
    ScanModel model;
    std::unique_ptr<TFormMain> window;
};

TEST_F(WindowIconsTest, FileListGainsItsIconsAfterOneBatchAndTheTreemapGetsTheFolderPicture) {
    TThreadIcons* icons = window->IconFetcher();
    ASSERT_NE(icons, nullptr);
    EXPECT_EQ(window->Icons(), icons);
    TFormMainUi& ui = window->WidgetsForTest();
    // The 16×16 folder picture is the one the treemap painter draws with.
    EXPECT_EQ(ui.imageFolderIcon.size(), QSize(16, 16));
    EXPECT_EQ(window->TreemapView().Painter().FolderIcon(), ui.imageFolderIcon);

    // Held at the start, so no icon exists at the first grab.
    BatchGate gate;
    window->TreemapView().SetFolder(dir.Path("tree"));
    bool done = false;
    window->ScanRun().Start([&] { done = true; }, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    window->ShowViewPage(TViewPage::FileStatistics);
    TFormDirectoryAnalysis& view = window->AnalysisView();
    // A minimum of 0 lets all three small files through FilterFiles.
    view.WidgetsForTest().edtSizeFrom->setValue(0);
    view.FilterFiles();
    TListViewEx& list = view.FileStatisticsList();
    ASSERT_EQ(list.ItemsCount(), 3);

    // Where row r's icon goes.
    const auto iconArea = [&](int row) {
        // A 16×16 square sits IconLeft pixels in from the cell's left edge, centred in height; a
        // 20-pixel cell puts it 2 pixels below the top.
        const QRect cell = list.visualRect(list.model()->index(row, list.ColumnIndexOfCaption("Filename")));
        return QRect(cell.left() + TListViewEx::IconLeft, cell.top() + (cell.height() - 16) / 2, 16, 16);
    };
    // True when every pixel is white, that is, when nothing is drawn on the white background.
    const auto plainWhite = [&](const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) != QColor(Qt::white)) return false;
        return true;
    };
    // With no selection, no highlight colours the area.
    list.SetSelectedRows({});
    EXPECT_TRUE(plainWhite(list.viewport()->grab(iconArea(0)).toImage()));
    // The file list is the last active list, the one the fetcher's repaint reaches.
    EXPECT_EQ(ui.lastActiveLV.data(), &list);
    // The list is painted again once the batch handed over its repaint.
    int paints = 0;
    // Counts paints only once the batch has handed off, so paints from before that do not end the
    // wait.
    struct PaintCounter : QObject {
        int& count;
        const BatchGate& gate;
        PaintCounter(int& c, const BatchGate& g) : count(c), gate(g) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && gate.HandedOff() > 0) ++count;
            return false;
        }
    } counter(paints, gate);
    list.viewport()->installEventFilter(&counter);
    gate.Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints > 0; }, 20000));
    list.viewport()->removeEventFilter(&counter);
    for (int row = 0; row < 3; ++row) EXPECT_FALSE(plainWhite(list.viewport()->grab(iconArea(row)).toImage())) << row;
    EXPECT_EQ(icons->MimeLookups(), 2);  // .txt and .zzqq
}

// Counts the paints of a widget.
struct PaintCounter : QObject {
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
    int count = 0;
};

// Each page gets its own repaint: the treemap on its page, the file list on the file statistics
// page, and the last active list otherwise. The folder list is made last active in every case, yet
// on the first two pages it gets no paint, so the page decides first.
TEST_F(WindowIconsTest, TheFetchersRepaintGoesToTheTreemapTheFileListOrTheLastListThatAsked) {
    window->TreemapView().SetFolder(dir.Path("tree"));
    bool done = false;
    window->ScanRun().Start([&] { done = true; }, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    TFormDirectoryAnalysis& view = window->AnalysisView();
    view.WidgetsForTest().edtSizeFrom->setValue(0);
    view.FilterFiles();
    TListViewEx& files = view.FileStatisticsList();
    TListViewEx& folders = *view.WidgetsForTest().lvDirectoryAnalysis;
    int mapDrawn = 0;
    // imageChanged is taken as the sign that the treemap was redrawn.
    QObject::connect(&window->TreemapView().Painter(), &TTreemapPainter::imageChanged, [&] { ++mapDrawn; });
    PaintCounter filePaints(files.viewport()), folderPaints(folders.viewport());

    struct Case {
        TViewPage page;
        int map, file, folder;  // what is repainted
    };
    for (const Case& c : {Case{TViewPage::TreeMap, 1, 0, 0}, Case{TViewPage::FileStatistics, 0, 1, 0},
                          Case{TViewPage::DirectoryStatistics, 0, 0, 1}}) {
        window->ShowViewPage(c.page);
        window->SetLastActiveLV(&folders);
        QApplication::processEvents();
        // Zeroed after pending events run, so only paints caused by UpdateActiveListview count.
        mapDrawn = filePaints.count = folderPaints.count = 0;
        window->UpdateActiveListview();
        QApplication::processEvents();
        EXPECT_EQ(mapDrawn > 0, c.map == 1) << static_cast<int>(c.page);
        EXPECT_EQ(filePaints.count > 0, c.file == 1) << static_cast<int>(c.page);
        EXPECT_EQ(folderPaints.count > 0, c.folder == 1) << static_cast<int>(c.page);
    }
}

}  // namespace
}  // namespace tandrel
