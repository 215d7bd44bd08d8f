// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/model/m4_reduction.h"

#include <algorithm>

namespace kiru {

namespace {

// How many columns ahead of the one being reduced its memory is asked for, from how
// many points per column on.
constexpr double kPrefetchColumns = 6.0;
constexpr double kPrefetchPointsPerColumn = 64.0;

// Whether both ends lie in the stroke [top, bottom]: a drawn one, finite and longer than
// a single pixel (a stroke of one pixel is no segment and is left out of the path).
bool inside(double a, double b, double top, double bottom) {
    return std::isfinite(top) && std::isfinite(bottom) && top < bottom && std::min(a, b) >= top &&
           std::max(a, b) <= bottom;
}

class PathBuilder {
public:
    explicit PathBuilder(DevicePath& path) : m_path(path) {}

    void add(DevicePoint point) {
        if (!std::isfinite(point.y)) {
            endPolyline(); // a point without a value breaks the line
            return;
        }
        if (m_started && m_path.points.back() == point)
            return; // a segment whose ends share a pixel is left out
        m_path.points.push_back(point);
        m_started = true;
    }
    void endPolyline() {
        if (m_started)
            m_path.polylineEnds.push_back(m_path.points.size());
        m_started = false;
    }

private:
    DevicePath& m_path;
    bool m_started = false;
};

} // namespace

std::size_t DevicePath::segmentCount() const {
    std::size_t count = 0;
    std::size_t begin = 0;
    for (std::size_t end : polylineEnds) {
        count += end - begin - 1;
        begin = end;
    }
    return count;
}

void fullPath(const PointSeries& series, const DeviceMapping& mapping, DevicePath& path,
              RunJoin runs) {
    path.clear();
    PathBuilder builder(path);
    const std::vector<std::size_t>& starts = series.runStarts();
    std::size_t nextRun = 1;
    for (std::size_t i = 0; i < series.size(); ++i) {
        if (runs == RunJoin::Broken && nextRun < starts.size() && starts[nextRun] == i) {
            builder.endPolyline();
            ++nextRun;
        }
        const SeriesPoint& p = series.at(i);
        builder.add({mapping.x.snapped(p.x), mapping.y.snapped(p.y)});
    }
    builder.endPolyline();
}

void reduceToColumns(const PointSeries& series, const DeviceMapping& mapping, double firstColumn,
                     double lastColumn, DevicePath& path, RunJoin runs) {
    if (!(mapping.x.scale > 0.0) || !std::isfinite(mapping.x.scale)) {
        fullPath(series, mapping, path, runs);
        return;
    }
    path.clear();
    PathBuilder builder(path);
    const auto column = [&](std::size_t i) { return mapping.x.snapped(series.xAt(i)); };
    const auto point = [&](std::size_t i) {
        const SeriesPoint& p = series.at(i);
        return DevicePoint{mapping.x.snapped(p.x), mapping.y.snapped(p.y)};
    };
    // First index in [from, to) whose column lies beyond `limit` (columns never fall
    // inside a run), or `to`.
    const auto firstBeyond = [&](std::size_t from, std::size_t to, double limit) {
        std::size_t low = from;
        std::size_t high = to;
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            if (column(mid) > limit)
                high = mid;
            else
                low = mid + 1;
        }
        return low;
    };
    // The same, starting at a guess and galloping away from it: a good guess costs a
    // few neighbouring reads instead of a bisection across the whole run.
    const auto firstBeyondNear = [&](std::size_t from, std::size_t to, double limit,
                                     std::size_t guess) {
        if (from >= to)
            return from;
        guess = std::clamp(guess, from, to - 1);
        std::size_t step = 1;
        if (column(guess) > limit) {
            std::size_t beyond = guess; // column(beyond) > limit
            while (beyond - from >= step && column(beyond - step) > limit) {
                beyond -= step;
                step *= 2;
            }
            const std::size_t low = beyond - from >= step ? beyond - step + 1 : from;
            return firstBeyond(low, beyond, limit);
        }
        std::size_t within = guess; // column(within) <= limit
        while (to - within > step && column(within + step) <= limit) {
            within += step;
            step *= 2;
        }
        return firstBeyond(within + 1, std::min(within + step, to), limit);
    };

    const std::vector<std::size_t>& starts = series.runStarts();
    for (std::size_t run = 0; run < starts.size(); ++run) {
        const std::size_t begin = starts[run];
        const std::size_t end = run + 1 < starts.size() ? starts[run + 1] : series.size();
        const std::size_t visibleBegin = firstBeyond(begin, end, firstColumn - 1.0);
        const std::size_t visibleEnd = firstBeyond(visibleBegin, end, lastColumn);

        if (visibleBegin > begin)
            builder.add(point(visibleBegin - 1));
        // Guesses come from a straight line through the visible part of the run.
        const double xFirst = visibleBegin < visibleEnd ? series.at(visibleBegin).x : 0.0;
        const double xLast = visibleBegin < visibleEnd ? series.at(visibleEnd - 1).x : 0.0;
        const double indexPerX =
            xLast > xFirst ? static_cast<double>(visibleEnd - 1 - visibleBegin) / (xLast - xFirst)
                           : 0.0;
        const bool crowdedColumns = indexPerX / mapping.x.scale >= kPrefetchPointsPerColumn;
        // Where the first point of column c should lie, counted from visibleBegin.
        const auto expectedOffset = [&](double c) {
            return ((c - 0.5 - mapping.x.offset) / mapping.x.scale - xFirst) * indexPerX;
        };
        // The last point of a stroked column waits for the next column, which decides
        // whether the segment between them is drawn.
        bool holding = false;
        DevicePoint held{0.0, 0.0};
        double heldTop = 0.0;
        double heldBottom = 0.0;
        std::size_t i = visibleBegin;
        while (i < visibleEnd) {
            const double c = column(i);
            // A column's search and span read memory that no cache holds when the series
            // is long; fetching it a few columns ahead overlaps those waits. Columns of
            // few points lie next to each other, where the processor reads ahead itself.
            const double ahead = expectedOffset(c + kPrefetchColumns);
            if (crowdedColumns && ahead > 0.0 &&
                ahead < static_cast<double>(visibleEnd - visibleBegin))
                series.prefetchAround(visibleBegin + static_cast<std::size_t>(ahead));
            // The first x of the next column, and the index where it should lie.
            const double offsetInRun = expectedOffset(c + 1.0);
            std::size_t guess = i + 1;
            if (offsetInRun > 0.0 && offsetInRun < static_cast<double>(visibleEnd))
                guess = std::max(guess, visibleBegin + static_cast<std::size_t>(offsetInRun));
            const std::size_t next = firstBeyondNear(i + 1, visibleEnd, c, guess);
            // first, lowest, highest, last: the segment in from the previous column ends
            // at the first point, one vertical stroke covers every segment inside the
            // column, and the segment out to the next column starts at the last point.
            const DevicePoint firstPoint = point(i);
            const bool stroked = next - i > 1;
            double low = firstPoint.y;
            double high = firstPoint.y;
            if (stroked) {
                const ValueSpan span = series.ySpan(i, next);
                low = mapping.y.snapped(span.low);
                high = mapping.y.snapped(span.high);
            }
            const double top = std::min(low, high);
            const double bottom = std::max(low, high);
            if (holding) {
                holding = false;
                // The pen sets no pixel outside the box of a segment's end pixels, so a
                // segment between neighbouring columns that lies inside both strokes
                // adds nothing to them: most of them, where the columns are dense.
                const bool covered = stroked && firstPoint.x == held.x + 1.0 &&
                                     inside(held.y, firstPoint.y, heldTop, heldBottom) &&
                                     inside(held.y, firstPoint.y, top, bottom);
                if (!covered) {
                    builder.add(held);
                    builder.add(firstPoint);
                }
            } else {
                builder.add(firstPoint);
            }
            if (stroked) {
                builder.endPolyline();
                builder.add({c, low});
                builder.add({c, high});
                builder.endPolyline();
                held = point(next - 1);
                heldTop = top;
                heldBottom = bottom;
                holding = true;
            }
            i = next;
        }
        if (holding)
            builder.add(held);
        if (visibleEnd < end)
            builder.add(point(visibleEnd));
        builder.endPolyline();

        // The segment from this run's last point back to the next run's first point.
        if (runs == RunJoin::Joined && run + 1 < starts.size()) {
            builder.add(point(end - 1));
            builder.add(point(end));
            builder.endPolyline();
        }
    }
}

} // namespace kiru
