// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/model/reading_speed.h"

#include <algorithm>
#include <limits>

namespace kiru {

void ReadingSpeed::reset() {
    *this = ReadingSpeed{};
}

bool ReadingSpeed::takeStep(std::int64_t step) {
    if (step < 0)
        return true; // the clock went back (a restart, a jump)
    if (step == 0)
        return false; // the clock stood: no speed of its own, but a window may bridge it
    bool gap = false;
    if (m_recentCount >= 3) {
        std::array<std::int64_t, kRecentSteps> sorted = m_recent;
        const auto end = sorted.begin() + static_cast<std::ptrdiff_t>(m_recentCount);
        const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(m_recentCount / 2);
        std::nth_element(sorted.begin(), middle, end);
        gap = static_cast<double>(step) > kGapFactor * static_cast<double>(*middle);
    }
    // Gaps count among the recent steps too: after a change of the recording period the
    // median follows within a few readings.
    m_recent[m_recentNext] = step;
    m_recentNext = (m_recentNext + 1) % kRecentSteps;
    m_recentCount = std::min(m_recentCount + 1, kRecentSteps);
    return gap;
}

double ReadingSpeed::next(const ReadingRows& rows, std::size_t row, std::size_t window) {
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    if (row >= rows.size())
        return none;
    window = std::clamp<std::size_t>(window, 1, kMaxWindow);
    if (m_taken == 0 || row != m_lastRow + 1) {
        reset();
        m_taken = 1;
        m_lastRow = row;
        return none;
    }
    const std::int64_t step = std::int64_t{rows.sensorTimes[row]} - rows.sensorTimes[row - 1];
    m_badSteps = (m_badSteps << 1) | (takeStep(step) ? 1u : 0u);
    ++m_taken;
    m_lastRow = row;
    if (m_taken <= window)
        return none;
    const std::uint64_t steps = window >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << window) - 1;
    if ((m_badSteps & steps) != 0)
        return none;
    const std::int64_t time = std::int64_t{rows.sensorTimes[row]} - rows.sensorTimes[row - window];
    if (time <= 0)
        return none;
    const std::int64_t distance = std::int64_t{rows.distances[row]} - rows.distances[row - window];
    return static_cast<double>(distance) * 1000.0 / static_cast<double>(time);
}

std::vector<double> readingSpeeds(const ReadingRows& rows, std::size_t window) {
    std::vector<double> speeds;
    speeds.reserve(rows.size());
    ReadingSpeed speed;
    for (std::size_t row = 0; row < rows.size(); ++row)
        speeds.push_back(speed.next(rows, row, window));
    return speeds;
}

} // namespace kiru
