// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// What the parts of the chart's tools share: the chart, its series and where the pointer
// is. ChartTools owns it and hands it to each part (gestures, note, readout, statistics
// box, picture); a part reaches the chart and the readings only through it.

#include "ui/graph/model/reading_difference.h"
#include "ui/graph/model/series_statistics.h"
#include "ui/graph/series_plottable.h"

#include <QKeySequence>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QCustomPlot;
class QLabel;
class QMenu;
class QWidget;

namespace kiru {

class ChartSpeed;

// A series the tools look at. Its readings are its points from readingsFrom() on; the
// points before them are drawn but neither read out nor counted.
struct ChartSeries {
    SeriesPlottable* plottable = nullptr;
    QString name;
    SensorTimeAt timeAt;
    mutable SensorTimeSteps steps;
    std::function<std::size_t()> firstReading;
    std::function<double(std::size_t)> readingNumber;

    // The rows of the data file behind the readings (their own values, which the cursors
    // measure and the saves write; a series without them has no cursors), and the row of a
    // reading point (the point's own index when not given).
    std::function<ReadingRows()> rows;
    std::function<std::size_t(std::size_t point)> rowOfPoint;

    // Where the plotted values may not be the readings' own (a running average): the
    // readings' own values, point for point with the plotted ones, or none while the plotted
    // values are the readings' own. plottedName names the plotted values beside them.
    std::function<const PointSeries*()> ownValues;
    QString plottedName;

    std::size_t readingsFrom() const { return firstReading ? firstReading() : 0; }
    std::size_t rowOf(std::size_t point) const { return rowOfPoint ? rowOfPoint(point) : point; }
    const PointSeries* own() const { return ownValues ? ownValues() : nullptr; }
    // The readings (not the points in front of them) whose x lies in [low, high].
    std::vector<PointRange> readingsWithXIn(double low, double high) const {
        return pointsFrom(pointsWithXIn(plottable->points(), low, high), readingsFrom());
    }
};

// A pixel of the plot in data coordinates, with what one pixel is worth on each axis.
struct ChartPosition {
    double x = 0.0;
    double y = 0.0;
    double xUnit = 0.0;
    double yUnit = 0.0;
};

struct ChartContext {
    explicit ChartContext(QCustomPlot* chart) : chart(chart) {}

    QCustomPlot* chart = nullptr;
    std::vector<ChartSeries> series; // in the order they were added
    // Where the pointer is over the chart; none once it has left.
    std::optional<QPoint> pointer;
    // The axes' titles in a picture where the chart's own axes have none (the live chart's).
    QString xTitle = QStringLiteral("reading");
    QString yTitle = QStringLiteral("distance");
    // The speed plot under the distance plot (chart_speed.h), shown or not.
    const ChartSpeed* speed = nullptr;
    // X is the sensor time (else the reading's number or what the owner named it).
    bool xIsTime = false;

    // How a replot is made while the chart can be seen (the station paces them to the
    // frame rate); a queued replot when none is given.
    std::function<void()> replot;
    // A replot was asked for while the chart could not be seen; it is made once it is shown.
    mutable bool replotOwed = false;

    QRect plotRect() const;
    // The distance plot and, while shown, the speed plot under it: what a cursor's line
    // spans.
    QRect plotsRect() const;
    bool speedShown() const;
    // Whether a pixel lies in the speed plot (shown): a gesture there moves X alone, the
    // speed's Y axis fitting itself to the view.
    bool inSpeedPlot(QPointF at) const;
    // Whether the chart can be seen: shown, its window not minimised.
    bool isSeen() const;
    // A replot, because what the chart shows may have changed: made while the chart can be
    // seen, else owed until it is shown again (a hidden or minimised window draws nothing).
    void requestReplot() const;
    ChartPosition positionAt(QPointF at) const;
};

// A number as the readout and the statistics write it: whole numbers without decimals,
// "-" for none.
QString chartNumberText(double value, int decimals);
// A sensor time in milliseconds as a clock.
QString chartClockText(double milliseconds);

// Adds an entry to a menu of the chart; `keys`, when given, is shown beside it (the keys
// themselves are handled by ChartKeys).
QAction* addChartAction(QMenu* into, const QString& text, const QKeySequence& keys,
                        std::function<void()> act);

// A box over the chart that lets the mouse through, hidden at first.
QLabel* chartOverlayLabel(QWidget* parent, const QString& name, const QString& style);

} // namespace kiru
