// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/chart_tools.h"

#include "ui/graph/chart_context.h"
#include "ui/graph/chart_cursors.h"
#include "ui/graph/chart_gestures.h"
#include "ui/graph/chart_keys.h"
#include "ui/graph/chart_markers.h"
#include "ui/graph/chart_note.h"
#include "ui/graph/chart_picture.h"
#include "ui/graph/chart_readout.h"
#include "ui/graph/chart_spectrum.h"
#include "ui/graph/chart_speed.h"
#include "ui/graph/chart_time_axis.h"
#include "ui/graph/readings_save.h"
#include "ui/graph/series_plottable.h"
#include "ui/graph/statistics_box.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QWheelEvent>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace kiru {

// The parts, each on the shared context. The widgets over the chart are stacked in the
// order the parts are made (rubber band, note, readout, statistics box).
struct ChartTools::Private {
    Private(ChartTools* tools, QCustomPlot* chart);

    // The overlays after each replot and whenever what they show changed.
    void updateOverlays();
    // The readout is placed clear of the note's rectangle.
    void updateReadout() { readout.update(note.rect()); }
    // The overlays of a picture: the statistics box and the readout where the window shows
    // them; the note is no part of a picture.
    void paintOverlays(QPainter& painter, QSize area) const;
    // The pointer has moved over the chart and not left it since (over the note or the
    // statistics box it is still over the chart).
    bool pointerOverChart() const;

    // Every part below keeps a reference to this context, so it is declared first: members are
    // built in declaration order.
    ChartContext context;
    ChartGestures gestures;
    ChartNote note;
    ChartReadout readout;
    ChartMarkers markers;
    StatisticsBox statistics;
    ChartPicture picture;
    ChartCursors cursors;
    ReadingsSave saves;
    ChartSpectrum spectrum;
    ChartSpeed speed;
    ChartTimeAxis timeAxis;
    // Built last; its lambda reads context.pointer. The parts add their keys in the constructor
    // body, once every member exists.
    ChartKeys keys;
    // Made on the first contextMenu() call as a child of the chart, which then owns it.
    QMenu* menu = nullptr;
};

// The [this] lambdas reach readout, gestures and updateOverlays only when called, after
// construction, so the parts may be built before the members those lambdas use.
ChartTools::Private::Private(ChartTools* tools, QCustomPlot* chart)
    : context(chart), gestures(context, tools),
      note(context, tools, [tools] { tools->showAll(); }), readout(context),
      markers(
          context, tools, [this](QPointF at) { return readout.readoutAt(at); },
          [tools](std::size_t series) { emit tools->markersChanged(series); },
          [this](double x) { gestures.centreOn(x); }),
      statistics(context, [this] { updateOverlays(); }),
      picture(context, [this](QPainter& painter, QSize area) { paintOverlays(painter, area); }),
      cursors(context, [this] { updateOverlays(); }), spectrum(context),
      speed(context, [this] { updateOverlays(); }), keys([this] { return pointerOverChart(); }) {
    // Other parts that share the context reach the speed plot through this pointer.
    context.speed = &speed;
    // The chart's keys, gathered from the parts.
    gestures.addKeys(keys);
    picture.addKeys(keys);
    cursors.addKeys(keys);
    // Ctrl+Shift+C, the same as "Copy as text" in the menu.
    keys.add(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, [tools] { tools->copyAsText(); });
    spectrum.addKeys(keys);
    markers.addKeys(keys);
    speed.addKeys(keys);
    timeAxis.addKeys(keys);
}

// The note is placed first. The statistics box avoids it, the cursors' box avoids both, and the
// readout comes last.
void ChartTools::Private::updateOverlays() {
    note.update(gestures.mode());
    statistics.update(note.rect());
    markers.update();
    cursors.update({note.rect(), statistics.rect()});
    updateReadout();
}

// The boxes are placed in the plot of the picture's layout, whatever its size.
void ChartTools::Private::paintOverlays(QPainter& painter, QSize) const {
    // In this order, so later boxes are painted over earlier ones.
    markers.paint(painter);
    cursors.paint(painter, true);
    statistics.paint(painter);
    readout.paint(painter);
}

bool ChartTools::Private::pointerOverChart() const {
    // Leave clears context.pointer, so the pointer counts as over the chart only from a move until
    // the next leave.
    return context.chart->isVisible() && context.chart->underMouse() && context.pointer.has_value();
}

// QObject(chart) makes the tools a child of the chart, deleted with it.
ChartTools::ChartTools(QCustomPlot* chart)
    : QObject(chart), d(std::make_unique<Private>(this, chart)) {
    // Mouse tracking delivers moves with no button pressed, which the readout follows.
    chart->setMouseTracking(true);
    // StrongFocus lets the chart take the keyboard focus by tab and by click, so its keys arrive.
    chart->setFocusPolicy(Qt::StrongFocus);
    chart->installEventFilter(this);
    connect(chart, &QCustomPlot::beforeReplot, this, [this] {
        // The gestures set the ranges first, so that the speed plot catches up on the X range of
        // this very replot.
        d->gestures.applyRanges();
        d->speed.beforeReplot(); // on the X range just set
    });
    connect(chart, &QCustomPlot::afterReplot, this, [this] {
        // Cleared on any replot, whoever asked for it.
        d->context.replotOwed = false; // whatever made it, the chart is up to date
        d->updateOverlays();
    });
    // Readings saved from the chart take their markers along, renumbered as the saved rows.
    connect(this, &ChartTools::readingsSaved, this,
            [this](const QString& path, std::size_t series, std::size_t first, std::size_t last) {
                // A marker on reading 15 (row 14), saved with rows 10..20, becomes reading 5.
                // Markers at reading 0 or outside the rows are dropped.
                std::vector<Marker> kept;
                for (Marker marker : d->markers.markers(series).markers()) {
                    // For reading 0 this wraps around; the check below tests reading 0 first and
                    // drops it.
                    const std::uint64_t row = marker.reading - 1; // readings count from 1
                    if (marker.reading == 0 || row < first || row > last)
                        continue;
                    marker.reading = row - first + 1;
                    kept.push_back(std::move(marker));
                }
                const std::string markerFile = markerFileNameFor(path.toStdString());
                // A failure here only warns: the readings file is already written, and the save
                // stays reported as done.
                try {
                    writeMarkerFile(markerFile, kept);
                } catch (const std::exception& error) {
                    QMessageBox::warning(
                        d->context.chart, QStringLiteral("Save readings"),
                        QStringLiteral("The readings are saved, but their markers could not be "
                                       "written to %1: %2")
                            .arg(QDir::toNativeSeparators(QString::fromStdString(markerFile)),
                                 QString::fromUtf8(error.what())));
                }
            });
}

ChartTools::~ChartTools() = default;

// A series' index is its place in context.series; the setters below take that index and ignore one
// out of range.
void ChartTools::addSeries(SeriesPlottable* series, const QString& name, SensorTimeAt timeAt) {
    ChartSeries entry;
    entry.plottable = series;
    entry.name = name;
    entry.timeAt = std::move(timeAt);
    // The line is broken or not by the current axis, as setAxisNames does for the series already
    // added.
    series->setBrokenWhereXGoesBack(d->context.xIsTime);
    d->context.series.push_back(std::move(entry));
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
        // The steps kept for the old times are reset along with them.
        d->context.series[series].steps = SensorTimeSteps{};
    }
}

void ChartTools::removeSeries(SeriesPlottable* series) {
    std::vector<ChartSeries>& all = d->context.series;
    const auto entry = std::find_if(
        all.begin(), all.end(), [series](const ChartSeries& e) { return e.plottable == series; });
    if (entry == all.end())
        return;
    // The markers and speed drop the index before the entry goes, the cursors after it. Every
    // later series moves up by one index.
    const auto index = static_cast<std::size_t>(entry - all.begin());
    d->markers.removeSeries(index);
    d->speed.seriesRemoved(index);
    all.erase(entry);
    d->cursors.seriesRemoved(index);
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
    // On a time axis the X title is always "sensor time [s]", whatever xName says.
    d->context.xTitle = xIsTime ? QStringLiteral("sensor time [s]") : xName;
    d->context.yTitle = yName;
    // On a time axis a line going back would join readings far apart: where the sensor's
    // clock went back the line breaks, and the note says where.
    d->context.xIsTime = xIsTime;
    for (const ChartSeries& series : d->context.series)
        series.plottable->setBrokenWhereXGoesBack(xIsTime);
}

void ChartTools::setSensorTimeSwitch(std::function<bool()> isTime,
                                     std::function<void(bool)> setTime) {
    d->timeAxis.setSwitch(std::move(isTime), std::move(setTime));
}

QString ChartTools::sensorClockNote() const {
    return d->note.clockNoteText();
}

void ChartTools::requestReplot() {
    d->context.requestReplot();
}

void ChartTools::setReplot(std::function<void()> replot) {
    d->context.replot = std::move(replot);
}

bool ChartTools::isChartSeen() const {
    return d->context.isSeen();
}

// Outside ViewMode::User the answer is always true. Otherwise the span has to overlap the X range
// widened by three pixels on each side.
bool ChartTools::showsX(double low, double high) const {
    if (d->gestures.mode() != ViewMode::User)
        return true;
    const QCPAxis* x = d->context.chart->xAxis;
    // The line to a point reaches a couple of pixel columns beyond the plot's edges.
    const double margin = 3.0 * std::abs(x->pixelToCoord(1.0) - x->pixelToCoord(0.0));
    if (!std::isfinite(margin))
        return true; // not laid out yet
    const QCPRange range = x->range();
    return high >= range.lower - margin && low <= range.upper + margin;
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
    // The overlays are placed anew at once, and a replot is requested.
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
    // Only the overlays are placed anew; no replot is requested.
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

void ChartTools::setRows(std::size_t series, std::function<ReadingRows()> rows,
                         std::function<std::size_t(std::size_t point)> rowOf) {
    if (series < d->context.series.size()) {
        // rows gives the rows of the data file; rowOf maps a reading point to its row.
        d->context.series[series].rows = std::move(rows);
        d->context.series[series].rowOfPoint = std::move(rowOf);
    }
}

void ChartTools::seriesRefilled(std::size_t series) {
    // The speed track starts over at the next replot; the cursors are told too.
    d->speed.seriesRefilled(series);
    d->cursors.seriesRefilled(series);
}

bool ChartTools::placeCursorAt(Cursor cursor, QPointF at) {
    return d->cursors.placeAt(cursor, at);
}

bool ChartTools::placeCursor(Cursor cursor, std::size_t series, std::size_t point) {
    return d->cursors.place(cursor, series, point);
}

void ChartTools::moveCursor(int readings) {
    d->cursors.step(readings);
}

void ChartTools::removeCursors() {
    d->cursors.removeAll();
}

std::optional<std::size_t> ChartTools::cursorPoint(Cursor cursor) const {
    return d->cursors.point(cursor);
}

std::optional<std::size_t> ChartTools::cursorSeries() const {
    return d->cursors.series();
}

void ChartTools::chooseCursorSeries(std::optional<std::size_t> series) {
    d->cursors.chooseSeries(series);
}

std::optional<std::size_t> ChartTools::chosenCursorSeries() const {
    return d->cursors.chosenSeries();
}

std::optional<ReadingDifference> ChartTools::cursorDifference() const {
    return d->cursors.difference();
}

QString ChartTools::differenceText() const {
    return d->cursors.boxText();
}

bool ChartTools::isDifferenceShown() const {
    return d->cursors.isBoxShown();
}

Qt::Corner ChartTools::differenceCorner() const {
    return d->cursors.boxCorner();
}

void ChartTools::setDifferenceCorner(Qt::Corner corner) {
    d->cursors.setBoxCorner(corner);
    d->updateOverlays();
}

QString ChartTools::copyText() const {
    // With both cursors set, the A–B difference table is copied instead of the statistics.
    if (d->cursors.bothSet())
        return d->cursors.differenceTable();
    // The statistics of every series shown, one line each.
    const std::vector<SeriesStatistics> all = statisticsInView();
    const std::vector<ChartSeries>& series = d->context.series;
    // The series column appears only with more than one series; an unnamed series is then named by
    // its place, counting from 1.
    const bool withFile = series.size() > 1;
    std::vector<std::vector<std::string>> rows;
    for (std::size_t s = 0; s < all.size(); ++s) {
        // statisticsInView is indexed like context.series, so s picks the same series in both.
        if (!series[s].plottable->visible())
            continue;
        const QString name =
            series[s].name.isEmpty() ? QStringLiteral("series %1").arg(s + 1) : series[s].name;
        rows.push_back(statisticsValues(all[s], withFile ? name.toStdString() : std::string()));
    }
    return QString::fromStdString(tabSeparated(statisticsNames(withFile), rows));
}

void ChartTools::copyAsText() const {
    QApplication::clipboard()->setText(copyText());
}

QString ChartTools::readingsBetweenCursorsText() const {
    return d->cursors.readingsTable();
}

void ChartTools::copyReadingsBetweenCursors() const {
    const QString text = readingsBetweenCursorsText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

// The series is the cursors' series, else the chosen one, else the first visible series with rows.
// The rows run from the lowest to the highest row of the reading points in view.
std::optional<ChartTools::RowSpan> ChartTools::readingsInView() const {
    const std::vector<ChartSeries>& all = d->context.series;
    std::optional<std::size_t> s = d->cursors.series();
    if (!s)
        s = d->cursors.chosenSeries();
    for (std::size_t i = 0; !s && i < all.size(); ++i) {
        if (all[i].plottable->visible() && all[i].rows)
            s = i;
    }
    if (!s || *s >= all.size() || !all[*s].rows)
        return std::nullopt;
    const ChartSeries& entry = all[*s];
    const QCPRange x = d->context.chart->xAxis->range();
    const std::size_t rowCount = entry.rows().size();
    std::optional<RowSpan> span;
    for (const PointRange& range : entry.readingsWithXIn(x.lower, x.upper)) {
        // Only the two end points of each range are looked at. With ranges [3, 8) and [12, 20) and
        // rowOf giving the point itself, the rows are 3..19.
        for (const std::size_t point : {range.first, range.last - 1}) {
            const std::size_t row = entry.rowOf(point);
            // A row that is not stored yet is left out.
            if (row >= rowCount)
                continue;
            if (!span)
                span = RowSpan{*s, row, row};
            span->first = std::min(span->first, row);
            span->last = std::max(span->last, row);
        }
    }
    return span;
}

std::optional<ChartTools::RowSpan> ChartTools::readingsBetweenCursors() const {
    const std::optional<ReadingDifference> difference = d->cursors.difference();
    if (!difference)
        return std::nullopt;
    // The cursors' rows in either order become first ≤ last.
    return RowSpan{*d->cursors.series(), std::min(difference->rowA, difference->rowB),
                   std::max(difference->rowA, difference->rowB)};
}

void ChartTools::setSaveStamps(
    std::function<std::pair<TimeOfDay, TimeOfDay>(std::size_t series)> stamps) {
    d->saves.setStamps(std::move(stamps));
}

// An empty string means the rows were saved; only then is readingsSaved emitted, which writes the
// markers beside them.
QString ChartTools::saveReadings(const QString& path, const RowSpan& rows) {
    if (rows.series >= d->context.series.size() || !d->context.series[rows.series].rows)
        return QStringLiteral("There are no readings to save.");
    const QString error = d->saves.save(path, d->context.series[rows.series].rows(), rows.first,
                                        rows.last, rows.series);
    if (error.isEmpty())
        emit readingsSaved(path, rows.series, rows.first, rows.last);
    return error;
}

namespace {

// Asks for the name, then saves the rows `rows` gives now: what a modal dialog lets happen
// meanwhile (a file read again, the cursors moved) counts.
void saveInteractively(ChartTools& tools, ReadingsSave& saves, const ChartContext& context,
                       ReadingsSave::What what,
                       const std::function<std::optional<ChartTools::RowSpan>()>& rows) {
    // This first call only checks that there is something to save before the dialog opens.
    if (!rows())
        return;
    const std::optional<QString> path = saves.ask(context.chart, what);
    if (!path)
        return;
    const std::optional<ChartTools::RowSpan> span = rows();
    if (!span || span->series >= context.series.size() || !context.series[span->series].rows) {
        QMessageBox::warning(context.chart, QStringLiteral("Save readings"),
                             QStringLiteral("The readings to save are no longer there."));
        return;
    }
    // readingsSaved is emitted only when saveAsked reports success.
    if (saves.saveAsked(context.chart, what, *path, context.series[span->series].rows(),
                        span->first, span->last, span->series))
        emit tools.readingsSaved(*path, span->series, span->first, span->last);
}

} // namespace

void ChartTools::saveReadingsInViewInteractively() {
    saveInteractively(*this, d->saves, d->context, ReadingsSave::What::InView,
                      [this] { return readingsInView(); });
}

void ChartTools::saveReadingsBetweenCursorsInteractively() {
    saveInteractively(*this, d->saves, d->context, ReadingsSave::What::BetweenCursors,
                      [this] { return readingsBetweenCursors(); });
}

void ChartTools::setSpeedShown(bool shown) {
    d->speed.setShown(shown);
}

bool ChartTools::isSpeedShown() const {
    return d->speed.isShown();
}

void ChartTools::setSpeedWindow(std::size_t series, std::function<std::size_t()> window) {
    d->speed.setWindow(series, std::move(window));
}

double ChartTools::speedAt(std::size_t series, std::size_t point) const {
    return d->speed.speedAt(series, point);
}

QRect ChartTools::speedPlotRect() const {
    return d->speed.plotRect();
}

SpectrumWindow* ChartTools::openSpectrum() {
    d->spectrum.open();
    // open() has made the window if there was none, so this is the window just shown.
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
    // The menu is cleared and filled anew at each opening, so checked and enabled states are those
    // of that moment.
    menu->clear();
    d->gestures.addMenuActions(menu);
    d->timeAxis.addMenuActions(menu);
    d->statistics.addMenuActions(menu, [this] { setStatisticsShown(!isStatisticsShown()); });
    d->spectrum.addMenuActions(menu);
    d->speed.addMenuActions(menu);
    d->markers.addMenuActions(menu);
    menu->addSeparator();
    d->picture.addMenuActions(menu);
    menu->addSeparator();
    // The cursors' entries depend on where the pointer was when the menu opened.
    d->cursors.addMenuActions(menu, d->context.pointer);
    addChartAction(menu, QStringLiteral("Copy as text"),
                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), [this] { copyAsText(); });
    addChartAction(menu, QStringLiteral("Copy readings A–B"), {}, [this] {
        copyReadingsBetweenCursors();
    })->setEnabled(d->cursors.bothSet());
    addChartAction(menu, QStringLiteral("Save readings in view..."), {}, [this] {
        saveReadingsInViewInteractively();
    })->setEnabled(readingsInView().has_value());
    addChartAction(menu, QStringLiteral("Save readings A–B..."), {}, [this] {
        saveReadingsBetweenCursorsInteractively();
    })->setEnabled(d->cursors.bothSet());
    return menu;
}

// The chart's own events, handed to the parts.
bool ChartTools::eventFilter(QObject* watched, QEvent* event) {
    // Events of any other object are let through untouched.
    if (watched != d->context.chart)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // Shown again (also when its window comes back from being minimised): the changes
        // made meanwhile are drawn, once.
        if (d->context.replotOwed)
            d->context.requestReplot();
        break;
    case QEvent::WindowActivate:
        d->gestures.windowActivated();
        break;
    case QEvent::MouseButtonPress:
        d->gestures.mousePress(*static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseMove:
        // Only when mouseMove returns false does the readout follow the pointer.
        if (!d->gestures.mouseMove(*static_cast<QMouseEvent*>(event)))
            d->updateReadout();
        break;
    case QEvent::MouseButtonRelease:
        d->gestures.mouseRelease(*static_cast<QMouseEvent*>(event));
        break;
    case QEvent::Leave:
        // The pointer counts as off the chart from here, so the readout and the keys treat it as
        // gone.
        d->context.pointer.reset();
        d->updateReadout();
        break;
    case QEvent::Wheel:
        d->gestures.wheel(*static_cast<QWheelEvent*>(event));
        // true stops the event, so the chart's own wheel handling never runs.
        return true;
    case QEvent::KeyPress:
        // Whether the event stops depends on whether a key of the chart took it.
        return d->keys.keyPress(*static_cast<QKeyEvent*>(event));
    default:
        break;
    }
    // Every other event goes on to the chart as well.
    return false;
}

} // namespace kiru
