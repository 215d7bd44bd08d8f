// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "measurement_controller.h"

#include "graph_commands.h"
#include "ui/error/error_report.h"

namespace kiru {

MeasurementController::MeasurementController(SerialSource& source, DisplaySink& display,
                                             GraphCommands& graph, std::int32_t capacity,
                                             QObject* parent)
    : QObject(parent), m_graph(graph), m_store(std::make_unique<SampleStore>(capacity)),
      m_acquisition(source, display, graph, *m_store), m_acquisitionTimer(this) {
    m_acquisitionTimer.setObjectName(QStringLiteral("acquisitionTimer"));
    m_acquisitionTimer.setTimerType(Qt::PreciseTimer);
    m_acquisitionTimer.setInterval(defaultPeriodMs);
    connect(&m_acquisitionTimer, &QTimer::timeout, this, guarded([this](auto&&...) { tick(); }));
}

MeasurementController::~MeasurementController() = default;

void MeasurementController::run() {
    if (!m_acquisitionTimer.isActive()) {
        m_acquisitionTimer.start();
    }
}

void MeasurementController::start() {
    m_acquisition.resetOnStart();
    m_graph.restartMeasurement();
    m_acquisitionTimer.start();
}

void MeasurementController::stop() {
    m_acquisitionTimer.stop();
}

void MeasurementController::clear(int yScale) {
    m_acquisition.resetOnClear();
    m_graph.clearGraph(yScale);
}

void MeasurementController::setPeriodMs(int ms) {
    // On a running timer this restarts the period from now.
    m_acquisitionTimer.setInterval(ms);
}

void MeasurementController::setSmoothingLevel(int level) {
    m_store->setSmoothingLevel(static_cast<std::uint16_t>(level));
}

void MeasurementController::tick() {
    if (m_acquisition.tick() == TickResult::StoreFull) {
        m_acquisitionTimer.stop();
        emit storeFull();
    }
}

} // namespace kiru
