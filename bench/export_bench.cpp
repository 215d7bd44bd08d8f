// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The data file export of a full store (9,999,000 rows) to a file on local disk, against
// writing the same bytes from memory in large blocks to a file in the same folder, with the
// same flush to the disk. After one warm-up round, rounds alternate which of the two goes
// first; the best round of each counts. CPU times (user + system) are shown as well, since
// on a busy machine the wall times carry other programs' load.
//
//   export_bench [folder] [rounds]     (default: the current folder, 5 rounds)
//
// The last line reads  export_ratio=<export / baseline> rows_per_s=<rows per second>
#include "bench/sample_readings.h"
#include "core/data_file.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Timing {
    double wall = 0;
    double cpu = 0;
};

template <typename Work> Timing measure(Work work) {
    const double cpu0 = processCpuSeconds();
    const auto wall0 = Clock::now();
    work();
    return {secondsSince(wall0), processCpuSeconds() - cpu0};
}

using kiru::bench::fillStore;

// The baseline: the bytes from memory, in blocks of 1 MiB, then flushed to the disk.
void writeBaseline(const fs::path& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror("baseline");
        std::exit(1);
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    constexpr std::size_t block = std::size_t{1} << 20;
    for (std::size_t at = 0; at < bytes.size(); at += block) {
        const std::size_t size = std::min(block, bytes.size() - at);
        if (std::fwrite(bytes.data() + at, 1, size, file) != size) {
            std::perror("baseline");
            std::exit(1);
        }
    }
    if (std::fflush(file) != 0 || fsync(fileno(file)) != 0 || std::fclose(file) != 0) {
        std::perror("baseline");
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::current_path();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const fs::path exportPath = folder / "export_bench_data.csv";
    const fs::path baselinePath = folder / "export_bench_baseline.csv";

    kiru::SampleStore store;
    fillStore(store);
    const kiru::TimeOfDay start{9, 5, 3, 7};
    const kiru::TimeOfDay end{23, 59, 59, 99};
    const auto rows = static_cast<double>(store.storedCount());

    std::string bytes;
    const Timing format = measure([&] { bytes = kiru::formatDataFile(store, start, end); });
    std::printf("rows=%.0f bytes=%zu folder=%s\n", rows, bytes.size(), folder.c_str());
    std::printf("format_into_memory_s=%.3f cpu_s=%.3f\n", format.wall, format.cpu);

    Timing bestExport{1e9, 1e9};
    Timing bestBaseline{1e9, 1e9};
    for (int round = 0; round <= rounds; ++round) {
        fs::remove(baselinePath);
        fs::remove(exportPath);
        Timing baseline;
        Timing exported;
        auto runBaseline = [&] { baseline = measure([&] { writeBaseline(baselinePath, bytes); }); };
        auto runExport = [&] {
            exported =
                measure([&] { kiru::writeDataFile(exportPath.string(), store, start, end); });
        };
        if (round % 2 == 0) {
            runBaseline();
            runExport();
        } else {
            runExport();
            runBaseline();
        }
        std::printf("%s %d: baseline_s=%.3f (cpu %.3f) export_s=%.3f (cpu %.3f) ratio=%.3f\n",
                    round == 0 ? "warm-up" : "round", round, baseline.wall, baseline.cpu,
                    exported.wall, exported.cpu, exported.wall / baseline.wall);
        if (round > 0) {
            bestBaseline = {std::min(bestBaseline.wall, baseline.wall),
                            std::min(bestBaseline.cpu, baseline.cpu)};
            bestExport = {std::min(bestExport.wall, exported.wall),
                          std::min(bestExport.cpu, exported.cpu)};
        }
    }

    std::ifstream written(exportPath, std::ios::binary);
    const std::string check{std::istreambuf_iterator<char>(written),
                            std::istreambuf_iterator<char>()};
    const bool same = check == bytes;
    fs::remove(baselinePath);
    fs::remove(exportPath);
    if (!same) {
        std::fprintf(stderr, "the exported file differs from the formatted bytes\n");
        return 1;
    }
    std::printf("best: baseline_s=%.3f export_s=%.3f baseline_mb_per_s=%.0f "
                "baseline_cpu_s=%.3f export_cpu_s=%.3f\n",
                bestBaseline.wall, bestExport.wall,
                static_cast<double>(bytes.size()) / bestBaseline.wall / 1e6, bestBaseline.cpu,
                bestExport.cpu);
    std::printf("export_ratio=%.3f rows_per_s=%.0f\n", bestExport.wall / bestBaseline.wall,
                rows / bestExport.wall);
    return 0;
}
