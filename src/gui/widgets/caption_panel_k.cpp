/*
 * Builds a framed panel with a highlight-coloured caption bar, which holds a title label and a
 * close button, above a padded body layout that callers fill through Body. The panel starts
 * hidden. ShowCentred centres it only when it shows it from hidden, so a panel already on screen
 * keeps its place. Dragging is done in an event filter on the bar and the label: a left press
 * records the offset between the cursor and the panel, each move follows the cursor and is clamped
 * into the parent, and a release ends the drag.
 */
#include "gui/widgets/caption_panel_k.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tandrel {

void TCaptionPanelK::SetCaption(const QString& caption) {
    caption_->setText(caption);
    // The caption is also the accessible description, so a screen reader hears the same title that
    // the label shows.
    setAccessibleDescription(caption);
}

QString TCaptionPanelK::Caption() const { return caption_->text(); }

TCaptionPanelK::TCaptionPanelK(const QString& caption, QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName("captionBar");
    bar->setAutoFillBackground(true);
    // The bar takes the selection colours of the palette, which sets the caption apart from the
    // body.
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
    bar->setPalette(palette);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 2, 2, 2);
    caption_ = new QLabel(caption, bar);
    close_ = new QToolButton(bar);
    close_->setObjectName("captionButton");
    close_->setText("x");
    close_->setAutoRaise(true);
    barLayout->addWidget(caption_, 1);
    barLayout->addWidget(close_);
    outer->addWidget(bar);

    auto* bodyHost = new QWidget(this);
    body_ = new QVBoxLayout(bodyHost);
    body_->setContentsMargins(6, 6, 6, 6);
    outer->addWidget(bodyHost, 1);

    bar->installEventFilter(this);
    caption_->installEventFilter(this);
    // When OnCaptionButton is set, the button does only what it says and the panel stays visible
    // unless the callback hides it.
    connect(close_, &QToolButton::clicked, this, [this] {
        if (OnCaptionButton)
            OnCaptionButton();
        else
            hide();
    });
    hide();
}

void TCaptionPanelK::ShowCentred() {
    if (!isVisible() && parentWidget()) {
        adjustSize();
        const QSize area = parentWidget()->size();
        // Example: a parent 800 wide and a panel 300 wide give x = 250. A panel wider than its
        // parent is put at 0, never at a negative place.
        move(std::max(0, (area.width() - width()) / 2), std::max(0, (area.height() - height()) / 2));
    }
    show();
    raise();
}

void TCaptionPanelK::KeepInsideParent() {
    if (!parentWidget()) return;
    const QSize area = parentWidget()->size();
    // The upper bound is floored at 0 so that std::clamp always gets lo <= hi. A panel larger than
    // its parent then sits at 0, with its caption in reach.
    move(std::clamp(x(), 0, std::max(0, area.width() - width())),
         std::clamp(y(), 0, std::max(0, area.height() - height())));
}

bool TCaptionPanelK::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                dragging_ = true;
                // The same offset is subtracted on each move, so the point that was grabbed stays
                // under the cursor.
                dragOffset_ = mouse->globalPosition().toPoint() - pos();
                raise();
                // Returning true keeps the press away from the bar and the label.
                return true;
            }
            break;
        }
        case QEvent::MouseMove:
            if (dragging_) {
                move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - dragOffset_);
                KeepInsideParent();
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            dragging_ = false;
            break;
        default:
            break;
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace tandrel
