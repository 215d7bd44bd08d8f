// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// A recording read from a data file, turned into the points of a chart series.

#include "core/data_file_reader.h"
#include "ui/graph/point_series.h"

#include <QColor>

namespace kiru {

// What the X axis shows.
enum class XAxis {
    Index,      // the row number, 1 for the first reading
    SensorTime, // the sensor's own time, in seconds
};

// Replaces the points of series by the rows of content: y the distance, x as axis asks.
void fillSeries(PointSeries& series, const DataFileContent& content, XAxis axis);

// The colour of the series with this index (0 for the first file): distinct for the first
// eight, then repeating.
QColor recordingColor(int index);

} // namespace kiru
