// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/model/auto_range.h"

#include <algorithm>

namespace kiru {

namespace {

// Equal ends get one unit either way so the axis has a length. For example, every y at 5 gives 4
// to 6.
AxisSpan widened(double low, double high) {
    if (low == high)
        return {low - 1.0, high + 1.0};
    return {low, high};
}

} // namespace

SeriesBounds united(const SeriesBounds& a, const SeriesBounds& b) {
    // b is checked first, so two empty boxes return a, which is still empty.
    if (b.empty)
        return a;
    if (a.empty)
        return b;
    return {false, std::min(a.minX, b.minX), std::max(a.maxX, b.maxX), std::min(a.minY, b.minY),
            std::max(a.maxY, b.maxY)};
}

ViewRanges autoRange(std::initializer_list<SeriesBounds> series) {
    // united skips every empty entry, so only series with points shape the box.
    SeriesBounds box;
    for (const SeriesBounds& b : series)
        box = united(box, b);
    if (box.empty)
        return {{-1.0, 1.0}, {-1.0, 1.0}};
    return {widened(box.minX, box.maxX), widened(box.minY, box.maxY)};
}

} // namespace kiru
