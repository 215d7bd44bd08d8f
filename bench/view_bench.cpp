// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// kiru-view's speed, in two modes.
//
// Opening (the default): reading a full store's file (9,999,000 rows) and building the chart
// series with its pyramid, on all cores, against a plain read of the same bytes in the
// reader's block size. The file is written once by the station's own writer; after one
// warm-up round (which also brings the file into the page cache), rounds alternate which of
// the two goes first and the best round of each counts.
//
//   view_bench [folder] [rounds]     (default: the current folder, 5 rounds)
//
// The last line reads  open_ratio=<open / plain read> open_s=<seconds> read_s=<seconds>
// open_cpu_s=<seconds> (parse <seconds>, series <seconds>) cpu_s_per_million_rows=<seconds>. The
// processor time is given as well, since on a busy machine the wall times carry other programs'
// load.
//
// Pictures (--export): the program kiru-view --export OUT.png FILE as a child process, at
// 10^5, 10^6 and 9,999,000 rows, against the same with a file of ten rows (what start-up
// and an empty chart cost), taking turns; with --peer, another program's command as well,
// run in turn with kiru-view on the same files ({in} and {out} stand for the data file
// and the picture).
//
//   view_bench --export [--peer 'COMMAND {in} {out}'] [folder] [rounds]   (3 rounds)
//
// Each size prints  export_<rows>: kiru_s=<best> cpu_s=<of that run> max_rss_mb=<...>
// [peer_s=<best> peer_ratio=<peer / kiru>]; the best of the rounds counts.
#include "bench/sample_readings.h"
#include "core/data_file.h"
#include "core/data_file_reader.h"
#include "tools/view/recording_series.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using kiru::bench::fillStore;

fs::path writeRows(const fs::path& folder, std::int32_t rows) {
    const fs::path path = folder / ("view_bench_" + std::to_string(rows) + ".csv");
    kiru::SampleStore store(rows);
    fillStore(store);
    kiru::writeDataFile(path.string(), store, {9, 5, 3, 7}, {23, 59, 59, 99});
    return path;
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

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// What bounds the opening from below: filling fresh memory as large as what an opening
// fills (the rows as 32-bit numbers, which the series shares), written once and nothing
// else. Its processor time is mostly the system's first touch of each page.
double freshMemoryCpuSeconds(std::size_t rows) {
    const double start = processCpuSeconds();
    {
        std::vector<std::int32_t> times(rows);
        std::vector<std::int32_t> distances(rows);
        if (times.size() + distances.size() == 0)
            std::printf("\n"); // keeps the memory in use
    }
    return processCpuSeconds() - start;
}

int benchOpen(const fs::path& folder, int rounds) {
    const fs::path path = writeRows(folder, kiru::SampleStore::defaultCapacity);
    std::printf("rows=%d bytes=%ju file=%s cores=%u\n", kiru::SampleStore::defaultCapacity,
                static_cast<std::uintmax_t>(fs::file_size(path)), path.c_str(),
                std::thread::hardware_concurrency());

    double bestOpen = 1e9;
    double bestRead = 1e9;
    double bestOpenCpu = 1e9;
    double bestParseCpu = 0;
    double bestSeriesCpu = 0;
    std::size_t points = 0;
    for (int round = 0; round <= rounds; ++round) {
        double open = 0;
        double openCpu = 0;
        double read = 0;
        auto runRead = [&] { read = seconds([&] { plainRead(path); }); };
        double parseCpu = 0;
        double seriesCpu = 0;
        auto runOpen = [&] {
            // loadRecording's two steps, timed apart.
            const double cpuStart = processCpuSeconds();
            double cpuParsed = 0;
            open = seconds([&] {
                kiru::LoadedRecording loaded;
                loaded.content = std::make_shared<const kiru::DataFileContent>(
                    kiru::readDataFile(path.string()));
                cpuParsed = processCpuSeconds();
                kiru::fillSeries(loaded.series, loaded.content, kiru::XAxis::Index);
                points = loaded.series.size();
            });
            openCpu = processCpuSeconds() - cpuStart;
            parseCpu = cpuParsed - cpuStart;
            seriesCpu = openCpu - parseCpu;
        };
        if (round % 2 == 0) {
            runRead();
            runOpen();
        } else {
            runOpen();
            runRead();
        }
        std::printf("%s %d: read_s=%.3f open_s=%.3f (cpu %.3f: parse %.3f, series %.3f) "
                    "ratio=%.2f\n",
                    round == 0 ? "warm-up" : "round", round, read, open, openCpu, parseCpu,
                    seriesCpu, open / read);
        if (round > 0) {
            bestOpen = std::min(bestOpen, open);
            if (openCpu < bestOpenCpu) {
                bestOpenCpu = openCpu;
                bestParseCpu = parseCpu;
                bestSeriesCpu = seriesCpu;
            }
            bestRead = std::min(bestRead, read);
        }
    }
    fs::remove(path);
    double fresh = 1e9;
    for (int round = 0; round < 3; ++round)
        fresh = std::min(fresh, freshMemoryCpuSeconds(points));
    std::printf("fresh_memory_cpu_s=%.3f (writing %zu MB of new memory once, one thread)\n", fresh,
                points * 2 * sizeof(std::int32_t) >> 20);
    if (points != static_cast<std::size_t>(kiru::SampleStore::defaultCapacity)) {
        std::fprintf(stderr, "view_bench: the series holds %zu points\n", points);
        return 1;
    }
    std::printf("open_ratio=%.2f open_s=%.3f read_s=%.3f open_cpu_s=%.3f (parse %.3f, series "
                "%.3f) cpu_s_per_million_rows=%.3f\n",
                bestOpen / bestRead, bestOpen, bestRead, bestOpenCpu, bestParseCpu, bestSeriesCpu,
                bestOpenCpu / (kiru::SampleStore::defaultCapacity / 1e6));
    return 0;
}

struct ChildRun {
    bool ok = false;
    double wall = 0;
    double cpu = 0;
    double maxRssMb = 0;
};

// Runs the shell command and waits for it; its wall and processor time and peak memory.
ChildRun runCommand(const std::string& command) {
    ChildRun run;
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return run;
    run.wall = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    run.maxRssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

std::string quotedForShell(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string withFiles(std::string command, const fs::path& in, const fs::path& out) {
    for (const auto& [key, value] :
         {std::pair<std::string, fs::path>{"{in}", in}, {"{out}", out}}) {
        for (std::size_t at; (at = command.find(key)) != std::string::npos;)
            command.replace(at, key.size(), quotedForShell(value.string()));
    }
    return command;
}

int benchExport(const fs::path& folder, int rounds, const std::string& peer) {
    const std::string kiru = std::string(KIRU_VIEW_PATH) + " --export {out} {in} 2>/dev/null";
    const std::int32_t sizes[] = {10, 100'000, 1'000'000, kiru::SampleStore::defaultCapacity};
    std::printf("cores=%u rounds=%d peer=%s\n", std::thread::hardware_concurrency(), rounds,
                peer.empty() ? "(none)" : peer.c_str());
    int failures = 0;
    for (const std::int32_t rows : sizes) {
        const fs::path data = writeRows(folder, rows);
        const fs::path picture = folder / "view_bench_picture.png";
        const fs::path peerPicture = folder / "view_bench_peer.png";
        ChildRun best;
        best.wall = 1e9;
        ChildRun bestPeer;
        bestPeer.wall = 1e9;
        plainRead(data); // into the page cache
        for (int round = 0; round <= rounds; ++round) {
            // One timed run of a command; the best of the rounds after the first is kept.
            auto timed = [&](const std::string& command, const fs::path& out, ChildRun& kept,
                             const char* who) {
                const ChildRun run = runCommand(withFiles(command, data, out));
                failures += !run.ok;
                if (round > 0 && run.wall < kept.wall)
                    kept = run;
                std::printf("  %d rows, round %d: %s %.3f s (cpu %.3f)\n", rows, round, who,
                            run.wall, run.cpu);
            };
            auto runKiru = [&] { timed(kiru, picture, best, "kiru"); };
            auto runPeer = [&] {
                if (!peer.empty())
                    timed(peer, peerPicture, bestPeer, "peer");
            };
            if (round % 2 == 0) {
                runKiru();
                runPeer();
            } else {
                runPeer();
                runKiru();
            }
        }
        std::printf("export_%d: kiru_s=%.3f cpu_s=%.3f max_rss_mb=%.0f", rows, best.wall, best.cpu,
                    best.maxRssMb);
        if (!peer.empty()) {
            std::printf(" peer_s=%.3f peer_cpu_s=%.3f peer_max_rss_mb=%.0f peer_ratio=%.2f",
                        bestPeer.wall, bestPeer.cpu, bestPeer.maxRssMb, bestPeer.wall / best.wall);
        }
        std::printf("\n");
        std::fflush(stdout);
        fs::remove(data);
        fs::remove(picture);
        fs::remove(peerPicture);
    }
    if (failures != 0) {
        std::fprintf(stderr, "view_bench: %d runs failed\n", failures);
        return 1;
    }
    return 0;
}

} // namespace

constexpr const char* usage = "Usage: view_bench [folder] [rounds]\n"
                              "       view_bench --export [--peer 'COMMAND {in} {out}'] "
                              "[folder] [rounds]\n";

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    bool exporting = false;
    std::string peer;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--help" || arguments[i] == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arguments[i] == "--export") {
            exporting = true;
        } else if (arguments[i] == "--peer" && i + 1 < arguments.size()) {
            peer = arguments[++i];
        } else if (arguments[i].starts_with("-")) {
            std::fprintf(stderr, "view_bench: unknown option %s\n%s", arguments[i].c_str(), usage);
            return 2;
        } else {
            rest.push_back(arguments[i]);
        }
    }
    const fs::path folder = !rest.empty() ? fs::path(rest[0]) : fs::current_path();
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        std::fprintf(stderr, "view_bench: %s is not a folder\n%s", folder.string().c_str(), usage);
        return 2;
    }
    const int rounds = rest.size() > 1 ? std::max(1, std::atoi(rest[1].c_str()))
                       : exporting     ? 3
                                       : 5;
    return exporting ? benchExport(folder, rounds, peer) : benchOpen(folder, rounds);
}
