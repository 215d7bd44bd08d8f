// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/graph_window.h"

#include "ui/graph/chart_style.h"
#include "ui/graph/chart_tools.h"
#include "ui/graph/model/auto_range.h"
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

    void addMeasurementPoint(double x, double y);
    void putInitialSegment();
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
        [this](std::size_t point) { return measurementSeries->points().at(point).x + 1.0; });
    // The cursors and the saves read the store's rows: reading x is row x.
    tools->setRows(
        0, [this] { return storedRows ? storedRows() : ReadingRows{}; },
        [this](std::size_t point) {
            const double x = measurementSeries->points().at(point).x;
            return x >= 0.0 && x == std::floor(x) ? static_cast<std::size_t>(x)
                                                  : std::numeric_limits<std::size_t>::max();
        });
    tools->setAutomaticRange([this] { return automaticRanges(); });
    tools->setOwnValues(
        0, [this] { return ownValues(); }, QStringLiteral("smoothed"));
    // M marks the newest reading while the pointer is elsewhere: an event while measuring.
    tools->setMarkNewestWhenAway(true);

    tools->setReplot([this] { scheduleReplot(); });

    frameTimer.setSingleShot(true);
    QObject::connect(&frameTimer, &QTimer::timeout, window, [this] { replotNow(); });
}

void GraphWindow::Private::addMeasurementPoint(double x, double y) {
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
    const SeriesPoint& p = measurementSeries->points().at(point);
    if (!distances || point < firstReading || !(p.x >= 0.0) || p.x != std::floor(p.x))
        return p.y;
    const std::span<const std::int32_t> all = distances();
    const auto reading = static_cast<std::size_t>(p.x);
    return reading < all.size() ? static_cast<double>(all[reading]) : p.y;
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
    measurementSeries->points().add(50.0, 0.0);
    measurementSeries->points().add(0.0, 0.0);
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
    return kiru::autoRange({measurementSeries->points().bounds(), markerSeries->points().bounds(),
                            boundsOf(*barSeries)});
}

// Reading x of the measurement series is the store's reading x; the start point and the
// initial segment have no time.
double GraphWindow::Private::sensorTimeOf(std::size_t point) const {
    const double none = std::numeric_limits<double>::quiet_NaN();
    if (!sensorTimes || point < firstReading)
        return none;
    const double x = measurementSeries->points().at(point).x;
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

void GraphWindow::addStartPoint(double x, double y) {
    d->measurementSeries->points().add(x, y);
    if (d->ownKept)
        d->own.add(x, y);
    d->firstReading = d->measurementSeries->points().size();
    d->requestReplot();
}

void GraphWindow::clearMeasurementSeries() {
    d->tools->setMarkers(0, {}); // they were the readings' that go
    d->measurementSeries->points().clear();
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
    return d->measurementSeries->points().size();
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
