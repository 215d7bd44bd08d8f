// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "recording_series.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <thread>

namespace kiru {

void appendRows(PointSeries& series, std::span<const std::int32_t> sensorTimes,
                std::span<const std::int32_t> distances, std::size_t firstRow, XAxis axis) {
    const std::size_t rows = distances.size();
    if (axis == XAxis::Index) {
        for (std::size_t i = 0; i < rows; ++i)
            series.add(static_cast<double>(firstRow + i + 1), distances[i]);
    } else {
        for (std::size_t i = 0; i < rows; ++i)
            series.add(sensorTimes[i] / 1000.0, distances[i]); // 830 ms: the double nearest 0.83
    }
}

void fillSeries(PointSeries& series, std::shared_ptr<const DataFileContent> content, XAxis axis) {
    // Short series are worked on by this thread alone: starting threads would cost more.
    constexpr std::size_t sharedFrom = std::size_t{1} << 16;
    const std::size_t rows = content->rowCount();
    const unsigned threads =
        rows < sharedFrom ? 1u : std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    PointSeries::SharedReadings readings;
    readings.values = content->distances;
    if (axis == XAxis::SensorTime)
        readings.xTimes = content->sensorTimes; // 830 ms: the double nearest 0.83
    readings.xDivisor = 1000.0;
    readings.firstX = 1.0; // row 1 is the file's first
    readings.owner = std::move(content);
    series.share(readings, threads);
}

LoadedRecording loadRecording(const std::string& path, XAxis axis, const ReadProgress& progress) {
    LoadedRecording loaded;
    loaded.content = std::make_shared<const DataFileContent>(readDataFile(path, progress));
    fillSeries(loaded.series, loaded.content, axis);
    return loaded;
}

std::optional<TimeOfDay> stampOf(std::string_view text) {
    std::uint16_t fields[4];
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && (at == end || *at++ != ':'))
            return std::nullopt;
        unsigned value = 0;
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc() || next == at || value > 0xFFFF)
            return std::nullopt;
        fields[i] = static_cast<std::uint16_t>(value);
        at = next;
    }
    if (at != end)
        return std::nullopt;
    return TimeOfDay{fields[0], fields[1], fields[2], fields[3]};
}

std::pair<TimeOfDay, TimeOfDay> savedStamps(const DataFileContent& content, TimeOfDay now) {
    return {stampOf(content.startTime).value_or(now), stampOf(content.endTime).value_or(now)};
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
