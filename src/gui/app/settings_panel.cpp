/*
 * Builds a tabbed settings panel with Treemap, Shell options, Duplicate Files and External apps
 * pages. Eight controls are tied to TSettings fields through the main window's settings binding. A
 * few controls also forward changes to the main window's signals and objects. The shell page
 * registers or unregisters context menu handlers and shows the result as one of two labels. The
 * Close button and the caption button both hide the panel and emit Closed.
 */
#include "gui/app/settings_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "compare/compare_cache.h"
#include "gui/app/main_window.h"
#include "gui/shell/settings_binding.h"
#include "gui/shell/shell_registration.h"
#include "gui/widgets/radio_group.h"

namespace tandrel {

TSettingsPanel::TSettingsPanel(TFormMain& main) : TCaptionPanelK("Tandrel settings", &main) {
    setObjectName("panelSettings");
    pages = new QTabWidget(this);
    pages->setObjectName("pcSettings");
    Body()->addWidget(pages, 1);

    // Treemap
    auto* treemap = new QWidget(pages);
    auto* treemapLayout = new QVBoxLayout(treemap);
    cbIncludeFreeSpace = new QCheckBox("Include Free Space", treemap);
    cbIncludeFreeSpace->setObjectName("cbIncludeFreeSpace");
    cbIncludeFreeSpace->setChecked(true);
    cbAutoUpdateTreemap = new QCheckBox("Auto-update treemap", treemap);
    cbAutoUpdateTreemap->setObjectName("cbAutoUpdateTreemap");
    cbAutoUpdateTreemap->setChecked(true);
    rgFolderColors = new TRadioGroup(treemap);
    rgFolderColors->setObjectName("rgFolderColors");
    rgFolderColors->setTitle("Folder colors");
    rgFolderColors->setItems({"Default colors", "Velmora colors"});
    rgFolderColors->setItemIndex(0);
    cbMonitorChanges = new QCheckBox("Monitor changes (experimental)", treemap);
    cbMonitorChanges->setObjectName("cbMonitorChanges");
    cbShowDynamicMenu = new QCheckBox("Show navigation menu", treemap);
    cbShowDynamicMenu->setObjectName("cbShowDynamicMenu");
    // Off by default: the totals then match the sum of every name's size.
    cbHardLinksOnce = new QCheckBox("Count hard links once", treemap);
    cbHardLinksOnce->setObjectName("cbHardLinksOnce");
    cbHardLinksOnce->setAccessibleName("Count hard links once");
    cbHardLinksOnce->setToolTip("A file with several names adds its size to the scan totals only once");
    // The controls stack top to bottom in this order, and the stretch after them keeps them at the
    // top.
    for (QWidget* w : std::initializer_list<QWidget*>{cbIncludeFreeSpace, cbAutoUpdateTreemap, rgFolderColors,
                                                      cbMonitorChanges, cbShowDynamicMenu, cbHardLinksOnce})
        treemapLayout->addWidget(w);
    treemapLayout->addStretch(1);
    pages->addTab(treemap, "Treemap");
    // A change of the folder color choice is passed on through FolderColorsChanged.
    connect(rgFolderColors, &TRadioGroup::itemIndexChanged, this, &TSettingsPanel::FolderColorsChanged);
    connect(cbShowDynamicMenu, &QCheckBox::toggled, this, &TSettingsPanel::ShowDynamicMenuChanged);

    // Shell options
    auto* shell = new QWidget(pages);
    auto* shellLayout = new QVBoxLayout(shell);
    auto* handlers = new QGroupBox("Context menu handlers", shell);
    auto* handlersLayout = new QHBoxLayout(handlers);
    handlersLayout->addWidget(new QLabel("Status:", handlers));
    lblShellStatusRegistered = new QLabel("Registered", handlers);
    lblShellStatusRegistered->setObjectName("lblShellStatusRegistered");
    lblShellStatusUnregistered = new QLabel("Unregistered", handlers);
    lblShellStatusUnregistered->setObjectName("lblShellStatusUnregistered");
    handlersLayout->addWidget(lblShellStatusRegistered);
    handlersLayout->addWidget(lblShellStatusUnregistered);
    handlersLayout->addStretch(1);
    auto* registerLink = new QPushButton("Register", handlers);
    registerLink->setObjectName("lnkShellRegister");
    // Flat buttons stand in for links.
    registerLink->setFlat(true);
    auto* unregisterLink = new QPushButton("Unregister", handlers);
    unregisterLink->setObjectName("lnkShellUnregister");
    unregisterLink->setFlat(true);
    auto* query = new QPushButton("Query", handlers);
    query->setObjectName("bShellQuery");
    handlersLayout->addWidget(registerLink);
    handlersLayout->addWidget(unregisterLink);
    handlersLayout->addWidget(query);
    shellLayout->addWidget(handlers);
    shellLayout->addStretch(1);
    pages->addTab(shell, "Shell options");
    connect(query, &QPushButton::clicked, this, &TSettingsPanel::QueryShellStatus);
    // After registering, the status is queried again so the labels show the actual state.
    // OnRegistrationChanged is optional and is called only when set.
    connect(registerLink, &QPushButton::clicked, this, [this] {
        RegisterContextMenu();
        QueryShellStatus();
        if (OnRegistrationChanged) OnRegistrationChanged();
    });
    connect(unregisterLink, &QPushButton::clicked, this, [this] {
        UnregisterContextMenu();
        QueryShellStatus();
        if (OnRegistrationChanged) OnRegistrationChanged();
    });

    // Duplicate Files
    auto* duplicates = new QWidget(pages);
    auto* duplicatesLayout = new QVBoxLayout(duplicates);
    auto* minimum = new QHBoxLayout;
    minimum->addWidget(new QLabel("Skip files that are less than:", duplicates));
    edDuplicatesMinSize = new QSpinBox(duplicates);
    edDuplicatesMinSize->setObjectName("edDuplicatesMinSize");
    // The upper limit is 1 << 30, which is 1073741824 in the chosen unit.
    edDuplicatesMinSize->setRange(0, 1 << 30);
    edDuplicatesMinSize->setValue(5);
    cbDuplicatesMinSizeUnit = new QComboBox(duplicates);
    cbDuplicatesMinSizeUnit->setObjectName("cbDuplicatesMinSizeUnit");
    cbDuplicatesMinSizeUnit->addItems({"bytes", "KB", "MB", "GB"});
    cbDuplicatesMinSizeUnit->setCurrentIndex(2);
    // The unit starts at "MB", index 2, and the user cannot change it here.
    cbDuplicatesMinSizeUnit->setEnabled(false);
    minimum->addWidget(edDuplicatesMinSize);
    minimum->addWidget(cbDuplicatesMinSizeUnit);
    minimum->addStretch(1);
    duplicatesLayout->addLayout(minimum);
    auto* method = new QGroupBox("Comparison method", duplicates);
    auto* methodLayout = new QVBoxLayout(method);
    rbThoroughComparison = new QRadioButton("Thorough (entire file contents)", method);
    rbThoroughComparison->setObjectName("rbThoroughComparison");
    // The only method button is checked before it is connected, so building the panel does not
    // call SelectThoroughMethod.
    rbThoroughComparison->setChecked(true);
    methodLayout->addWidget(rbThoroughComparison);
    duplicatesLayout->addWidget(method);
    auto* clearCache = new QPushButton("Clear comparison cache", duplicates);
    clearCache->setObjectName("bClearComparisonCache");
    duplicatesLayout->addWidget(clearCache, 0, Qt::AlignLeft);
    duplicatesLayout->addStretch(1);
    pages->addTab(duplicates, "Duplicate Files");
    // The lambda captures the main window's comparison object rather than this panel, and acts
    // only when the button turns on.
    connect(rbThoroughComparison, &QRadioButton::toggled, this, [comparisons = &main.Comparisons()](bool on) {
        if (on) comparisons->SelectThoroughMethod();
    });
    connect(clearCache, &QPushButton::clicked, this, [] { ClearComparisonCache(); });
    // The main window receives the size spin box and the unit combo as a pair.
    main.RegisterSizeUnitEdit(edDuplicatesMinSize, cbDuplicatesMinSizeUnit);

    // External apps
    auto* external = new QWidget(pages);
    auto* externalLayout = new QFormLayout(external);
    edWinMergePath = new QLineEdit("meld", external);
    edWinMergePath->setObjectName("edWinMergePath");
    externalLayout->addRow("External comparison program:", edWinMergePath);
    pages->addTab(external, "External apps");

    // Binding runs after all controls exist. The unit combo is not among the bound controls.
    TSettingsBinding& settings = main.Settings();
    settings.Bind(cbIncludeFreeSpace, &TSettings::IncludeFreeSpace);
    settings.Bind(cbAutoUpdateTreemap, &TSettings::AutoUpdateTreemap);
    settings.Bind(rgFolderColors, &TSettings::FolderColors);
    settings.Bind(cbMonitorChanges, &TSettings::MonitorChanges);
    settings.Bind(cbShowDynamicMenu, &TSettings::ShowDynamicMenu);
    settings.Bind(cbHardLinksOnce, &TSettings::HardLinksOnce);
    settings.Bind(edDuplicatesMinSize, &TSettings::DuplicatesMinSize);
    settings.Bind(edWinMergePath, &TSettings::ComparisonProgram);

    bCloseSettings = new QPushButton("Close", this);
    bCloseSettings->setObjectName("bCloseSettings");
    Body()->addWidget(bCloseSettings, 0, Qt::AlignRight);
    connect(bCloseSettings, &QPushButton::clicked, this, &TSettingsPanel::panelSettingsButtonClick);
    // The caption's own button closes the panel the same way as Close.
    OnCaptionButton = [this] { panelSettingsButtonClick(); };
    resize(460, 300);
}

// Compares against the exact tab captions listed above. If nothing matches, the current page
// stays.
void TSettingsPanel::SelectPage(const QString& caption) {
    for (int i = 0; i < pages->count(); ++i)
        if (pages->tabText(i) == caption) pages->setCurrentIndex(i);
}

// Exactly one of the two status labels is left visible.
void TSettingsPanel::QueryShellStatus() {
    const bool registered = IsContextMenuRegistered();
    lblShellStatusRegistered->setVisible(registered);
    lblShellStatusUnregistered->setVisible(!registered);
}

// These read the controls' current state directly.
bool TSettingsPanel::IncludeFreeSpace() const { return cbIncludeFreeSpace->isChecked(); }
bool TSettingsPanel::MonitorChanges() const { return cbMonitorChanges->isChecked(); }
bool TSettingsPanel::ShowDynamicMenu() const { return cbShowDynamicMenu->isChecked(); }
bool TSettingsPanel::HardLinksOnce() const { return cbHardLinksOnce->isChecked(); }

// The panel is hidden before Closed is emitted, so receivers already see it hidden.
void TSettingsPanel::panelSettingsButtonClick() {
    hide();
    emit Closed();
}

}  // namespace tandrel
