// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/device_path_painter.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace kiru {

QPen seriesPen(const QColor& color) {
    QPen pen(color, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    return pen;
}

void pathSegments(const DevicePath& path, const QTransform& deviceTransform,
                  QVector<QLineF>& segments) {
    segments.clear();
    segments.reserve(static_cast<qsizetype>(path.segmentCount()));
    const double sx = deviceTransform.m11();
    const double sy = deviceTransform.m22();
    const double tx = deviceTransform.dx();
    const double ty = deviceTransform.dy();
    const auto toPainter = [&](const DevicePoint& p) {
        return QPointF((p.x - tx) / sx, (p.y - ty) / sy);
    };
    std::size_t begin = 0;
    for (std::size_t end : path.polylineEnds) {
        for (std::size_t i = begin + 1; i < end; ++i)
            segments.append(QLineF(toPainter(path.points[i - 1]), toPainter(path.points[i])));
        begin = end;
    }
}

namespace {

// Beyond any device; keeps the column rectangles well inside int.
constexpr double kFarOutside = 1 << 24;

// Whether the painter fills a whole-pixel rectangle with the pen's colour exactly where
// the pen strokes a vertical segment between pixel centres: an aliased, solid, one
// pixel cosmetic pen, and device pixels that are painter pixels shifted by whole pixels.
bool fillsColumnsLikeThePen(const QPainter& painter) {
    const QPen& pen = painter.pen();
    const QTransform& t = painter.deviceTransform();
    return pen.isCosmetic() && pen.widthF() <= 1.0 && pen.style() == Qt::SolidLine &&
           pen.brush().style() == Qt::SolidPattern && t.type() <= QTransform::TxTranslate &&
           t.dx() == std::round(t.dx()) && t.dy() == std::round(t.dy()) &&
           !painter.testRenderHint(QPainter::Antialiasing);
}

} // namespace

void drawPath(QPainter& painter, const DevicePath& path, QVector<QLineF>& scratch) {
    QVector<QRect> columns;
    drawPath(painter, path, scratch, columns);
}

void drawPath(QPainter& painter, const DevicePath& path, QVector<QLineF>& segments,
              QVector<QRect>& columns) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    if (!fillsColumnsLikeThePen(painter)) {
        pathSegments(path, painter.deviceTransform(), segments);
        painter.drawLines(segments);
        return;
    }
    // Most of the ink of a reduced series is in the vertical strokes, one per column:
    // filling them as one pixel wide rectangles costs a fraction of stroking them.
    const double tx = painter.deviceTransform().dx();
    const double ty = painter.deviceTransform().dy();
    segments.clear();
    columns.clear();
    std::size_t begin = 0;
    for (std::size_t end : path.polylineEnds) {
        for (std::size_t i = begin + 1; i < end; ++i) {
            const DevicePoint& a = path.points[i - 1];
            const DevicePoint& b = path.points[i];
            if (a.x == b.x && std::abs(a.x) < kFarOutside && std::isfinite(a.y) &&
                std::isfinite(b.y)) {
                const double top = std::clamp(std::min(a.y, b.y), -kFarOutside, kFarOutside);
                const double bottom = std::clamp(std::max(a.y, b.y), -kFarOutside, kFarOutside);
                columns.append(QRect(static_cast<int>(a.x - tx), static_cast<int>(top - ty), 1,
                                     static_cast<int>(bottom - top) + 1));
            } else {
                segments.append(QLineF(a.x - tx, a.y - ty, b.x - tx, b.y - ty));
            }
        }
        begin = end;
    }
    painter.drawLines(segments);
    const QPen pen = painter.pen();
    painter.setPen(Qt::NoPen);
    painter.setBrush(pen.brush());
    painter.drawRects(columns);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen);
}

DeviceMapping toDevice(const AxisToDevice& painterX, const AxisToDevice& painterY,
                       const QTransform& deviceTransform) {
    const double sx = deviceTransform.m11();
    const double sy = deviceTransform.m22();
    return DeviceMapping{
        AxisToDevice{sx * painterX.offset + deviceTransform.dx(), sx * painterX.scale},
        AxisToDevice{sy * painterY.offset + deviceTransform.dy(), sy * painterY.scale}};
}

} // namespace kiru
