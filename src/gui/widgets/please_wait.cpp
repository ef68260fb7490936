/*
 * A non-modal progress dialog for a ScanModel job. The constructor builds a status row, treemap
 * controls, minimize/restore links and pause/cancel buttons, then resets the model's pause and
 * cancel flags for the new job. Step drives a four-frame spinner from a timer the caller owns. The
 * pause and cancel buttons change the model's flags under its csTreemap lock. Minimizing hides the
 * parent window, and done (which accept, reject and closing reach) shows it again. The free
 * functions create a delete-on-close tool dialog held in a QPointer slot, show it centred over its
 * parent and close it.
 */
#include "gui/widgets/please_wait.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <mutex>

#include "gui/widgets/elided_label.h"
#include "scan/scan_model.h"

namespace tandrel {

namespace {

// A flat, borderless button drawn as an underlined link in the palette's link colour. autoDefault
// is off so that Enter in the dialog never presses it.
QPushButton* MakeLink(const QString& text, const QString& name, QWidget* parent) {
    auto* link = new QPushButton(text, parent);
    link->setObjectName(name);
    link->setFlat(true);
    link->setAutoDefault(false);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet("QPushButton { border: none; padding: 0; color: palette(link); text-decoration: underline; }");
    return link;
}

// Names the widget and returns it, so creating, naming and assigning a widget fit in one
// expression.
template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

}  // namespace

TFormPleaseWait::TFormPleaseWait(ScanModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setObjectName("FormPleaseWait");
    setWindowTitle("Please wait");
    setModal(false);
    setMinimumWidth(380);

    Label1 = Named(new TElidedLabel("Working", this), "Label1");
    Label2 = Named(new QLabel(this), "Label2");
    // Giving the label room for two "--" widths keeps the status row from shifting as spinner
    // frames of different widths replace each other.
    Label2->setMinimumWidth(fontMetrics().horizontalAdvance("--") * 2);
    Label2->setAlignment(Qt::AlignCenter);
    Label3 = Named(new QLabel(this), "Label3");
    Label3->setWordWrap(true);
    Label3->hide();
    bPause = Named(new QPushButton("Pause", this), "bPause");
    bCancel = Named(new QPushButton("Cancel", this), "bCancel");
    cbAutoUpdate = Named(new QCheckBox("Auto-update (experimental)", this), "cbAutoUpdate");
    bUpdateNow = MakeLink("update now", "bUpdateNow", this);
    bMinimize = MakeLink("minimize", "bMinimize", this);
    bRestore = MakeLink("restore", "bRestore", this);

    auto* status = new QHBoxLayout;
    status->addWidget(Label2, 0, Qt::AlignTop);
    status->addWidget(Label1, 1);
    auto* treemapRow = new QHBoxLayout;
    treemapRow->addWidget(cbAutoUpdate);
    treemapRow->addWidget(bUpdateNow);
    treemapRow->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bMinimize);
    buttons->addWidget(bRestore);
    buttons->addStretch(1);
    buttons->addWidget(bPause);
    buttons->addWidget(bCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(status);
    layout->addWidget(Label3);
    layout->addLayout(treemapRow);
    layout->addLayout(buttons);

    connect(bPause, &QPushButton::clicked, this, &TFormPleaseWait::bPauseClick);
    connect(bCancel, &QPushButton::clicked, this, &TFormPleaseWait::bCancelClick);
    connect(bMinimize, &QPushButton::clicked, this, &TFormPleaseWait::bMinimizeClick);
    connect(bRestore, &QPushButton::clicked, this, &TFormPleaseWait::bRestoreClick);
    connect(bUpdateNow, &QPushButton::clicked, this, &TFormPleaseWait::bUpdateNowClick);

    // Every operation starts unpaused and not cancelled.
    model_.ClearForNewJob();
    // Both links start hidden; restore is shown only after minimize.
    bMinimize->hide();
    bRestore->hide();
    ShowTreemapControls(false);
}

void TFormPleaseWait::Step() {
    static const char* const kFrames[] = {"/", "--", "\\", "|"};
    // While paused the spinner holds "--" and its index does not advance, so after resuming it
    // continues from the frame where it stopped.
    if (model_.PauseOperation) {
        Label2->setText("--");
        return;
    }
    Label2->setText(kFrames[spinnerIndex_]);
    // Wraps over the four frames, e.g. index 3 shows "|" and the next step shows "/" again.
    spinnerIndex_ = (spinnerIndex_ + 1) % 4;
}

void TFormPleaseWait::ShowTreemapControls(bool show) {
    cbAutoUpdate->setVisible(show);
    bUpdateNow->setVisible(show);
}

void TFormPleaseWait::done(int result) {
    RestoreMainWindow();
    QDialog::done(result);
}

void TFormPleaseWait::bPauseClick() {
    // The lock keeps the flag from turning while a worker is between its check and its change.
    std::lock_guard<std::recursive_mutex> lock(model_.csTreemap);
    bool paused = !model_.PauseOperation;
    model_.PauseOperation = paused;
    bPause->setText(paused ? "Resume" : "Pause");
}

void TFormPleaseWait::bCancelClick() {
    {
        std::lock_guard<std::recursive_mutex> lock(model_.csTreemap);
        model_.CancelOperation = true;
    }
    // This dialog only ever sets the flag, so the button is disabled after the first click. The
    // constructor's ClearForNewJob resets the flag for the next job.
    bCancel->setEnabled(false);
}

void TFormPleaseWait::bMinimizeClick() {
    QWidget* mainWindow = parentWidget();
    // Only a main window that is visible is hidden and remembered, which is what RestoreMainWindow
    // relies on.
    if (mainWindow && mainWindow->isVisible()) {
        mainWindow->hide();
        mainWindowHidden_ = true;
    }
    bMinimize->hide();
    bRestore->show();
    if (QScreen* screen = this->screen()) {
        QRect area = screen->availableGeometry();
        QRect frame = frameGeometry();
        // Puts the frame's bottom-right corner on the available area's, e.g. area 0,0 1920x1040
        // with a 400x150 frame moves to 1520,890.
        move(area.x() + area.width() - frame.width(), area.y() + area.height() - frame.height());
    }
}

void TFormPleaseWait::bRestoreClick() {
    RestoreMainWindow();
    bRestore->hide();
    bMinimize->show();
}

void TFormPleaseWait::bUpdateNowClick() {
    if (!updateNow_) return;
    // Calls a copy, which keeps the callable alive even if updateNow_ is reassigned during the
    // call. The recursive lock lets the callback take csTreemap again on this thread.
    auto updateNow = updateNow_;
    std::lock_guard<std::recursive_mutex> lock(model_.csTreemap);
    updateNow();
}


void TFormPleaseWait::RestoreMainWindow() {
    // Only what minimize hid: a main window kept hidden on purpose (an
    // unattended scan) stays hidden.
    if (!mainWindowHidden_) return;
    mainWindowHidden_ = false;
    if (QWidget* mainWindow = parentWidget()) mainWindow->show();
}

TFormPleaseWait* OpenToolPleaseWait(QPointer<TFormPleaseWait>& slot, ScanModel& model, QWidget* parent,
                                    bool withPause) {
    TFormPleaseWait* wait = MakeToolPleaseWait(slot, model, parent, withPause);
    ShowToolPleaseWait(*wait);
    return wait;
}

TFormPleaseWait* MakeToolPleaseWait(QPointer<TFormPleaseWait>& slot, ScanModel& model, QWidget* parent,
                                    bool withPause) {
    auto* wait = new TFormPleaseWait(model, parent);
    wait->setAttribute(Qt::WA_DeleteOnClose);
    wait->ShowTreemapControls(false);
    // Tool dialogs never show the treemap controls, and the pause button appears only when
    // withPause is set.
    wait->bPause->setVisible(withPause);
    // Because the slot is a QPointer and the dialog deletes itself on close, the slot becomes null
    // once the dialog is destroyed.
    slot = wait;
    return wait;
}

void ShowToolPleaseWait(TFormPleaseWait& wait) {
    wait.show();
    // Shown first so that the dialog has its laid-out size when it is centred over the parent's
    // geometry.
    if (QWidget* parent = wait.parentWidget()) wait.move(parent->geometry().center() - wait.rect().center());
}

void CloseToolPleaseWait(QPointer<TFormPleaseWait>& slot) {
    // A slot already nulled by deletion is skipped. Clearing it afterwards drops the pointer even
    // while the close is still pending.
    if (slot) slot->close();
    slot = nullptr;
}

}  // namespace tandrel
