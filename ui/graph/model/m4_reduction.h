// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The M4 reduction: of all points of a run that fall into one device pixel column only
// the first, the lowest, the highest and the last are kept. Every segment is drawn on its
// own, so the segments inside a column cover exactly the pixels from its lowest to its
// highest point - one vertical stroke from lowest to highest sets them all - and the
// segments between columns are the original ones, but for those joining neighbouring
// columns inside both columns' strokes, whose pixels the strokes set already: the
// reduced drawing sets the same pixels as drawing every segment of the series.
// A point whose y is NaN has no value: the line breaks there (no segment reaches it), and
// a column's stroke spans only the values it has.

#include "ui/graph/model/point_series.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace kiru {

// device pixel = offset + scale * value, snapped to the nearest whole device pixel.
struct AxisToDevice {
    double offset = 0.0;
    double scale = 1.0;

    double exact(double value) const { return offset + scale * value; }
    double snapped(double value) const { return std::floor(exact(value) + 0.5); }
};

struct DeviceMapping {
    AxisToDevice x;
    AxisToDevice y;
};

struct DevicePoint {
    double x;
    double y;

    friend bool operator==(const DevicePoint&, const DevicePoint&) = default;
};

// Polylines in device pixels; every polyline is drawn as its separate segments.
struct DevicePath {
    std::vector<DevicePoint> points;
    std::vector<std::size_t> polylineEnds; // polyline k ends before polylineEnds[k]

    void clear() {
        points.clear();
        polylineEnds.clear();
    }
    std::size_t segmentCount() const;
};

// Whether the line goes on from the last point of a run of non-decreasing x back to the
// first point of the next run, or breaks there (a time axis whose clock went back: a line
// drawn backwards would tie readings together that are far apart).
enum class RunJoin { Joined, Broken };

// Reduces the series for the device pixel columns [firstColumn, lastColumn]; columns
// outside that range are left out where no segment of theirs can reach into it.
// The x scale must be positive; any other mapping gets every point.
void reduceToColumns(const PointSeries& series, const DeviceMapping& mapping, double firstColumn,
                     double lastColumn, DevicePath& path, RunJoin runs = RunJoin::Joined);

// Every point of the series, in order: what drawing without reduction sends.
void fullPath(const PointSeries& series, const DeviceMapping& mapping, DevicePath& path,
              RunJoin runs = RunJoin::Joined);

} // namespace kiru
