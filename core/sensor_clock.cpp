// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "sensor_clock.h"

#include <charconv>

namespace kiru {

// Split sensor time: truncating division; hours are taken modulo 60.
SensorClock splitSensorTime(std::int32_t sensorTimeMs) {
    SensorClock clock;
    clock.milliseconds = sensorTimeMs % 1000;
    const std::int32_t wholeSeconds = sensorTimeMs / 1000;
    clock.seconds = wholeSeconds % 60;
    const std::int32_t wholeMinutes = wholeSeconds / 60;
    clock.minutes = wholeMinutes % 60;
    clock.hours = (wholeMinutes / 60) % 60;
    return clock;
}

// The two-digit rule: a single character gets one "0" in front.
std::string twoDigit(std::int32_t value) {
    char digits[12];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    std::string text(digits, result.ptr);
    if (text.size() == 1) {
        text.insert(text.begin(), '0');
    }
    return text;
}

std::string twoDigit(std::uint16_t value) {
    return twoDigit(static_cast<std::int32_t>(value));
}

} // namespace kiru
