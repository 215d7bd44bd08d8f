// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// What the chart tools read off a series: the points inside an x range, the point
// nearest to a position, and the statistics of the points in view, all through the
// series' pyramid, so that they cost O(log n) however many points the series holds.

#include "ui/graph/model/point_series.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kiru {

// Points [first, last) of a series.
struct PointRange {
    std::size_t first = 0;
    std::size_t last = 0;

    std::size_t size() const { return last - first; }
    friend bool operator==(const PointRange&, const PointRange&) = default;
};

// The points whose x lies in [low, high], one range per run of non-decreasing x that
// has any; O(log n) per run.
std::vector<PointRange> pointsWithXIn(const PointSeries& series, double low, double high);

// The sensor time of a point of a series, in milliseconds; NaN for a point that is no
// reading of the sensor.
using SensorTimeAt = std::function<double(std::size_t point)>;

// The ranges cut to the points from `first` on (the points before it are no readings).
std::vector<PointRange> pointsFrom(std::vector<PointRange> ranges, std::size_t first);

// The point from `first` on nearest to (x, y), with distances measured in units of xUnit
// and yUnit (the size of a pixel on either axis), to within one unit: pixel columns are
// searched outwards from x, each through the pyramid; O(log n) per column visited.
std::optional<std::size_t> nearestPoint(const PointSeries& series, double x, double y, double xUnit,
                                        double yUnit, std::size_t first = 0);

// The largest step between consecutive sensor times for each block of 64 points and
// each block of 4096, kept up to date with the series on demand: finds the jumps of the
// sensor clock above a threshold without reading every time.
class SensorTimeSteps {
public:
    // Catches up with the points added since the last call; starts over when the series
    // was cleared in between.
    void update(const PointSeries& series, const SensorTimeAt& timeAt);

    struct Jumps {
        std::size_t count = 0;
        double largest = 0.0;      // ms, 0 when there is none
        std::size_t largestAt = 0; // the point after the largest jump
    };
    // The steps time(i) - time(i - 1) for i in (first, last) larger than threshold.
    Jumps jumpsAbove(std::size_t first, std::size_t last, double threshold,
                     const SensorTimeAt& timeAt) const;

private:
    static constexpr std::size_t kBlockBits = 6;
    static constexpr std::size_t kSuperBits = 12;

    std::vector<double> m_blockLargest;
    std::vector<double> m_superLargest;
    std::size_t m_count = 0;
    std::uint64_t m_generation = 0;
};

struct SeriesStatistics {
    std::size_t count = 0;
    double minimum = 0.0;
    double maximum = 0.0;
    double mean = 0.0;
    double standardDeviation = 0.0; // of the population of the points in view
    // Sensor times, when the series has them: first and last time in view, the median
    // step between readings and the jumps of more than three median steps.
    bool hasTimes = false;
    double firstTime = 0.0;
    double lastTime = 0.0;
    double medianStep = 0.0;
    SensorTimeSteps::Jumps gaps;
};

// Statistics of the points in the ranges; the times (and steps, kept up to date by the
// caller) may be left out.
SeriesStatistics statisticsOf(const PointSeries& series, const std::vector<PointRange>& ranges,
                              const SensorTimeAt& timeAt = {},
                              const SensorTimeSteps* steps = nullptr);

// A clock reading as hours:minutes:seconds:milliseconds, e.g. "1:02:03:045"; negative
// times get a minus sign.
std::string clockText(double milliseconds);

} // namespace kiru
