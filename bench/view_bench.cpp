// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Opening a data file in kiru-view: reading a full store's file (9,999,000 rows) and building
// the chart series with its pyramid (on a second thread, block by block as they are read),
// against a plain read of the same bytes in the same blocks. The file is written once by the station's own writer; after one warm-up round
// (which also brings the file into the page cache), rounds alternate which of the two goes
// first and the best round of each counts.
//
//   view_bench [folder] [rounds]     (default: the current folder, 5 rounds)
//
// The last line reads  open_ratio=<open / plain read> open_s=<seconds> read_s=<seconds>
// open_cpu_s=<seconds>. The processor time of the opening is given as well, since on a busy
// machine the wall times carry other programs' load.
#include "core/data_file.h"
#include "core/data_file_reader.h"
#include "tools/view/recording_series.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Realistic readings: one every ~10 ms, so the sensor time climbs to about 10^8 ms, and
// distances of 3 and 4 digits.
void fillStore(kiru::SampleStore& store) {
    std::uint32_t random = 12345;
    std::int32_t time = 1000;
    while (!store.isFull()) {
        random = random * 1664525u + 1013904223u;
        time += 9 + static_cast<std::int32_t>((random >> 28) & 3u);
        store.store(time, static_cast<std::int32_t>(100 + (random >> 8) % 9900));
        store.advance();
    }
}

// The baseline: every byte of the file into memory, in the reader's block size.
std::uint64_t plainRead(const fs::path& path) {
    constexpr std::size_t block = std::size_t{8} << 20;
    const auto buffer = std::make_unique_for_overwrite<char[]>(block);
    std::ifstream in(path, std::ios::binary);
    std::uint64_t total = 0;
    std::uint64_t check = 0;
    while (in) {
        in.read(buffer.get(), block);
        const auto got = static_cast<std::size_t>(in.gcount());
        total += got;
        if (got != 0)
            check += static_cast<unsigned char>(buffer[got - 1]); // the bytes are used
    }
    return total + (check & 1);
}

template <typename Work> double seconds(Work work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::current_path();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const fs::path path = folder / "view_bench_data.csv";
    {
        kiru::SampleStore store;
        fillStore(store);
        kiru::writeDataFile(path.string(), store, {9, 5, 3, 7}, {23, 59, 59, 99});
    }
    std::printf("rows=%d bytes=%ju file=%s\n", kiru::SampleStore::defaultCapacity,
                static_cast<std::uintmax_t>(fs::file_size(path)), path.c_str());

    double bestOpen = 1e9;
    double bestRead = 1e9;
    double bestOpenCpu = 1e9;
    std::size_t points = 0;
    for (int round = 0; round <= rounds; ++round) {
        double open = 0;
        double openCpu = 0;
        double read = 0;
        auto runRead = [&] { read = seconds([&] { plainRead(path); }); };
        auto runOpen = [&] {
            const std::clock_t cpuStart = std::clock();
            open = seconds([&] {
                const kiru::LoadedRecording loaded =
                    kiru::loadRecording(path.string(), kiru::XAxis::Index);
                points = loaded.series.size();
            });
            openCpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        };
        if (round % 2 == 0) {
            runRead();
            runOpen();
        } else {
            runOpen();
            runRead();
        }
        std::printf("%s %d: read_s=%.3f open_s=%.3f (cpu %.3f) ratio=%.2f\n",
                    round == 0 ? "warm-up" : "round", round, read, open, openCpu, open / read);
        if (round > 0) {
            bestOpen = std::min(bestOpen, open);
            bestOpenCpu = std::min(bestOpenCpu, openCpu);
            bestRead = std::min(bestRead, read);
        }
    }
    fs::remove(path);
    if (points != static_cast<std::size_t>(kiru::SampleStore::defaultCapacity)) {
        std::fprintf(stderr, "view_bench: the series holds %zu points\n", points);
        return 1;
    }
    std::printf("open_ratio=%.2f open_s=%.3f read_s=%.3f open_cpu_s=%.3f\n", bestOpen / bestRead,
                bestOpen, bestRead, bestOpenCpu);
    return 0;
}
