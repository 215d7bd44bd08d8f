// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The automatic axis ranges: each axis runs from the smallest to the largest value of
// all series together, one unit either way when those are equal, and from -1 to 1 when
// no series holds a point.

#include "ui/graph/model/point_series.h"

#include <initializer_list>

namespace kiru {

struct AxisSpan {
    double low;
    double high;

    friend bool operator==(const AxisSpan&, const AxisSpan&) = default;
};

struct ViewRanges {
    AxisSpan x;
    AxisSpan y;

    friend bool operator==(const ViewRanges&, const ViewRanges&) = default;
};

// The box around both: an empty one adds nothing.
SeriesBounds united(const SeriesBounds& a, const SeriesBounds& b);

ViewRanges autoRange(std::initializer_list<SeriesBounds> series);

} // namespace kiru
