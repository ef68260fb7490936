/*
 * Draws the navigation pad and zoom bar as pixmaps and turns presses on them into treemap moves.
 * Each picture is a TNavToolImage that forwards its mouse events as signals to TFrameNavTool. The
 * handlers set a mode and start a 100 ms timer, and each tick then scrolls, pans or zooms the
 * navigator under the model's treemap lock and reports through OnViewMoved. The two knob pictures
 * float above the pad and bar, ignore the mouse, are moved by the handlers and snap back to the
 * middle on release. A held gesture records history once, through OnPushState on release, not once
 * per tick.
 */
#include "gui/disk/nav_tool.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "scan/scan_model.h"
#include "treemap/treemap_navigation.h"

namespace tandrel {

namespace {

const QColor kFace(226, 230, 238);
const QColor kRim(120, 128, 145);
const QColor kArrow(70, 80, 100);
const QColor kKnob(64, 110, 180);

// Each picture starts fully transparent, so the rounded corners and the knobs' round outlines let
// the panel show through.
QPixmap NewPicture(int w, int h) {
    QPixmap picture(w, h);
    picture.fill(Qt::transparent);
    return picture;
}

void Triangle(QPainter& p, QPoint a, QPoint b, QPoint c) { p.drawPolygon(QPolygon({a, b, c})); }

// The pad: a rounded face with an arrow in each edge zone.
QPixmap PadPicture() {
    // m is the pad's middle, 39 for a side of 78; the arrows centre on it and lie inside the
    // 15-pixel edge bands that EdgeZone tests.
    const int s = TFrameNavTool::kPadSide, e = TFrameNavTool::kEdge, m = s / 2;
    QPixmap picture = NewPicture(s, s);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kRim, 1));
    p.setBrush(kFace);
    // The half-pixel offset puts the 1-pixel rim on pixel centres, so antialiasing keeps it sharp.
    p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), 12, 12);
    p.setBrush(kFace.darker(108));
    // The darker disc is inset by kEdge and marks the middle; a press there reaches no edge zone.
    p.drawEllipse(QRectF(e, e, s - 2 * e, s - 2 * e));
    p.setPen(Qt::NoPen);
    p.setBrush(kArrow);
    // The arrows for up, down, left and right in turn, each with its tip 3 or 4 pixels from its
    // side and its 12-pixel base 8 pixels further in.
    Triangle(p, {m, 3}, {m - 6, 11}, {m + 6, 11});
    Triangle(p, {m, s - 4}, {m - 6, s - 12}, {m + 6, s - 12});
    Triangle(p, {3, m}, {11, m - 6}, {11, m + 6});
    Triangle(p, {s - 4, m}, {s - 12, m - 6}, {s - 12, m + 6});
    return picture;
}

QPixmap PadKnobPicture() {
    const int k = TFrameNavTool::kPadKnob;
    QPixmap picture = NewPicture(k, k);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kKnob.darker(140), 1));
    p.setBrush(kKnob);
    p.drawEllipse(QRectF(0.5, 0.5, k - 1, k - 1));
    p.setBrush(kKnob.lighter(150));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(k / 2.0 - 3, k / 2.0 - 3, 6, 6));
    return picture;
}

// The zoom bar: "+" at the bottom (pushing down zooms in), "-" at the top.
QPixmap BarPicture() {
    const int w = TFrameNavTool::kBarWidth, h = TFrameNavTool::kBarHeight;
    QPixmap picture = NewPicture(w, h);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kRim, 1));
    p.setBrush(kFace);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 6, 6);
    p.setPen(QPen(kRim, 2));
    p.drawLine(w / 2, 12, w / 2, h - 12);
    p.setPen(QPen(kArrow, 2));
    // The "-" near the top; the "+" near the bottom is then drawn as a horizontal and a vertical
    // stroke.
    p.drawLine(w / 2 - 4, 5, w / 2 + 4, 5);
    p.drawLine(w / 2 - 4, h - 6, w / 2 + 4, h - 6);
    p.drawLine(w / 2, h - 10, w / 2, h - 2);
    return picture;
}

QPixmap BarKnobPicture() {
    const int w = TFrameNavTool::kBarWidth, h = TFrameNavTool::kBarKnob;
    QPixmap picture = NewPicture(w, h);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kKnob.darker(140), 1));
    p.setBrush(kKnob);
    // Inset 2 pixels at each side so the knob sits inside the bar's rim, with the full kBarKnob
    // height of 12.
    p.drawRoundedRect(QRectF(2.5, 0.5, w - 5, h - 1), 3, 3);
    p.setPen(QPen(kKnob.lighter(150), 1));
    p.drawLine(7, h / 2, w - 8, h / 2);
    return picture;
}

}  // namespace

TNavToolImage::TNavToolImage(const QPixmap& picture, QWidget* parent) : QWidget(parent), picture_(picture) {
    // The widget is exactly the picture's size, so event positions are picture coordinates and the
    // frame's constants apply to them directly.
    setFixedSize(picture.size());
}

void TNavToolImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
}

void TNavToolImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit imageMouseDown(event->position().toPoint());
}

// Emitted for any button. Without mouse tracking, Qt sends moves only while a button is held, and
// during a press they keep coming even outside the widget.
void TNavToolImage::mouseMoveEvent(QMouseEvent* event) { emit imageMouseMove(event->position().toPoint()); }

void TNavToolImage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit imageMouseUp(event->position().toPoint());
}

TFrameNavTool::TFrameNavTool(ScanModel& model, TreemapNavigator& navigator, QWidget* panel, QPoint padAt, QPoint barAt)
    : QObject(panel), model_(model), navigator_(navigator), padAt_(padAt), barAt_(barAt) {
    setObjectName("frame1");
    // The pad and bar are created before the knobs because later siblings stack above earlier
    // ones, so the knobs draw over the pictures.
    imageNavTool = new TNavToolImage(PadPicture(), panel);
    imageNavTool->setObjectName("imageNavTool");
    imageNavTool->move(padAt);
    imageElevationTool = new TNavToolImage(BarPicture(), panel);
    imageElevationTool->setObjectName("imageElevationTool");
    imageElevationTool->move(barAt);
    // A press on a knob is a press on its picture below at the same point.
    imageNavToolSmall = new TNavToolImage(PadKnobPicture(), panel);
    imageNavToolSmall->setObjectName("imageNavToolSmall");
    imageNavToolSmall->setAttribute(Qt::WA_TransparentForMouseEvents);
    imageElevationToolSmall = new TNavToolImage(BarKnobPicture(), panel);
    imageElevationToolSmall->setObjectName("imageElevationToolSmall");
    imageElevationToolSmall->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Puts both knobs at rest: the pad knob centred and the bar knob at offset 32, the middle of
    // its 64-pixel travel.
    CentrePadKnob();
    PlaceBarKnob();

    timerNavigation = new QTimer(this);
    timerNavigation->setObjectName("timerNavigation");
    // Both timers repeat every 100 ms while a press is held, and their ticks do the actual
    // scrolling, panning and zooming.
    timerNavigation->setInterval(100);
    connect(timerNavigation, &QTimer::timeout, this, &TFrameNavTool::NavigationTick);
    timerElevation = new QTimer(this);
    timerElevation->setObjectName("timerElevation");
    timerElevation->setInterval(100);
    connect(timerElevation, &QTimer::timeout, this, &TFrameNavTool::ElevationTick);

    connect(imageNavTool, &TNavToolImage::imageMouseDown, this, &TFrameNavTool::PadMouseDown);
    connect(imageNavTool, &TNavToolImage::imageMouseMove, this, &TFrameNavTool::PadMouseMove);
    connect(imageNavTool, &TNavToolImage::imageMouseUp, this, [this](QPoint) { PadMouseUp(); });
    connect(imageElevationTool, &TNavToolImage::imageMouseDown, this, &TFrameNavTool::BarMouseDown);
    connect(imageElevationTool, &TNavToolImage::imageMouseMove, this, &TFrameNavTool::BarMouseMove);
    connect(imageElevationTool, &TNavToolImage::imageMouseUp, this, [this](QPoint) { BarMouseUp(); });
}

// Ticks and zoom steps do nothing unless the model holds more than one entry.
bool TFrameNavTool::HasTree() const { return model_.DiskTreeMapEntries.Count() > 1; }

// Example with side 78 and edge 15 (inner 63): (39, 5) lies above the top band and strictly
// between 15 and 63 in x, so it is the Up zone. (5, 5) is a corner, between neither pair of
// bounds, and gives 0. Because the bounds are strict, a coordinate of exactly 15 or 63 counts as
// no zone.
int TFrameNavTool::EdgeZone(QPoint pos) {
    const int x = pos.x(), y = pos.y(), inner = kPadSide - kEdge;
    const bool midX = kEdge < x && x < inner, midY = kEdge < y && y < inner;
    if (y < kEdge && midX) return 1 + static_cast<int>(TScrollDirection::Up);
    if (y > inner && midX) return 1 + static_cast<int>(TScrollDirection::Down);
    if (x < kEdge && midY) return 1 + static_cast<int>(TScrollDirection::Left);
    if (x > inner && midY) return 1 + static_cast<int>(TScrollDirection::Right);
    return 0;
}

// Zone 0 does nothing, so a tick whose pointer has slid off the bands scrolls nothing while the
// timer keeps running. OnViewMoved runs after the lock is released.
void TFrameNavTool::ScrollZone(int zone) {
    if (zone == 0) return;
    {
        std::lock_guard lock(model_.csTreemap);
        navigator_.ScrollStep(static_cast<TScrollDirection>(zone - 1));
    }
    if (OnViewMoved) OnViewMoved();
}

// OnShowPage runs on every press, even one outside both the edge zones and the knob. padPress_
// anchors the drag threshold used in PadMouseMove.
void TFrameNavTool::PadMouseDown(QPoint pos) {
    if (OnShowPage) OnShowPage();
    padPointer_ = pos;
    padPress_ = pos;
    if (int zone = EdgeZone(pos)) {
        // An edge press scrolls one step at once, and the timer then repeats that step for as long
        // as the button is held.
        ScrollZone(zone);
        padMode_ = 1;
        padDown_ = true;
        timerNavigation->start();
    } else if (std::abs(pos.x() - kPadSide / 2) < 12 && std::abs(pos.y() - kPadSide / 2) < 12) {
        // The knob pans only once it has been pulled away from the press
        // point, so a plain click on it never moves the map.
        padMode_ = 2;
        // Only presses within 11 pixels of the centre (39, 39) grab the knob; elsewhere on the
        // face nothing more happens.
        padDown_ = true;
    }
}

void TFrameNavTool::PadMouseMove(QPoint pos) {
    // Updated on every move in any mode, so edge-scroll ticks follow the pointer into another
    // zone.
    padPointer_ = pos;
    if (padMode_ != 2 || !padDown_) return;
    if (!timerNavigation->isActive()) {
        // Either axis counts: a straight sideways pull must pan too.
        if (std::abs(pos.x() - padPress_.x()) < 3 && std::abs(pos.y() - padPress_.y()) < 3) return;
        // The first move at least 3 pixels from the press on either axis starts the pan timer;
        // smaller wobbles leave the knob in place.
        timerNavigation->start();
    }
    // The knob's top-left stays between 15 and 40 (78 - 23 - 15). Example: a pointer at x 70 gives
    // 70 - 11 = 59, which is clamped to 40.
    const int low = kEdge, high = kPadSide - kPadKnob - kEdge;
    const int x = std::clamp(pos.x() - kPadKnob / 2, low, high);
    const int y = std::clamp(pos.y() - kPadKnob / 2, low, high);
    imageNavToolSmall->move(padAt_ + QPoint(x, y));
}

void TFrameNavTool::PadMouseUp() {
    // Captured before the reset, so only a press that started edge scrolling or grabbed the knob
    // records the view in history.
    const bool wasDown = padDown_;
    padDown_ = false;
    padMode_ = 0;
    timerNavigation->stop();
    CentrePadKnob();
    if (wasDown && OnPushState) OnPushState();
}

void TFrameNavTool::NavigationTick() {
    if (!HasTree()) return;
    if (padMode_ == 1) {
        // The zone is tested again under the current pointer each tick, not kept from the first
        // press.
        ScrollZone(EdgeZone(padPointer_));
        return;
    }
    if (padMode_ != 2) return;
    {
        std::lock_guard lock(model_.csTreemap);
        // Each axis moves by the other axis's extent, as the scroll steps do.
        const float half = kPadSide / 2;
        // The offset from the centre, divided by 600, sets the step. Example: a pointer at y 69,
        // 30 below centre, moves the view by ViewWidth / 20 per tick. padPointer_ is not clamped
        // like the knob, so pulling past the pad pans faster still.
        const float dy = navigator_.ViewWidth() * (padPointer_.y() - half) / 600;
        const float dx = navigator_.ViewHeight() * (padPointer_.x() - half) / 600;
        // A knob held at the middle leaves the view alone: no redraw.
        if (dx == 0 && dy == 0) return;
        navigator_.PanBy(dx, dy);
    }
    if (OnViewMoved) OnViewMoved();
}

void TFrameNavTool::CentrePadKnob() {
    // (78 - 23) / 2 gives 27 in integer division.
    const int at = (kPadSide - kPadKnob) / 2;
    imageNavToolSmall->move(padAt_ + QPoint(at, at));
}

// The bar knob moves only vertically: offset 0 is the bar's top and 64 its bottom.
void TFrameNavTool::PlaceBarKnob() { imageElevationToolSmall->move(barAt_ + QPoint(0, knobOffset_)); }

void TFrameNavTool::BarMouseDown(QPoint pos) {
    if (OnShowPage) OnShowPage();
    // The "-" at the top and the "+" at the bottom each zoom one step.
    if (pos.y() < kBarSign || pos.y() >= kBarHeight - kBarSign) {
        // y below 11 is the "-" and y from 65 (76 - 11) on is the "+"; each press is one step and
        // starts no timer.
        ZoomStep(pos.y() >= kBarHeight - kBarSign);
        return;
    }
    // The grab area is within 11 pixels of (12, 38), where the knob rests at offset 32; presses
    // elsewhere on the track do nothing.
    if (std::abs(pos.x() - kBarWidth / 2) < 12 && std::abs(pos.y() - kBarHeight / 2) < 12) zoomDown_ = true;
}

void TFrameNavTool::ZoomStep(bool inward) {
    if (!HasTree()) return;
    {
        std::lock_guard lock(model_.csTreemap);
        // The buttons zoom about the view's centre rather than the pointer.
        navigator_.ZoomCentre = TZoomCentre::ViewCentre;
        navigator_.ZoomStep(inward);
    }
    if (OnViewMoved) OnViewMoved();
    // Each button step records its own history entry, unlike the held gestures.
    if (OnPushState) OnPushState();
}

void TFrameNavTool::BarMouseMove(QPoint pos) {
    if (!zoomDown_ || model_.DiskTreeMapEntries.Empty()) return;
    // The pointer is taken as the knob's centre: y 70 gives 64, the bottom stop, and y 38 gives
    // 32, the middle.
    StartElevation(pos.y() - kBarKnob / 2);
}

void TFrameNavTool::StartElevation(int offset) {
    // -1 keeps knobOffset_ as it is; any other value is clamped to 0..64 before the knob moves and
    // the timer starts.
    if (offset != -1) knobOffset_ = std::clamp(offset, 0, kKnobTravel);
    PlaceBarKnob();
    if (!timerElevation->isActive()) timerElevation->start();
}

void TFrameNavTool::BarMouseUp() {
    // A running timer also counts, so a zoom started through StartElevation without a pointer grab
    // still records history on release.
    const bool wasDown = zoomDown_ || timerElevation->isActive();
    ReleaseElevation();
    if (wasDown && OnPushState) OnPushState();
}

void TFrameNavTool::ReleaseElevation() {
    zoomDown_ = false;
    knobOffset_ = kKnobTravel / 2;
    PlaceBarKnob();
    timerElevation->stop();
    if (OnElevationReleased) OnElevationReleased();
}

void TFrameNavTool::ElevationTick() {
    if (!HasTree()) return;
    bool zoomed = false;
    {
        std::lock_guard lock(model_.csTreemap);
        // The knob offset is read against the full travel of 64 each tick; false means no zoom
        // took place.
        zoomed = navigator_.KnobZoom(knobOffset_, kKnobTravel);
    }
    // A node too small to zoom to lets go of the knob (the message is shown).
    if (!zoomed) ReleaseElevation();
}

}  // namespace tandrel
