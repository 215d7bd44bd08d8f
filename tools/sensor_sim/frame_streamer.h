// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Streams the simulated sensor's frames, or replayed chunks, in real time.

#include "byte_output.h"
#include "chunk_script.h"
#include "serial/sensor_simulator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kiru {

struct StreamLimits {
    std::int64_t count = -1; // frames; -1 = no limit
    double durationS = -1.0; // negative = no limit
};

struct StreamReport {
    std::int64_t framesSent = 0;   // frames (or chunks) the sensor sent
    std::int64_t bytesWritten = 0; // bytes that reached a reader
    std::int64_t bytesDropped = 0; // bytes sent while nobody listened
    bool failed = false;           // the device failed
};

// Frames at the configured rate from the moment of the call; while no reader is present
// the sensor goes on and its bytes are lost, as on an unplugged cable.
StreamReport streamFrames(ByteOutput& output, const SimulatorConfig& config,
                          const StreamLimits& limits, const StopRequested& stop);

// Each chunk once, its pause counted from when the chunk before it went out.
StreamReport streamChunks(ByteOutput& output, const std::vector<TimedChunk>& chunks,
                          const StreamLimits& limits, const StopRequested& stop);

} // namespace kiru
