// The window's first show and the start modes of the command line.
#include "gui/app/main_window.h"

#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "common/app_folders.h"
#include "common/command_line.h"
#include "common/date_time.h"
#include "common/files.h"
#include "common/message_routines.h"
#include "common/paths.h"
#include "common/strings.h"
#include "compare/compare_cache.h"
#include "compare/snapshot_compare.h"
#include "gui/compare/compare_directories_page.h"
#include "gui/tools/duplicates_page.h"
#include "gui/compare/compare_snapshots_page.h"
#include "gui/disk/directory_analysis_view.h"
#include "gui/disk/disk_treemap_view.h"
#include "gui/disk/scan_run.h"
#include "gui/disk/treemap_painter.h"
#include "gui/shell/file_operation_panel.h"
#include "gui/app/save_snapshot_panel.h"
#include "gui/app/select_volumes.h"
#include "gui/app/settings_panel.h"
#include "gui/app/brenix_project.h"
#include "gui/shell/settings_binding.h"
#include "gui/shell/thread_icons.h"
#include "gui/shell/window_messages.h"
#include "gui/tools/brenix_rcs_page.h"
#include "gui/tools/compare_files_page.h"
#include "gui/tools/multi_rename_page.h"
#include "gui/tools/text_checks_page.h"
#include "gui/widgets/caption_panel_k.h"
#include "gui/widgets/list_view_ex.h"
#include "gui/widgets/elided_label.h"
#include "gui/widgets/please_wait.h"
#include "gui/widgets/radio_group.h"
#include "platform/file_system.h"
#include "platform/text_collate.h"
#include "platform/user_home.h"
#include "scan/debug_snapshot.h"
#include "scan/folder_totals_index.h"
#include "scan/scan_model.h"
#include "scan/scan_overview.h"
#include "scan/snapshot_store.h"

namespace tandrel {

// ---- start-up ----

void TFormMain::showEvent(QShowEvent* event) {
    // The base class handles the event first. Because the flag is set at the top of FormShowOnce,
    // only the first show runs it.
    QMainWindow::showEvent(event);
    if (!programInitialized) FormShowOnce();
}

void TFormMain::FormShowOnce() {
    programInitialized = true;
    FormDiskTreeMap->TakeSettings(panelSettings->IncludeFreeSpace(), panelSettings->MonitorChanges(),
                                  panelSettings->rgFolderColors->itemIndex());
    if (panelSettings->ShowDynamicMenu()) ShowNavigationPanel(true);
    const std::string folder = AppSettingsFolder();
    // The settings file is renamed only when a file with the old name exists in the settings
    // folder.
    if (platform::FileExists(folder + "compare_lose.ini")) {
        platform::MoveFile(folder + "compare_lose.ini", folder + "compare_loose.ini");
    }
    if (HasSwitch("debug_treemap")) FormDiskTreeMap->ShowDebugPanels();
    // This is a reference, so the fallback is written back into the settings: a blank or missing
    // snapshots folder becomes the settings folder. The check trims the value, but a value that
    // passes is kept as stored.
    std::string& snapshots = settings_->Values().SnapshotsDirectory;
    if (Trim(snapshots).empty() || !platform::DirectoryExists(Trim(snapshots))) snapshots = folder;
    model_.SnapshotsPath = snapshots;
    Comparisons().SelectThoroughMethod();
    CreateIconFetcher();
    // 200 ms after the first show, TimerInitTimer runs the second command-line pass.
    TimerInit->start();
    // Unattended starts, and starts with keepdesigntab, keep the page HandleCommandLine chose; all
    // others open on the tree map.
    if (!autoCompareMode && !HasSwitch("keepdesigntab")) ShowPage(tsTreeMap);
}

void TFormMain::CreateIconFetcher() {
    // When the icon thread has icons ready, it asks for the visible list to be repainted.
    threadIcons_ = std::make_unique<TThreadIcons>(model_, [this] { UpdateActiveListview(); });
    QPixmap folder = threadIcons_->folderIcon.pixmap(QSize(16, 16), 1.0);
    if (!folder.isNull()) {
        // The folder icon is forced to 16 x 16 premultiplied ARGB before the painter gets it. A
        // null pixmap leaves the painter's folder icon unset.
        imageFolderIcon = folder.toImage()
                              .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        FormDiskTreeMap->Painter().SetFolderIcon(imageFolderIcon);
    }
    FormDiskTreeMap->Painter().SetIconSource([this](const std::string& path) {
        // Icons() is called again for every path, and a missing fetcher or a null icon yields an
        // empty pixmap.
        TThreadIcons* icons = Icons();
        const QIcon icon = icons ? icons->GetIconForFile(path) : QIcon();
        return icon.isNull() ? QPixmap() : icon.pixmap(QSize(16, 16), 1.0);
    });
}

void TFormMain::UpdateActiveListview() {
    // Callbacks from the icon thread may arrive during teardown; destroyed_ stops them from
    // touching the views.
    if (destroyed_) return;
    if (IsPageVisible(tsTreeMap))
        FormDiskTreeMap->DiskTreeMap_UpdateScreen();
    else if (IsPageVisible(tsFileStatistics))
        FormDirectoryAnalysis->FileStatisticsList().Invalidate();
    else if (lastActiveLV)
        lastActiveLV->Invalidate();
}

// Stores the list that UpdateActiveListview repaints when neither the map nor the file statistics
// are shown.
void TFormMain::SetLastActiveLV(TListViewEx* lv) { lastActiveLV = lv; }

void TFormMain::HandleCommandLine(bool act) {
    // The flag is reset on both passes. Any mode other than Ordinary sets it and skips the usual
    // start page in FormShowOnce.
    autoCompareMode = false;
    if (start_.mode == StartMode::Ordinary) return;
    autoCompareMode = true;
    switch (start_.mode) {
        case StartMode::FileCompare: {
            // A fixed 600 x 400 window: the remembered geometry is neither read nor written.
            if (applicationSettings_) {
                applicationSettings_->Active = false;
                applicationSettings_->SaveFormSize = false;
            }
            ShowNavigationPanel(false);
            menuBar()->hide();
            FormCompareFiles->SetStandalone(start_.a, start_.b);
            // The page is the whole window: no way back.
            HideBackButton(tsCompareFiles);
            if (QScreen* screen = this->screen()) {
                const QRect area = screen->availableGeometry();
                setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(600, 400), area));
            }
            // Besides the centred 600 x 400 geometry, the maximum size and the removed maximize
            // button keep the window at that size.
            setMaximumSize(600, 400);
            setWindowFlag(Qt::WindowMaximizeButtonHint, false);
            ShowPage(tsCompareFiles);
            if (act) FormCompareFiles->bCompareFilesClick();
            break;
        }
        case StartMode::FolderCompare: {
            if (applicationSettings_) applicationSettings_->Active = false;
            ShowNavigationPanel(false);
            menuBar()->hide();
            HideBackButton(tsCompareDirectories);
            settings_->SetText(&TSettings::LeftCompareDirectory, start_.a);
            settings_->SetText(&TSettings::RightCompareDirectory, start_.b);
            ShowPage(tsCompareDirectories);
            // Show, repaint, PageChanged and processEvents come first so the page is drawn and
            // announced before the long scan and compare start.
            if (act) {
                show();
                repaint();
                emit PageChanged(tsCompareDirectories);
                QApplication::processEvents();
                FormCompareDirectories->ScanThenCompare(start_.a, start_.b);
            }
            break;
        }
        case StartMode::SnapshotCompare: {
            // The inputs are bound to the settings: an unattended start neither
            // takes nor keeps the remembered ones.
            if (applicationSettings_) applicationSettings_->Active = false;
            // The order is crossed: the second argument goes to CompareVolumes1 and the first to
            // CompareVolumes2.
            settings_->SetText(&TSettings::CompareVolumes1, start_.b);
            settings_->SetText(&TSettings::CompareVolumes2, start_.a);
            ShowPage(tsCompareSnapshots);
            if (act) {
                show();
                repaint();
                emit PageChanged(tsCompareSnapshots);
                QApplication::processEvents();
                FormCompareSnapshots->bStartClick();
            }
            break;
        }
        case StartMode::FolderScan: {
            FormDiskTreeMap->SetFolder(start_.a);
            settings_->SetText(&TSettings::RenameDirectory, start_.a);
            autoSaveFn = start_.autoSaveFn;
            // Without showTreemap, a LastTreeMapTab of "1" opens Tree Size; any other value opens
            // the tree map.
            if (start_.showTreemap)
                ShowPage(tsTreeMap);
            else
                ShowPage(settings_->Values().LastTreeMapTab == "1" ? tsTreeSize : tsTreeMap);
            if (!autoSaveFn.empty()) {
                // With an auto-save file the window is shrunk to nothing and the project switched
                // off, so the geometry of this run is not saved.
                resize(0, 0);
                if (applicationSettings_) applicationSettings_->Active = false;
            }
            if (act) {
                if (autoSaveFn.empty()) {
                    show();
                    repaint();
                    scanRun_->Start();
                } else {
                    RunSaveAndExitScan();
                }
            }
            break;
        }
        case StartMode::Duplicates: {
            ShowPage(tsDuplicates);
            if (act) {
                show();
                QApplication::processEvents();
                FormDuplicates->ImportAndFind(start_.a);
            }
            break;
        }
        case StartMode::Ordinary:
            break;
    }
}

void TFormMain::RunSaveAndExitScan() {
    // The window stays hidden for the whole scan, and the application exits from the completion
    // callback.
    hide();
    scanRun_->Start([this] {
        // Exit codes: 130 when the scan was cancelled or the application is closing, and 1 when
        // the snapshot could not be saved. Otherwise the folder totals index is kept and exitCode_
        // keeps its value.
        if (model_.CancelOperation.load() || model_.AppClosing.load()) {
            exitCode_ = 130;
        } else if (!SaveSnapshot(model_, autoSaveFn, true)) {
            exitCode_ = 1;
        } else {
            KeepFolderTotalsIndex(model_, model_.TempSnapshotFn);
        }
        QApplication::exit(exitCode_);
    });
}

void TFormMain::TimerInitTimer() {
    TimerInit->stop();
    HandleCommandLine(true);
    // Ordinary starts only: a given snapshot is opened and scanned. Otherwise, if no folder is
    // set, a scan of "/" starts.
    if (start_.mode == StartMode::Ordinary && !start_.snapshot.empty()) {
        FormDiskTreeMap->SetFolder(start_.snapshot);
        scanRun_->Start();
    } else if (start_.mode == StartMode::Ordinary && FormDiskTreeMap->Folder().empty()) {
        FormDiskTreeMap->SetFolder("/");
        scanRun_->Start();
    }
    // The view switch is shown only while the outer stack shows the disk page.
    panelMainSwitch->setVisible(pcMain->currentWidget() == tsDiskX);
}

}  // namespace tandrel
