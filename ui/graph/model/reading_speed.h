// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The speed of a recording: the change of distance per second of sensor time between
// neighbouring readings, or over the last `window` readings (the smoothing window), in
// distance units per second. Worked out reading by reading as the readings arrive, so that
// a long recording costs one step per new reading, never a pass over all of them.
//
// Invariants:
//   - every value is finite or NaN; NaN means "no speed here" and is drawn as a break;
//   - the first reading (and the first `window` readings) have no speed;
//   - a step whose sensor time goes back (t[k] < t[k - 1]: the clock restarted or jumped
//     back) gives no speed, and neither does any window that holds it; a step where the
//     clock stood (t[k] == t[k - 1]) has no speed of its own, but a longer window whose
//     time moved on bridges it;
//   - a step more than kGapFactor times the median of the last kRecentSteps forward steps
//     is a gap (readings lost, a pause): no speed across it, never the slope over the gap;
//   - the speed of reading k depends on readings k - window .. k and on the steps before
//     them only through that median, so appending readings never changes earlier speeds.

#include "ui/graph/model/reading_difference.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kiru {

class ReadingSpeed {
public:
    // A step longer than this many times the recent median step is a gap, as the
    // statistics count the jumps of the sensor clock.
    static constexpr double kGapFactor = 3.0;
    static constexpr std::size_t kRecentSteps = 5;
    // The largest window kept track of.
    static constexpr std::size_t kMaxWindow = 32;

    // The speed of row `row` of rows (distance units per second; NaN for none), over the
    // last `window` steps (1: the step from the reading before; 0 counts as 1, more than
    // kMaxWindow as kMaxWindow). Rows are taken in increasing order, each at most once:
    // a row that does not follow the one taken last starts afresh, as the first reading.
    double next(const ReadingRows& rows, std::size_t row, std::size_t window);
    // Forgets every row taken (a new recording).
    void reset();

private:
    // Whether a step of this many ms goes back or is a gap by the recent steps; then takes
    // a forward step in among them.
    bool takeStep(std::int64_t step);

    std::array<std::int64_t, kRecentSteps> m_recent{};
    std::size_t m_recentCount = 0;
    std::size_t m_recentNext = 0;
    // Bit i set: the step i steps back (0: the newest) went back in time or was a gap.
    std::uint64_t m_badSteps = 0;
    // Rows taken in a row, ending at m_lastRow.
    std::size_t m_taken = 0;
    std::size_t m_lastRow = 0;
};

// The speeds of every row of rows, as ReadingSpeed gives them one by one.
std::vector<double> readingSpeeds(const ReadingRows& rows, std::size_t window = 1);

} // namespace kiru
