/*
 * Implements the main window's side of the view host: status lines, the error log, the busy guard,
 * page switching, the volume picker and File > Open routing, the hover-expanding navigation panel,
 * unit-key handling for size edits, and shutdown. The top-level pages live in pcMain, while the
 * five disk views sit in pcTreeMapTreeSize inside tsDiskX. ShowPage switches both controls as
 * needed, and pcMainChangeX then syncs the strip buttons, the treemap header, the navigation bar
 * and the PageChanged signal. The pleaseWait_ slots are the busy state: any live form there counts
 * as an operation in progress and shows the bottom cancel button. FormDestroy tears things down in
 * a fixed order, starting with the scan run.
 */
#include "gui/app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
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
#include "gui/compare/timeline_page.h"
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
#include "scan/scan_model.h"
#include "scan/scan_overview.h"
#include "scan/snapshot_store.h"

namespace tandrel {

namespace {

// Shorthand used throughout this file; fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Added to the menu header's fixed 20-pixel height, this gives the collapsed navigation panel
// height of 44.
constexpr int kMenuCollapsedExtra = 24;
// Fixed height of the navigation panel while the pointer is over it.
constexpr int kMenuExpandedHeight = 341;

}  // namespace

// model_ is a reference, so the ScanModel must outlive the window; FormCreate builds every
// component before the constructor returns.
TFormMain::TFormMain(ScanModel& model, StartRequest start, QWidget* parent)
    : QMainWindow(parent), model_(model), start_(std::move(start)) {
    setObjectName("FormMain");
    setWindowTitle(Q(AppId()));
    FormCreate();
}

// FormDestroy checks destroyed_, so running it here after an earlier call does nothing twice.
TFormMain::~TFormMain() { FormDestroy(); }

TCompareCache& TFormMain::Comparisons() { return ComparisonCache(); }

TSnapshotComparison& TFormMain::SnapshotComparison() { return CurrentSnapshotComparison(); }

// ---- status, log and the busy guard ----

void TFormMain::SetStatus(TFormPleaseWait* wait, const std::string& text) {
    // The label is changed and repainted while holding the model's csTreemap mutex, so this waits
    // for any other holder of that lock.
    std::lock_guard lock(model_.csTreemap);
    // A scan's progress line marks the folder it is in with a leading ">".
    std::string shown = text.starts_with(">") ? "processing folder\r\n" + text.substr(1) : text;
    // With a please-wait form the text goes to that form's first label only, and the bottom status
    // bar is left as it was.
    if (wait) {
        // Plain text: a "&" in a path is shown as it is.
        wait->Label1->SetFullText(Q(shown));
        // repaint paints at once instead of queueing an update, so progress shows even while the
        // caller keeps the event loop busy.
        wait->Label1->repaint();
        return;
    }
    // Each "&" is doubled ("R&D" is set as "R&&D"), the escaped form of a literal ampersand in
    // label mnemonic markup.
    const QString label = Q(shown).replace("&", "&&");
    LabelStatus->setVisible(true);
    QPalette palette = LabelStatus->palette();
    // SetStatusError turns this same label red; resetting to black here keeps an old error colour
    // off ordinary status text.
    palette.setColor(QPalette::WindowText, Qt::black);
    LabelStatus->setPalette(palette);
    LabelStatus->setText(label);
    LabelStatus->repaint();
    // The cancel button follows the busy guard on every status update.
    bCancelBottom->setVisible(OperationInProgress());
    if (!statusBar()->isVisible()) statusBar()->show();
}

// Unlike SetStatus, this takes no lock and escapes no "&"; with a please-wait form only its third
// label changes.
void TFormMain::SetStatus2(TFormPleaseWait* wait, const std::string& text) {
    if (wait) {
        wait->Label3->setVisible(true);
        wait->Label3->setText(Q(text));
        return;
    }
    LabelStatus2->setVisible(true);
    LabelStatus2->setText(Q(text));
    if (!statusBar()->isVisible()) statusBar()->show();
}

// The error stays red until the next SetStatus resets the colour.
void TFormMain::SetStatusError(const std::string& text) {
    LabelStatus->setVisible(true);
    QPalette palette = LabelStatus->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    LabelStatus->setPalette(palette);
    LabelStatus->setText(Q(text));
    if (!statusBar()->isVisible()) statusBar()->show();
}

// Each new line goes in at the start of the log, so the newest error is on top.
void TFormMain::AddErrorLine(const std::string& text) {
    QTextCursor cursor(edErrorLog->document());
    cursor.movePosition(QTextCursor::Start);
    // isEmpty is evaluated before the insert, so "\n" is added only when older text follows: the
    // first line gets no trailing break.
    cursor.insertText(Q(text) + (edErrorLog->document()->isEmpty() ? "" : "\n"));
    // The first error after the panel was hidden pops it up. At its initial (0,0) spot it is first
    // moved near the bottom-right corner, 12 px from the right and 40 from the bottom, clamped at
    // 0. Focus is then handed back to the widget that had it.
    if (!cpanelErrorLog->isVisible()) {
        QWidget* focused = QApplication::focusWidget();
        if (cpanelErrorLog->pos() == QPoint(0, 0)) {
            cpanelErrorLog->move(std::max(0, width() - cpanelErrorLog->width() - 12),
                                 std::max(0, height() - cpanelErrorLog->height() - 40));
        }
        cpanelErrorLog->show();
        cpanelErrorLog->raise();
        if (focused) focused->setFocus();
    }
}

void TFormMain::FileOperation(TFileAction action, const std::vector<std::string>& paths) {
    cpanelFileOperation->OpenFor(action, paths);
}

void TFormMain::RenameFileDialog(const std::string& path) { cpanelFileOperation->RenameFileDialog(path); }

// at() throws std::out_of_range for a slot index of kJobSlotCount or more. The reference lets a
// caller store its form in the slot, which OperationInProgress then sees.
QPointer<TFormPleaseWait>& TFormMain::PleaseWaitSlot(TJobSlot slot) {
    return pleaseWait_.at(static_cast<std::size_t>(slot));
}

void TFormMain::BusyChanged() { bCancelBottom->setVisible(OperationInProgress()); }

bool TFormMain::OperationInProgress() const {
    // QPointer nulls itself when its form is deleted, so a closed please-wait form frees its slot
    // without any call here.
    return std::any_of(pleaseWait_.begin(), pleaseWait_.end(), [](const auto& slot) { return !slot.isNull(); });
}

std::string TFormMain::SnapshotsPath() const { return model_.SnapshotsPath; }

// ---- pages ----

QWidget* TFormMain::VisiblePage() const { return pcMain->currentWidget(); }

// The enum value maps to its page widget. nullptr is reached only for a value outside the listed
// enumerators.
QWidget* TFormMain::PageOf(TViewPage page) const {
    switch (page) {
        case TViewPage::TreeMap:
            return tsTreeMap;
        case TViewPage::TreeSize:
            return tsTreeSize;
        case TViewPage::DirectoryStatistics:
            return tsDirectoryStatistics;
        case TViewPage::FileStatistics:
            return tsFileStatistics;
        case TViewPage::Overview:
            return tsVolumeStatistics;
        case TViewPage::CompareFiles:
            return tsCompareFiles;
    }
    return nullptr;
}

bool TFormMain::IsViewPageVisible(TViewPage page) const { return IsPageVisible(PageOf(page)); }

void TFormMain::ShowViewPage(TViewPage page) {
    // The disk views as their menu items show them: the strip's button checked too.
    switch (page) {
        case TViewPage::TreeMap:
            return miToolsMenuGenericClick(miTreeMap);
        case TViewPage::TreeSize:
            return miToolsMenuGenericClick(miTreeSize);
        case TViewPage::DirectoryStatistics:
            return miToolsMenuGenericClick(miDirectoryStatistics);
        case TViewPage::FileStatistics:
            return miToolsMenuGenericClick(miFileStatistics);
        case TViewPage::Overview:
            return miToolsMenuGenericClick(miOverview);
        case TViewPage::CompareFiles:
            // Compare Files has no entry in miToolsMenuGenericClick's table, so it is shown
            // directly.
            return ShowPage(tsCompareFiles);
    }
}

// An inner disk page counts as visible only while tsDiskX is the outer page. For example, with
// tsTreeMap current inside but tsDuplicates shown outside, this returns false.
bool TFormMain::IsPageVisible(const QWidget* page) const {
    if (!page) return false;
    if (page->parentWidget() == pcTreeMapTreeSize)
        return pcMain->currentWidget() == tsDiskX && pcTreeMapTreeSize->currentWidget() == page;
    return pcMain->currentWidget() == page;
}

void TFormMain::ShowPage(QWidget* page) {
    // Inner disk pages need two switches: the inner control first, then tsDiskX as the outer page.
    if (page->parentWidget() == pcTreeMapTreeSize) {
        pcTreeMapTreeSize->setCurrentWidget(page);
        pcMain->setCurrentWidget(tsDiskX);
    } else {
        pcMain->setCurrentWidget(page);
    }
    // pcMainChangeX runs after either switch, so the buttons, header and navigation bar follow the
    // new page.
    pcMainChangeX();
}

// The older snapshot goes to CompareVolumes2 and the newer to CompareVolumes1. The inputs and the
// filter are set before the page is shown and the comparison started.
void TFormMain::CompareSnapshotsOfFolder(const std::string& older, const std::string& newer,
                                         const std::string& folder) {
    settings_->SetText(&TSettings::CompareVolumes2, older);
    settings_->SetText(&TSettings::CompareVolumes1, newer);
    FormCompareSnapshots->SetFilterText(QString::fromStdString(folder));
    miToolsMenuGenericClick(miCompareSnapshots);
    FormCompareSnapshots->bStartClick();
}

void TFormMain::miToolsMenuGenericClick(QObject* sender) {
    // This uses the page current before the switch; ShowPage's pcMainChangeX sets it again for the
    // new page.
    panelMainSwitch->setVisible(pcMain->currentWidget() == tsDiskX);
    struct Target {
        QAction* item;
        QWidget* page;
        QToolButton* button;
    };
    // The first five rows are disk views with a strip button to check; the tool pages have none.
    // The sender is matched only against the QAction items.
    const Target targets[] = {
        {miTreeMap, tsTreeMap, btnTreeMap},
        {miTreeSize, tsTreeSize, btnTreeSize},
        {miDirectoryStatistics, tsDirectoryStatistics, btnDirectoryStatistics},
        {miFileStatistics, tsFileStatistics, btnFileStatistics},
        {miOverview, tsVolumeStatistics, btnOverview},
        {miCompareSnapshots, tsCompareSnapshots, nullptr},
        {miCompareDirectories, tsCompareDirectories, nullptr},
        {miDuplicateFiles, tsDuplicates, nullptr},
        {miRenameFiles, tsMultipleRename, nullptr},
        {miTimeline, tsTimeline, nullptr},
    };
    for (const Target& target : targets) {
        if (sender != target.item) continue;
        ShowPage(target.page);
        if (target.button) target.button->setChecked(true);
        return;
    }
    GetMessages().ShowMessage(MessageKind::Info, "Unknown sender");
}

std::optional<std::string> TFormMain::SelectVolume(TSelectVolumeTarget target, const std::string& startText) {
    // The dialog is a local object run modally, so it is gone when this returns.
    TFormSelectVolumes dialog(model_, SnapshotsPath(), this);
    dialog.SetFilterText(startText);
    // Only the second comparison input forces a snapshot; its directories page is hidden so no
    // folder can be picked.
    dialog.FlagForceSelectSnapshot = target == TSelectVolumeTarget::CompareSnapshots2;
    if (dialog.FlagForceSelectSnapshot) dialog.HideDirectoriesPage();
    dialog.FlagCustomVolumeX = true;
    // Any result other than Accepted, such as Cancel or closing the dialog, yields an empty
    // optional.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Result();
}

void TFormMain::bTreeMap_GENERIC_SelectVolumesClick(QObject* sender) {
    std::optional<TSelectVolumeTarget> target;
    // The treemap's button is matched by pointer, the two comparison buttons by object name. A
    // null sender matches none and reports "Unknown sender".
    if (sender && sender == FormDiskTreeMap->SelectVolumesButton())
        target = TSelectVolumeTarget::TreeMap;
    else if (sender && sender->objectName() == "bCompareSnapshotSelect1")
        target = TSelectVolumeTarget::CompareSnapshots1;
    else if (sender && sender->objectName() == "bCompareSnapshotSelect2")
        target = TSelectVolumeTarget::CompareSnapshots2;
    if (!target) {
        GetMessages().ShowMessage(MessageKind::Info, "Unknown sender");
        return;
    }
    // A loaded snapshot's name says nothing about where to look.
    std::string start = FormDiskTreeMap->Folder();
    // Any folder text containing ".snapshot" anywhere clears the start text. For example,
    // "/data/week.snapshot" gives the picker an empty filter.
    if (start.find(".snapshot") != std::string::npos) start.clear();
    const std::optional<std::string> choice = SelectVolume(*target, start);
    if (!choice) return;
    // The choice either starts a treemap scan or is stored as comparison input 1 or 2 in the
    // settings, for the comparison page to use.
    switch (*target) {
        case TSelectVolumeTarget::TreeMap:
            FormDiskTreeMap->ScanFolder(*choice);
            break;
        case TSelectVolumeTarget::CompareSnapshots1:
        case TSelectVolumeTarget::CompareSnapshots2: {
            settings_->SetText(*target == TSelectVolumeTarget::CompareSnapshots1 ? &TSettings::CompareVolumes1
                                                                                 : &TSettings::CompareVolumes2,
                               *choice);
            break;
        }
    }
}

namespace {
// A function-local static: one chooser for the whole process, empty until a test sets it, and kept
// until it is replaced.
std::function<QString(QWidget*, const QString&)>& OpenFileChooser() {
    static std::function<QString(QWidget*, const QString&)> chooser;
    return chooser;
}
}  // namespace

void TFormMain::SetOpenFileChooserForTest(std::function<QString(QWidget*, const QString&)> chooser) {
    OpenFileChooser() = std::move(chooser);
}

void TFormMain::OpenSnapshotFile() {
    const QString folder = QString::fromStdString(model_.SnapshotsPath);
    // An empty QString from either the test chooser or the dialog means cancel.
    const QString chosen = OpenFileChooser() ? OpenFileChooser()(this, folder)
                                             : QFileDialog::getOpenFileName(
                                                   this, "Open a snapshot or an ncdu export", folder,
                                                   "Snapshots and ncdu/gdu exports (*.snapshot *.json);;Snapshots "
                                                   "(*.snapshot);;ncdu/gdu exports (*.json);;All files (*)");
    if (chosen.isEmpty()) return;
    // The treemap page is shown before loading starts, so the load happens on the visible view.
    ShowPage(tsTreeMap);
    FormDiskTreeMap->ScanFolder(chosen.toStdString());
}

void TFormMain::miShellOptionsClick(QObject* sender) {
    // Each settings menu item maps to a page name of the settings panel. Any other sender yields
    // nullptr and is reported.
    const char* page = sender == miGeneralSettings          ? "External apps"
                       : sender == miShellOptions           ? "Shell options"
                       : sender == miTreemapSettings        ? "Treemap"
                       : sender == miFileComparisonSettings ? "Duplicate Files"
                                                            : nullptr;
    if (!page) {
        GetMessages().ShowMessage(MessageKind::Info, "Unknown sender");
        return;
    }
    // The shell status is queried before the panel is shown, and the page is selected only after
    // it is centred and visible.
    panelSettings->QueryShellStatus();
    panelSettings->ShowCentred();
    panelSettings->SelectPage(page);
}

void TFormMain::pcMainChangeX() {
    const bool disk = pcMain->currentWidget() == tsDiskX;
    panelMainSwitch->setVisible(disk);
    // The treemap header shows only for the treemap itself, not for the other disk views.
    panelTreemapHeaderHost->setVisible(disk && pcTreeMapTreeSize->currentWidget() == tsTreeMap);
    if (disk) {
        QWidget* inner = pcTreeMapTreeSize->currentWidget();
        if (inner == tsTreeMap) {
            btnTreeMap->setChecked(true);
            // Only the treemap ("0") and tree size ("1") tabs are remembered; the other disk views
            // leave LastTreeMapTab as it was.
            settings_->Values().LastTreeMapTab = "0";
        } else if (inner == tsTreeSize) {
            btnTreeSize->setChecked(true);
            settings_->Values().LastTreeMapTab = "1";
        } else if (inner == tsDirectoryStatistics) {
            btnDirectoryStatistics->setChecked(true);
        } else if (inner == tsFileStatistics) {
            btnFileStatistics->setChecked(true);
        } else if (inner == tsVolumeStatistics) {
            btnOverview->setChecked(true);
        }
    }
    // Keep the navigation bar's selection on the page shown.
    if (BrenixNavBar1) {
        for (int i = 0; i < BrenixNavBar1->topLevelItemCount(); ++i) {
            QTreeWidgetItem* entry = BrenixNavBar1->topLevelItem(i);
            // Entries store outer pages, so all disk views share tsDiskX's entry if it has one.
            if (entry->data(0, Qt::UserRole).value<QWidget*>() == pcMain->currentWidget()) {
                // Blocking signals keeps the bar's currentItemChanged handler from switching pages
                // again during this sync.
                QSignalBlocker block(BrenixNavBar1);
                BrenixNavBar1->setCurrentItem(entry);
            }
        }
    }
    // Emitted on every call, even when the page did not change.
    emit PageChanged(VisiblePage());
}

// ---- navigation panel ----

void TFormMain::CreateNavigationPanel() {
    // The panel is a child of the window rather than part of a layout, so it floats and is placed
    // by PlaceNavigationPanel.
    panelMenu = new QWidget(this);
    panelMenu->setObjectName("panelMenu");
    panelMenu->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(panelMenu);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto* header = new QLabel("menu", panelMenu);
    header->setObjectName("panelMainMenu");
    header->setAlignment(Qt::AlignCenter);
    header->setFixedHeight(20);
    layout->addWidget(header);
    BrenixNavBar1 = new QTreeWidget(panelMenu);
    BrenixNavBar1->setObjectName("BrenixNavBar1");
    BrenixNavBar1->setHeaderHidden(true);
    BrenixNavBar1->setRootIsDecorated(false);
    layout->addWidget(BrenixNavBar1, 1);
    FillNavigationBar();
    // Selecting an entry sets pcMain directly. The title row carries no page, so its value is null
    // and nothing changes.
    connect(BrenixNavBar1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!item) return;
        if (auto* page = item->data(0, Qt::UserRole).value<QWidget*>()) {
            pcMain->setCurrentWidget(page);
            panelMainSwitch->setVisible(pcMain->currentWidget() == tsDiskX);
        }
    });
    // Enter and Leave on these four widgets drive NavigationEnter and NavigationLeave through
    // eventFilter.
    for (QWidget* w : std::initializer_list<QWidget*>{panelMenu, header, BrenixNavBar1, BrenixNavBar1->viewport()})
        w->installEventFilter(this);
    panelMenu->setFixedWidth(180);
    // The header is fixed at 20 px, so the panel starts 44 px tall and collapsed.
    panelMenu->resize(180, header->height() + kMenuCollapsedExtra);
    panelMenu->hide();
}

void TFormMain::ShowNavigationPanel(bool on) {
    panelMenu->setVisible(on);
    // A column of its own left of the pages: the list covers neither the
    // menu bar nor a page's controls, expanded or not.
    pcMain->setContentsMargins(on ? panelMenu->width() : 0, 0, 0, 0);
    if (on) PlaceNavigationPanel();
}

void TFormMain::PlaceNavigationPanel() {
    panelMenu->move(pcMain->geometry().topLeft());
    panelMenu->raise();
}

void TFormMain::FillNavigationBar() {
    auto* title = new QTreeWidgetItem(BrenixNavBar1, QStringList{"Tandrel"});
    // Only ItemIsEnabled is set, without ItemIsSelectable, so the title row cannot become the
    // selected page entry.
    title->setFlags(Qt::ItemIsEnabled);
    for (int i = 0; i < pcMain->count(); ++i) {
        QWidget* page = pcMain->widget(i);
        // Pages marked with kUnlistedPage get no entry; each other page is stored in its entry's
        // UserRole for the selection handler.
        if (page->property(kUnlistedPage).toBool()) continue;
        auto* entry = new QTreeWidgetItem(BrenixNavBar1, QStringList{page->windowTitle()});
        entry->setData(0, Qt::UserRole, QVariant::fromValue(page));
    }
}

void TFormMain::NavigationEnter() {
    // Counts the watched widgets the pointer is inside. Moving between them gives one Leave and
    // one Enter, so the panel stays expanded.
    ++flagMenuCount;
    flagMenuShow = true;
    TimerHandleMenu->start();
}

void TFormMain::NavigationLeave() {
    --flagMenuCount;
    if (flagMenuCount <= 0) {
        flagMenuShow = false;
        // With Now() in days, 1/(3*86400) day is one third of a second: collapse waits about 333
        // ms after the last Leave.
        flagMenuHideDt = Now() + 1.0 / (3 * 86400.0);
        TimerHandleMenu->start();
    }
}

// The timer polls until the hide deadline passes. A new Enter before then sets flagMenuShow again,
// and the panel expands instead of collapsing.
void TFormMain::TimerHandleMenuTimer() {
    // The header's 20 px plus kMenuCollapsedExtra, which is 44, the same height
    // CreateNavigationPanel starts with.
    const int collapsed = 20 + kMenuCollapsedExtra;
    if (flagMenuShow) {
        TimerHandleMenu->stop();
        panelMenu->resize(panelMenu->width(), kMenuExpandedHeight);
        panelMenu->raise();
    } else if (Now() >= flagMenuHideDt) {
        TimerHandleMenu->stop();
        panelMenu->resize(panelMenu->width(), collapsed);
        // Scrolling the current entry to the top keeps it in the strip that remains visible when
        // collapsed.
        if (QTreeWidgetItem* current = BrenixNavBar1->currentItem())
            BrenixNavBar1->scrollToItem(current, QAbstractItemView::PositionAtTop);
    }
}

void TFormMain::RegisterSizeUnitEdit(QWidget* sizeEdit, QComboBox* unitBox) {
    sizeUnitEdits_.emplace_back(sizeEdit, unitBox);
    sizeEdit->installEventFilter(this);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        for (auto [edit, unitBox] : sizeUnitEdits_) {
            if (watched != edit) continue;
            const QString key = static_cast<QKeyEvent*>(event)->text().toLower();
            // Keys b, k, m and g (either case, via toLower) pick unit index 0 to 3. For example,
            // "M" selects index 2, and the key is consumed so the edit never receives it. Other
            // keys pass on.
            const int unit = key == "b" ? 0 : key == "k" ? 1 : key == "m" ? 2 : key == "g" ? 3 : -1;
            if (unit >= 0) {
                unitBox->setCurrentIndex(unit);
                return true;
            }
        }
        return QMainWindow::eventFilter(watched, event);
    }
    // Any direct child of panelMenu, such as its header, also counts as part of the navigation
    // panel.
    const bool navigation = watched == panelMenu ||
                            (BrenixNavBar1 && (watched == BrenixNavBar1 || watched == BrenixNavBar1->viewport())) ||
                            (panelMenu && watched->parent() == panelMenu);
    if (navigation && event->type() == QEvent::Enter)
        NavigationEnter();
    else if (navigation && event->type() == QEvent::Leave)
        NavigationLeave();
    return QMainWindow::eventFilter(watched, event);
}

// ---- window events ----

void TFormMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Keeps the floating pieces placed after a resize: the navigation column, centred please-wait
    // forms and settings panel, and the log and file-operation panels kept inside the window.
    if (panelMenu && panelMenu->isVisible()) PlaceNavigationPanel();
    for (auto& slot : pleaseWait_) {
        if (slot) slot->move(geometry().center() - slot->rect().center());
    }
    if (panelSettings && panelSettings->isVisible()) {
        panelSettings->move((width() - panelSettings->width()) / 2, (height() - panelSettings->height()) / 2);
    }
    if (cpanelErrorLog) cpanelErrorLog->KeepInsideParent();
    if (cpanelFileOperation) cpanelFileOperation->KeepInsideParent();
}

void TFormMain::keyPressEvent(QKeyEvent* event) { QMainWindow::keyPressEvent(event); }

void TFormMain::closeEvent(QCloseEvent* event) {
    // Closing is never refused: every job sees the flag and ends.
    model_.AppClosing = true;
    messages_->SetClosing(true);
    event->accept();
}

void TFormMain::FormDestroy() {
    // Reached from both the destructor and any earlier call; the flag makes the second call return
    // at once.
    if (destroyed_) return;
    destroyed_ = true;
    // Set here as well, because the window can be destroyed without a close event.
    model_.AppClosing = true;
    messages_->SetClosing(true);
    // The scan run's job (if any) ends first: it may still write the model.
    delete scanRun_;
    scanRun_ = nullptr;
    // Each view is deleted and its pointer nulled, so the accessors and FormDestroy never use a
    // deleted view.
    delete FormDiskTreeMap;
    FormDiskTreeMap = nullptr;
    delete FormCompareFiles;
    FormCompareFiles = nullptr;
    delete FormMultiRename;
    FormMultiRename = nullptr;
    delete FormCompareSnapshots;
    FormCompareSnapshots = nullptr;
    delete FormCompareDirectories;
    FormCompareDirectories = nullptr;
    delete FormBrenixRCS;
    FormBrenixRCS = nullptr;
    delete FormTextChecks;
    FormTextChecks = nullptr;
    delete FormDuplicates;
    FormDuplicates = nullptr;
    delete FormTimeline;
    FormTimeline = nullptr;
    // Saved after the views are gone, then the temporary snapshots are removed from disk.
    SaveComparisonCache();
    DeleteTempSnapshots(model_);
    // The fetcher saw AppClosing: its loop ends within one idle poll and its
    // repaints still queued are dropped.
    threadIcons_.reset();
    // Cleared last, so every teardown step above still had the message sink set.
    SetMessages(nullptr);
}

}  // namespace tandrel
