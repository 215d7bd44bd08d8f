// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/graph_window.h"

#include "ui/graph/chart_style.h"
#include "ui/graph/chart_tools.h"
#include "ui/graph/model/auto_range.h"
#include "ui/graph/model/x_range_mapping.h"
#include "ui/graph/series_plottable.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

namespace kiru {

namespace {

constexpr int kLeftStrip = 50;       // bare strip left of the chart, in pixels
constexpr int kFrameIntervalMs = 16; // at most one repaint per frame

QVector<QPointF> pointsOf(const PointSeries& series) {
    QVector<QPointF> points;
    points.reserve(static_cast<qsizetype>(series.size()));
    for (std::size_t i = 0; i < series.size(); ++i)
        points.append(QPointF(series.at(i).x, series.at(i).y));
    return points;
}

// The reading's number x of each point while the points' x is the sensor time: runs of
// points whose number rises by one, so that a measurement of millions of readings takes a
// few entries. A point's number comes back exactly as it was added.
class PointNumbers {
public:
    void add(double number) {
        if (!m_runs.empty()) {
            const Run& last = m_runs.back();
            if (last.number + static_cast<double>(m_count - last.point) == number) {
                ++m_count;
                return;
            }
        }
        m_runs.push_back({m_count, number});
        ++m_count;
    }
    double at(std::size_t point) const {
        const auto after =
            std::upper_bound(m_runs.begin(), m_runs.end(), point,
                             [](std::size_t p, const Run& run) { return p < run.point; });
        const Run& run = *(after - 1);
        return run.number + static_cast<double>(point - run.point);
    }
    void clear() {
        m_runs.clear();
        m_count = 0;
    }

private:
    struct Run {
        std::size_t point;
        double number;
    };
    std::vector<Run> m_runs;
    std::size_t m_count = 0;
};

SeriesBounds boundsOf(const QCPBars& bars) {
    SeriesBounds bounds;
    for (const QCPBarsData& bar : *bars.data()) {
        if (bounds.empty) {
            bounds = SeriesBounds{false, bar.key, bar.key, bar.value, bar.value};
            continue;
        }
        bounds.minX = std::min(bounds.minX, bar.key);
        bounds.maxX = std::max(bounds.maxX, bar.key);
        bounds.minY = std::min(bounds.minY, bar.value);
        bounds.maxY = std::max(bounds.maxY, bar.value);
    }
    return bounds;
}

} // namespace

struct GraphWindow::Private {
    explicit Private(GraphWindow* window);

    void addMeasurementPoint(double x, double y, std::optional<std::int32_t> timeMs = {});
    void putInitialSegment();
    // While X is the sensor time: a point of reading number `number` (a reading, or a point
    // in front of the readings), at its sensor time, else at the x of the point before it.
    void addAtTime(double number, double y, bool reading, std::optional<std::int32_t> timeMs);
    void place(double x, double number, double y, bool reading);
    // The sensor time in seconds of the reading of number x; none for a number that is no
    // stored reading's.
    std::optional<double> storedTimeOf(double number) const;
    // The points' x on the other axis, the same points in the same order.
    void refill(bool toTime);
    std::size_t pointCount() const { return measurementSeries->points().size() + unplaced.size(); }
    // The reading's number x of a point, whichever axis X shows.
    double numberOf(std::size_t point) const {
        return timeAxis ? numbers.at(point) : measurementSeries->points().at(point).x;
    }
    void requestReplot() { tools->requestReplot(); }
    // The tools' way of replotting: at most once per frame.
    void scheduleReplot();
    void replotNow();
    ViewRanges automaticRanges() const;
    void layoutChart();
    double sensorTimeOf(std::size_t point) const;
    // The readings' own distances point for point with the measurement series, once the
    // plotted values may be other ones (smoothing on now, or a plotted value that was not
    // its reading's); none before.
    const PointSeries* ownValues() const;
    void forgetOwnValues() {
        own.clear();
        ownKept = false;
        plottedDiffers = false;
    }
    // The reading's own distance of a point; its plotted y for the points in front of the
    // readings and where the store has none.
    double ownValueOf(std::size_t point) const;

    GraphWindow* window;
    QCustomPlot* chart;
    QCPBars* barSeries;
    SeriesPlottable* markerSeries;
    SeriesPlottable* measurementSeries;
    ChartTools* tools;
    std::function<std::span<const std::int32_t>()> sensorTimes;
    std::function<ReadingRows()> storedRows;
    std::function<std::span<const std::int32_t>()> distances;
    std::function<int()> smoothingLevel;
    // Filled once needed, then kept up with every point added; emptied with the series.
    mutable PointSeries own;
    mutable bool ownKept = false;
    bool plottedDiffers = false; // a reading since the last clear was plotted as another value
    // The measurement series' points before this one are the initial segment or the start
    // point, not readings.
    std::size_t firstReading = 0;
    // X is the sensor time: the points' x are their readings' sensor times in seconds,
    // numbers holds their readings' numbers, and points in front of the first reading wait
    // in unplaced (x their number) until a point with a time places them.
    bool timeAxis = false;
    PointNumbers numbers;
    std::vector<SeriesPoint> unplaced;
    QTimer frameTimer;
    QElapsedTimer sinceReplot;
    bool shownBefore = false;
};

GraphWindow::Private::Private(GraphWindow* owner) : window(owner), chart(new QCustomPlot(owner)) {
    // Drawing order: bars, marker, measurement on top.
    barSeries = new QCPBars(chart->xAxis, chart->yAxis);
    barSeries->setPen(Qt::NoPen);
    barSeries->setBrush(Qt::red);
    markerSeries = new SeriesPlottable(chart->xAxis, chart->yAxis, Qt::black);
    measurementSeries = new SeriesPlottable(chart->xAxis, chart->yAxis, Qt::blue);

    applyChartStyle(chart, ChartAxes::Bare);

    // Zoom, pan, wheel, readout, follow mode, export and statistics; the automatic range
    // takes in all three series.
    tools = new ChartTools(chart);
    tools->addSeries(measurementSeries, QString(),
                     [this](std::size_t point) { return sensorTimeOf(point); });
    // A reading's x is the number of readings stored before it: it is row x + 1 of the
    // data file.
    tools->setReadings(
        0, [this] { return firstReading; },
        [this](std::size_t point) { return numberOf(point) + 1.0; });
    // The cursors and the saves read the store's rows: reading x is row x.
    tools->setRows(
        0, [this] { return storedRows ? storedRows() : ReadingRows{}; },
        [this](std::size_t point) {
            const double x = numberOf(point);
            return x >= 0.0 && x == std::floor(x) ? static_cast<std::size_t>(x)
                                                  : std::numeric_limits<std::size_t>::max();
        });
    tools->setAutomaticRange([this] { return automaticRanges(); });
    tools->setOwnValues(
        0, [this] { return ownValues(); }, QStringLiteral("smoothed"));
    // While smoothing, the speed is that over as many readings as the running average takes.
    tools->setSpeedWindow(0, [this]() -> std::size_t {
        const int level = smoothingLevel ? smoothingLevel() : 0;
        return level >= 2 && level <= 4 ? static_cast<std::size_t>(level) : 1;
    });
    // M marks the newest reading while the pointer is elsewhere: an event while measuring.
    tools->setMarkNewestWhenAway(true);
    // T: X as the sensor time or the reading's number.
    tools->setSensorTimeSwitch([this] { return timeAxis; },
                               [this](bool on) { window->setSensorTimeAxis(on); });

    tools->setReplot([this] { scheduleReplot(); });

    frameTimer.setSingleShot(true);
    QObject::connect(&frameTimer, &QTimer::timeout, window, [this] { replotNow(); });
}

void GraphWindow::Private::addMeasurementPoint(double x, double y,
                                               std::optional<std::int32_t> timeMs) {
    if (timeAxis) {
        addAtTime(x, y, true, timeMs);
        requestReplot();
        return;
    }
    measurementSeries->points().add(x, y);
    const std::size_t point = measurementSeries->points().size() - 1;
    if (ownKept) {
        own.add(x, ownValueOf(point));
    } else if (distances && ownValueOf(point) != y) {
        plottedDiffers = true;
    }
    // A reading (with the line to it) outside a view of the user's own changes nothing shown.
    const double from = point > 0 ? measurementSeries->points().at(point - 1).x : x;
    if (tools->showsX(std::min(from, x), std::max(from, x)))
        requestReplot();
}

double GraphWindow::Private::ownValueOf(std::size_t point) const {
    const double y = measurementSeries->points().at(point).y;
    const double x = numberOf(point);
    if (!distances || point < firstReading || !(x >= 0.0) || x != std::floor(x))
        return y;
    const std::span<const std::int32_t> all = distances();
    const auto reading = static_cast<std::size_t>(x);
    return reading < all.size() ? static_cast<double>(all[reading]) : y;
}

void GraphWindow::Private::addAtTime(double number, double y, bool reading,
                                     std::optional<std::int32_t> timeMs) {
    std::optional<double> x;
    if (reading && pointCount() >= firstReading)
        x = timeMs ? std::optional<double>(*timeMs / 1000.0) : storedTimeOf(number);
    const PointSeries& points = measurementSeries->points();
    if (!x && !points.isEmpty())
        x = points.at(points.size() - 1).x;
    if (!x) {
        unplaced.push_back({number, y});
        return;
    }
    for (const SeriesPoint& waiting : unplaced)
        place(*x, waiting.x, waiting.y, false);
    unplaced.clear();
    place(*x, number, y, reading);
}

void GraphWindow::Private::place(double x, double number, double y, bool reading) {
    measurementSeries->points().add(x, y);
    numbers.add(number);
    const std::size_t point = measurementSeries->points().size() - 1;
    if (ownKept)
        own.add(x, reading ? ownValueOf(point) : y);
    else if (reading && distances && ownValueOf(point) != y)
        plottedDiffers = true;
}

std::optional<double> GraphWindow::Private::storedTimeOf(double number) const {
    if (!sensorTimes || !(number >= 0.0) || number != std::floor(number))
        return std::nullopt;
    const std::span<const std::int32_t> times = sensorTimes();
    const auto reading = static_cast<std::size_t>(number);
    if (reading >= times.size())
        return std::nullopt;
    return times[reading] / 1000.0; // as kiru-view: 830 ms is the double nearest 0.83
}

void GraphWindow::Private::refill(bool toTime) {
    const PointSeries& old = measurementSeries->points();
    const std::size_t count = old.size();
    // Short series are refilled on this thread alone: starting threads would cost more.
    constexpr std::size_t sharedFrom = std::size_t{1} << 16;
    const unsigned threads =
        count < sharedFrom ? 1u : std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    PointSeries fresh;
    if (toTime) {
        numbers.clear();
        for (std::size_t p = 0; p < count; ++p)
            numbers.add(old.at(p).x);
        // A point's x: its reading's time; else the x of the point before it; the points in
        // front of the first reading with a time take that one's.
        const std::span<const std::int32_t> times = sensorTimes();
        const auto timeOf = [&](std::size_t p) -> std::optional<double> {
            const double number = old.at(p).x;
            if (p < firstReading || !(number >= 0.0) ||
                number >= static_cast<double>(times.size()) || number != std::floor(number))
                return std::nullopt;
            return times[static_cast<std::size_t>(number)] / 1000.0;
        };
        std::size_t firstTimed = 0;
        std::optional<double> firstTime;
        for (; firstTimed < count && !(firstTime = timeOf(firstTimed)); ++firstTimed) {
        }
        if (!firstTime) {
            // Nothing to place the points by yet: they wait for the first reading.
            for (std::size_t p = 0; p < count; ++p)
                unplaced.push_back(old.at(p));
            numbers.clear();
        } else {
            fresh.assign(
                count,
                [&](std::size_t first, std::span<SeriesPoint> out) {
                    for (std::size_t i = 0; i < out.size(); ++i) {
                        const std::size_t p = first + i;
                        std::optional<double> x = timeOf(p);
                        if (!x && p < firstTimed)
                            x = firstTime;
                        if (!x && i > 0)
                            x = out[i - 1].x;
                        for (std::size_t q = p; !x;) // the nearest reading before, with a time
                            x = timeOf(--q);
                        out[i] = {*x, old.at(p).y};
                    }
                },
                threads);
        }
    } else {
        std::vector<SeriesPoint> waiting = std::move(unplaced);
        unplaced.clear();
        if (!waiting.empty()) {
            for (const SeriesPoint& p : waiting)
                fresh.add(p.x, p.y);
        } else {
            fresh.assign(
                count,
                [&](std::size_t first, std::span<SeriesPoint> out) {
                    for (std::size_t i = 0; i < out.size(); ++i)
                        out[i] = {numbers.at(first + i), old.at(first + i).y};
                },
                threads);
        }
        numbers.clear();
    }
    measurementSeries->points() = std::move(fresh);
    forgetOwnValues();
    timeAxis = toTime;
}

const PointSeries* GraphWindow::Private::ownValues() const {
    if (ownKept)
        return &own;
    const int level = smoothingLevel ? smoothingLevel() : 0;
    if (!distances || (!plottedDiffers && (level < 2 || level > 4)))
        return nullptr;
    const PointSeries& plotted = measurementSeries->points();
    own.clear();
    for (std::size_t i = 0; i < plotted.size(); ++i)
        own.add(plotted.at(i).x, ownValueOf(i));
    ownKept = true;
    return &own;
}

void GraphWindow::Private::putInitialSegment() {
    measurementSeries->points().clear();
    forgetOwnValues();
    if (timeAxis) {
        numbers.clear();
        unplaced.clear();
        addAtTime(50.0, 0.0, false, std::nullopt);
        addAtTime(0.0, 0.0, false, std::nullopt);
    } else {
        measurementSeries->points().add(50.0, 0.0);
        measurementSeries->points().add(0.0, 0.0);
    }
    firstReading = 2;
    requestReplot();
}

void GraphWindow::Private::scheduleReplot() {
    if (frameTimer.isActive())
        return;
    int wait = 0;
    if (sinceReplot.isValid())
        wait = std::max<qint64>(0, kFrameIntervalMs - sinceReplot.elapsed());
    frameTimer.start(wait);
}

void GraphWindow::Private::replotNow() {
    frameTimer.stop();
    if (!tools->isChartSeen()) {
        requestReplot(); // hidden or minimised meanwhile: owed until shown again
        return;
    }
    sinceReplot.start();
    chart->replot();
}

ViewRanges GraphWindow::Private::automaticRanges() const {
    if (timeAxis) {
        // The marker and bar series lie on the reading's number: of them only the Y-scale
        // marker's height counts (the Y scale the user set), over the readings' times.
        SeriesBounds box = measurementSeries->points().bounds();
        const SeriesBounds& marker = markerSeries->points().bounds();
        if (!box.empty && !marker.empty)
            box = united(box, {false, box.minX, box.maxX, marker.minY, marker.maxY});
        return kiru::autoRange({box});
    }
    return kiru::autoRange({measurementSeries->points().bounds(), markerSeries->points().bounds(),
                            boundsOf(*barSeries)});
}

// Reading x of the measurement series is the store's reading x; the start point and the
// initial segment have no time.
double GraphWindow::Private::sensorTimeOf(std::size_t point) const {
    const double none = std::numeric_limits<double>::quiet_NaN();
    if (!sensorTimes || point < firstReading)
        return none;
    const double x = numberOf(point);
    if (!(x >= 0.0) || x != std::floor(x))
        return none;
    const std::span<const std::int32_t> times = sensorTimes();
    const auto reading = static_cast<std::size_t>(x);
    return reading < times.size() ? static_cast<double>(times[reading]) : none;
}

void GraphWindow::Private::layoutChart() {
    const int chartWidth = std::max(0, window->width() - kLeftStrip);
    chart->setGeometry(window->width() - chartWidth, 0, chartWidth, window->height());
}

GraphWindow::GraphWindow(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>(this)) {
    setWindowTitle(QStringLiteral("wykres"));
    setGeometry(769, 18, 1042, 454);
    setFocusProxy(d->chart);
    d->layoutChart();
    d->putInitialSegment();
}

GraphWindow::~GraphWindow() = default;

void GraphWindow::addPoint(double x, double y) {
    d->addMeasurementPoint(x, y);
}

void GraphWindow::addReading(double x, double y, std::int32_t sensorTimeMs) {
    d->addMeasurementPoint(x, y, sensorTimeMs);
}

void GraphWindow::addStartPoint(double x, double y) {
    if (d->timeAxis) {
        d->addAtTime(x, y, false, std::nullopt);
        d->firstReading = d->pointCount();
        d->requestReplot();
        return;
    }
    d->measurementSeries->points().add(x, y);
    if (d->ownKept)
        d->own.add(x, y);
    d->firstReading = d->measurementSeries->points().size();
    d->requestReplot();
}

void GraphWindow::clearMeasurementSeries() {
    d->tools->setMarkers(0, {}); // they were the readings' that go
    d->measurementSeries->points().clear();
    d->numbers.clear();
    d->unplaced.clear();
    d->forgetOwnValues();
    d->firstReading = 0;
    d->requestReplot();
}

void GraphWindow::clearMarkerSeries() {
    d->markerSeries->points().clear();
    d->requestReplot();
}

void GraphWindow::clearBarSeries() {
    d->barSeries->data()->clear();
    d->requestReplot();
}

void GraphWindow::addMarkerPoint(double x, double y) {
    d->markerSeries->points().add(x, y);
    d->requestReplot();
}

void GraphWindow::showGraph() {
    // A minimized window comes back in the state it had before (maximized or normal).
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    if (!isVisible()) {
        // The first showing is maximized; later ones keep the state the user left.
        if (!d->shownBefore)
            showMaximized();
        else
            show();
        d->shownBefore = true;
    }
    raise();
    activateWindow();
}

QVector<QPointF> GraphWindow::measurementPoints() const {
    return pointsOf(d->measurementSeries->points());
}

QVector<QPointF> GraphWindow::markerPoints() const {
    return pointsOf(d->markerSeries->points());
}

QVector<QPointF> GraphWindow::barPoints() const {
    QVector<QPointF> points;
    for (const QCPBarsData& bar : *d->barSeries->data())
        points.append(QPointF(bar.key, bar.value));
    return points;
}

std::size_t GraphWindow::measurementPointCount() const {
    return d->pointCount();
}

void GraphWindow::setSensorTimeAxis(bool on) {
    if (on == d->timeAxis || (on && !d->sensorTimes))
        return;
    // A zoomed, moved or following view keeps its readings: the range they take on the
    // other axis. The chart's reading x is row x + 1 of the store's times.
    const ChartTools::ViewMode mode = d->tools->viewMode();
    std::optional<XRange> kept;
    if (mode != ChartTools::ViewMode::Automatic && d->sensorTimes) {
        const QCPRange view = d->chart->xAxis->range();
        if (on) {
            kept =
                mapXRange({d->sensorTimes()}, {view.lower + 1.0, view.upper + 1.0}, XAxis::Index);
        } else {
            kept = mapXRange({d->sensorTimes()}, {view.lower, view.upper}, XAxis::SensorTime);
            if (kept)
                kept = XRange{kept->low - 1.0, kept->high - 1.0};
        }
    }
    d->refill(on);
    // The marker and bar series lie on the reading's number.
    d->markerSeries->setVisible(!on);
    d->barSeries->setVisible(!on);
    d->tools->setAxisNames(QStringLiteral("reading"), QStringLiteral("distance"), on);
    // The same readings on another axis: the cursors stay on theirs.
    d->tools->seriesRefilled(0);
    if (mode != ChartTools::ViewMode::Automatic) {
        if (!kept) {
            d->tools->showAll();
        } else {
            d->chart->xAxis->setRange(kept->low, kept->high);
            if (mode == ChartTools::ViewMode::Following)
                d->tools->setFollowing(true); // as wide as the view is now, on the new axis
        }
    }
    d->requestReplot();
}

bool GraphWindow::isSensorTimeAxis() const {
    return d->timeAxis;
}

void GraphWindow::setSensorTimes(std::function<std::span<const std::int32_t>()> sensorTimes) {
    d->sensorTimes = std::move(sensorTimes);
}

void GraphWindow::setStoredRows(std::function<ReadingRows()> readings) {
    d->storedRows = std::move(readings);
}

void GraphWindow::setStoredReadings(std::function<std::span<const std::int32_t>()> distances,
                                    std::function<int()> smoothingLevel) {
    d->distances = std::move(distances);
    d->smoothingLevel = std::move(smoothingLevel);
    d->forgetOwnValues();
}

QCustomPlot* GraphWindow::chart() const {
    return d->chart;
}

ChartTools& GraphWindow::tools() const {
    return *d->tools;
}

void GraphWindow::closeEvent(QCloseEvent* event) {
    // Closing only hides the window; the measurement series starts over.
    event->accept();
    d->putInitialSegment();
}

void GraphWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    d->layoutChart();
}

void GraphWindow::showEvent(QShowEvent* event) {
    // The chart draws what changed while the window was hidden or minimised (ChartTools).
    QWidget::showEvent(event);
}

bool GraphWindow::isReplotPending() const {
    return d->frameTimer.isActive();
}

} // namespace kiru
