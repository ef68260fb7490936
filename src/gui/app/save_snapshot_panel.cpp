/*
 * Lets the user keep the model's temporary snapshot under a lasting name, with an optional comment
 * folded into that name. bTreeMap_SaveAsSnapshotClick derives the name from TempSnapshotFn and
 * shows the panel centred. btnSaveSnapshotNowClick runs from the Save button or from Enter in the
 * comment box. It calls SaveSnapshot, and on success starts a folder index job on a worker, hides
 * the panel and emits Saved. Cancel only hides the panel, so the shown name and the typed comment
 * stay as they were.
 */
#include "gui/app/save_snapshot_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/files.h"
#include "common/paths.h"
#include "common/strings.h"
#include "gui/app/main_window.h"
#include "scan/folder_totals_index.h"
#include "scan/scan_model.h"
#include "scan/snapshot_store.h"

namespace tandrel {

// Edit1 is read-only, so the comment is the only way the user changes the saved name.
TSaveSnapshotPanel::TSaveSnapshotPanel(TFormMain& main) : TCaptionPanelK("Save Snapshot", &main), main_(main) {
    setObjectName("panelSaveSnapshot");
    Body()->addWidget(new QLabel("This will save the current snapshot as", this));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setReadOnly(true);
    Edit1->setMinimumWidth(380);
    Body()->addWidget(Edit1);
    Body()->addWidget(new QLabel("Comments: (optional)", this));
    edSaveSnapshotComment = new QLineEdit(this);
    edSaveSnapshotComment->setObjectName("edSaveSnapshotComment");
    Body()->addWidget(edSaveSnapshotComment);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSaveSnapshotNow = new QPushButton("Save", this);
    btnSaveSnapshotNow->setObjectName("btnSaveSnapshotNow");
    btnSaveSnapshotCancel = new QPushButton("Cancel", this);
    btnSaveSnapshotCancel->setObjectName("btnSaveSnapshotCancel");
    buttons->addWidget(btnSaveSnapshotNow);
    buttons->addWidget(btnSaveSnapshotCancel);
    Body()->addLayout(buttons);
    connect(btnSaveSnapshotNow, &QPushButton::clicked, this, &TSaveSnapshotPanel::btnSaveSnapshotNowClick);
    connect(btnSaveSnapshotCancel, &QPushButton::clicked, this, &TSaveSnapshotPanel::btnSaveSnapshotCancelClick);
    connect(edSaveSnapshotComment, &QLineEdit::returnPressed, this, &TSaveSnapshotPanel::btnSaveSnapshotNowClick);
}

TSaveSnapshotPanel::~TSaveSnapshotPanel() = default;

void TSaveSnapshotPanel::bTreeMap_SaveAsSnapshotClick() {
    const std::string temp = main_.Model().TempSnapshotFn;
    if (temp.empty()) return;
    // ExtractFileName drops the folder and ReplaceAll swaps the suffix, so
    // ".../scan.temp_snapshot" shows as "scan.snapshot".
    Edit1->setText(QString::fromStdString(ReplaceAll(ExtractFileName(temp), ".temp_snapshot", ".snapshot")));
    ShowCentred();
    edSaveSnapshotComment->setFocus();
}

void TSaveSnapshotPanel::btnSaveSnapshotNowClick() {
    std::string name = Edit1->text().toStdString();
    const std::string comment = Trim(edSaveSnapshotComment->text().toStdString());
    // Every ".snapshot" in the name gets the comment inserted before it. For example,
    // "scan.snapshot" with the comment "  before cleanup " becomes "scan - before
    // cleanup.snapshot", after trimming and MakeFileNameSafe. A blank comment leaves the name as
    // shown.
    if (!comment.empty()) name = ReplaceAll(name, ".snapshot", " - " + MakeFileNameSafe(comment) + ".snapshot");
    // If the save fails, the panel stays open with its texts, no index job starts and Saved is not
    // emitted.
    if (SaveSnapshot(main_.Model(), name, false)) {
        // Made on a worker: a big snapshot's index would hold the window.
        indexJob_ = std::make_unique<TThreadFolderIndex>(main_.Model().TempSnapshotFn);
        // A new job replaces any earlier one held in indexJob_, which the unique_ptr then
        // destroys.
        indexJob_->Start();
        hide();
        emit Saved();
    }
}

void TSaveSnapshotPanel::btnSaveSnapshotCancelClick() { hide(); }

}  // namespace tandrel
