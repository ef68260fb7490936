/*
 * Maps each sample into the plot area through PointPosition, which paintEvent, PointAt and the
 * mouse handlers all share, so what is hit is what is drawn. SetPoints works out the x range and
 * the y maximum that this mapping divides by. Moving the mouse tracks the nearest point within
 * kReach for the tool tip and enlarged dot. Clicks and double-clicks emit that point's index.
 * SetSelection's indexes are drawn in orange.
 */
#include "gui/widgets/timeline_chart.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace tandrel {

namespace {

constexpr double kReach = 10;  // pixels around a point that still hit it

}  // namespace

TTimelineChart::TTimelineChart(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAccessibleName("Size over time");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TTimelineChart::SetPoints(std::vector<TChartPoint> points) {
    points_ = std::move(points);
    // Indexes into the old points mean nothing for the new ones, so selection and hover are
    // cleared.
    first_ = second_ = hovered_ = -1;
    minX_ = maxX_ = 0;
    // Starting at 1 keeps an all-zero series from dividing by zero in PointPosition.
    maxY_ = 1;
    if (!points_.empty()) {
        const auto [lo, hi] =
            std::minmax_element(points_.begin(), points_.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
        minX_ = lo->x;
        maxX_ = hi->x;
        for (const TChartPoint& p : points_) maxY_ = std::max(maxY_, p.y);
    }
    // Equal x values would give a zero width. For example, minX 5 and maxX 5 become 5 and 6, so
    // every fraction stays finite.
    if (maxX_ <= minX_) maxX_ = minX_ + 1;
    const QString description = points_.empty()
                                    ? QString("No snapshot holds the folder")
                                    : QString("%1 snapshots from %2 to %3, last size %4")
                                          .arg(points_.size())
                                          .arg(points_.front().xText, points_.back().xText, points_.back().yText);
    setAccessibleDescription(description);
    update();
}

void TTimelineChart::SetSelection(int first, int second) {
    first_ = first;
    second_ = second;
    update();
}

QRectF TTimelineChart::PlotArea() const {
    const int text = fontMetrics().height();
    // The margins are 12 pixels at each side. The top keeps one text line plus 8 for the "up to"
    // label, and the bottom keeps room for the dates. The floors of 10 stop the area from
    // collapsing in a tiny widget.
    return QRectF(12, text + 8, std::max(10, width() - 24), std::max(10, height() - 2 * text - 20));
}

QPointF TTimelineChart::PointPosition(int index) const {
    const QRectF area = PlotArea();
    const TChartPoint& p = points_[static_cast<std::size_t>(index)];
    // A single snapshot sits in the middle.
    const double fx = points_.size() == 1 ? 0.5 : (p.x - minX_) / (maxX_ - minX_);
    // Widget y grows downward, so the value is taken from the bottom. A y equal to maxY_ lands on
    // the top edge.
    return {area.left() + fx * area.width(), area.bottom() - (p.y / maxY_) * area.height()};
}

int TTimelineChart::PointAt(const QPoint& at) const {
    int best = -1;
    // Starting at kReach admits only points within 10 pixels. Because the test is <=, a later
    // point at the same distance wins, which is the one drawn on top.
    double bestDistance = kReach;
    for (int i = 0; i < static_cast<int>(points_.size()); ++i) {
        const QPointF d = PointPosition(i) - QPointF(at);
        const double distance = std::hypot(d.x(), d.y());
        if (distance <= bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void TTimelineChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette().base());
    const QRectF area = PlotArea();
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.bottomLeft(), area.topLeft());
    painter.setPen(palette().color(QPalette::Text));
    if (points_.empty()) {
        // With no points, the description set in SetPoints is also the visible message.
        painter.drawText(rect(), Qt::AlignCenter, accessibleDescription());
        return;
    }
    // The largest value at the top, the first and last dates at the ends.
    const auto highest =
        std::max_element(points_.begin(), points_.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
    painter.drawText(QRectF(area.left(), 2, area.width(), area.top() - 4), Qt::AlignLeft | Qt::AlignVCenter,
                     "up to " + highest->yText);
    const QRectF below(area.left(), area.bottom() + 4, area.width(), height() - area.bottom() - 4);
    painter.drawText(below, Qt::AlignLeft | Qt::AlignTop, points_.front().xText);
    // A single point has one date, so the right-hand label is skipped.
    if (points_.size() > 1) painter.drawText(below, Qt::AlignRight | Qt::AlignTop, points_.back().xText);

    QPainterPath line;
    for (int i = 0; i < static_cast<int>(points_.size()); ++i) {
        if (i == 0)
            line.moveTo(PointPosition(i));
        else
            line.lineTo(PointPosition(i));
    }
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawPath(line);
    for (int i = 0; i < static_cast<int>(points_.size()); ++i) {
        const bool selected = i == first_ || i == second_;
        painter.setBrush(selected ? QColor(230, 120, 0) : palette().color(QPalette::Highlight));
        painter.setPen(Qt::NoPen);
        // Selected and hovered points get the larger radius, so both states show on one dot.
        const double r = selected || i == hovered_ ? 6 : 4;
        painter.drawEllipse(PointPosition(i), r, r);
    }
}

void TTimelineChart::mouseMoveEvent(QMouseEvent* event) {
    const int at = PointAt(event->position().toPoint());
    // Repaints only when the hovered point changes, not on every mouse move.
    if (at != hovered_) {
        hovered_ = at;
        update();
    }
    if (at >= 0) {
        const TChartPoint& p = points_[static_cast<std::size_t>(at)];
        QToolTip::showText(event->globalPosition().toPoint(), p.xText + ": " + p.yText, this);
    } else {
        QToolTip::hideText();
    }
}

void TTimelineChart::mousePressEvent(QMouseEvent* event) {
    const int at = PointAt(event->position().toPoint());
    if (at >= 0 && event->button() == Qt::LeftButton) emit PointClicked(at);
}

void TTimelineChart::mouseDoubleClickEvent(QMouseEvent* event) {
    const int at = PointAt(event->position().toPoint());
    if (at >= 0 && event->button() == Qt::LeftButton) emit PointDoubleClicked(at);
}

}  // namespace tandrel
