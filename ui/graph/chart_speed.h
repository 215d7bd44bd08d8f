// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The speed plot: key V and an item of the context menu show, under the distance plot, the
// speed of each series with rows (reading_speed.h: the change of distance per second of
// sensor time between neighbouring readings, or over the series' smoothing window), in the
// series' colour, on a plot of its own that shares the distance plot's X axis. Its Y axis
// always fits the speeds in view. The speed is worked out only while it is shown, and then
// only for the readings added since the last repaint; hidden, the chart is laid out and
// drawn as without it, and the speed's points are given back.
//
// Speed point j of a series belongs to its reading point readingsFrom() + j (every reading
// point has one, NaN where there is no speed), so that the reductions and the queries of
// the distance series serve the speed series too.

#include <QRect>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCPAxisRect;
class QCPMarginGroup;
class QMenu;
class QPointF;

namespace kiru {

class ChartKeys;
struct ChartContext;
class SeriesPlottable;

class ChartSpeed {
public:
    // `changed` is told when the plot is shown or hidden (the overlays move).
    ChartSpeed(ChartContext& context, std::function<void()> changed);
    ~ChartSpeed();

    void setShown(bool shown);
    bool isShown() const { return m_rect != nullptr; }

    // The number of readings a series' speed spans (its smoothing window); 1 when not set.
    void setWindow(std::size_t series, std::function<std::size_t()> window);

    // Before each replot, after the X range is set: catches up with the readings added
    // since and fits the speed's Y axis to the view.
    void beforeReplot();
    // A series' points were made anew or it was removed (later ones move up by one).
    void seriesRefilled(std::size_t series);
    void seriesRemoved(std::size_t series);

    // The speed plot's area; empty while hidden.
    QRect plotRect() const;
    // The speed at a reading point of a series; NaN where it has none or while hidden.
    double speedAt(std::size_t series, std::size_t point) const;
    // The reading nearest the pixel `at` in the speed plot (nearest by x, then by speed):
    // its series and point; none off the speed plot.
    std::optional<std::pair<std::size_t, std::size_t>> readingAt(QPointF at) const;

    struct Summary {
        std::size_t count = 0; // readings that have a speed
        double minimum = 0.0;
        double maximum = 0.0;
        double mean = 0.0;
    };
    // Of the reading points [first, last] of a series (either order).
    Summary summaryOf(std::size_t series, std::size_t first, std::size_t last) const;
    // Of the readings in view of a series.
    Summary summaryInView(std::size_t series) const;

    // As SeriesPlottable::setLineScaled, for every speed line (a picture drawn larger).
    void setLinesScaled(bool scaled) const;
    // The speed's own series of a series (tests); null while hidden.
    const SeriesPlottable* plottable(std::size_t series) const;
    QCPAxisRect* axisRect() const { return m_rect; }

    void addKeys(ChartKeys& keys);
    // "Speed plot", checked while shown
    void addMenuActions(QMenu* menu);

private:
    struct Track;
    void catchUp(std::size_t series);
    void fitSpeedAxis();
    std::size_t windowOf(std::size_t series) const;

    ChartContext& m_context;
    std::function<void()> m_changed;
    std::vector<std::function<std::size_t()>> m_windows;
    std::vector<std::unique_ptr<Track>> m_tracks;
    QCPAxisRect* m_rect = nullptr;
    QCPMarginGroup* m_margins = nullptr;
};

// What the speed axis is titled, and the unit behind its numbers.
inline constexpr const char* kSpeedTitle = "speed [distance/s]";

} // namespace kiru
