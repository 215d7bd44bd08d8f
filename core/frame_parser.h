// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Cuts the first frame out of received bytes into a reading and tests it for plausibility.

#include <cstdint>
#include <string>
#include <string_view>

namespace kiru {

// Result of reading an integer text: the value (0 when it fails) and the 1-based position of
// the byte at which reading failed (0 on success).
struct Conversion {
    std::int32_t value;
    std::uint16_t errorPos;
};

// Reads an optionally signed integer with an optional base prefix ("$", "%", "&", "x", "0x").
// A value outside the signed 32-bit range fails at the byte where it left the range.
Conversion convertInteger(std::string_view text);

// The reading of one frame: the texts cut out of it, their values and the verdict of the
// plausibility test (time above 110 ms and distance above 5).
struct FrameReading {
    bool accepted;
    std::int32_t distance;
    std::int32_t sensorTimeMs;
    std::string distanceText;
    std::string timeText;
    std::uint16_t conversionErrorPos = 0; // error position of the time conversion
    // 1-based positions of the markers the reading was cut at; 0 = not found.
    std::int64_t startMarkerPos = 0; // the "YY" nearest before the time marker
    std::int64_t timeMarkerPos = 0;  // the first "T" that has a "YY" before it
    std::int64_t endMarkerPos = 0;   // the first "E" after the time marker
};

// The reading comes from the first "T" that has a "YY" before it: the distance text stands
// between the nearest "YY" before that "T" and the "T", the time text between the "T" and
// the first "E" after it. Anything else gives no reading (empty texts convert to 0, which
// the plausibility test rejects).
FrameReading parseFirstFrame(std::string_view chunk);

// The plausibility test on its own.
constexpr bool isPlausible(std::int32_t sensorTimeMs, std::int32_t distance) {
    return sensorTimeMs > 110 && distance > 5;
}

} // namespace kiru
