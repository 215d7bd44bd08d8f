// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// A series' coordinates held compactly: every value comes back bit for bit, in the most
// compact form that can give it back, and the bytes per reading stay where they are.
#include "ui/graph/model/compact_values.h"
#include "ui/graph/model/point_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kiru {
namespace {

using Form = CompactValues::Form;

// Tests that CompactValues gives back each pushed double bit for bit while holding it in the form
// the test expects (Counting, Integers with a divisor, Doubles, or Shared for rows borrowed from
// an owner). They also test that a PointSeries over shared int32 rows matches one built point by
// point. Values are pushed one at a time, read back with at, and the form and divisor are checked
// only after the last push. Shared rows stay borrowed, with their owner kept alive, until a push
// forces a copy. Values are compared with sameBits, using memcmp, so minus zero and NaN must come
// back with their exact bits, which == could not check.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Consecutive values from first, one apart: counting(7, 3) gives 7, 8, 9.
std::vector<double> counting(double first, std::size_t count) {
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(first + static_cast<double>(i));
    return values;
}

// a is taken by value, so the caller's vector is untouched and the extended copy is returned.
std::vector<double> joined(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Values a chart meets, and the form that holds them; long enough to cross the chunks.
TEST(CompactValues, GivesBackEveryValueInTheMostCompactForm) {
    // A fixed seed keeps every case the same on each run.
    std::mt19937 rng(7);
    std::vector<double> distances;
    std::vector<double> seconds;
    std::int32_t ms = 1000;
    for (int i = 0; i < 40000; ++i) {
        // Whole distances from -500 up to 19499.
        distances.push_back(static_cast<double>(static_cast<std::int32_t>(rng() % 20000) - 500));
        // Steps of 9 to 12 ms, so each time in seconds is a whole number of ms over 1000; the case
        // below expects Integers with divisor 1000.
        ms += 9 + static_cast<std::int32_t>(rng() % 4);
        seconds.push_back(ms / 1000.0);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // One appended value can change the expected form: 0.83 is 830 over 1000, so distances move to
    // divisor 1000; 0.0001 needs finer than a millisecond, so seconds fall to Doubles.
    const struct {
        const char* what;
        std::vector<double> values;
        Form form;
        double divisor;
    } cases[] = {
        {"reading numbers", counting(1, 40000), Form::Counting, 1},
        {"the station's initial segment, then readings from 0", joined({50, 0}, counting(0, 40000)),
         Form::Counting, 1},
        {"a restart of the numbers early on", joined(counting(7, 10), counting(0, 100)),
         Form::Counting, 1},
        {"numbers that restart late", joined(counting(0, 100), counting(0, 100)), Form::Integers,
         1},
        {"distances", distances, Form::Integers, 1},
        {"sensor times in seconds", seconds, Form::Integers, 1000},
        {"distances, then a time in seconds", joined(distances, {0.83}), Form::Integers, 1000},
        {"a few values of any kind", {100.5, 0.25, 3e9, -7}, Form::Counting, 1},
        {"the 32-bit extremes", joined(distances, {2147483647.0, -2147483648.0}), Form::Integers,
         1},
        {"past 32 bits", joined(distances, {2147483648.0}), Form::Doubles, 1},
        {"integers too large for milliseconds, then a fraction", joined(distances, {3e6, 0.5}),
         Form::Doubles, 1},
        {"a tenth of a millisecond", joined(seconds, {0.0001}), Form::Doubles, 1},
        {"smoothed values", joined(distances, {100.5, 101.25, 1.0 / 3}), Form::Doubles, 1},
        {"minus zero", {1, 2, -0.0}, Form::Doubles, 1},
        {"minus zero first", {-0.0, 1}, Form::Doubles, 1},
        {"not a number", {1, nan, 3}, Form::Doubles, 1},
        {"infinities", {infinity, -infinity}, Form::Doubles, 1},
        {"numbers past 32 bits", counting(3e9, 40000), Form::Counting, 1},
    };
    for (const auto& c : cases) {
        CompactValues values;
        for (const double v : c.values)
            values.push(v);
        // ASSERT leaves the whole test at the first mismatch, so later cases are not reached.
        ASSERT_EQ(values.size(), c.values.size()) << c.what;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            ASSERT_TRUE(sameBits(values.at(i), c.values[i]))
                << c.what << " at " << i << ": " << values.at(i) << " for " << c.values[i];
        EXPECT_EQ(values.form(), c.form) << c.what;
        // The divisor is checked only in the Integers form.
        if (c.form == Form::Integers) {
            EXPECT_EQ(values.divisor(), c.divisor) << c.what;
        }
    }
}

TEST(CompactValues, SharedValuesAreCopiedOnceAddedToAndKeepTheirOwnerAlive) {
    auto owner = std::make_shared<std::vector<std::int32_t>>(std::vector<std::int32_t>{830, -5, 7});
    const std::weak_ptr<std::vector<std::int32_t>> watched = owner;
    CompactValues values;
    // Divisor 1000 turns the stored 830 into 0.83 when read back.
    values.share(*owner, 1000.0, owner);
    // Only the values' own reference can keep the vector alive from here on.
    owner.reset();
    ASSERT_FALSE(watched.expired()) << "the values let their owner go";
    EXPECT_EQ(values.form(), Form::Shared);
    // Borrowed rows count for nothing in memoryBytes.
    EXPECT_EQ(values.memoryBytes(), 0u);
    EXPECT_EQ(values.at(0), 0.83);
    // 0.5 is 500 over 1000, so the copy can stay Integers; copying drops the owner.
    values.push(0.5);
    EXPECT_EQ(values.form(), Form::Integers);
    EXPECT_TRUE(watched.expired()) << "a copy keeps the owner";
    const double expected[] = {0.83, -0.005, 0.007, 0.5};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(values.at(i), expected[i]) << i;
    // 1e-9 is no whole number of thousandths, so the values become Doubles; older values must
    // still read the same.
    values.push(1e-9);
    EXPECT_EQ(values.form(), Form::Doubles);
    EXPECT_EQ(values.at(4), 1e-9);
    EXPECT_EQ(values.at(0), 0.83);
}

// Readings shown without a copy are the series that adding them gives: points, runs,
// bounds and what the pyramid answers.
TEST(PointSeries, SharedReadingsAsAddedOneByOne) {
    // By number, x is i + 1; by time, x is the sensor's ms over 1000.
    for (const bool byTime : {false, true}) {
        const std::size_t count = 70000;
        auto rows =
            std::make_shared<std::pair<std::vector<std::int32_t>, std::vector<std::int32_t>>>();
        std::mt19937 rng(3);
        std::int32_t ms = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // At each 30000th reading the clock drops to 5 ms, so x goes back; with 70000 readings
            // this happens at 29999 and 59999.
            ms = i % 30000 == 29999 ? 5 : ms + 10; // the sensor's clock wrapped: a new run
            rows->first.push_back(ms);
            rows->second.push_back(static_cast<std::int32_t>(rng() % 9000));
        }
        PointSeries added;
        for (std::size_t i = 0; i < count; ++i)
            added.add(byTime ? rows->first[i] / 1000.0 : static_cast<double>(i + 1),
                      rows->second[i]);
        PointSeries shared;
        // Without xTimes the shared series must number the readings itself, as added does with i +
        // 1.
        PointSeries::SharedReadings readings;
        readings.values = rows->second;
        if (byTime)
            readings.xTimes = rows->first;
        readings.owner = rows;
        shared.share(readings, 3);
        const std::string what = byTime ? "by time" : "by number";
        ASSERT_EQ(shared.size(), count) << what;
        EXPECT_EQ(shared.runStarts(), added.runStarts()) << what;
        EXPECT_EQ(shared.bounds().minX, added.bounds().minX) << what;
        EXPECT_EQ(shared.bounds().maxX, added.bounds().maxX) << what;
        EXPECT_EQ(shared.bounds().minY, added.bounds().minY) << what;
        EXPECT_EQ(shared.bounds().maxY, added.bounds().maxY) << what;
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(shared.at(i).x, added.at(i).x) << what << " at " << i;
            ASSERT_EQ(shared.at(i).y, added.at(i).y) << what << " at " << i;
        }
        // 300 random ranges, first up to last, where last can equal count; the summaries must
        // agree exactly, sums included.
        for (int k = 0; k < 300; ++k) {
            const std::size_t a = rng() % (count + 1);
            const std::size_t b = rng() % (count + 1);
            const std::size_t first = std::min(a, b);
            const std::size_t last = std::max(a, b);
            const ValueSummary want = added.ySummary(first, last);
            const ValueSummary got = shared.ySummary(first, last);
            ASSERT_EQ(got.span.low, want.span.low) << what << " " << first << ".." << last;
            ASSERT_EQ(got.span.high, want.span.high) << what;
            ASSERT_EQ(got.sum, want.sum) << what;
            ASSERT_EQ(got.sumOfSquares, want.sumOfSquares) << what;
            ASSERT_EQ(shared.nearestY(first, last, 4321.0), added.nearestY(first, last, 4321.0))
                << what;
        }
        // Under two bytes a reading, while the two int32 rows take eight, so the rows are not
        // copied.
        EXPECT_LT(shared.memoryBytes(), 2 * count) << what << ": the rows are the owner's";
    }
}

// The bytes a series holds per reading, as the station and the viewer fill it: a regression
// in the compact forms or the pyramid shows here. Measured: 4.6, 8.6 and 0.6.
TEST(PointSeries, BytesPerReading) {
    // 2^20 readings, 1048576, so fixed costs barely move the per-reading figure.
    constexpr std::size_t count = std::size_t{1} << 20;
    auto rows = std::make_shared<std::pair<std::vector<std::int32_t>, std::vector<std::int32_t>>>();
    for (std::size_t i = 0; i < count; ++i) {
        rows->first.push_back(static_cast<std::int32_t>(1000 + 10 * i));
        // Values spread from 0 to 9972, all fitting an int32.
        rows->second.push_back(static_cast<std::int32_t>((i * 7919) % 9973));
    }
    const struct {
        const char* what;
        std::function<void(PointSeries&)> fill;
        double most;
    } cases[] = {
        {"the station's chart: reading numbers, distances",
         [&](PointSeries& s) {
             // The initial segment first, then reading numbers from 0, as the station draws them.
             s.add(50, 0);
             s.add(0, 0);
             for (std::size_t i = 0; i < count; ++i)
                 s.add(static_cast<double>(i), rows->second[i]);
         },
         5.0},
        {"the station's chart: sensor time",
         [&](PointSeries& s) {
             // Times of 1.00, 1.01, 1.02 s and so on: whole ms over 1000.
             for (std::size_t i = 0; i < count; ++i)
                 s.add(rows->first[i] / 1000.0, rows->second[i]);
         },
         9.0},
        {"the viewer: the file's rows shared",
         [&](PointSeries& s) {
             PointSeries::SharedReadings readings;
             readings.values = rows->second;
             readings.xTimes = rows->first;
             readings.owner = rows;
             s.share(readings);
         },
         1.0},
    };
    for (const auto& c : cases) {
        PointSeries series;
        c.fill(series);
        // The limits sit above the measured figures, so small drift passes but a lost compact form
        // does not.
        const double perReading = static_cast<double>(series.memoryBytes()) / count;
        EXPECT_LE(perReading, c.most) << c.what;
        // The figure goes into the test report, so it can be read even when the test passes.
        RecordProperty(std::string("bytes per reading, ") + c.what, std::to_string(perReading));
    }
}

} // namespace
} // namespace kiru
