/*
 * Turns a PointSeries into a DevicePath of snapped device pixels. fullPath keeps every point.
 * reduceToColumns keeps at most four points per pixel column: the first, the lowest, the highest
 * and the last. Both write through PathBuilder, which drops a point equal to the one just before
 * it in the same polyline and records in polylineEnds the index one past each polyline's last
 * point; segmentCount relies on those ends. reduceToColumns treats each run of series.runStarts as
 * its own polyline and joins consecutive runs with a separate two-point polyline.
 */
#include "ui/graph/m4_reduction.h"

#include <algorithm>

namespace kiru {

namespace {

class PathBuilder {
public:
    explicit PathBuilder(DevicePath& path) : m_path(path) {}

    void add(DevicePoint point) {
        // Compared only once the polyline has a point, so a new polyline's first point is kept
        // even when it equals the previous polyline's last one.
        if (m_started && m_path.points.back() == point)
            return; // a segment whose ends share a pixel is left out
        m_path.points.push_back(point);
        m_started = true;
    }
    void endPolyline() {
        // A polyline that received no point records no end, so polylineEnds never holds an empty
        // polyline.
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
        // A polyline of n points has n - 1 segments. For example, ends {3, 5} give 2 + 1 = 3, and
        // a one-point polyline adds 0.
        count += end - begin - 1;
        begin = end;
    }
    return count;
}

void fullPath(const PointSeries& series, const DeviceMapping& mapping, DevicePath& path) {
    path.clear();
    PathBuilder builder(path);
    for (std::size_t i = 0; i < series.size(); ++i) {
        const SeriesPoint& p = series.at(i);
        builder.add({mapping.x.snapped(p.x), mapping.y.snapped(p.y)});
    }
    builder.endPolyline();
}

void reduceToColumns(const PointSeries& series, const DeviceMapping& mapping, double firstColumn,
                     double lastColumn, DevicePath& path) {
    // A zero, negative, NaN or infinite x scale makes columns unusable for the bisections below,
    // so every point is drawn instead.
    if (!(mapping.x.scale > 0.0) || !std::isfinite(mapping.x.scale)) {
        fullPath(series, mapping, path);
        return;
    }
    path.clear();
    PathBuilder builder(path);
    const auto column = [&](std::size_t i) { return mapping.x.snapped(series.at(i).x); };
    const auto point = [&](std::size_t i) {
        const SeriesPoint& p = series.at(i);
        return DevicePoint{mapping.x.snapped(p.x), mapping.y.snapped(p.y)};
    };
    // First index in [from, to) whose column lies beyond `limit` (columns never fall
    // inside a run).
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

    const std::vector<std::size_t>& starts = series.runStarts();
    for (std::size_t run = 0; run < starts.size(); ++run) {
        const std::size_t begin = starts[run];
        const std::size_t end = run + 1 < starts.size() ? starts[run + 1] : series.size();
        // The bound firstColumn - 1 lets points less than one column left of firstColumn count as
        // visible.
        const std::size_t visibleBegin = firstBeyond(begin, end, firstColumn - 1.0);
        // The range [visibleBegin, visibleEnd) holds the points with columns in (firstColumn - 1,
        // lastColumn].
        const std::size_t visibleEnd = firstBeyond(visibleBegin, end, lastColumn);

        // The last point before the view is kept so the line enters from the left edge.
        if (visibleBegin > begin)
            builder.add(point(visibleBegin - 1));
        std::size_t i = visibleBegin;
        while (i < visibleEnd) {
            const double c = column(i);
            // Gallop to the end of this column, then bisect.
            std::size_t step = 1;
            std::size_t known = i; // column(known) == c
            // Steps 1, 2, 4, … stay inside the column. For a column of 10 points from i, known
            // reaches i + 7 with step 8, and the bisection then searches [i + 8, i + 15) and finds
            // i + 10.
            while (known + step < visibleEnd && column(known + step) <= c) {
                known += step;
                step *= 2;
            }
            const std::size_t next = firstBeyond(known + 1, std::min(known + step, visibleEnd), c);
            builder.add(point(i));
            // With three or more points, only the y span of the points after the first stands for
            // the inner ones. A two-point column is drawn with both points as they are.
            if (next - i > 2) {
                const ValueSpan span = series.ySpan(i + 1, next - 1);
                builder.add({c, mapping.y.snapped(span.low)});
                builder.add({c, mapping.y.snapped(span.high)});
            }
            builder.add(point(next - 1));
            i = next;
        }
        // The first point past lastColumn carries the line on to the right edge.
        if (visibleEnd < end)
            builder.add(point(visibleEnd));
        builder.endPolyline();

        // The segment from this run's last point back to the next run's first point.
        if (run + 1 < starts.size()) {
            // This joining polyline lies outside the column filter. If both points share a pixel,
            // the second is dropped and it adds no segment.
            builder.add(point(end - 1));
            builder.add(point(end));
            builder.endPolyline();
        }
    }
}

} // namespace kiru
