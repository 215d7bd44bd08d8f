// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "acquisition.h"

namespace kiru {

Acquisition::Acquisition(SerialSource& source, DisplaySink& display, ChartSink& chart,
                         SampleStore& store)
    : m_source(source), m_display(display), m_chart(chart), m_store(store) {}

// One tick: poll, read one chunk, parse it, show the reading, then store and plot it. The
// fields are updated before the store is asked, so a reading that finds the store full is
// still shown, but neither stored, plotted nor counted.
TickResult Acquisition::tick() {
    if (!m_source.dataAvailable()) {
        return TickResult::NoData;
    }
    m_chunk = m_source.readData();
    m_reading = parseChunk(m_chunk);
    m_display.setRawChunkText(m_chunk); // shown whether or not it holds a reading
    if (!m_reading.accepted) {
        return TickResult::Rejected;
    }
    m_display.setDistanceText(m_reading.distanceText);
    m_clock = splitSensorTime(m_reading.sensorTimeMs);
    m_display.setMillisecondsText(twoDigit(m_clock.milliseconds));
    m_display.setSecondsText(twoDigit(m_clock.seconds));
    m_display.setMinutesText(twoDigit(m_clock.minutes));
    m_display.setHoursText(twoDigit(m_clock.hours));
    m_display.setTimeText(m_reading.timeText);
    if (!m_store.store(m_reading.sensorTimeMs, m_reading.distance)) {
        return TickResult::StoreFull;
    }
    // The point goes at x = the number of readings stored before it; the counter advances last.
    const std::int32_t value = m_store.valueToPlot();
    m_chart.addPoint(static_cast<double>(m_store.pointCount()), static_cast<double>(value));
    m_store.advance();
    return TickResult::Accepted;
}

void Acquisition::resetOnStart() {
    m_source.discardWaiting();
    m_store.reset();
}

void Acquisition::resetOnClear() {
    m_reading.distanceText.assign(1, '0'); // (assigning "0" trips a GCC 12 false -Wrestrict)
    m_store.reset();
    m_reading.distance = 0;
}

} // namespace kiru
