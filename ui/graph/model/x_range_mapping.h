// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Switching the X axis between the reading's number and the sensor time while keeping what
// the view shows: the range on the other axis that holds the same readings.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kiru {

// What the X axis shows.
enum class XAxis {
    Index,      // the row number, 1 for the first reading
    SensorTime, // the sensor's own time, in seconds
};

struct XRange {
    double low = 0.0;
    double high = 0.0;
};

// view is a range on the axis `from`; files holds the sensor times (ms) of each shown file's
// rows (row i is reading number i + 1 on the Index axis). The answer is the range on the other axis
// that spans, over all files, the readings inside view (between two readings a file's line is
// followed in proportion), cut to the readings themselves. Nothing when view holds no reading of
// any file or when the readings in it would fit in a range of no width.
std::optional<XRange> mapXRange(const std::vector<std::span<const std::int32_t>>& files,
                                XRange view, XAxis from);

} // namespace kiru
