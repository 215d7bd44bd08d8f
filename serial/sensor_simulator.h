// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// A simulated distance sensor: the frames it sends and the line that carries them. Pure and
// deterministic: the same configuration and seed give the same bytes at the same times.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace kiru {

enum class SimPattern {
    Sine,     // slow oscillation between about 150 and 650 with a little noise
    Steps,    // a target that jumps between fixed distances every few seconds
    Constant, // a target that never moves: 400, no noise
};

struct SimulatorConfig {
    double frameRate = 100.0; // frames per second
    SimPattern pattern = SimPattern::Sine;
    std::uint64_t seed = 1;
    // Share of frames, in percent, that a bad cable damages: split in two with a pause,
    // garbage bytes inserted, or a marker missing.
    double faultPercent = 0.0;

    friend bool operator==(const SimulatorConfig&, const SimulatorConfig&) = default;
};

// "YY<distance>T<sensorTimeMs>E\r\n"
std::string formatFrame(std::int64_t distance, std::int64_t sensorTimeMs);

// One frame as the sensor puts it on the wire.
struct SimFrame {
    std::string bytes;
    // When nonzero, the bytes from this index on follow after a pause.
    std::size_t splitAt = 0;
};

class FrameGenerator {
public:
    explicit FrameGenerator(const SimulatorConfig& config = {});

    const SimulatorConfig& config() const { return m_config; }

    // When frame `index` (0 = the first after power-on) is due, in ns since power-on.
    std::int64_t sendTimeNs(std::int64_t index) const;
    // The sensor's running time stamped into frame `index`, in ms since power-on.
    std::int64_t sensorTimeMs(std::int64_t index) const;
    // The target distance measured for frame `index`.
    std::int64_t distance(std::int64_t index) const;
    // Frame `index` with the faults the configuration asks for.
    SimFrame frame(std::int64_t index) const;
    // The first frame index whose send time lies after `timeNs`.
    std::int64_t firstIndexAfter(std::int64_t timeNs) const;

private:
    SimulatorConfig m_config;
};

struct LineTiming {
    std::int64_t byteNs = 0; // time one character takes on the wire; 0 = no wire delay
    // Receive queue size: frames that would start while this many bytes wait are lost.
    std::size_t queueLimit = std::numeric_limits<std::size_t>::max();
    std::int64_t splitPauseNs = 2'000'000; // pause inside a split frame
    std::int64_t frameLimit = -1;          // frames the sensor sends in all; -1 = no end
};

// The time one character takes at `baudRate` with `bitsPerCharacter` bits including start,
// parity and stop bits.
std::int64_t characterTimeNs(std::int64_t baudRate, double bitsPerCharacter);

// The line from the sensor to a receive queue: the bytes that have arrived by a given time,
// character by character at the line's speed, frames never overlapping on the wire.
class SimulatedLine {
public:
    SimulatedLine(FrameGenerator generator, LineTiming timing);

    // Moves every byte that has arrived by `nowNs` (since power-on) into the receive queue.
    void advanceTo(std::int64_t nowNs);
    std::size_t waiting() const { return m_queue.size(); }
    std::string takeAll();

    // Frames put completely on the wire, and frames lost to a full receive queue.
    std::int64_t framesSent() const { return m_framesSent; }
    std::int64_t framesLost() const { return m_framesLost; }
    // True when the sensor has sent its frame limit and the queue is empty.
    bool finished() const;
    // When the next byte arrives, in ns since power-on; -1 when no byte will follow.
    std::int64_t nextArrivalNs() const;

    const FrameGenerator& generator() const { return m_generator; }

private:
    std::size_t arrivedBy(std::int64_t nowNs) const;
    std::int64_t frameEndNs() const;

    FrameGenerator m_generator;
    LineTiming m_timing;
    std::string m_queue;
    SimFrame m_frame;            // the frame on the wire
    std::size_t m_delivered = 0; // bytes of m_frame already in the queue
    bool m_onWire = false;       // m_frame is still being sent
    std::int64_t m_frameStartNs = 0;
    std::int64_t m_wireFreeNs = 0; // when the wire can take the next frame
    std::int64_t m_nextIndex = 0;
    std::int64_t m_framesSent = 0;
    std::int64_t m_framesLost = 0;
};

} // namespace kiru
