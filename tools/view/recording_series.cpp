// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "recording_series.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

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

void fillSeries(PointSeries& series, const DataFileContent& content, XAxis axis) {
    series.clear();
    appendRows(series, content.sensorTimes, content.distances, 0, axis);
}

LoadedRecording loadRecording(const std::string& path, XAxis axis) {
    struct Block {
        std::vector<std::int32_t> sensorTimes;
        std::vector<std::int32_t> distances;
    };
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Block> blocks;
    bool finished = false; // no more blocks come
    bool abandoned = false;

    LoadedRecording loaded;
    std::exception_ptr builderFailure;
    std::thread builder([&] {
        std::size_t firstRow = 0;
        while (true) {
            Block block;
            {
                std::unique_lock lock(mutex);
                arrived.wait(lock, [&] { return !blocks.empty() || finished; });
                if (blocks.empty() || abandoned)
                    return;
                block = std::move(blocks.front());
                blocks.pop_front();
            }
            try {
                appendRows(loaded.series, block.sensorTimes, block.distances, firstRow, axis);
            } catch (...) {
                builderFailure = std::current_exception();
                std::lock_guard lock(mutex);
                abandoned = true;
                return;
            }
            firstRow += block.distances.size();
        }
    });
    auto stopBuilder = [&](bool abandon) {
        {
            std::lock_guard lock(mutex);
            finished = true;
            abandoned = abandoned || abandon;
        }
        arrived.notify_one();
        builder.join();
    };

    try {
        loaded.content = readDataFile(
            path, [&](std::span<const std::int32_t> times, std::span<const std::int32_t> distances) {
                Block block{{times.begin(), times.end()}, {distances.begin(), distances.end()}};
                {
                    std::lock_guard lock(mutex);
                    if (abandoned)
                        return;
                    blocks.push_back(std::move(block));
                }
                arrived.notify_one();
            });
    } catch (...) {
        stopBuilder(true);
        throw;
    }
    stopBuilder(false);
    if (builderFailure)
        std::rethrow_exception(builderFailure);
    return loaded;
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
