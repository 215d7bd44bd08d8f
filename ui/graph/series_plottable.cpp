// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/series_plottable.h"

#include "ui/graph/device_path_painter.h"

#include <cmath>

namespace kiru {

namespace {

AxisToDevice painterMapping(const QCPAxis& axis) {
    const QCPRange range = axis.range();
    const double low = axis.coordToPixel(range.lower);
    const double high = axis.coordToPixel(range.upper);
    const double scale = (high - low) / (range.upper - range.lower);
    return AxisToDevice{low - scale * range.lower, scale};
}

} // namespace

SeriesPlottable::SeriesPlottable(QCPAxis* keyAxis, QCPAxis* valueAxis, const QColor& color)
    : QCPAbstractPlottable(keyAxis, valueAxis) {
    setPen(seriesPen(color));
    setBrush(Qt::NoBrush);
    setAntialiased(false);
    setSelectable(QCP::stNone);
}

DeviceMapping SeriesPlottable::deviceMapping(const QTransform& deviceTransform) const {
    return toDevice(painterMapping(*keyAxis()), painterMapping(*valueAxis()), deviceTransform);
}

QRect SeriesPlottable::clipRect() const {
    return QCPAbstractPlottable::clipRect().adjusted(-kPlotInnerMargin, -kPlotInnerMargin,
                                                     kPlotInnerMargin, kPlotInnerMargin);
}

void SeriesPlottable::draw(QCPPainter* painter) {
    if (m_points.size() < 2 || !keyAxis() || !valueAxis())
        return;
    const QTransform transform = painter->deviceTransform();
    if (transform.type() > QTransform::TxScale)
        return; // the chart is never rotated or sheared
    const DeviceMapping mapping = deviceMapping(transform);
    // Two columns of margin on either side: a segment between points outside that
    // range cannot reach a visible column.
    const QRectF clip = transform.mapRect(QRectF(clipRect()));
    const double firstColumn = std::floor(clip.left()) - 2.0;
    const double lastColumn = std::ceil(clip.right()) + 2.0;
    reduceToColumns(m_points, mapping, firstColumn, lastColumn, m_path, m_runs);
    QPen line = pen();
    if (m_lineScaled)
        line.setCosmetic(false);
    painter->setPen(line);
    drawPath(*painter, m_path, m_segments, m_columns);
}

void SeriesPlottable::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
    painter->setPen(pen());
    painter->drawLine(QLineF(rect.left(), rect.center().y(), rect.right(), rect.center().y()));
}

double SeriesPlottable::selectTest(const QPointF&, bool, QVariant*) const {
    return -1.0;
}

QCPRange SeriesPlottable::getKeyRange(bool& foundRange, QCP::SignDomain) const {
    const SeriesBounds& b = m_points.bounds();
    foundRange = !b.empty;
    return QCPRange(b.minX, b.maxX);
}

QCPRange SeriesPlottable::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange&) const {
    const SeriesBounds& b = m_points.bounds();
    foundRange = !b.empty;
    return QCPRange(b.minY, b.maxY);
}

} // namespace kiru
