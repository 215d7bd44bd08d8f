// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/chart_speed.h"

#include "ui/graph/chart_context.h"
#include "ui/graph/chart_keys.h"
#include "ui/graph/model/reading_speed.h"
#include "ui/graph/series_plottable.h"

#include <QMenu>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kiru {

namespace {

// The distance plot takes three fifths of the height, the speed plot two.
constexpr double kDistanceStretch = 3.0;
constexpr double kSpeedStretch = 2.0;

// The speed's axes look like the distance plot's.
void styleLike(QCPAxis* axis, const QCPAxis* model) {
    // Copies ticks, offset, fonts and the axis and grid pens. The range and the label are not
    // copied; setShown sets them itself.
    axis->setSubTicks(model->subTicks());
    axis->setTickLength(model->tickLengthIn(), model->tickLengthOut());
    axis->setOffset(model->offset());
    axis->setTickLabelFont(model->tickLabelFont());
    axis->setLabelFont(model->labelFont());
    axis->setBasePen(model->basePen());
    axis->setTickPen(model->tickPen());
    axis->grid()->setPen(model->grid()->pen());
    axis->grid()->setZeroLinePen(model->grid()->zeroLinePen());
}

} // namespace

// The speed state of one series: its plottable on the speed plot's axes, the running ReadingSpeed,
// the generation of the distance points it was built from, and the reading point that its first
// speed belongs to.
struct ChartSpeed::Track {
    SeriesPlottable* plottable = nullptr; // speed point j: reading point from + j
    ReadingSpeed speed;
    // Compared with the distance points' generation in catchUp; any difference makes the track
    // start over.
    std::uint64_t generation = 0;
    std::size_t from = 0;
    std::vector<std::size_t> breaks; // the speed points without a speed, in order

    // How many of the speed points [first, last) have no speed.
    std::size_t breaksIn(std::size_t first, std::size_t last) const {
        // breaks is sorted because catchUp only appends increasing indices, so the count is the
        // distance between two lower bounds. Example: breaks {2, 5, 9} and [3, 9) give 2 − 1, so 1
        // (only 5).
        return static_cast<std::size_t>(std::lower_bound(breaks.begin(), breaks.end(), last) -
                                        std::lower_bound(breaks.begin(), breaks.end(), first));
    }
};

ChartSpeed::ChartSpeed(ChartContext& context, std::function<void()> changed)
    : m_context(context), m_changed(std::move(changed)) {}

ChartSpeed::~ChartSpeed() = default;

// Showing adds a second axis rect in row 1 of the plot layout. Hiding removes every speed
// plottable, the margin group and that rect, and puts row 0's stretch back to 1. Asking for the
// state already in force does nothing, not even a replot.
void ChartSpeed::setShown(bool shown) {
    if (shown == isShown())
        return;
    QCustomPlot* chart = m_context.chart;
    QCPLayoutGrid* layout = chart->plotLayout();
    if (shown) {
        // false: the rect gets no default axes, so the two added below are its only ones.
        m_rect = new QCPAxisRect(chart, false);
        QCPAxis* x = m_rect->addAxis(QCPAxis::atBottom);
        QCPAxis* y = m_rect->addAxis(QCPAxis::atLeft);
        styleLike(x, chart->xAxis);
        styleLike(y, chart->yAxis);
        y->setLabel(QString::fromLatin1(kSpeedTitle));
        x->setRange(chart->xAxis->range());
        // From here the speed X axis follows each range change of the distance X axis. The
        // connection ends when the rect and its axes are deleted on hiding.
        QObject::connect(chart->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), x,
                         qOverload<const QCPRange&>(&QCPAxis::setRange));
        layout->addElement(1, 0, m_rect);
        layout->setRowStretchFactor(0, kDistanceStretch);
        layout->setRowStretchFactor(1, kSpeedStretch);
        // The plots' left and right edges line up, so that one X pixel is one X value in both.
        m_margins = new QCPMarginGroup(chart);
        chart->axisRect()->setMarginGroup(QCP::msLeft | QCP::msRight, m_margins);
        m_rect->setMarginGroup(QCP::msLeft | QCP::msRight, m_margins);
    } else {
        // The speed plottables are removed while their axes still exist, before the rect is
        // deleted below.
        for (const std::unique_ptr<Track>& track : m_tracks)
            chart->removePlottable(track->plottable);
        m_tracks.clear();
        // The distance rect leaves the margin group before the group is deleted.
        chart->axisRect()->setMarginGroup(QCP::msLeft | QCP::msRight, nullptr);
        delete m_margins;
        m_margins = nullptr;
        layout->setRowStretchFactor(0, 1.0);
        layout->remove(m_rect);
        // Removing the rect leaves row 1 empty; simplify drops it, so the layout is one row again.
        layout->simplify();
        m_rect = nullptr;
    }
    // The owner is told in both directions, before the replot is requested.
    if (m_changed)
        m_changed();
    m_context.requestReplot();
}

void ChartSpeed::setWindow(std::size_t series, std::function<std::size_t()> window) {
    // Grows m_windows with empty functions up to this series; windowOf counts those as 1.
    if (m_windows.size() <= series)
        m_windows.resize(series + 1);
    m_windows[series] = std::move(window);
}

std::size_t ChartSpeed::windowOf(std::size_t series) const {
    if (series < m_windows.size() && m_windows[series])
        return std::max<std::size_t>(1, m_windows[series]());
    return 1;
}

// Brings one series' speeds up to its reading points. It makes the track on first use, and starts
// over when the points were made anew, the first reading point moved, or the points shrank below
// what the speeds cover. It then works out a speed for each reading point that has none yet.
void ChartSpeed::catchUp(std::size_t series) {
    const ChartSeries& entry = m_context.series[series];
    while (m_tracks.size() <= series)
        m_tracks.push_back(nullptr);
    std::unique_ptr<Track>& slot = m_tracks[series];
    if (!slot) {
        slot = std::make_unique<Track>();
        slot->plottable =
            new SeriesPlottable(m_rect->axis(QCPAxis::atBottom), m_rect->axis(QCPAxis::atLeft),
                                entry.plottable->pen().color());
        slot->plottable->removeFromLegend(); // the legend names the series once
        // One more than the points' generation, so the check below always clears the new track and
        // sets its from.
        slot->generation = entry.plottable->points().generation() + 1; // made below
    }
    Track& track = *slot;
    track.plottable->setVisible(entry.plottable->visible());
    const PointSeries& points = entry.plottable->points();
    PointSeries& speeds = track.plottable->points();
    const std::size_t from = entry.readingsFrom();
    // For example, with from 10 and 40 speeds, 49 distance points are too few for the speeds made,
    // so everything is made anew.
    if (track.generation != points.generation() || track.from != from ||
        points.size() < from + speeds.size()) {
        speeds.clear();
        track.speed.reset();
        track.breaks.clear();
        track.generation = points.generation();
        track.from = from;
    }
    // Without rows the track stays empty, and speedAt gives NaN for every point of the series.
    if (!entry.rows)
        return;
    const ReadingRows rows = entry.rows();
    const std::size_t window = windowOf(series);
    // Starts at the first reading point without a speed: with from 10 and 40 speeds made, point
    // 50.
    for (std::size_t point = from + speeds.size(); point < points.size(); ++point) {
        const std::size_t row = entry.rowOf(point);
        // A row equal to the largest std::size_t is still handed to ReadingSpeed::next; any other
        // row past the stored ones stops the loop.
        if (row >= rows.size() && row != std::numeric_limits<std::size_t>::max())
            break; // the row is not stored yet: the next repaint takes it
        const double speed = track.speed.next(rows, row, window);
        // A NaN speed is still added as a point, so that speed point j stays reading point from +
        // j. Its index goes into breaks, in increasing order, so summaries can leave it out of the
        // count.
        if (std::isnan(speed))
            track.breaks.push_back(speeds.size());
        speeds.add(points.at(point).x, speed);
    }
}

// Takes the y span of every visible track's speeds whose x lies in the view. With no such speed at
// all, the axis shows −1 to 1.
void ChartSpeed::fitSpeedAxis() {
    const QCPRange x = m_context.chart->xAxis->range();
    ValueSpan span;
    for (const std::unique_ptr<Track>& track : m_tracks) {
        if (!track || !track->plottable->visible())
            continue;
        const PointSeries& speeds = track->plottable->points();
        for (const PointRange& range : pointsWithXIn(speeds, x.lower, x.upper))
            span.take(speeds.ySpan(range.first, range.last));
    }
    QCPAxis* y = m_rect->axis(QCPAxis::atLeft);
    if (span.isEmpty()) {
        y->setRange(-1.0, 1.0);
        return;
    }
    // Pads by 5% of the span, so 2..12 becomes 1.5..12.5. A single value gets 10% of its size but
    // at least 1: 30 becomes 27..33 and 4 becomes 3..5.
    const double pad = span.high > span.low ? 0.05 * (span.high - span.low)
                                            : std::max(1.0, 0.1 * std::abs(span.high));
    y->setRange(span.low - pad, span.high + pad);
}

// Drops the tracks of series that no longer exist, catches up every series, copies the distance X
// range and fits Y. Hidden, it does nothing, so no speed is worked out.
void ChartSpeed::beforeReplot() {
    if (!isShown())
        return;
    if (m_tracks.size() > m_context.series.size())
        m_tracks.resize(m_context.series.size());
    for (std::size_t s = 0; s < m_context.series.size(); ++s)
        catchUp(s);
    m_rect->axis(QCPAxis::atBottom)->setRange(m_context.chart->xAxis->range());
    fitSpeedAxis();
}

void ChartSpeed::seriesRefilled(std::size_t series) {
    if (series < m_tracks.size() && m_tracks[series])
        m_tracks[series]->generation = ~std::uint64_t{0}; // made anew at the next repaint
}

void ChartSpeed::seriesRemoved(std::size_t series) {
    // Both vectors are erased at the series' index, so later series move up one place as in the
    // series list. Either vector may be shorter than the series list.
    if (series < m_windows.size())
        m_windows.erase(m_windows.begin() + static_cast<std::ptrdiff_t>(series));
    if (series < m_tracks.size()) {
        if (m_tracks[series])
            m_context.chart->removePlottable(m_tracks[series]->plottable);
        m_tracks.erase(m_tracks.begin() + static_cast<std::ptrdiff_t>(series));
    }
}

QRect ChartSpeed::plotRect() const {
    return m_rect ? m_rect->rect() : QRect();
}

// Speed point = reading point − from. With from 10, point 12 is speed 2; points before from or
// past the speeds give NaN, as does every point while hidden (no tracks).
double ChartSpeed::speedAt(std::size_t series, std::size_t point) const {
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    if (series >= m_tracks.size() || !m_tracks[series])
        return none;
    const Track& track = *m_tracks[series];
    const PointSeries& speeds = track.plottable->points();
    if (point < track.from || point - track.from >= speeds.size())
        return none;
    return speeds.at(point - track.from).y;
}

std::optional<std::pair<std::size_t, std::size_t>> ChartSpeed::readingAt(QPointF at) const {
    // The plot rect grown by kPlotInnerMargin on each side, so points drawn at its edge are still
    // hit.
    if (!m_rect ||
        !m_rect->rect()
             .adjusted(-kPlotInnerMargin, -kPlotInnerMargin, kPlotInnerMargin, kPlotInnerMargin)
             .contains(at.toPoint()))
        return std::nullopt;
    const QCPAxis* xAxis = m_rect->axis(QCPAxis::atBottom);
    const QCPAxis* yAxis = m_rect->axis(QCPAxis::atLeft);
    const double x = xAxis->pixelToCoord(at.x());
    const double y = yAxis->pixelToCoord(at.y());
    // The size of one pixel in axis units, so that the distances below are in pixels on both axes.
    const double xUnit = std::abs(xAxis->pixelToCoord(at.x() + 1.0) - x);
    const double yUnit = std::abs(yAxis->pixelToCoord(at.y() + 1.0) - y);
    std::optional<std::pair<std::size_t, std::size_t>> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t s = 0; s < m_tracks.size(); ++s) {
        if (!m_tracks[s] || !m_tracks[s]->plottable->visible())
            continue;
        const PointSeries& speeds = m_tracks[s]->plottable->points();
        const std::optional<std::size_t> nearest = nearestPoint(speeds, x, y, xUnit, yUnit);
        if (!nearest)
            continue;
        const SeriesPoint& p = speeds.at(*nearest);
        const double dx = (p.x - x) / xUnit;
        // A reading without a speed counts by its x alone.
        const double dy = std::isnan(p.y) ? 0.0 : (p.y - y) / yUnit;
        // Three pixels off in x and four in speed give 25. The smallest over the visible tracks
        // wins, the earlier series on a tie.
        const double distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            // The speed point is turned back into its reading point.
            best = std::make_pair(s, m_tracks[s]->from + *nearest);
        }
    }
    return best;
}

namespace {

// Merges one part into the summary. count counts the readings with a speed, the bounds come from
// part.span, and the sum is kept apart so the mean is taken once at the end. A part with count 0
// changes nothing.
void takeInto(ChartSpeed::Summary& into, double& sum, const ValueSummary& part, std::size_t count) {
    if (count == 0)
        return;
    into.minimum = into.count == 0 ? part.span.low : std::min(into.minimum, part.span.low);
    into.maximum = into.count == 0 ? part.span.high : std::max(into.maximum, part.span.high);
    into.count += count;
    sum += part.sum;
}

} // namespace

// The inclusive reading points become the speed indices [begin, end). With from 10, first 8, last
// 15 and 20 speeds: begin 0, end 6.
ChartSpeed::Summary ChartSpeed::summaryOf(std::size_t series, std::size_t first,
                                          std::size_t last) const {
    Summary summary;
    if (series >= m_tracks.size() || !m_tracks[series])
        return summary;
    const Track& track = *m_tracks[series];
    const PointSeries& speeds = track.plottable->points();
    if (first > last)
        std::swap(first, last);
    const std::size_t begin = std::max(first, track.from) - track.from;
    const std::size_t end = std::min(last + 1 - track.from, speeds.size());
    // When last + 1 is at or before from, last + 1 − from above has wrapped around; this check
    // turns such a range into an empty summary.
    if (last + 1 <= track.from || begin >= end)
        return summary;
    double sum = 0.0;
    // The count is the points in range less the NaN speeds among them.
    takeInto(summary, sum, speeds.ySummary(begin, end), end - begin - track.breaksIn(begin, end));
    if (summary.count > 0)
        summary.mean = sum / static_cast<double>(summary.count);
    return summary;
}

ChartSpeed::Summary ChartSpeed::summaryInView(std::size_t series) const {
    Summary summary;
    if (series >= m_tracks.size() || !m_tracks[series])
        return summary;
    const Track& track = *m_tracks[series];
    const PointSeries& speeds = track.plottable->points();
    const QCPRange x = m_context.chart->xAxis->range();
    double sum = 0.0;
    for (const PointRange& range : m_context.series[series].readingsWithXIn(x.lower, x.upper)) {
        // range.last is one past the range's last point. A range that starts before from is
        // skipped whole, including any part of it after from.
        const std::size_t begin = range.first - track.from;
        const std::size_t end = std::min(range.last - track.from, speeds.size());
        if (range.first < track.from || begin >= end)
            continue;
        takeInto(summary, sum, speeds.ySummary(begin, end),
                 end - begin - track.breaksIn(begin, end));
    }
    if (summary.count > 0)
        summary.mean = sum / static_cast<double>(summary.count);
    return summary;
}

void ChartSpeed::setLinesScaled(bool scaled) const {
    for (const std::unique_ptr<Track>& track : m_tracks)
        if (track)
            track->plottable->setLineScaled(scaled);
}

const SeriesPlottable* ChartSpeed::plottable(std::size_t series) const {
    return series < m_tracks.size() && m_tracks[series] ? m_tracks[series]->plottable : nullptr;
}

void ChartSpeed::addKeys(ChartKeys& keys) {
    // The key and the menu item both toggle the plot.
    keys.add(Qt::Key_V, Qt::NoModifier, [this] { setShown(!isShown()); });
}

void ChartSpeed::addMenuActions(QMenu* menu) {
    QAction* action = addChartAction(menu, QStringLiteral("Speed plot"), QKeySequence(Qt::Key_V),
                                     [this] { setShown(!isShown()); });
    action->setCheckable(true);
    // The menu is built anew at each opening, so the check shows the state of that moment.
    action->setChecked(isShown());
    action->setToolTip(QStringLiteral(
        "Change of distance per second of sensor time between neighbouring readings, "
        "over the smoothing window while smoothing is on"));
}

} // namespace kiru
