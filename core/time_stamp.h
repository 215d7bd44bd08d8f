// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Time-of-day stamps written into the data file.

#include <cstdint>

namespace kiru {

struct TimeOfDay {
    std::uint16_t hours = 0;      // 0..23
    std::uint16_t minutes = 0;    // 0..59
    std::uint16_t seconds = 0;    // 0..59
    std::uint16_t hundredths = 0; // 0..99, milliseconds / 10
};

// The local time of day from the system clock.
TimeOfDay currentTimeOfDay();

} // namespace kiru
