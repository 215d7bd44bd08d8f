// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The points of one chart series in the order they were added, with what a repaint
// needs to reduce them quickly: the runs of non-decreasing x (inside a run the points
// of one pixel column lie next to each other), a min/max pyramid over y, and the
// bounding box of all points.
//
// Each coordinate is held as compactly as its values allow (CompactValues): the points of
// a recording cost four bytes for the distance, none for a reading number as x and four
// for a sensor time; readings another owner holds already are shown without a copy.

#include "ui/graph/model/compact_values.h"
#include "ui/graph/model/min_max_pyramid.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace kiru {

struct SeriesPoint {
    double x;
    double y;
};

struct SeriesBounds {
    bool empty = true;
    double minX = 0.0;
    double maxX = 0.0;
    double minY = 0.0;
    double maxY = 0.0;
};

class PointSeries {
public:
    PointSeries() = default;
    PointSeries(PointSeries&&) noexcept = default;
    // Takes the other's points; what was derived from the points before is void, as after
    // a clear (the generation rises past both series' ones). The other one is left empty.
    PointSeries& operator=(PointSeries&& other) noexcept;

    // Appends behind the points already there; O(1) amortized, never moves a stored point.
    void add(double x, double y);
    // Removes every point and gives their memory back.
    void clear();

    // Writes the points [first, first + out.size()) to out.
    using PointsFill = std::function<void(std::size_t first, std::span<SeriesPoint> out)>;
    // Replaces the points by count points that fill writes, piece by piece, on `threads`
    // threads at once (this one among them; fill must allow that). The series is the same
    // as after adding the points one by one, and can be added to afterwards.
    void assign(std::size_t count, const PointsFill& fill, unsigned threads = 1);

    // Readings held elsewhere, shown without a copy: point i is (x, values[i] / yDivisor),
    // x being xTimes[i] / xDivisor, or firstX + i when xTimes is empty.
    struct SharedReadings {
        std::span<const std::int32_t> values;
        double yDivisor = 1.0;
        std::span<const std::int32_t> xTimes; // as long as values, or empty
        double xDivisor = 1000.0;
        double firstX = 1.0;
        std::shared_ptr<const void> owner; // keeps both arrays alive
    };
    // Replaces the points by the readings, working out what a repaint needs on `threads`
    // threads; adding points afterwards copies them first.
    void share(const SharedReadings& readings, unsigned threads = 1);

    std::size_t size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // A point as it was added (the same doubles).
    SeriesPoint at(std::size_t index) const { return {m_x.at(index), m_y.at(index)}; }
    double xAt(std::size_t index) const { return m_x.at(index); }
    double yAt(std::size_t index) const { return m_y.at(index); }
    const SeriesBounds& bounds() const { return m_bounds; }

    // Start indices of the runs of non-decreasing x; run k ends where run k + 1 starts
    // (the last one at size()). Empty when the series is.
    const std::vector<std::size_t>& runStarts() const { return m_runStarts; }

    // Lowest and highest y of the points [first, last).
    ValueSpan ySpan(std::size_t first, std::size_t last) const {
        return m_pyramid.query(first, last, [this](std::size_t i) { return m_y.at(i); });
    }
    // Span, sum and sum of squares of the y of the points [first, last).
    ValueSummary ySummary(std::size_t first, std::size_t last) const {
        return m_pyramid.summary(first, last, [this](std::size_t i) { return m_y.at(i); });
    }
    // The point in [first, last) whose y is nearest to `y` (last when the range is empty).
    std::size_t nearestY(std::size_t first, std::size_t last, double y) const {
        return m_pyramid.nearest(first, last, y, [this](std::size_t i) { return m_y.at(i); });
    }
    // Starts fetching what a ySpan of a range beginning or ending at index reads: the
    // points next to it and the pyramid's spans above them. A hint, nothing more.
    void prefetchAround(std::size_t index) const;
    // Changes at every clear: what was derived from the points before is void.
    std::uint64_t generation() const { return m_generation; }

    // Heap bytes held for the points, the pyramid and the runs; shared readings are their
    // owner's.
    std::size_t memoryBytes() const;
    // How each coordinate is held.
    CompactValues::Form xForm() const { return m_x.form(); }
    CompactValues::Form yForm() const { return m_y.form(); }

private:
    // Works out the bounds, the runs and the pyramid of the points held, on `threads`
    // threads at once.
    void derive(unsigned threads);
    void fillInBatches(std::size_t count, const PointsFill& fill, unsigned threads,
                       std::vector<std::vector<SeriesPoint>>& filled);

    CompactValues m_x;
    CompactValues m_y;
    std::vector<std::size_t> m_runStarts;
    MinMaxPyramid m_pyramid;
    SeriesBounds m_bounds;
    double m_lastX = 0.0;
    std::size_t m_count = 0;
    std::uint64_t m_generation = 0;
};

} // namespace kiru
