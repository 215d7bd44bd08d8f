// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// One acquisition tick: poll the serial source, parse at most one reading, show, store and
// plot it. The tick reaches its neighbours only through the three interfaces below.

#include "frame_parser.h"
#include "sample_store.h"
#include "sensor_clock.h"

#include <string>

namespace kiru {

class SerialSource {
public:
    virtual ~SerialSource() = default;
    // True when at least one received byte waits; never waits, never consumes.
    virtual bool dataAvailable() = 0;
    // Every waiting byte, unchanged and in arrival order.
    virtual std::string readData() = 0;
    // Throws away every byte waiting now; a source without a queue has nothing to do.
    virtual void discardWaiting() {}
};

// The main window's text fields, in the order the tick writes them.
class DisplaySink {
public:
    virtual ~DisplaySink() = default;
    virtual void setRawChunkText(const std::string& text) = 0;
    virtual void setDistanceText(const std::string& text) = 0;
    virtual void setMillisecondsText(const std::string& text) = 0;
    virtual void setSecondsText(const std::string& text) = 0;
    virtual void setMinutesText(const std::string& text) = 0;
    virtual void setHoursText(const std::string& text) = 0;
    virtual void setTimeText(const std::string& text) = 0;
};

// The measurement series of the chart.
class ChartSink {
public:
    virtual ~ChartSink() = default;
    virtual void addPoint(double x, double y) = 0;
};

enum class TickResult {
    NoData,    // nothing waited; nothing changed
    Rejected,  // a chunk was read but gave no plausible reading
    Accepted,  // a reading was shown, stored and plotted
    StoreFull, // a plausible reading found no free slot: shown (its texts), but not stored,
               // plotted or counted
};

class Acquisition {
public:
    Acquisition(SerialSource& source, DisplaySink& display, ChartSink& chart, SampleStore& store);

    TickResult tick();

    // Reset on Start: nextSlot = 1, pointCount = 0; what the source queued while the
    // measurement was stopped is thrown away, so the first reading is newer than the Start.
    void resetOnStart();
    // Reset on Clear GRAPH: distance text "0", store reset, distance 0.
    void resetOnClear();

    const std::string& lastChunk() const { return m_chunk; }
    const ChunkReading& lastReading() const { return m_reading; }
    const SensorClock& sensorClock() const { return m_clock; }
    SampleStore& store() { return m_store; }
    const SampleStore& store() const { return m_store; }

private:
    SerialSource& m_source;
    DisplaySink& m_display;
    ChartSink& m_chart;
    SampleStore& m_store;
    std::string m_chunk;
    ChunkReading m_reading{false, 0, 0, {}, {}, 0};
    SensorClock m_clock;
};

} // namespace kiru
