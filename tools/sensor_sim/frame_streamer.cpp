// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "frame_streamer.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

namespace kiru {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t maxSleepNs = 50'000'000; // keeps the stop request answered
constexpr std::int64_t minBatchNs = 1'000'000;  // fast rates go out in batches per ms
// This is the upper bound of the pause handed to the line timing; streamFrames lowers it for fast
// rates.
constexpr std::int64_t splitPauseNs = 2'000'000;

// Zero or negative means no limit and becomes the largest time. For example, 1.5 s gives
// 1500000000 ns.
std::int64_t durationLimitNs(double durationS) {
    return durationS > 0.0 ? static_cast<std::int64_t>(durationS * 1e9)
                           : std::numeric_limits<std::int64_t>::max();
}

std::int64_t sinceNs(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

// Hands bytes to the output; false when streaming must end.
bool deliver(ByteOutput& output, const std::string& bytes, const StopRequested& stop,
             StreamReport& report) {
    // Nothing is written and nothing is counted.
    if (bytes.empty()) {
        return true;
    }
    // With no reader, the bytes count as dropped and streaming goes on, so the sensor keeps its
    // time while unplugged.
    if (!output.readerPresent()) {
        report.bytesDropped += static_cast<std::int64_t>(bytes.size());
        return true;
    }
    // Written and ReaderGone let streaming go on. Stopped and Failed end it, and only Failed marks
    // the report.
    switch (output.write(bytes, stop)) {
    case WriteStatus::Written:
        report.bytesWritten += static_cast<std::int64_t>(bytes.size());
        return true;
    case WriteStatus::ReaderGone:
        report.bytesDropped += static_cast<std::int64_t>(bytes.size());
        return true;
    case WriteStatus::Stopped:
        return false;
    case WriteStatus::Failed:
        report.failed = true;
        return false;
    }
    // Reached only for a value outside the enumeration.
    return false;
}

} // namespace

StreamReport streamFrames(ByteOutput& output, const SimulatorConfig& config,
                          const StreamLimits& limits, const StopRequested& stop) {
    LineTiming timing;
    timing.frameLimit = limits.count;
    // The pause is at most half a frame period. Rate 100 gives 5 ms, so the 2 ms cap holds; rate
    // 1000 gives 0.5 ms.
    timing.splitPauseNs =
        std::min<std::int64_t>(splitPauseNs, static_cast<std::int64_t>(5e8 / config.frameRate));
    SimulatedLine line{FrameGenerator(config), timing};
    const std::int64_t endNs = durationLimitNs(limits.durationS);
    StreamReport report;
    const Clock::time_point start = Clock::now();
    while (!stop()) {
        // Time is capped at the end, so the line never advances past the duration limit.
        const std::int64_t nowNs = std::min(sinceNs(start), endNs);
        line.advanceTo(nowNs);
        // The bytes up to now are delivered before the line's end or the time limit stops the
        // loop.
        if (!deliver(output, line.takeAll(), stop, report) || line.finished() || nowNs >= endNs) {
            break;
        }
        std::int64_t wakeNs = line.nextArrivalNs();
        // A negative next arrival means no frame is coming, so the loop ends.
        if (wakeNs < 0) {
            break;
        }
        // Waking at least 1 ms ahead batches fast rates, and waking at most 50 ms ahead keeps stop
        // and the limit checked.
        wakeNs = std::clamp(wakeNs, nowNs + minBatchNs, nowNs + maxSleepNs);
        std::this_thread::sleep_until(start + std::chrono::nanoseconds(std::min(wakeNs, endNs)));
    }
    report.framesSent = line.framesSent();
    return report;
}

StreamReport streamChunks(ByteOutput& output, const std::vector<TimedChunk>& chunks,
                          const StreamLimits& limits, const StopRequested& stop) {
    const std::int64_t endNs = durationLimitNs(limits.durationS);
    StreamReport report;
    const Clock::time_point start = Clock::now();
    // Each pause counts from the moment the chunk before it went out: a chunk that left
    // late (a busy machine) must not bring the next one early, or the reader would find
    // both in one read.
    std::int64_t lastSentNs = 0;
    for (const TimedChunk& chunk : chunks) {
        // A negative count means no limit.
        if (limits.count >= 0 && report.framesSent >= limits.count) {
            break;
        }
        // Example: with 100 ms pauses, a chunk that went out at 103 ms makes the next one due at
        // 203 ms. The first pause counts from the call.
        const std::int64_t dueNs = lastSentNs + chunk.pauseNs;
        // Sleeps in slices of at most 50 ms until the chunk is due, giving up early on a stop
        // request or at the time limit.
        while (sinceNs(start) < dueNs) {
            if (stop() || sinceNs(start) >= endNs) {
                return report;
            }
            const std::int64_t wakeNs = std::min({dueNs, endNs, sinceNs(start) + maxSleepNs});
            std::this_thread::sleep_until(start + std::chrono::nanoseconds(wakeNs));
        }
        // A chunk due at or after the end is not sent.
        if (stop() || dueNs >= endNs || !deliver(output, chunk.bytes, stop, report)) {
            return report;
        }
        // A chunk whose bytes were dropped for want of a reader still counts as sent.
        ++report.framesSent;
        // Taken after the write returns, so time spent waiting for room in the reader's queue also
        // delays the next chunk.
        lastSentNs = sinceNs(start);
    }
    return report;
}

} // namespace kiru
