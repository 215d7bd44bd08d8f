// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The running measurement: the acquisition timer, the sample store and the tick, with the
// Start, Stop and Clear GRAPH resets. Knows nothing of buttons and captions.

#include "core/acquisition.h"
#include "core/sample_store.h"

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>

namespace kiru {

class GraphCommands;

class MeasurementController : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultPeriodMs = 330;

    MeasurementController(SerialSource& source, DisplaySink& display, GraphCommands& graph,
                          std::int32_t capacity = SampleStore::defaultCapacity,
                          QObject* parent = nullptr);
    ~MeasurementController() override;

    bool isRunning() const { return m_acquisitionTimer.isActive(); }
    // Lets the ticks run (or go on running) without resetting anything.
    void run();
    // A new measurement from slot 1: resets the store counters, restarts the series, runs.
    void start();
    void stop();
    // Empties the store and the graph; a running measurement goes on into them.
    void clear(int yScale);

    void setPeriodMs(int ms);
    void setSmoothingLevel(int level);

    const SampleStore& store() const { return *m_store; }

signals:
    // A plausible reading found no free slot; the measurement has been stopped.
    void storeFull();

private:
    void tick();

    GraphCommands& m_graph;
    std::unique_ptr<SampleStore> m_store;
    Acquisition m_acquisition;
    QTimer m_acquisitionTimer;
};

} // namespace kiru
