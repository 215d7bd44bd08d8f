#include "ui/graph/device_path_painter.h"

#include <QPainter>
#include <QPen>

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

void drawPath(QPainter& painter, const DevicePath& path, QVector<QLineF>& scratch) {
    pathSegments(path, painter.deviceTransform(), scratch);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.drawLines(scratch);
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
