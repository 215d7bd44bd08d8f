#include "acquisition.h"

namespace kiru {

Acquisition::Acquisition(SerialSource& source, DisplaySink& display, ChartSink& chart,
                         SampleStore& store)
    : m_source(source), m_display(display), m_chart(chart), m_store(store) {}

// One tick, step by step, including the store-full case.
TickResult Acquisition::tick() {
    if (!m_source.dataAvailable()) { // 1
        return TickResult::NoData;
    }
    m_chunk = m_source.readData();      // 2
    m_reading = parseChunk(m_chunk);    // 3, 5
    m_display.setRawChunkText(m_chunk); // 4
    if (!m_reading.accepted) {          // 6
        return TickResult::Rejected;
    }
    m_display.setDistanceText(m_reading.distanceText);             // 7
    m_clock = splitSensorTime(m_reading.sensorTimeMs);             // 8
    m_display.setMillisecondsText(twoDigit(m_clock.milliseconds)); // 9
    m_display.setSecondsText(twoDigit(m_clock.seconds));
    m_display.setMinutesText(twoDigit(m_clock.minutes));
    m_display.setHoursText(twoDigit(m_clock.hours));
    m_display.setTimeText(m_reading.timeText);                        // 10
    if (!m_store.store(m_reading.sensorTimeMs, m_reading.distance)) { // 11
        return TickResult::StoreFull; // shown, but not stored, plotted or counted
    }
    const std::int32_t value = m_store.valueToPlot(); // 12
    m_chart.addPoint(static_cast<double>(m_store.pointCount()),
                     static_cast<double>(value)); // 13
    m_store.advance();                            // 14
    return TickResult::Accepted;
}

void Acquisition::resetOnStart() {
    m_store.reset();
}

void Acquisition::resetOnClear() {
    m_reading.distanceText.assign(1, '0'); // (assigning "0" trips a GCC 12 false -Wrestrict)
    m_store.reset();
    m_reading.distance = 0;
}

} // namespace kiru
