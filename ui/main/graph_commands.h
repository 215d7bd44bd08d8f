// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// What the main window does to the graph window: the tick's points and the series resets
// of Start and Clear GRAPH. Until a graph window is attached, every operation does nothing.

#include "core/marker_file.h"
#include "measurement/measurement_chart.h"

#include <vector>

namespace kiru {

class GraphWindow;

// The x of the Y-scale marker that Clear GRAPH puts into the marker series.
inline constexpr double yScaleMarkerX = 120.0;

class GraphCommands : public MeasurementChart {
public:
    void attach(GraphWindow* graph) { m_graph = graph; }

    void addPoint(double x, double y) override;
    void addReading(double x, double y, std::int32_t sensorTimeMs) override;
    // Start: empties the measurement and bar series and puts the start point (0, 0) in.
    void restartMeasurement() override;
    // Clear GRAPH: empties the measurement and marker series, puts the Y-scale marker
    // (yScaleMarkerX, yScale) and the start point (0, 0) in. The bar series stays.
    void clearGraph(int yScale) override;
    void show();
    // The markers the user put on the readings (none without a graph window).
    std::vector<Marker> markers() const;

private:
    GraphWindow* m_graph = nullptr;
};

} // namespace kiru
