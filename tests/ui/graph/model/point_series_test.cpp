// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The point store behind every series: order, runs, bounds, range queries, memory.
#include "ui/graph/model/min_max_pyramid.h"
#include "ui/graph/model/point_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace kiru {
namespace {

ValueSpan bruteSpan(const std::vector<double>& values, std::size_t first, std::size_t last) {
    ValueSpan span;
    for (std::size_t i = first; i < last; ++i)
        span.take(values[i]);
    return span;
}

class PyramidQuery : public ::testing::TestWithParam<std::size_t> {};

// Every range of a few sizes around the block boundaries, and random ranges of a long
// sequence, against a plain scan.
TEST_P(PyramidQuery, MatchesScanOfTheValues) {
    const std::size_t count = GetParam();
    std::mt19937 rng(static_cast<unsigned>(count));
    std::uniform_real_distribution<double> value(-1000.0, 1000.0);
    std::vector<double> values;
    MinMaxPyramid pyramid;
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(std::round(value(rng)));
        pyramid.append(values.back());
    }
    const auto at = [&](std::size_t i) { return values[i]; };
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    if (count <= 600) {
        for (std::size_t first = 0; first <= count; ++first)
            for (std::size_t last = first; last <= count; ++last)
                ranges.emplace_back(first, last);
    } else {
        std::uniform_int_distribution<std::size_t> index(0, count);
        for (int k = 0; k < 3000; ++k) {
            std::size_t a = index(rng);
            std::size_t b = index(rng);
            ranges.emplace_back(std::min(a, b), std::max(a, b));
        }
        ranges.emplace_back(0, count);
        ranges.emplace_back(count - 1, count);
    }
    for (auto [first, last] : ranges) {
        const ValueSpan expected = bruteSpan(values, first, last);
        const ValueSpan actual = pyramid.query(first, last, at);
        ASSERT_EQ(actual.isEmpty(), expected.isEmpty()) << first << ".." << last;
        if (!expected.isEmpty()) {
            ASSERT_EQ(actual.low, expected.low) << first << ".." << last;
            ASSERT_EQ(actual.high, expected.high) << first << ".." << last;
        }
        // Sums of whole numbers are exact here.
        double sum = 0.0;
        double squares = 0.0;
        for (std::size_t i = first; i < last; ++i) {
            sum += values[i];
            squares += values[i] * values[i];
        }
        const ValueSummary summary = pyramid.summary(first, last, at);
        ASSERT_EQ(summary.sum, sum) << first << ".." << last;
        ASSERT_EQ(summary.sumOfSquares, squares) << first << ".." << last;
        ASSERT_EQ(summary.span.low, actual.low);
        ASSERT_EQ(summary.span.high, actual.high);
    }
    // The nearest value to random targets, inside and outside the values' span.
    std::uniform_real_distribution<double> target(-1200.0, 1200.0);
    for (std::size_t k = 0; k < std::min<std::size_t>(ranges.size(), 2000); ++k) {
        const auto [first, last] =
            ranges[k * ranges.size() / std::min<std::size_t>(ranges.size(), 2000)];
        const double t = target(rng);
        const std::size_t found = pyramid.nearest(first, last, t, at);
        if (first == last) {
            ASSERT_EQ(found, last);
            continue;
        }
        double best = INFINITY;
        for (std::size_t i = first; i < last; ++i)
            best = std::min(best, std::abs(values[i] - t));
        ASSERT_GE(found, first);
        ASSERT_LT(found, last);
        ASSERT_EQ(std::abs(values[found] - t), best) << first << ".." << last << " to " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PyramidQuery,
                         ::testing::Values(std::size_t{1}, std::size_t{8}, std::size_t{17},
                                           std::size_t{64}, std::size_t{65}, std::size_t{513},
                                           std::size_t{300000}),
                         [](const auto& info) { return "n" + std::to_string(info.param); });

TEST(PointSeries, KeepsEveryPointInOrderWithEqualXSideBySide) {
    PointSeries series;
    const std::vector<SeriesPoint> added{{50, 0}, {0, 0}, {0, 7}, {0, 7}, {3, -2}, {1, 4}};
    for (const SeriesPoint& p : added)
        series.add(p.x, p.y);
    ASSERT_EQ(series.size(), added.size());
    for (std::size_t i = 0; i < added.size(); ++i) {
        EXPECT_EQ(series.at(i).x, added[i].x);
        EXPECT_EQ(series.at(i).y, added[i].y);
    }
    // A new run starts wherever x goes back.
    EXPECT_EQ(series.runStarts(), (std::vector<std::size_t>{0, 1, 5}));
    const SeriesBounds& b = series.bounds();
    EXPECT_FALSE(b.empty);
    EXPECT_EQ(b.minX, 0);
    EXPECT_EQ(b.maxX, 50);
    EXPECT_EQ(b.minY, -2);
    EXPECT_EQ(b.maxY, 7);
}

TEST(PointSeries, ClearForgetsPointsRunsBoundsAndMemory) {
    PointSeries series;
    for (int i = 0; i < 200000; ++i)
        series.add(i % 1000, i);
    series.clear();
    EXPECT_EQ(series.size(), 0u);
    EXPECT_TRUE(series.runStarts().empty());
    EXPECT_TRUE(series.bounds().empty);
    EXPECT_LT(series.memoryBytes(), 1024u);
    series.add(-5, 3);
    EXPECT_EQ(series.runStarts(), (std::vector<std::size_t>{0}));
    EXPECT_EQ(series.bounds().minX, -5);
    EXPECT_EQ(series.ySpan(0, 1).low, 3);
}

// Queries cross the chunk boundaries of the point store.
TEST(PointSeries, YSpanAcrossChunks) {
    PointSeries series;
    const std::size_t count = 200000;
    for (std::size_t i = 0; i < count; ++i)
        series.add(static_cast<double>(i), static_cast<double>((i * 7919) % 100003));
    for (auto [first, last] : std::vector<std::pair<std::size_t, std::size_t>>{
             {65530, 65541}, {0, count}, {65536, 131072}, {131071, 131073}, {199999, 200000}}) {
        ValueSpan expected;
        for (std::size_t i = first; i < last; ++i)
            expected.take(series.at(i).y);
        const ValueSpan actual = series.ySpan(first, last);
        EXPECT_EQ(actual.low, expected.low) << first;
        EXPECT_EQ(actual.high, expected.high) << first;
    }
}

// At most 24 bytes per point, pyramid included, for long and short series.
TEST(PointSeries, MemoryPerPoint) {
    for (std::size_t count : {std::size_t{1000}, std::size_t{100000}, std::size_t{3000000}}) {
        PointSeries series;
        for (std::size_t i = 0; i < count; ++i)
            series.add(static_cast<double>(i), static_cast<double>(i % 977));
        const double perPoint = static_cast<double>(series.memoryBytes()) / count;
        EXPECT_LE(perPoint, 24.0) << count << " points";
    }
}

// A series built at once, on one thread or several, is the series that adding the same
// points one by one gives: points, runs, bounds, every pyramid answer, and what adding more
// points afterwards makes of it. The sizes lie around the pyramid's blocks and the chunks.
TEST(PointSeries, BuiltAtOnceAsAddedOneByOne) {
    const std::size_t sizes[] = {0,    1,     7,     8,     9,     4095,   4096,
                                 4097, 16383, 16384, 16385, 70000, 266'000};
    for (const std::size_t count : sizes) {
        for (const unsigned threads : {1u, 3u}) {
            std::mt19937 rng(static_cast<unsigned>(count));
            std::vector<SeriesPoint> points;
            double x = 0;
            for (std::size_t i = 0; i < count; ++i) {
                x = rng() % 50 == 0 ? x - 3 : x + 1; // now and then a new run
                points.push_back(
                    {x, std::round(std::uniform_real_distribution<double>(-1e3, 1e3)(rng))});
            }
            PointSeries added;
            for (const SeriesPoint& p : points)
                added.add(p.x, p.y);
            PointSeries built;
            built.add(5, 5); // replaced
            built.assign(
                count,
                [&](std::size_t first, std::span<SeriesPoint> out) {
                    std::copy_n(points.begin() + static_cast<std::ptrdiff_t>(first), out.size(),
                                out.begin());
                },
                threads);
            const auto same = [&](const char* when) {
                const std::string what = std::to_string(count) + " points, " +
                                         std::to_string(threads) + " threads, " + when;
                ASSERT_EQ(built.size(), added.size()) << what;
                ASSERT_EQ(built.runStarts(), added.runStarts()) << what;
                ASSERT_EQ(built.bounds().empty, added.bounds().empty) << what;
                EXPECT_EQ(built.bounds().minX, added.bounds().minX) << what;
                EXPECT_EQ(built.bounds().maxX, added.bounds().maxX) << what;
                EXPECT_EQ(built.bounds().minY, added.bounds().minY) << what;
                EXPECT_EQ(built.bounds().maxY, added.bounds().maxY) << what;
                for (std::size_t i = 0; i < added.size(); ++i) {
                    ASSERT_EQ(built.at(i).x, added.at(i).x) << what << " at " << i;
                    ASSERT_EQ(built.at(i).y, added.at(i).y) << what << " at " << i;
                }
                std::uniform_int_distribution<std::size_t> index(0, added.size());
                for (int k = 0; k < 400; ++k) {
                    const std::size_t a = index(rng);
                    const std::size_t b = index(rng);
                    const std::size_t first = std::min(a, b);
                    const std::size_t last = k == 0 ? added.size() : std::max(a, b);
                    const ValueSummary want = added.ySummary(first, last);
                    const ValueSummary got = built.ySummary(first, last);
                    ASSERT_EQ(got.span.low, want.span.low) << what << " " << first << ".." << last;
                    ASSERT_EQ(got.span.high, want.span.high) << what;
                    ASSERT_EQ(got.sum, want.sum) << what;
                    ASSERT_EQ(got.sumOfSquares, want.sumOfSquares) << what;
                    ASSERT_EQ(built.nearestY(first, last, 17.0), added.nearestY(first, last, 17.0))
                        << what;
                }
            };
            same("built");
            // More points behind: the incomplete blocks and the last chunk carry on.
            for (std::size_t i = 0; i < 5000; ++i) {
                const double y = static_cast<double>(rng() % 2000) - 1000.0;
                added.add(static_cast<double>(i % 700), y);
                built.add(static_cast<double>(i % 700), y);
            }
            same("then added to");
        }
    }
}

} // namespace
} // namespace kiru
