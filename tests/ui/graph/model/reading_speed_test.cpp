// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The speed curve against speeds worked out by hand over the rows: steady readings, steps
// of the target, a jittering clock, a clock that stands or goes back, a gap, one reading,
// and the speed over a smoothing window; and the incremental working against one pass.
#include "ui/graph/model/reading_speed.h"

#include "ui/graph/model/m4_reduction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace kiru {
namespace {

constexpr double none = std::numeric_limits<double>::quiet_NaN();

struct Case {
    std::string name;
    std::vector<std::int32_t> times;
    std::vector<std::int32_t> distances;
    std::size_t window;
    std::vector<double> expected; // NaN: no speed (a break)
};

std::vector<Case> cases() {
    return {
        {"steady", {1000, 1100, 1200, 1300}, {50, 52, 54, 56}, 1, {none, 20.0, 20.0, 20.0}},
        {"steps of the target",
         {1000, 1250, 1500, 1750, 2000},
         {100, 100, 150, 150, 100},
         1,
         {none, 0.0, 200.0, 0.0, -200.0}},
        // 330 ms nominal; the sensor's clock reads a few ms early or late.
        {"jittering clock",
         {1000, 1331, 1659, 1990, 2320},
         {200, 210, 220, 230, 240},
         1,
         {none, 10000.0 / 331, 10000.0 / 328, 10000.0 / 331, 10000.0 / 330}},
        // The same reading time twice, then a restart of the sensor (its clock back near 0):
        // no speed for those steps, never an infinity or a spike; the next steps count again.
        {"clock stands, then goes back",
         {1000, 1100, 1100, 1200, 150, 250, 350},
         {10, 20, 30, 40, 50, 60, 70},
         1,
         {none, 100.0, none, 100.0, none, 100.0, 100.0}},
        // Readings every 100 ms, then 5 s without any: no slope across the gap.
        {"gap",
         {0, 100, 200, 300, 400, 5400, 5500, 5600},
         {0, 1, 2, 3, 4, 500, 501, 502},
         1,
         {none, 10.0, 10.0, 10.0, 10.0, none, 10.0, 10.0}},
        {"one reading", {830}, {148}, 1, {none}},
        // Over three steps: (d[k] - d[k-3]) / (t[k] - t[k-3]); a clock standing still for
        // one step inside the window is bridged by the others, a step back is not.
        {"window of three",
         {0, 100, 100, 300, 400, 500, 450, 550, 650, 750},
         {0, 10, 20, 30, 40, 50, 60, 70, 80, 90},
         3,
         {none, none, none, 100.0, 100.0, 75.0, none, none, none, 100.0}},
        {"window longer than the recording", {0, 100}, {0, 10}, 4, {none, none}},
        // Distances at both ends of the 32-bit range: the difference does not overflow.
        {"extreme distances", {0, 1000}, {-2147483647 - 1, 2147483647}, 1, {none, 4294967295.0}},
    };
}

TEST(ReadingSpeed, MatchesTheSpeedsWorkedOutByHand) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<double> speeds = readingSpeeds({c.times, c.distances}, c.window);
        ASSERT_EQ(speeds.size(), c.expected.size());
        for (std::size_t k = 0; k < speeds.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_FALSE(std::isinf(speeds[k]));
            if (std::isnan(c.expected[k]))
                EXPECT_TRUE(std::isnan(speeds[k])) << speeds[k];
            else
                EXPECT_NEAR(speeds[k], c.expected[k], 1e-9 * std::abs(c.expected[k]));
        }
    }
}

TEST(ReadingSpeed, AdaptsToANewRecordingPeriodAfterAFewReadings) {
    // 10 ms between readings, then 100 ms: the first longer steps read as gaps, then the
    // recent median has followed and the speed is there again.
    std::vector<std::int32_t> times;
    std::vector<std::int32_t> distances;
    for (int i = 0; i < 10; ++i)
        times.push_back(10 * i);
    for (int i = 1; i <= 10; ++i)
        times.push_back(90 + 100 * i);
    for (std::size_t i = 0; i < times.size(); ++i)
        distances.push_back(static_cast<std::int32_t>(times[i]));
    const std::vector<double> speeds = readingSpeeds({times, distances});
    std::size_t breaks = 0;
    for (std::size_t k = 10; k < speeds.size(); ++k)
        breaks += std::isnan(speeds[k]) ? 1 : 0;
    EXPECT_GE(breaks, 1u);
    EXPECT_LE(breaks, ReadingSpeed::kRecentSteps / 2 + 1);
    EXPECT_DOUBLE_EQ(speeds.back(), 1000.0);
}

// As the station gets them: a few rows at a time, with a new row count each time. The
// speeds are those of one pass over the whole recording, and a row that does not follow
// the last one starts afresh.
TEST(ReadingSpeed, IncrementalWorkingGivesTheSpeedsOfOnePass) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> jitter(-3, 3);
    std::uniform_int_distribution<int> move(-20, 20);
    std::vector<std::int32_t> times{1000};
    std::vector<std::int32_t> distances{300};
    for (int i = 1; i < 5000; ++i) {
        const int step = i % 997 == 0 ? -500 : (i % 1499 == 0 ? 20000 : 330 + jitter(rng));
        times.push_back(times.back() + step);
        distances.push_back(distances.back() + move(rng));
    }
    for (const std::size_t window : {1u, 2u, 4u}) {
        SCOPED_TRACE(window);
        const std::vector<double> whole = readingSpeeds({times, distances}, window);
        ReadingSpeed speed;
        std::size_t row = 0;
        for (std::size_t available = 1; row < times.size(); available += 1 + available % 7) {
            const ReadingRows rows{std::span(times).first(std::min(available, times.size())),
                                   std::span(distances).first(std::min(available, times.size()))};
            for (; row < rows.size(); ++row) {
                const double v = speed.next(rows, row, window);
                ASSERT_EQ(std::isnan(v), std::isnan(whole[row])) << row;
                if (!std::isnan(v)) {
                    ASSERT_EQ(v, whole[row]) << row;
                }
            }
        }
    }
    // Starting over at an earlier row: no speed for it, as for a first reading.
    ReadingSpeed speed;
    const ReadingRows rows{times, distances};
    for (std::size_t row = 0; row < 10; ++row)
        speed.next(rows, row, 1);
    EXPECT_TRUE(std::isnan(speed.next(rows, 3, 1)));
    EXPECT_FALSE(std::isnan(speed.next(rows, 4, 1)));
}

// The speed's points without a speed (NaN) break the drawn line, reduced or not, and the
// pyramid's sums leave them out as its spans do.
TEST(ReadingSpeed, PointsWithoutASpeedBreakTheLine) {
    PointSeries series;
    for (int i = 0; i < 4000; ++i)
        series.add(i, i % 1000 == 500 || i == 0 ? none : 10.0 + i % 7);
    const DeviceMapping fewColumns{{0.0, 0.1}, {0.0, 1.0}};   // ten points per column
    const DeviceMapping manyColumns{{0.0, 10.0}, {0.0, 1.0}}; // ten columns per point
    for (const DeviceMapping& mapping : {fewColumns, manyColumns}) {
        DevicePath path;
        reduceToColumns(series, mapping, -10.0, 1e6, path);
        for (const DevicePoint& p : path.points)
            ASSERT_TRUE(std::isfinite(p.y));
        if (mapping.x.scale > 1.0) {
            // No segment spans a break: the ends of every segment lie on the same side.
            std::size_t begin = 0;
            for (const std::size_t end : path.polylineEnds) {
                for (std::size_t k = begin + 1; k < end; ++k) {
                    const double a = path.points[k - 1].x / mapping.x.scale;
                    const double b = path.points[k].x / mapping.x.scale;
                    for (const double gap : {500.0, 1500.0, 2500.0, 3500.0})
                        ASSERT_FALSE(a < gap && b > gap) << a << " to " << b;
                }
                begin = end;
            }
        }
    }
    const ValueSummary summary = series.ySummary(0, series.size());
    EXPECT_TRUE(std::isfinite(summary.sum));
    EXPECT_EQ(summary.span.low, 10.0);
    EXPECT_EQ(summary.span.high, 16.0);
}

} // namespace
} // namespace kiru
