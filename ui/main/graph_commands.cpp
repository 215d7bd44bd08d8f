// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "graph_commands.h"

#include "ui/graph/chart_tools.h"
#include "ui/graph/graph_window.h"

namespace kiru {

void GraphCommands::addPoint(double x, double y) {
    if (m_graph) {
        m_graph->addPoint(x, y);
    }
}

void GraphCommands::addReading(double x, double y, std::int32_t sensorTimeMs) {
    if (m_graph) {
        m_graph->addReading(x, y, sensorTimeMs);
    }
}

void GraphCommands::restartMeasurement() {
    if (!m_graph) {
        return;
    }
    m_graph->clearMeasurementSeries();
    m_graph->clearBarSeries();
    m_graph->addStartPoint(0.0, 0.0);
}

void GraphCommands::clearGraph(int yScale) {
    if (!m_graph) {
        return;
    }
    m_graph->clearMeasurementSeries();
    m_graph->clearMarkerSeries();
    m_graph->addMarkerPoint(yScaleMarkerX, static_cast<double>(yScale));
    m_graph->addStartPoint(0.0, 0.0);
}

void GraphCommands::show() {
    if (m_graph) {
        m_graph->showGraph();
    }
}

std::vector<Marker> GraphCommands::markers() const {
    return m_graph ? m_graph->tools().markers(0).markers() : std::vector<Marker>{};
}

} // namespace kiru
