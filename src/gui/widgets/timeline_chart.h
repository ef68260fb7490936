#pragma once
// A line chart of one value over time: a point per sample, the hovered point's
// date and value in a tool tip, a click selecting a point and a double-click
// asking for it. Drawn with QPainter; the page lists the same values in a
// table, which is what assistive technology reads.
#include <QString>
#include <QWidget>
#include <vector>

namespace tandrel {

struct TChartPoint {
    double x = 0;  // the time axis (days)
    double y = 0;  // the value (bytes)
    QString xText;
    QString yText;
};

class TTimelineChart : public QWidget {
    Q_OBJECT
public:
    explicit TTimelineChart(QWidget* parent = nullptr);

    void SetPoints(std::vector<TChartPoint> points);
    const std::vector<TChartPoint>& Points() const { return points_; }
    // Points drawn as selected (-1 for none).
    void SetSelection(int first, int second);
    // The point drawn at or near a position, -1 when none is within reach.
    int PointAt(const QPoint& at) const;
    // Where a point is drawn.
    QPointF PointPosition(int index) const;

signals:
    void PointClicked(int index);
    void PointDoubleClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QSize sizeHint() const override { return {600, 220}; }
    QSize minimumSizeHint() const override { return {200, 120}; }

private:
    QRectF PlotArea() const;

    std::vector<TChartPoint> points_;
    double minX_ = 0, maxX_ = 1, maxY_ = 1;
    int first_ = -1, second_ = -1, hovered_ = -1;
};

}  // namespace tandrel
