// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/model/series_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kiru {

namespace {

// The first index in [from, to) whose x is not below `limit` (strictly above it when
// `strictly` is set), or `to`; x does not decrease inside [from, to).
std::size_t firstWithX(const PointSeries& series, std::size_t from, std::size_t to, double limit,
                       bool strictly) {
    while (from < to) {
        const std::size_t mid = from + (to - from) / 2;
        const double x = series.at(mid).x;
        if (strictly ? x > limit : x >= limit)
            to = mid;
        else
            from = mid + 1;
    }
    return from;
}

std::size_t runEnd(const PointSeries& series, std::size_t run) {
    const std::vector<std::size_t>& starts = series.runStarts();
    return run + 1 < starts.size() ? starts[run + 1] : series.size();
}

// Steps taken for the median: enough for a stable figure, few enough to stay instant.
constexpr std::size_t kMedianSamples = 2001;

double medianStep(std::size_t first, std::size_t last, const SensorTimeAt& timeAt) {
    if (last - first < 2)
        return std::numeric_limits<double>::quiet_NaN();
    const std::size_t steps = last - first - 1;
    const std::size_t samples = std::min(steps, kMedianSamples);
    std::vector<double> taken;
    taken.reserve(samples);
    for (std::size_t k = 0; k < samples; ++k) {
        // Step i is time(i) - time(i - 1), for i in (first, last), evenly spread.
        const std::size_t i = first + 1 + (samples == steps ? k : k * (steps - 1) / (samples - 1));
        const double step = timeAt(i) - timeAt(i - 1);
        if (!std::isnan(step))
            taken.push_back(step);
    }
    if (taken.empty())
        return std::numeric_limits<double>::quiet_NaN();
    const auto middle = taken.begin() + static_cast<std::ptrdiff_t>(taken.size() / 2);
    std::nth_element(taken.begin(), middle, taken.end());
    return *middle;
}

} // namespace

std::vector<PointRange> pointsWithXIn(const PointSeries& series, double low, double high) {
    std::vector<PointRange> ranges;
    const std::vector<std::size_t>& starts = series.runStarts();
    for (std::size_t run = 0; run < starts.size(); ++run) {
        const std::size_t end = runEnd(series, run);
        const std::size_t first = firstWithX(series, starts[run], end, low, false);
        const std::size_t last = firstWithX(series, first, end, high, true);
        if (first < last)
            ranges.push_back({first, last});
    }
    return ranges;
}

std::vector<PointRange> pointsFrom(std::vector<PointRange> ranges, std::size_t first) {
    std::erase_if(ranges, [first](const PointRange& range) { return range.last <= first; });
    for (PointRange& range : ranges)
        range.first = std::max(range.first, first);
    return ranges;
}

std::optional<std::size_t> nearestPoint(const PointSeries& series, double x, double y, double xUnit,
                                        double yUnit, std::size_t first) {
    if (first >= series.size() || !(xUnit > 0.0) || !(yUnit > 0.0))
        return std::nullopt;
    std::optional<std::size_t> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    const auto consider = [&](std::size_t i) {
        const double dx = (series.at(i).x - x) / xUnit;
        const double dy = (series.at(i).y - y) / yUnit;
        const double distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    };
    // Column k holds the points with x in [x + (k - 1/2) xUnit, x + (k + 1/2) xUnit). In
    // each column the point with the nearest y stands for it (at most a pixel further
    // than the column's nearest point); columns are visited outwards from the cursor's
    // until they lie further away than the best point found.
    const auto columnOf = [&](double px) { return std::floor((px - x) / xUnit + 0.5); };
    const auto edge = [&](double k) { return x + (k - 0.5) * xUnit; };
    const auto tooFar = [&](double k) {
        const double gap = std::abs(k) - 0.5;
        return gap > 0.0 && gap * gap >= bestDistance;
    };
    const std::vector<std::size_t>& starts = series.runStarts();
    for (std::size_t run = 0; run < starts.size(); ++run) {
        const std::size_t end = runEnd(series, run);
        if (end <= first)
            continue;
        const std::size_t begin = std::max(starts[run], first);
        const std::size_t inColumn = firstWithX(series, begin, end, edge(0), false);
        const std::size_t last = firstWithX(series, inColumn, end, edge(1), false);
        if (inColumn < last)
            consider(series.nearestY(inColumn, last, y));
        for (std::size_t i = last; i < end;) {
            const double k = std::max(1.0, columnOf(series.at(i).x));
            if (tooFar(k))
                break;
            const std::size_t columnEnd =
                std::max(i + 1, firstWithX(series, i, end, edge(k + 1), false));
            consider(series.nearestY(i, columnEnd, y));
            i = columnEnd;
        }
        for (std::size_t i = inColumn; i > begin;) {
            const double k = std::min(-1.0, columnOf(series.at(i - 1).x));
            if (tooFar(k))
                break;
            const std::size_t columnBegin =
                std::min(i - 1, firstWithX(series, begin, i, edge(k), false));
            consider(series.nearestY(columnBegin, i, y));
            i = columnBegin;
        }
    }
    return best;
}

void SensorTimeSteps::update(const PointSeries& series, const SensorTimeAt& timeAt) {
    if (series.generation() != m_generation || series.size() < m_count) {
        m_blockLargest.clear();
        m_superLargest.clear();
        m_count = 0;
        m_generation = series.generation();
    }
    const double none = -std::numeric_limits<double>::infinity();
    double previous = m_count > 0 ? timeAt(m_count - 1) : std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = m_count; i < series.size(); ++i) {
        const double time = timeAt(i);
        const double step = time - previous; // NaN where either time is missing
        previous = time;
        const std::size_t block = i >> kBlockBits;
        const std::size_t super = i >> kSuperBits;
        if (block == m_blockLargest.size())
            m_blockLargest.push_back(none);
        if (super == m_superLargest.size())
            m_superLargest.push_back(none);
        if (step > m_blockLargest[block])
            m_blockLargest[block] = step;
        if (step > m_superLargest[super])
            m_superLargest[super] = step;
    }
    m_count = series.size();
}

SensorTimeSteps::Jumps SensorTimeSteps::jumpsAbove(std::size_t first, std::size_t last,
                                                   double threshold,
                                                   const SensorTimeAt& timeAt) const {
    Jumps jumps;
    last = std::min(last, m_count);
    const auto take = [&](std::size_t i) {
        const double step = timeAt(i) - timeAt(i - 1);
        if (step > threshold) {
            ++jumps.count;
            if (step > jumps.largest) {
                jumps.largest = step;
                jumps.largestAt = i;
            }
        }
    };
    // Steps i in (first, last): whole blocks whose largest step is at most the threshold
    // are skipped, from the big blocks down.
    std::size_t i = first + 1;
    while (i < last) {
        const std::size_t super = i >> kSuperBits;
        const std::size_t superEnd = std::min(last, (super + 1) << kSuperBits);
        if (i == super << kSuperBits && superEnd == (super + 1) << kSuperBits &&
            !(m_superLargest[super] > threshold)) {
            i = superEnd;
            continue;
        }
        const std::size_t block = i >> kBlockBits;
        const std::size_t blockEnd = std::min(last, (block + 1) << kBlockBits);
        if (m_blockLargest[block] > threshold) {
            for (; i < blockEnd; ++i)
                take(i);
        }
        i = blockEnd;
    }
    return jumps;
}

SeriesStatistics statisticsOf(const PointSeries& series, const std::vector<PointRange>& ranges,
                              const SensorTimeAt& timeAt, const SensorTimeSteps* steps) {
    SeriesStatistics statistics;
    ValueSummary summary;
    for (const PointRange& range : ranges) {
        summary.take(series.ySummary(range.first, range.last));
        statistics.count += range.size();
    }
    if (statistics.count == 0)
        return statistics;
    const double n = static_cast<double>(statistics.count);
    statistics.minimum = summary.span.low;
    statistics.maximum = summary.span.high;
    statistics.mean = summary.sum / n;
    const double variance = summary.sumOfSquares / n - statistics.mean * statistics.mean;
    statistics.standardDeviation = variance > 0.0 ? std::sqrt(variance) : 0.0;

    if (!timeAt)
        return statistics;
    // The times of the readings in view, in the order they were added.
    bool any = false;
    for (const PointRange& range : ranges) {
        for (std::size_t i = range.first; i < range.last && !any; ++i) {
            if (!std::isnan(timeAt(i))) {
                statistics.firstTime = timeAt(i);
                any = true;
            }
        }
    }
    if (!any)
        return statistics;
    statistics.hasTimes = true;
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
        std::size_t i = range->last;
        while (i > range->first && std::isnan(timeAt(i - 1)))
            --i;
        if (i > range->first) {
            statistics.lastTime = timeAt(i - 1);
            break;
        }
    }
    // The median step of the longest range in view; jumps counted over all of them.
    const PointRange longest = *std::max_element(
        ranges.begin(), ranges.end(),
        [](const PointRange& a, const PointRange& b) { return a.size() < b.size(); });
    statistics.medianStep = medianStep(longest.first, longest.last, timeAt);
    if (steps && statistics.medianStep > 0.0) {
        for (const PointRange& range : ranges) {
            const SensorTimeSteps::Jumps jumps =
                steps->jumpsAbove(range.first, range.last, 3.0 * statistics.medianStep, timeAt);
            statistics.gaps.count += jumps.count;
            if (jumps.largest > statistics.gaps.largest) {
                statistics.gaps.largest = jumps.largest;
                statistics.gaps.largestAt = jumps.largestAt;
            }
        }
    }
    return statistics;
}

std::string clockText(double milliseconds) {
    if (std::isnan(milliseconds))
        return "-";
    const bool negative = milliseconds < 0;
    const long long total = std::llround(std::abs(milliseconds));
    char text[48];
    std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld:%03lld", negative ? "-" : "",
                  total / 3600000, total / 60000 % 60, total / 1000 % 60, total % 1000);
    return text;
}

} // namespace kiru
