// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The points of one chart series in the order they were added, with what a repaint
// needs to reduce them quickly: the runs of non-decreasing x (inside a run the points
// of one pixel column lie next to each other), a min/max pyramid over y, and the
// bounding box of all points.

#include "ui/graph/model/min_max_pyramid.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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

    std::size_t size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    const SeriesPoint& at(std::size_t index) const {
        return m_chunks[index >> kChunkBits][index & kChunkMask];
    }
    const SeriesBounds& bounds() const { return m_bounds; }

    // Start indices of the runs of non-decreasing x; run k ends where run k + 1 starts
    // (the last one at size()). Empty when the series is.
    const std::vector<std::size_t>& runStarts() const { return m_runStarts; }

    // Lowest and highest y of the points [first, last).
    ValueSpan ySpan(std::size_t first, std::size_t last) const {
        return m_pyramid.query(first, last, [this](std::size_t i) { return at(i).y; });
    }
    // Span, sum and sum of squares of the y of the points [first, last).
    ValueSummary ySummary(std::size_t first, std::size_t last) const {
        return m_pyramid.summary(first, last, [this](std::size_t i) { return at(i).y; });
    }
    // The point in [first, last) whose y is nearest to `y` (last when the range is empty).
    std::size_t nearestY(std::size_t first, std::size_t last, double y) const {
        return m_pyramid.nearest(first, last, y, [this](std::size_t i) { return at(i).y; });
    }
    // Starts fetching what a ySpan of a range beginning or ending at index reads: the
    // points next to it and the pyramid's spans above them. A hint, nothing more.
    void prefetchAround(std::size_t index) const;
    // Changes at every clear: what was derived from the points before is void.
    std::uint64_t generation() const { return m_generation; }

    // Heap bytes held for the points, the pyramid and the runs.
    std::size_t memoryBytes() const;

private:
    static constexpr std::size_t kChunkBits = 14;
    static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;
    static constexpr std::size_t kChunkMask = kChunkSize - 1;

    // Fixed-size chunks, so that growing never copies the points or holds twice their
    // memory; only the first chunk grows step by step, which keeps short series small.
    std::vector<std::vector<SeriesPoint>> m_chunks;
    std::vector<std::size_t> m_runStarts;
    MinMaxPyramid m_pyramid;
    SeriesBounds m_bounds;
    double m_lastX = 0.0;
    std::size_t m_count = 0;
    std::uint64_t m_generation = 0;
};

} // namespace kiru
