// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The maximized chart window with its measurement, marker and bar series.

#include "core/acquisition.h"
#include "ui/graph/model/reading_difference.h"

#include <QPointF>
#include <QVector>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

class QCustomPlot;

namespace kiru {

class ChartTools;

class GraphWindow : public QWidget, public ChartSink {
    Q_OBJECT
public:
    explicit GraphWindow(QWidget* parent = nullptr);
    ~GraphWindow() override;

    // The graph operations the tick and the commands call.
    void addPoint(double x, double y) override; // a reading, into the measurement series
    // The same, with the reading's sensor time (else taken from setSensorTimes where it
    // holds the reading already): where X is the sensor time, that is the point's x.
    void addReading(double x, double y, std::int32_t sensorTimeMs) override;
    // The start point that Start and Clear GRAPH put into the emptied measurement series:
    // drawn like the readings, but no reading (the readout and the statistics skip it).
    void addStartPoint(double x, double y);
    // Also forgets the markers of its readings.
    void clearMeasurementSeries();
    void clearMarkerSeries();
    void clearBarSeries();
    void addMarkerPoint(double x, double y);
    // Shows the window maximized and brings it to the front.
    void showGraph();

    // X as the sensor time in seconds (key T, the chart's context menu) or as the reading's
    // number (at first). The view keeps the readings it shows (following goes on following),
    // the cursors and markers stay on their readings. The points are the same, in the same
    // order, with the other x: a point that is no reading (the start point) or has no sensor
    // time takes the x of the reading before it (of the first reading, in front of them).
    // Needs the sensor times (setSensorTimes); without them X stays the reading's number.
    void setSensorTimeAxis(bool on);
    bool isSensorTimeAxis() const;

    // The points of each series, in the order they were added (with X as the sensor time:
    // those drawn, x in seconds; points in front of the first reading wait for its x).
    QVector<QPointF> measurementPoints() const;
    QVector<QPointF> markerPoints() const;
    QVector<QPointF> barPoints() const;
    std::size_t measurementPointCount() const;

    // The sensor times of the readings, reading x at index x (the store's, read when
    // the readout or the statistics need them).
    void setSensorTimes(std::function<std::span<const std::int32_t>()> sensorTimes);
    // The readings as the store keeps them, reading x at index x: their own values, which
    // the cursors measure and "Save readings..." writes, whatever the chart draws.
    void setStoredRows(std::function<ReadingRows()> rows);

    // The readings' own distances, reading x at index x (the store's), and the smoothing
    // level: while smoothing is on, or where a plotted value is not its reading's own, the
    // readout and the statistics give the readings' distances and the plotted values
    // beside them as "smoothed".
    void setStoredReadings(std::function<std::span<const std::int32_t>()> distances,
                           std::function<int()> smoothingLevel);

    QCustomPlot* chart() const;
    ChartTools& tools() const;
    // Whether a replot waits for its frame (at most one replot per frame).
    bool isReplotPending() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kiru
