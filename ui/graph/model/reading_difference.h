// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// What the chart's two cursors measure: the readings under A and B, their differences in
// reading number, distance and sensor time, the mean speed between them and the statistics
// of the readings from A to B. Worked out from the rows of the data file (the readings'
// own values, never the smoothed ones the chart may draw), and written out as the text a
// spreadsheet takes: tab-separated, "." as the decimal point, no thousands separators.

#include "ui/graph/model/series_statistics.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kiru {

// The rows of a recording as the data file has them: row k + 1 of the file holds
// sensorTimes[k] and distances[k]. Both spans have the same length.
struct ReadingRows {
    std::span<const std::int32_t> sensorTimes;
    std::span<const std::int32_t> distances;

    std::size_t size() const { return distances.size(); }
};

// Of the distances of a run of rows.
struct RowStatistics {
    std::size_t count = 0;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    double mean = 0.0;
    double standardDeviation = 0.0; // of the population of the rows
};

// The rows [first, last] (both included; first <= last < distances.size()), in one pass
// over the values: exact sums in 64-bit integers, the deviation from a shift so that large
// distances keep their precision.
RowStatistics statisticsOfRows(std::span<const std::int32_t> distances, std::size_t first,
                               std::size_t last);

struct ReadingDifference {
    // Row indices of A and B (row index + 1 is the number in the data file).
    std::size_t rowA = 0;
    std::size_t rowB = 0;
    std::int32_t timeA = 0; // ms
    std::int32_t timeB = 0;
    std::int32_t distanceA = 0;
    std::int32_t distanceB = 0;
    // B minus A, each.
    long long readingChange = 0;
    long long distanceChange = 0;
    long long timeChange = 0; // ms
    // distanceChange per second of timeChange; NaN when the sensor time did not change.
    double meanSpeed = 0.0;
    // Of the readings from the earlier of the two to the later, both included.
    RowStatistics between;
};

// A and B are row indices below rows.size(); B may lie before A.
ReadingDifference readingDifference(const ReadingRows& rows, std::size_t rowA, std::size_t rowB);

// A number as a spreadsheet reads it whatever the locale: "." as the decimal point, no
// thousands separators, at most `decimals` digits after the point with trailing zeros
// left out ("12", "12.5", "-0.125"); an empty text for NaN or infinity.
std::string plainNumber(double value, int decimals = 6);

// A length of time as hours:minutes:seconds.milliseconds, "0:00:01.250", "-1:02:03.045".
std::string durationText(double milliseconds);

// A table as tab-separated lines, each ended by "\n": the names, then one line of values
// per row. Tabs and line ends inside a field become spaces.
std::string tabSeparated(const std::vector<std::string>& names,
                         const std::vector<std::vector<std::string>>& rows);

// The difference box as a table: its names and its values, in the order the box shows
// them. fileName, when not empty, comes first as "file".
std::vector<std::string> differenceNames(bool withFile);
std::vector<std::string> differenceValues(const ReadingDifference& difference,
                                          const std::string& fileName = {});

// The statistics box as a table, one line of values per series: the names, and the values
// of one series (its name first when withFile).
std::vector<std::string> statisticsNames(bool withFile);
std::vector<std::string> statisticsValues(const SeriesStatistics& statistics,
                                          const std::string& fileName = {});

// The rows [first, last] of rows, as the data file has them (row number, sensor time,
// distance), tab-separated, behind a line of their names.
std::string rowsText(const ReadingRows& rows, std::size_t first, std::size_t last);

} // namespace kiru
