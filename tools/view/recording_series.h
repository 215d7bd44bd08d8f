// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// A recording read from a data file, turned into the points of a chart series.

#include "core/data_file_reader.h"
#include "core/time_stamp.h"
#include "ui/graph/model/point_series.h"
#include "ui/graph/model/x_range_mapping.h"

#include <QColor>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace kiru {

// Appends rows to series: y the distance, x as axis asks; firstRow is the index of the
// first of them in the file (0 for the file's first row).
void appendRows(PointSeries& series, std::span<const std::int32_t> sensorTimes,
                std::span<const std::int32_t> distances, std::size_t firstRow, XAxis axis);

// Replaces the points of series by the rows of content, which the series shares: y the
// distance, x as axis asks, computed from the row where it can be.
void fillSeries(PointSeries& series, std::shared_ptr<const DataFileContent> content, XAxis axis);

struct LoadedRecording {
    std::shared_ptr<const DataFileContent> content; // never null once loaded
    PointSeries series;
};

// Reads the data file at path and builds its series, both on all processor cores for a
// large file; progress as for readDataFile. Throws DataFileReadError (and std::bad_alloc).
LoadedRecording loadRecording(const std::string& path, XAxis axis,
                              const ReadProgress& progress = {});

// A stamp of the Start or End line as the file has it ("09:05:03:7") read back; none for a
// blank one (a journal not ended) or a field too large for the stamp.
std::optional<TimeOfDay> stampOf(std::string_view text);

// The Start and End lines of a file saved from a recording's rows: the recording's own, so
// that the part of it tells which recording it comes from; a line the recording has blank
// gets the time of day `now`.
std::pair<TimeOfDay, TimeOfDay> savedStamps(const DataFileContent& content, TimeOfDay now);

// The colour of the series with this index (0 for the first file): distinct for the first
// eight, then repeating.
QColor recordingColor(int index);

} // namespace kiru
