// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// One acquisition tick: poll the serial source, take the frames of what it read, show,
// store and plot the readings. The tick reaches its neighbours only through the three
// interfaces below.

#include "frame_parser.h"
#include "frame_stream.h"
#include "sample_store.h"
#include "sensor_clock.h"

#include <cstdint>
#include <limits>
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
    // A stored reading's point, with its sensor time (for a chart whose X is the sensor time).
    virtual void addReading(double x, double y, std::int32_t sensorTimeMs) {
        (void)sensorTimeMs;
        addPoint(x, y);
    }
};

enum class TickResult {
    NoData,    // nothing waited; nothing changed
    Rejected,  // a chunk was read but no reading was stored
    Accepted,  // a reading (or several) was shown, stored and plotted
    StoreFull, // a plausible reading found no free slot: shown (its texts), but not stored,
               // plotted or counted; readings before it in the same chunk were stored
};

// How many readings a tick takes from the frames that complete in its chunk.
enum class FrameMode {
    // One reading per tick, so that the period is the recording period: the reading of the
    // chunk's own first frame, or when that is missing or implausible, the first plausible
    // frame the chunk completes (a frame begun in the chunk before included).
    OnePerPeriod,
    // Every plausible frame that completes, in arrival order.
    EveryFrame,
};

// What the last tick did.
struct TickCounts {
    std::int32_t stored = 0;   // readings stored (and plotted)
    std::int32_t rejected = 0; // frames that failed the plausibility test, and frames begun
                               // but dropped incomplete
};

class Acquisition {
public:
    Acquisition(SerialSource& source, DisplaySink& display, ChartSink& chart, SampleStore& store);

    // Stores at most maxReadings readings (a recording that ends at a count of readings).
    TickResult tick(std::int32_t maxReadings = std::numeric_limits<std::int32_t>::max());
    const TickCounts& lastTickCounts() const { return m_counts; }

    void setFrameMode(FrameMode mode) { m_mode = mode; }
    FrameMode frameMode() const { return m_mode; }

    // Reset on Start: nextSlot = 1, pointCount = 0; what the source queued while the
    // measurement was stopped is thrown away, with a frame begun before, so the first
    // reading is newer than the Start.
    void resetOnStart();
    // Reset on Clear GRAPH: distance text "0", store reset, distance 0.
    void resetOnClear();

    const std::string& lastChunk() const { return m_chunk; }
    // The reading shown last, or after a tick that stored none, what its chunk gives alone.
    const FrameReading& lastReading() const { return m_reading; }
    const FrameStream& frames() const { return m_frames; }
    const SensorClock& sensorClock() const { return m_clock; }
    SampleStore& store() { return m_store; }
    const SampleStore& store() const { return m_store; }

private:
    // Stores and plots one plausible reading; false when the store is full.
    bool storeReading(const FrameReading& reading);
    void showReading(const FrameReading& reading);

    SerialSource& m_source;
    DisplaySink& m_display;
    ChartSink& m_chart;
    SampleStore& m_store;
    std::string m_chunk;
    FrameReading m_reading{false, 0, 0, {}, {}, 0};
    SensorClock m_clock;
    FrameStream m_frames;
    FrameMode m_mode = FrameMode::OnePerPeriod;
    TickCounts m_counts;
};

} // namespace kiru
