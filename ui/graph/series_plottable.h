// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// A line series on the chart: keeps its points in a PointSeries and draws at most four
// points per device pixel column of them (see m4_reduction.h).

#include "ui/graph/model/m4_reduction.h"
#include "ui/graph/model/point_series.h"

#include <QLineF>
#include <QVector>
#include <qcustomplot.h>

namespace kiru {

// Pixels of inner margin around the plot area: a series draws into them, the axes lie
// outside them, so that points on the edges of the range (the first and the last
// column, the lowest and the highest row) stay visible.
inline constexpr int kPlotInnerMargin = 3;

class SeriesPlottable : public QCPAbstractPlottable {
    Q_OBJECT
public:
    SeriesPlottable(QCPAxis* keyAxis, QCPAxis* valueAxis, const QColor& color);

    PointSeries& points() { return m_points; }
    // While set, the line is one painter unit wide rather than one device pixel, so that
    // it grows with a picture drawn larger than the window.
    void setLineScaled(bool scaled) { m_lineScaled = scaled; }
    // While set, the line breaks where x goes back (see RunJoin) instead of going back to it.
    void setBrokenWhereXGoesBack(bool broken) {
        m_runs = broken ? RunJoin::Broken : RunJoin::Joined;
    }
    bool isBrokenWhereXGoesBack() const { return m_runs == RunJoin::Broken; }

    const PointSeries& points() const { return m_points; }

    // The mapping from values to device pixels that draw() uses with this painter
    // transform.
    DeviceMapping deviceMapping(const QTransform& deviceTransform) const;

    double selectTest(const QPointF& pos, bool onlySelectable,
                      QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange,
                         QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

protected:
    // The plot area with the inner margin around it.
    QRect clipRect() const override;
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    PointSeries m_points;
    bool m_lineScaled = false;
    RunJoin m_runs = RunJoin::Joined;
    DevicePath m_path;
    QVector<QLineF> m_segments;
    QVector<QRect> m_columns;
};

} // namespace kiru
