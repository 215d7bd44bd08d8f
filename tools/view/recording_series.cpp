// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "recording_series.h"

#include <array>

namespace kiru {

void fillSeries(PointSeries& series, const DataFileContent& content, XAxis axis) {
    series.clear();
    const std::size_t rows = content.rowCount();
    const std::int32_t* distances = content.distances.data();
    if (axis == XAxis::Index) {
        for (std::size_t i = 0; i < rows; ++i)
            series.add(static_cast<double>(i + 1), distances[i]);
    } else {
        const std::int32_t* times = content.sensorTimes.data();
        for (std::size_t i = 0; i < rows; ++i)
            series.add(times[i] / 1000.0, distances[i]); // 830 ms gives the double nearest 0.83
    }
}

QColor recordingColor(int index) {
    // Told apart by hue and lightness alike, also by colour-blind eyes.
    static constexpr std::array<QRgb, 8> colors = {
        0x0000FF, // blue, as the station's measurement series
        0xD55E00, // vermilion
        0x009E73, // bluish green
        0xCC79A7, // reddish purple
        0xE69F00, // orange
        0x56B4E9, // sky blue
        0x000000, // black
        0x8C564B, // brown
    };
    return QColor(colors[static_cast<std::size_t>(index) % colors.size()]);
}

} // namespace kiru
