// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "time_stamp.h"

#include <chrono>
#include <ctime>

namespace kiru {

// The local time of day; hundredths are the milliseconds divided by 10.
TimeOfDay currentTimeOfDay() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto milliseconds =
        duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    TimeOfDay stamp;
    stamp.hours = static_cast<std::uint16_t>(local.tm_hour);
    stamp.minutes = static_cast<std::uint16_t>(local.tm_min);
    // A leap second (tm_sec 60) is shown as 59.
    stamp.seconds = static_cast<std::uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    stamp.hundredths = static_cast<std::uint16_t>((milliseconds < 0 ? 0 : milliseconds) / 10);
    return stamp;
}

} // namespace kiru
