// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/graph_window.h"

#include "ui/graph/model/auto_range.h"
#include "ui/graph/series_plottable.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QRubberBand>
#include <QShowEvent>
#include <QTimer>
#include <qcustomplot.h>

#include <algorithm>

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

void styleAxis(QCPAxis* axis) {
    axis->setSubTicks(false);
    axis->setTickLength(0, 4);
    axis->setLabel(QString());
}

} // namespace

struct GraphWindow::Private {
    explicit Private(GraphWindow* window);

    void addMeasurementPoint(double x, double y);
    void putInitialSegment();
    void requestReplot();
    void replotNow();
    void applyAutoRange();
    void layoutChart();

    void mousePress(QMouseEvent* event);
    void mouseMove(QMouseEvent* event);
    void mouseRelease(QMouseEvent* event);
    void panTo(const QPoint& position);
    void zoomTo(const QPoint& from, const QPoint& to);
    static bool zoomsIn(const QPoint& from, const QPoint& to) {
        return to.x() > from.x() && to.y() > from.y();
    }

    GraphWindow* window;
    QCustomPlot* chart;
    QCPBars* barSeries;
    SeriesPlottable* markerSeries;
    SeriesPlottable* measurementSeries;
    QRubberBand* rubberBand;
    QTimer frameTimer;
    QElapsedTimer sinceReplot;
    bool autoRanging = true;
    bool shownBefore = false;

    Qt::MouseButton dragButton = Qt::NoButton;
    QPoint dragStart;
    QCPRange dragStartX;
    QCPRange dragStartY;
};

GraphWindow::Private::Private(GraphWindow* owner) : window(owner), chart(new QCustomPlot(owner)) {
    // Drawing order: bars, marker, measurement on top.
    barSeries = new QCPBars(chart->xAxis, chart->yAxis);
    barSeries->setPen(Qt::NoPen);
    barSeries->setBrush(Qt::red);
    markerSeries = new SeriesPlottable(chart->xAxis, chart->yAxis, Qt::black);
    measurementSeries = new SeriesPlottable(chart->xAxis, chart->yAxis, Qt::blue);

    chart->legend->setVisible(false);
    // One paint buffer instead of two: nothing draws on the overlay layer (the zoom
    // rectangle is a rubber band widget), and every full-size buffer costs a clear and a
    // blend at each repaint.
    if (QCPLayer* overlay = chart->layer(QStringLiteral("overlay")))
        overlay->setMode(QCPLayer::lmLogical);
    styleAxis(chart->xAxis);
    styleAxis(chart->yAxis);
    // Axes and grid first, the series over them; the axis lines stand off the plot area
    // by its inner margin, so that nothing of the data lies under them.
    chart->moveLayer(chart->layer(QStringLiteral("axes")), chart->layer(QStringLiteral("main")),
                     QCustomPlot::limBelow);
    chart->xAxis->setOffset(kPlotInnerMargin + 1);
    chart->yAxis->setOffset(kPlotInnerMargin + 1);
    chart->setNoAntialiasingOnDrag(false);
    chart->setAntialiasedElements(QCP::aeNone);
    rubberBand = new QRubberBand(QRubberBand::Rectangle, chart);
    rubberBand->hide();

    frameTimer.setSingleShot(true);
    QObject::connect(&frameTimer, &QTimer::timeout, window, [this] { replotNow(); });
    QObject::connect(chart, &QCustomPlot::beforeReplot, window, [this] { applyAutoRange(); });
    QObject::connect(chart, &QCustomPlot::mousePress, window,
                     [this](QMouseEvent* e) { mousePress(e); });
    QObject::connect(chart, &QCustomPlot::mouseMove, window,
                     [this](QMouseEvent* e) { mouseMove(e); });
    QObject::connect(chart, &QCustomPlot::mouseRelease, window,
                     [this](QMouseEvent* e) { mouseRelease(e); });
}

void GraphWindow::Private::addMeasurementPoint(double x, double y) {
    measurementSeries->points().add(x, y);
    requestReplot();
}

void GraphWindow::Private::putInitialSegment() {
    measurementSeries->points().clear();
    measurementSeries->points().add(50.0, 0.0);
    measurementSeries->points().add(0.0, 0.0);
    requestReplot();
}

void GraphWindow::Private::requestReplot() {
    if (!window->isVisible() || frameTimer.isActive())
        return; // a hidden window is brought up to date when it is shown
    int wait = 0;
    if (sinceReplot.isValid())
        wait = std::max<qint64>(0, kFrameIntervalMs - sinceReplot.elapsed());
    frameTimer.start(wait);
}

void GraphWindow::Private::replotNow() {
    frameTimer.stop();
    if (!window->isVisible())
        return;
    sinceReplot.start();
    chart->replot();
}

void GraphWindow::Private::applyAutoRange() {
    if (!autoRanging)
        return;
    const ViewRanges ranges =
        kiru::autoRange({measurementSeries->points().bounds(), markerSeries->points().bounds(),
                         boundsOf(*barSeries)});
    chart->xAxis->setRange(ranges.x.low, ranges.x.high);
    chart->yAxis->setRange(ranges.y.low, ranges.y.high);
}

void GraphWindow::Private::layoutChart() {
    const int chartWidth = std::max(0, window->width() - kLeftStrip);
    chart->setGeometry(window->width() - chartWidth, 0, chartWidth, window->height());
}

void GraphWindow::Private::mousePress(QMouseEvent* event) {
    if (dragButton != Qt::NoButton)
        return;
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return;
    dragButton = event->button();
    dragStart = event->position().toPoint();
    dragStartX = chart->xAxis->range();
    dragStartY = chart->yAxis->range();
}

void GraphWindow::Private::mouseMove(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    if (dragButton == Qt::RightButton) {
        panTo(position);
    } else if (dragButton == Qt::LeftButton) {
        if (zoomsIn(dragStart, position)) {
            rubberBand->setGeometry(QRect(dragStart, position));
            rubberBand->show();
        } else {
            rubberBand->hide();
        }
    }
}

void GraphWindow::Private::mouseRelease(QMouseEvent* event) {
    if (event->button() != dragButton)
        return;
    const QPoint position = event->position().toPoint();
    if (dragButton == Qt::RightButton) {
        panTo(position);
    } else if (zoomsIn(dragStart, position)) {
        zoomTo(dragStart, position);
    } else {
        autoRanging = true;
    }
    rubberBand->hide();
    dragButton = Qt::NoButton;
    requestReplot();
}

void GraphWindow::Private::panTo(const QPoint& position) {
    const QRect plot = chart->axisRect()->rect();
    if (plot.width() <= 0 || plot.height() <= 0 || position == dragStart)
        return;
    const double dx =
        (dragStart.x() - position.x()) * dragStartX.size() / static_cast<double>(plot.width());
    const double dy =
        (position.y() - dragStart.y()) * dragStartY.size() / static_cast<double>(plot.height());
    autoRanging = false;
    chart->xAxis->setRange(dragStartX.lower + dx, dragStartX.upper + dx);
    chart->yAxis->setRange(dragStartY.lower + dy, dragStartY.upper + dy);
    requestReplot();
}

void GraphWindow::Private::zoomTo(const QPoint& from, const QPoint& to) {
    const double left = chart->xAxis->pixelToCoord(from.x());
    const double right = chart->xAxis->pixelToCoord(to.x());
    const double top = chart->yAxis->pixelToCoord(from.y());
    const double bottom = chart->yAxis->pixelToCoord(to.y());
    autoRanging = false;
    chart->xAxis->setRange(left, right);
    chart->yAxis->setRange(bottom, top);
}

GraphWindow::GraphWindow(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>(this)) {
    setWindowTitle(QStringLiteral("wykres"));
    setGeometry(769, 18, 1042, 454);
    d->layoutChart();
    d->putInitialSegment();
}

GraphWindow::~GraphWindow() = default;

void GraphWindow::addPoint(double x, double y) {
    d->addMeasurementPoint(x, y);
}

void GraphWindow::clearMeasurementSeries() {
    d->measurementSeries->points().clear();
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

QCustomPlot* GraphWindow::chart() const {
    return d->chart;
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
    QWidget::showEvent(event);
    d->requestReplot();
}

} // namespace kiru
