// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "sensor_simulator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kiru {

namespace {

// splitmix64: a well-mixed 64-bit value for each (seed, index, purpose).
std::uint64_t mix(std::uint64_t seed, std::int64_t index, std::uint64_t purpose) {
    // Each purpose adds its own offset, so the noise, fault choice, fault kind, place and garbage
    // of one frame come from separate values. All of them stay fixed for a given seed and index.
    std::uint64_t z = seed + 0x9E3779B97F4A7C15ULL * (static_cast<std::uint64_t>(index) + 1) +
                      0xD1B54A32D192ED03ULL * purpose;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double unitInterval(std::uint64_t value) {
    // Keeps the top 53 bits and scales them by 2^-53, so the result lies in [0, 1) and never
    // reaches 1.
    return static_cast<double>(value >> 11) * 0x1.0p-53;
}

constexpr std::int64_t minDistance = 150;
constexpr std::int64_t maxDistance = 650;
constexpr std::int64_t noiseAmplitude = 3;
constexpr double sinePeriodS = 20.0;
constexpr double stepDurationS = 4.0;
constexpr std::array<std::int64_t, 8> stepLevels{200, 450, 300, 600, 150, 500, 350, 650};

enum Purpose : std::uint64_t { Noise = 1, FaultChoice, FaultKind, FaultPlace, Garbage };

} // namespace

std::string formatFrame(std::int64_t distance, std::int64_t sensorTimeMs) {
    return "YY" + std::to_string(distance) + "T" + std::to_string(sensorTimeMs) + "E\r\n";
}

FrameGenerator::FrameGenerator(const SimulatorConfig& config) : m_config(config) {
    // The negated test also catches NaN. A zero, negative or NaN rate falls back to 100 frames per
    // second, because sendTimeNs divides by it.
    if (!(m_config.frameRate > 0.0)) {
        m_config.frameRate = 100.0;
    }
    m_config.faultPercent = std::clamp(m_config.faultPercent, 0.0, 100.0);
}

std::int64_t FrameGenerator::sendTimeNs(std::int64_t index) const {
    return std::llround(static_cast<long double>(index) * 1e9L / m_config.frameRate);
}

std::int64_t FrameGenerator::sensorTimeMs(std::int64_t index) const {
    // The integer division truncates: at 30 frames per second, frame 1 is sent at 33,333,333 ns
    // and is stamped 33 ms.
    return sendTimeNs(index) / 1'000'000;
}

std::int64_t FrameGenerator::firstIndexAfter(std::int64_t timeNs) const {
    if (timeNs < 0) {
        return 0;
    }
    // The estimate from the rate can be off through rounding. The loops then move it down, then
    // up, until frame index - 1 is due at or before timeNs and frame index after it. At 100 frames
    // per second and 25,000,000 ns the estimate 3 already fits: frame 2 is due at 20 ms and frame
    // 3 at 30 ms.
    auto index =
        static_cast<std::int64_t>(static_cast<long double>(timeNs) * m_config.frameRate / 1e9L) + 1;
    while (index > 0 && sendTimeNs(index - 1) > timeNs) {
        --index;
    }
    while (sendTimeNs(index) <= timeNs) {
        ++index;
    }
    return index;
}

std::int64_t FrameGenerator::distance(std::int64_t index) const {
    const double t = static_cast<double>(sendTimeNs(index)) / 1e9;
    std::int64_t value = 400;
    switch (m_config.pattern) {
    case SimPattern::Constant:
        return value;
    case SimPattern::Sine:
        // At t = 5 s the sine is at its top, giving 400 + 240 = 640 before noise. The clamp below
        // keeps wave plus noise within 150 to 650.
        value = std::llround(400.0 + 240.0 * std::sin(2.0 * std::numbers::pi * t / sinePeriodS));
        break;
    case SimPattern::Steps:
        // Each level lasts four seconds and the table repeats. At t = 9 s the index is 2, giving
        // 300; at t = 33 s it is 8 % 8 = 0, giving 200.
        value = stepLevels[static_cast<std::size_t>(t / stepDurationS) % stepLevels.size()];
        break;
    }
    const auto noise =
        static_cast<std::int64_t>(mix(m_config.seed, index, Noise) % (2 * noiseAmplitude + 1)) -
        noiseAmplitude;
    return std::clamp(value + noise, minDistance, maxDistance);
}

SimFrame FrameGenerator::frame(std::int64_t index) const {
    SimFrame result{formatFrame(distance(index), sensorTimeMs(index)), 0};
    // With faultPercent 5, a frame is damaged when its drawn value times 100 falls below 5, which
    // is about one index in twenty. The draw depends only on seed and index, so the same frames
    // are damaged on every run.
    if (m_config.faultPercent <= 0.0 ||
        unitInterval(mix(m_config.seed, index, FaultChoice)) * 100.0 >= m_config.faultPercent) {
        return result;
    }
    std::string& bytes = result.bytes;
    const std::uint64_t place = mix(m_config.seed, index, FaultPlace);
    switch (mix(m_config.seed, index, FaultKind) % 3) {
    case 0: // split: the rest of the frame follows after a pause
        // splitAt lies between 1 and size - 1, so both parts hold at least one byte, and a nonzero
        // splitAt always marks a real split.
        result.splitAt = 1 + place % (bytes.size() - 1);
        break;
    case 1: { // one to six garbage bytes somewhere in or before the frame
        const std::size_t count = 1 + place % 6;
        // The position runs from 0 to size - 1, so garbage can come before the first "Y" but is
        // never appended after the final byte.
        const std::size_t at = (place >> 8) % bytes.size();
        std::uint64_t noise = mix(m_config.seed, index, Garbage);
        std::string garbage;
        for (std::size_t i = 0; i < count; ++i) {
            garbage.push_back(static_cast<char>(noise & 0xFF));
            noise >>= 8;
        }
        bytes.insert(at, garbage);
        break;
    }
    default: { // one marker lost: the first "Y", the "T" or the "E"
        static constexpr std::array<char, 3> markers{'Y', 'T', 'E'};
        bytes.erase(bytes.find(markers[place % markers.size()]), 1);
        break;
    }
    }
    return result;
}

std::int64_t characterTimeNs(std::int64_t baudRate, double bitsPerCharacter) {
    // A rate of 0 or less gives 0, which LineTiming reads as no wire delay. At 115200 baud with 10
    // bits per character, one character takes 86,806 ns.
    if (baudRate <= 0) {
        return 0;
    }
    return std::llround(bitsPerCharacter * 1e9 / static_cast<double>(baudRate));
}

SimulatedLine::SimulatedLine(FrameGenerator generator, LineTiming timing)
    : m_generator(std::move(generator)), m_timing(timing) {}

std::size_t SimulatedLine::arrivedBy(std::int64_t nowNs) const {
    // Byte j of a frame arrives (j + 1) character times after the frame starts; the bytes
    // behind a split arrive a pause later.
    const std::int64_t elapsed = nowNs - m_frameStartNs;
    const std::size_t size = m_frame.bytes.size();
    const std::size_t firstPart = m_frame.splitAt != 0 ? m_frame.splitAt : size;
    auto bytesIn = [this](std::int64_t time, std::size_t limit) -> std::size_t {
        if (time < 0) {
            return 0;
        }
        if (m_timing.byteNs <= 0) {
            return limit;
        }
        return static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(limit), time / m_timing.byteNs));
    };
    // Take 100 ns per byte, a 10-byte frame split at 4 and a 2,000 ns pause. At 450 ns four bytes
    // are in, and the second part's time is 450 - 400 - 2000 < 0, so the result is 4. At 2,650 ns
    // the second part's time is 250, which adds 2 bytes for 6.
    const std::size_t first = bytesIn(elapsed, firstPart);
    if (first < firstPart || firstPart == size) {
        return first;
    }
    const std::int64_t secondElapsed =
        elapsed - static_cast<std::int64_t>(firstPart) * m_timing.byteNs - m_timing.splitPauseNs;
    return firstPart + bytesIn(secondElapsed, size - firstPart);
}

std::int64_t SimulatedLine::frameEndNs() const {
    return m_frameStartNs + static_cast<std::int64_t>(m_frame.bytes.size()) * m_timing.byteNs +
           (m_frame.splitAt != 0 ? m_timing.splitPauseNs : 0);
}

void SimulatedLine::advanceTo(std::int64_t nowNs) {
    for (;;) {
        if (!m_onWire) {
            if (m_timing.frameLimit >= 0 && m_nextIndex >= m_timing.frameLimit) {
                return;
            }
            const std::int64_t startNs =
                std::max(m_generator.sendTimeNs(m_nextIndex), m_wireFreeNs);
            if (startNs > nowNs) {
                return;
            }
            if (m_queue.size() >= m_timing.queueLimit) {
                // The receiver does not keep up: every frame due by now is lost.
                std::int64_t next = std::max(m_generator.firstIndexAfter(nowNs), m_nextIndex + 1);
                if (m_timing.frameLimit >= 0) {
                    next = std::min(next, m_timing.frameLimit);
                }
                m_framesLost += next - m_nextIndex;
                m_nextIndex = next;
                m_wireFreeNs = 0;
                continue;
            }
            m_frame = m_generator.frame(m_nextIndex++);
            m_frameStartNs = startNs;
            m_delivered = 0;
            m_onWire = true;
        }
        const std::size_t arrived = arrivedBy(nowNs);
        if (arrived > m_delivered) {
            m_queue.append(m_frame.bytes, m_delivered, arrived - m_delivered);
            m_delivered = arrived;
        }
        if (m_delivered < m_frame.bytes.size()) {
            return;
        }
        m_onWire = false;
        m_wireFreeNs = frameEndNs();
        ++m_framesSent;
    }
}

std::string SimulatedLine::takeAll() {
    std::string result;
    result.swap(m_queue);
    return result;
}

bool SimulatedLine::finished() const {
    return m_timing.frameLimit >= 0 && m_nextIndex >= m_timing.frameLimit && !m_onWire &&
           m_queue.empty();
}

std::int64_t SimulatedLine::nextArrivalNs() const {
    if (m_onWire) {
        const std::size_t j = m_delivered; // the next byte to arrive
        // Byte j arrives (j + 1) character times after the frame starts, plus the pause for bytes
        // behind a split, matching arrivedBy.
        std::int64_t at = m_frameStartNs + static_cast<std::int64_t>(j + 1) * m_timing.byteNs;
        if (m_frame.splitAt != 0 && j >= m_frame.splitAt) {
            at += m_timing.splitPauseNs;
        }
        return at;
    }
    if (m_timing.frameLimit >= 0 && m_nextIndex >= m_timing.frameLimit) {
        return -1;
    }
    // For a frame not yet started, the first byte arrives one character time after the frame can
    // start.
    return std::max(m_generator.sendTimeNs(m_nextIndex), m_wireFreeNs) + m_timing.byteNs;
}

} // namespace kiru
