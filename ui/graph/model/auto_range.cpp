// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/model/auto_range.h"

#include <algorithm>

namespace kiru {

namespace {

AxisSpan widened(double low, double high) {
    if (low == high)
        return {low - 1.0, high + 1.0};
    return {low, high};
}

} // namespace

ViewRanges autoRange(std::initializer_list<SeriesBounds> series) {
    SeriesBounds box;
    for (const SeriesBounds& b : series) {
        if (b.empty)
            continue;
        if (box.empty) {
            box = b;
            continue;
        }
        box.minX = std::min(box.minX, b.minX);
        box.maxX = std::max(box.maxX, b.maxX);
        box.minY = std::min(box.minY, b.minY);
        box.maxY = std::max(box.maxY, b.maxY);
    }
    if (box.empty)
        return {{-1.0, 1.0}, {-1.0, 1.0}};
    return {widened(box.minX, box.maxX), widened(box.minY, box.maxY)};
}

} // namespace kiru
