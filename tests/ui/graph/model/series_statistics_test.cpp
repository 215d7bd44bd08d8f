// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// What the chart tools read off a series, against direct computations on random data:
// the points in an x range, the nearest point, the statistics and the clock text.
#include "ui/graph/model/series_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace kiru {
namespace {

// A series of readings at x = 0, 1, 2, ... with sensor times every `step` ms, and a few
// jumps of the sensor clock; x goes back to 0 once (a second run), as after Clear GRAPH.
struct Recording {
    PointSeries series;
    std::vector<double> times;

    Recording(std::size_t count, unsigned seed, std::size_t secondRunAt) {
        std::mt19937 rng(seed);
        std::normal_distribution<double> noise(0.0, 40.0);
        std::uniform_int_distribution<int> jitter(-3, 3);
        std::uniform_int_distribution<int> jump(0, 499);
        double level = 1500.0;
        double time = 830.0;
        for (std::size_t i = 0; i < count; ++i) {
            level += noise(rng) / 10;
            const double x = static_cast<double>(i < secondRunAt ? i : i - secondRunAt);
            series.add(x, std::round(level + noise(rng)));
            time += 330 + jitter(rng) + (jump(rng) == 0 ? 2000 + 10 * jump(rng) : 0);
            times.push_back(time);
        }
    }
    SensorTimeAt timeAt() const {
        return [this](std::size_t i) { return times[i]; };
    }
};

TEST(PointsWithXIn, OneRangePerRunHoldingExactlyThePointsInside) {
    const Recording r(5000, 1, 3000);
    struct Case {
        double low, high;
    };
    for (const Case c : {Case{0, 4999}, Case{100.5, 200.5}, Case{1999, 2100}, Case{-10, -1},
                         Case{2500, 2500}, Case{3100, 1e9}}) {
        std::vector<PointRange> expected;
        for (std::size_t i = 0; i < r.series.size(); ++i) {
            const double x = r.series.at(i).x;
            if (x < c.low || x > c.high)
                continue;
            if (!expected.empty() && expected.back().last == i && r.series.at(i - 1).x <= x)
                ++expected.back().last;
            else
                expected.push_back({i, i + 1});
        }
        EXPECT_EQ(pointsWithXIn(r.series, c.low, c.high), expected) << c.low << ".." << c.high;
    }
}

// The nearest point in pixel units, against trying every point, on a sparse series (one
// point per few pixels) and a dense one (thousands of points per pixel column).
// Only the points from `first` on count (the points before are no readings).
TEST(NearestPoint, MatchesTryingEveryPoint) {
    struct Case {
        const char* name;
        std::size_t count;
        double xUnit, yUnit;
        std::size_t first;
    };
    for (const Case c : {Case{"sparse", 300, 0.25, 5.0, 0}, Case{"dense", 200000, 900.0, 2.0, 0},
                         Case{"dense with runs", 120000, 400.0, 1.0, 0},
                         Case{"sparse, from point 2 on", 300, 0.25, 5.0, 2},
                         Case{"from inside the first run", 120000, 400.0, 1.0, 1000},
                         Case{"from inside the second run", 120000, 400.0, 1.0, 80010}}) {
        SCOPED_TRACE(c.name);
        const Recording r(c.count, 7, c.count * 2 / 3);
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> x(-5.0, static_cast<double>(c.count));
        std::uniform_real_distribution<double> y(1000.0, 2000.0);
        for (int k = 0; k < 200; ++k) {
            const double qx = x(rng);
            const double qy = y(rng);
            double bestDistance = INFINITY;
            for (std::size_t i = c.first; i < r.series.size(); ++i) {
                const double dx = (r.series.at(i).x - qx) / c.xUnit;
                const double dy = (r.series.at(i).y - qy) / c.yUnit;
                bestDistance = std::min(bestDistance, dx * dx + dy * dy);
            }
            const std::optional<std::size_t> found =
                nearestPoint(r.series, qx, qy, c.xUnit, c.yUnit, c.first);
            ASSERT_TRUE(found.has_value());
            EXPECT_GE(*found, c.first);
            const double dx = (r.series.at(*found).x - qx) / c.xUnit;
            const double dy = (r.series.at(*found).y - qy) / c.yUnit;
            // Inside a pixel column the search goes by y alone: at most one column's
            // width further than the true nearest.
            EXPECT_LE(std::sqrt(dx * dx + dy * dy), std::sqrt(bestDistance) + 1.0)
                << "at " << qx << "," << qy;
        }
    }
    EXPECT_FALSE(nearestPoint(PointSeries{}, 0, 0, 1, 1).has_value());
    PointSeries two;
    two.add(50, 0);
    two.add(0, 0);
    EXPECT_FALSE(nearestPoint(two, 0, 0, 1, 1, 2).has_value());
}

TEST(PointsFrom, CutsTheRangesToThePointsFromFirstOn) {
    const std::vector<PointRange> ranges{{0, 5}, {7, 9}, {12, 20}};
    struct Case {
        std::size_t first;
        std::vector<PointRange> expected;
    };
    for (const Case& c :
         {Case{0, ranges}, Case{2, {{2, 5}, {7, 9}, {12, 20}}}, Case{5, {{7, 9}, {12, 20}}},
          Case{8, {{8, 9}, {12, 20}}}, Case{19, {{19, 20}}}, Case{20, {}}}) {
        EXPECT_EQ(pointsFrom(ranges, c.first), c.expected) << c.first;
    }
}

// Statistics of random ranges against a direct computation over the same points.
TEST(SeriesStatistics, MatchDirectComputation) {
    const Recording r(300000, 5, 200000);
    SensorTimeSteps steps;
    steps.update(r.series, r.timeAt());
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> x(-100.0, 200100.0);
    for (int k = 0; k < 40; ++k) {
        double low = x(rng);
        double high = k == 0 ? 1e9 : x(rng);
        if (low > high)
            std::swap(low, high);
        const std::vector<PointRange> ranges = pointsWithXIn(r.series, low, high);
        const SeriesStatistics s = statisticsOf(r.series, ranges, r.timeAt(), &steps);

        std::vector<double> ys;
        std::vector<double> stepsInView;
        std::vector<std::size_t> points;
        for (const PointRange& range : ranges)
            for (std::size_t i = range.first; i < range.last; ++i) {
                ys.push_back(r.series.at(i).y);
                points.push_back(i);
                if (i > range.first)
                    stepsInView.push_back(r.times[i] - r.times[i - 1]);
            }
        ASSERT_EQ(s.count, ys.size());
        if (ys.empty())
            continue;
        double sum = 0.0;
        for (double y : ys)
            sum += y;
        const double mean = sum / ys.size();
        double squares = 0.0;
        for (double y : ys)
            squares += (y - mean) * (y - mean);
        EXPECT_EQ(s.minimum, *std::min_element(ys.begin(), ys.end()));
        EXPECT_EQ(s.maximum, *std::max_element(ys.begin(), ys.end()));
        EXPECT_NEAR(s.mean, mean, 1e-9 * std::abs(mean));
        EXPECT_NEAR(s.standardDeviation, std::sqrt(squares / ys.size()), 1e-6);
        ASSERT_TRUE(s.hasTimes);
        EXPECT_EQ(s.firstTime, r.times[points.front()]);
        EXPECT_EQ(s.lastTime, r.times[points.back()]);
        // The jumps above three median steps, counted directly with the same median.
        ASSERT_GT(s.medianStep, 320.0);
        ASSERT_LT(s.medianStep, 340.0);
        std::size_t gaps = 0;
        double largest = 0.0;
        for (double step : stepsInView)
            if (step > 3 * s.medianStep) {
                ++gaps;
                largest = std::max(largest, step);
            }
        EXPECT_EQ(s.gaps.count, gaps);
        EXPECT_EQ(s.gaps.largest, largest);
    }
}

TEST(SeriesStatistics, MedianStepIsExactForShortViewsAndStepsFollowAClear) {
    PointSeries series;
    std::vector<double> times{0, 10, 20, 30, 100, 110, 120}; // one jump of 70
    for (std::size_t i = 0; i < times.size(); ++i)
        series.add(static_cast<double>(i), 5.0);
    const SensorTimeAt timeAt = [&](std::size_t i) { return times[i]; };
    SensorTimeSteps steps;
    steps.update(series, timeAt);
    SeriesStatistics s = statisticsOf(series, {{0, series.size()}}, timeAt, &steps);
    EXPECT_EQ(s.medianStep, 10.0);
    EXPECT_EQ(s.gaps.count, 1u);
    EXPECT_EQ(s.gaps.largest, 70.0);
    EXPECT_EQ(s.gaps.largestAt, 4u);
    EXPECT_EQ(s.standardDeviation, 0.0);

    // After a clear the steps start over, even with as many points as before.
    series.clear();
    times = {0, 10, 20, 30, 40, 50, 60};
    for (std::size_t i = 0; i < times.size(); ++i)
        series.add(static_cast<double>(i), 5.0);
    steps.update(series, timeAt);
    s = statisticsOf(series, {{0, series.size()}}, timeAt, &steps);
    EXPECT_EQ(s.gaps.count, 0u);

    // Points without a time (NaN) are left out of the times and the steps.
    times = {NAN, 10, 20, 30, 40, 50, NAN};
    series.clear();
    for (std::size_t i = 0; i < times.size(); ++i)
        series.add(static_cast<double>(i), 5.0);
    steps.update(series, timeAt);
    s = statisticsOf(series, {{0, series.size()}}, timeAt, &steps);
    EXPECT_EQ(s.firstTime, 10.0);
    EXPECT_EQ(s.lastTime, 50.0);
    EXPECT_EQ(s.medianStep, 10.0);
    EXPECT_EQ(s.gaps.count, 0u);
}

TEST(ClockText, HoursMinutesSecondsMilliseconds) {
    struct Case {
        double ms;
        const char* text;
    };
    for (const Case c : {Case{0, "0:00:00:000"}, Case{830, "0:00:00:830"},
                         Case{3723045, "1:02:03:045"}, Case{-1500, "-0:00:01:500"}, Case{NAN, "-"}})
        EXPECT_EQ(clockText(c.ms), c.text) << c.ms;
}

} // namespace
} // namespace kiru
