// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The frame parser: ns per typical 13-byte chunk and per 4 KiB chunk with the frame at its
// end. After Google Benchmark's table the last line reads
//   parser_ns_13=<ns> parser_ns_4k=<ns> parser_4k_ratio=<4k / 13> cpu_ns_13=<ns> cpu_ns_4k=<ns>
// with the median wall-clock and CPU time per chunk of five repetitions (on a busy machine
// the CPU times are the steadier figures).
#include "core/frame_parser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// "YY1234T56789E": a 4-digit distance and a 5-digit time, 13 bytes.
const std::string typicalChunk = "YY1234T56789E";

// 4 KiB: line noise without markers (digits, blanks, line ends, lower-case letters), then
// the frame at its very end.
std::string longChunk() {
    const std::string filler = "0123456789 \r\nabcdxyz";
    std::string chunk;
    while (chunk.size() < 4096 - typicalChunk.size()) {
        chunk += filler[chunk.size() % filler.size()];
    }
    return chunk + typicalChunk;
}

// For comparison, a hostile 4 KiB: "Y0" over and over (every "Y" starts a search for "YY"),
// then the frame.
std::string longChunkOfSingleYs() {
    std::string chunk;
    while (chunk.size() < 4096 - typicalChunk.size()) {
        chunk += chunk.size() % 2 == 0 ? 'Y' : '0';
    }
    return chunk + typicalChunk;
}

void parse(benchmark::State& state, const std::string& chunk) {
    for (auto _ : state) {
        kiru::FrameReading reading = kiru::parseFirstFrame(chunk);
        benchmark::DoNotOptimize(reading);
        if (!reading.accepted) {
            state.SkipWithError("the chunk gave no reading");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk.size()));
}

void BM_Chunk13Bytes(benchmark::State& state) {
    parse(state, typicalChunk);
}
void BM_Chunk4KiB(benchmark::State& state) {
    parse(state, longChunk());
}
BENCHMARK(BM_Chunk13Bytes)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Chunk4KiB)->Repetitions(5)->ReportAggregatesOnly(true);
void BM_Chunk4KiBSingleYs(benchmark::State& state) {
    parse(state, longChunkOfSingleYs());
}
BENCHMARK(BM_Chunk4KiBSingleYs)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the median wall-clock and CPU time per iteration (in ns) of each benchmark.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> wall;
    std::map<std::string, double> cpu;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                const double toNs = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
                wall[run.run_name.function_name] = run.GetAdjustedRealTime() * toNs;
                cpu[run.run_name.function_name] = run.GetAdjustedCPUTime() * toNs;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double ns13 = reporter.wall["BM_Chunk13Bytes"];
    const double ns4k = reporter.wall["BM_Chunk4KiB"];
    std::printf("parser_ns_13=%.1f parser_ns_4k=%.1f parser_4k_ratio=%.1f cpu_ns_13=%.1f "
                "cpu_ns_4k=%.1f\n",
                ns13, ns4k, ns13 > 0 ? ns4k / ns13 : 0.0, reporter.cpu["BM_Chunk13Bytes"],
                reporter.cpu["BM_Chunk4KiB"]);
    return 0;
}
