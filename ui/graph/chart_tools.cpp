// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/chart_tools.h"

#include "ui/graph/chart_context.h"
#include "ui/graph/chart_gestures.h"
#include "ui/graph/chart_keys.h"
#include "ui/graph/chart_markers.h"
#include "ui/graph/chart_note.h"
#include "ui/graph/chart_picture.h"
#include "ui/graph/chart_readout.h"
#include "ui/graph/chart_spectrum.h"
#include "ui/graph/series_plottable.h"
#include "ui/graph/statistics_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <qcustomplot.h>

#include <algorithm>

namespace kiru {

// The parts, each on the shared context. The widgets over the chart are stacked in the
// order the parts are made (rubber band, note, readout, statistics box).
struct ChartTools::Private {
    Private(ChartTools* tools, QCustomPlot* chart);

    // The overlays after each replot and whenever what they show changed.
    void updateOverlays();
    void updateReadout() { readout.update(note.rect()); }
    // The overlays of a picture: the statistics box and the readout where the window shows
    // them; the note is no part of a picture.
    void paintOverlays(QPainter& painter, QSize area) const;
    // The pointer has moved over the chart and not left it since (over the note or the
    // statistics box it is still over the chart).
    bool pointerOverChart() const;

    ChartContext context;
    ChartGestures gestures;
    ChartNote note;
    ChartReadout readout;
    ChartMarkers markers;
    StatisticsBox statistics;
    ChartPicture picture;
    ChartSpectrum spectrum;
    ChartKeys keys;
    QMenu* menu = nullptr;
};

ChartTools::Private::Private(ChartTools* tools, QCustomPlot* chart)
    : context{chart, {}, {}}, gestures(context, tools),
      note(context, tools, [tools] { tools->showAll(); }), readout(context),
      markers(
          context, tools, [this](QPointF at) { return readout.readoutAt(at); },
          [tools](std::size_t series) { emit tools->markersChanged(series); },
          [this](double x) { gestures.centreOn(x); }),
      statistics(context, [this] { updateOverlays(); }),
      picture(context, [this](QPainter& painter, QSize area) { paintOverlays(painter, area); }),
      spectrum(context), keys([this] { return pointerOverChart(); }) {
    // The chart's keys, gathered from the parts.
    gestures.addKeys(keys);
    picture.addKeys(keys);
    spectrum.addKeys(keys);
    markers.addKeys(keys);
}

void ChartTools::Private::updateOverlays() {
    note.update(gestures.mode());
    statistics.update(note.rect());
    markers.update();
    updateReadout();
}

// Both boxes are placed in the plot of the picture's layout, whatever its size.
void ChartTools::Private::paintOverlays(QPainter& painter, QSize) const {
    markers.paint(painter);
    statistics.paint(painter);
    readout.paint(painter);
}

bool ChartTools::Private::pointerOverChart() const {
    return context.chart->isVisible() && context.chart->underMouse() && context.pointer.has_value();
}

ChartTools::ChartTools(QCustomPlot* chart)
    : QObject(chart), d(std::make_unique<Private>(this, chart)) {
    chart->setMouseTracking(true);
    chart->setFocusPolicy(Qt::StrongFocus);
    chart->installEventFilter(this);
    connect(chart, &QCustomPlot::beforeReplot, this, [this] { d->gestures.applyRanges(); });
    connect(chart, &QCustomPlot::afterReplot, this, [this] { d->updateOverlays(); });
}

ChartTools::~ChartTools() = default;

void ChartTools::addSeries(SeriesPlottable* series, const QString& name, SensorTimeAt timeAt) {
    d->context.series.push_back({series, name, std::move(timeAt), {}, {}, {}, {}, {}});
}

void ChartTools::setReadings(std::size_t series, std::function<std::size_t()> firstReading,
                             std::function<double(std::size_t point)> readingNumber) {
    if (series < d->context.series.size()) {
        d->context.series[series].firstReading = std::move(firstReading);
        d->context.series[series].readingNumber = std::move(readingNumber);
    }
}

void ChartTools::setSensorTimes(std::size_t series, SensorTimeAt timeAt) {
    if (series < d->context.series.size()) {
        d->context.series[series].timeAt = std::move(timeAt);
        d->context.series[series].steps = SensorTimeSteps{};
    }
}

void ChartTools::removeSeries(SeriesPlottable* series) {
    std::vector<ChartSeries>& all = d->context.series;
    const auto entry = std::find_if(
        all.begin(), all.end(), [series](const ChartSeries& e) { return e.plottable == series; });
    if (entry == all.end())
        return;
    d->markers.removeSeries(static_cast<std::size_t>(entry - all.begin()));
    all.erase(entry);
    d->readout.forget(); // its index may name another series now
    d->updateOverlays();
    d->context.requestReplot();
}

void ChartTools::setOwnValues(std::size_t series, std::function<const PointSeries*()> ownValues,
                              const QString& plottedName) {
    if (series < d->context.series.size()) {
        d->context.series[series].ownValues = std::move(ownValues);
        d->context.series[series].plottedName = plottedName;
    }
}

void ChartTools::setAutomaticRange(std::function<ViewRanges()> automatic) {
    d->gestures.setAutomaticRange(std::move(automatic));
}

void ChartTools::setAxisNames(const QString& xName, const QString& yName, bool xIsTime) {
    d->readout.setAxisNames(xName, yName, xIsTime);
    d->context.xTitle = xIsTime ? QStringLiteral("sensor time [s]") : xName;
    d->context.yTitle = yName;
}

ChartTools::ViewMode ChartTools::viewMode() const {
    return d->gestures.mode();
}

void ChartTools::showAll() {
    d->gestures.showAll();
}

void ChartTools::setFollowing(bool on) {
    d->gestures.setFollowing(on);
}

void ChartTools::zoomAt(QPointF at, double steps, Qt::Orientations axes) {
    d->gestures.zoomAt(at, steps, axes);
}

std::optional<ChartTools::Readout> ChartTools::readoutAt(QPointF at) const {
    return d->readout.readoutAt(at);
}

std::optional<ChartTools::Readout> ChartTools::readout() const {
    return d->readout.shown();
}

QString ChartTools::readoutText(const Readout& readout) const {
    return d->readout.text(readout);
}

std::vector<SeriesStatistics> ChartTools::statisticsInView() const {
    return d->statistics.statisticsInView();
}

QString ChartTools::statisticsText() const {
    return d->statistics.text();
}

void ChartTools::setStatisticsShown(bool shown) {
    d->statistics.setShown(shown);
    d->updateOverlays();
    d->context.requestReplot();
}

bool ChartTools::isStatisticsShown() const {
    return d->statistics.isShown();
}

bool ChartTools::isNoteShown() const {
    return d->note.isShown();
}

Qt::Corner ChartTools::statisticsCorner() const {
    return d->statistics.corner();
}

void ChartTools::setStatisticsCorner(Qt::Corner corner) {
    d->statistics.setCorner(corner);
    d->updateOverlays();
}

QImage ChartTools::picture(QSize size, bool includeOverlays) const {
    return d->picture.picture(size, includeOverlays);
}

QString ChartTools::saveImage(const QString& path, QSize size, bool includeOverlays) const {
    return d->picture.save(path, size, includeOverlays);
}

void ChartTools::copyImage(QSize size, bool includeOverlays) const {
    d->picture.copy(size, includeOverlays);
}

void ChartTools::saveImageInteractively(QSize size) {
    d->picture.saveInteractively(size);
}

void ChartTools::setPicturesIncludeOverlays(bool on) {
    d->picture.setIncludeOverlays(on);
}

bool ChartTools::picturesIncludeOverlays() const {
    return d->picture.includeOverlays();
}

SpectrumWindow* ChartTools::openSpectrum() {
    d->spectrum.open();
    return d->spectrum.window();
}

const MarkerList& ChartTools::markers(std::size_t series) const {
    return d->markers.markers(series);
}

void ChartTools::setMarkers(std::size_t series, std::vector<Marker> markers) {
    d->markers.setMarkers(series, std::move(markers));
}

void ChartTools::setMarkNewestWhenAway(bool on) {
    d->markers.setMarkNewestWhenAway(on);
}

void ChartTools::markAtPointer() {
    d->markers.markAtPointer();
}

bool ChartTools::isMarkerNoteOpen() const {
    return d->markers.isNoteFieldOpen();
}

// The context menu, gathered from the parts: the view, the statistics, then the pictures.
QMenu* ChartTools::contextMenu() {
    if (!d->menu)
        d->menu = new QMenu(d->context.chart);
    QMenu* menu = d->menu;
    menu->clear();
    d->gestures.addMenuActions(menu);
    d->statistics.addMenuActions(menu, [this] { setStatisticsShown(!isStatisticsShown()); });
    d->spectrum.addMenuActions(menu);
    d->markers.addMenuActions(menu);
    menu->addSeparator();
    d->picture.addMenuActions(menu);
    return menu;
}

// The chart's own events, handed to the parts.
bool ChartTools::eventFilter(QObject* watched, QEvent* event) {
    if (watched != d->context.chart)
        return false;
    switch (event->type()) {
    case QEvent::WindowActivate:
        d->gestures.windowActivated();
        break;
    case QEvent::MouseButtonPress:
        d->gestures.mousePress(*static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseMove:
        if (!d->gestures.mouseMove(*static_cast<QMouseEvent*>(event)))
            d->updateReadout();
        break;
    case QEvent::MouseButtonRelease:
        d->gestures.mouseRelease(*static_cast<QMouseEvent*>(event));
        break;
    case QEvent::Leave:
        d->context.pointer.reset();
        d->updateReadout();
        break;
    case QEvent::Wheel:
        d->gestures.wheel(*static_cast<QWheelEvent*>(event));
        return true;
    case QEvent::KeyPress:
        return d->keys.keyPress(*static_cast<QKeyEvent*>(event));
    default:
        break;
    }
    return false;
}

} // namespace kiru
