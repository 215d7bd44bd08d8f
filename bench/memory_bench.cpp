// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Bytes per reading: what the charts hold for a full store of readings (9,999,000), against
// the readings' own 8 bytes (a 32-bit sensor time and distance), measured in the same run.
//
//   memory_bench [folder] [rows]     (default: the current folder, 9,999,000 rows)
//
// For kiru-view, a data file of that many rows is written by the station's writer, read and
// turned into its series as kiru-view does; the peak memory of this process then tells what
// the reading costs on top (its buffers). For the station's chart, the series as the graph
// window fills it, by reading number and by sensor time. Each case prints
//   <case>: series_bytes_per_reading=<...> bytes_per_reading=<with the rows> ratio=<to 8>
// and the viewer's line adds peak_mb=<this process's peak after reading>.
#include "bench/sample_readings.h"
#include "core/data_file.h"
#include "core/data_file_reader.h"
#include "core/sample_store.h"
#include "tools/view/recording_series.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using kiru::bench::fillStore;

double peakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void report(const char* what, std::size_t seriesBytes, std::size_t rowBytes, std::size_t rows) {
    const double series = static_cast<double>(seriesBytes) / static_cast<double>(rows);
    const double total = static_cast<double>(seriesBytes + rowBytes) / static_cast<double>(rows);
    std::printf("%s: series_bytes_per_reading=%.2f bytes_per_reading=%.2f ratio=%.2f", what, series,
                total, total / (2 * sizeof(std::int32_t)));
}

} // namespace

int main(int argc, char** argv) {
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::current_path();
    const std::int32_t rows = argc > 2 ? std::stoi(argv[2]) : kiru::SampleStore::defaultCapacity;
    const auto count = static_cast<std::size_t>(rows);
    std::printf("rows=%d\n", rows);

    {
        // kiru-view: the file's rows, shared by the series.
        const fs::path path = folder / "memory_bench.csv";
        // Written by a child process, so that this one's peak is the reading's alone.
        const pid_t writer = fork();
        if (writer == 0) {
            kiru::SampleStore store(rows);
            fillStore(store);
            kiru::writeDataFile(path.string(), store, {9, 5, 3, 7}, {23, 59, 59, 99});
            _exit(0);
        }
        int status = 0;
        if (writer < 0 || waitpid(writer, &status, 0) != writer || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "memory_bench: the data file could not be written\n");
            return 1;
        }
        const double before = peakMb();
        const kiru::LoadedRecording loaded = kiru::loadRecording(path.string(), kiru::XAxis::Index);
        const double after = peakMb();
        fs::remove(path);
        const std::size_t rowBytes =
            (loaded.content->sensorTimes.capacity() + loaded.content->distances.capacity()) *
            sizeof(std::int32_t);
        report("view", loaded.series.memoryBytes(), rowBytes, count);
        std::printf(" peak_mb=%.0f (before reading %.0f)\n", after, before);
    }

    // The station: its store, and the chart's series as the graph window fills it.
    kiru::SampleStore store(rows);
    fillStore(store);
    const std::size_t storeBytes = count * 2 * sizeof(std::int32_t);
    const auto times = store.sensorTimes();
    const auto distances = store.distances();
    {
        kiru::PointSeries series;
        series.add(50.0, 0.0); // the initial segment
        series.add(0.0, 0.0);
        for (std::size_t i = 0; i < count; ++i)
            series.add(static_cast<double>(i), distances[i]);
        report("station_by_number", series.memoryBytes(), storeBytes, count);
        std::printf("\n");
    }
    {
        kiru::PointSeries series;
        for (std::size_t i = 0; i < count; ++i)
            series.add(times[i] / 1000.0, distances[i]);
        report("station_by_time", series.memoryBytes(), storeBytes, count);
        std::printf("\n");
    }
    return 0;
}
