// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Hands a device-pixel path to a QPainter as separate segments.

#include "ui/graph/model/m4_reduction.h"

#include <QColor>
#include <QLineF>
#include <QPen>
#include <QRect>
#include <QTransform>
#include <QVector>

class QPainter;

namespace kiru {

// The pen every series line is drawn with: cosmetic, one device pixel, square caps
// (so that each segment covers both of its end pixels), solid.
QPen seriesPen(const QColor& color);

// Turns the path's segments into painter coordinates; deviceTransform maps painter
// coordinates to device pixels (scale and translation only).
void pathSegments(const DevicePath& path, const QTransform& deviceTransform,
                  QVector<QLineF>& segments);

// Draws the path's segments, aliased, with the painter's current pen; where that sets
// the same pixels, vertical segments are filled as one pixel wide rectangles instead.
void drawPath(QPainter& painter, const DevicePath& path, QVector<QLineF>& scratch);
// The same, reusing the caller's buffers for the segments and the vertical strokes.
void drawPath(QPainter& painter, const DevicePath& path, QVector<QLineF>& segments,
              QVector<QRect>& columns);

// The device mapping of a linear mapping from values to painter coordinates.
DeviceMapping toDevice(const AxisToDevice& painterX, const AxisToDevice& painterY,
                       const QTransform& deviceTransform);

} // namespace kiru
