// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The sensor's running time split into the parts the display shows.

#include <cstdint>
#include <string>

namespace kiru {

struct SensorClock {
    std::int32_t milliseconds = 0; // 0..999
    std::int32_t seconds = 0;      // 0..59
    std::int32_t minutes = 0;      // 0..59
    std::int32_t hours = 0;        // hours modulo 60
};

SensorClock splitSensorTime(std::int32_t sensorTimeMs);

// Decimal text with one "0" in front of a single digit: 7 -> "07", 567 -> "567".
std::string twoDigit(std::uint16_t value);
std::string twoDigit(std::int32_t value);

} // namespace kiru
