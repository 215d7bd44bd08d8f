// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "acquisition.h"

namespace kiru {

Acquisition::Acquisition(SerialSource& source, DisplaySink& display, ChartSink& chart,
                         SampleStore& store)
    : m_source(source), m_display(display), m_chart(chart), m_store(store) {}

// One tick: poll, read one chunk, take the frames it completes, store and plot the readings
// the frame mode takes, then show the last of them. A reading that finds the store full is
// still shown, but neither stored, plotted nor counted.
TickResult Acquisition::tick(std::int32_t maxReadings) {
    m_counts = {};
    if (!m_source.dataAvailable()) {
        return TickResult::NoData;
    }
    m_chunk = m_source.readData();
    const FrameBatch batch = m_frames.take(m_chunk);
    m_display.setRawChunkText(m_chunk); // shown whether or not it holds a reading
    m_counts.rejected = static_cast<std::int32_t>(batch.droppedFragments);
    for (const FrameReading& frame : batch.frames) {
        m_counts.rejected += frame.accepted ? 0 : 1;
    }

    bool taken = false;
    bool full = false;
    if (m_mode == FrameMode::EveryFrame) {
        for (const FrameReading& frame : batch.frames) {
            if (frame.accepted && m_counts.stored < maxReadings) {
                taken = true;
                m_reading = frame;
                if (!storeReading(frame)) {
                    full = true;
                    break;
                }
            }
        }
        if (!taken) {
            m_reading = parseFirstFrame(m_chunk);
        }
    } else {
        // The chunk's own reading first, as a chunk parsed alone gives it; a frame joined
        // from two reads only where the chunk alone gives none.
        m_reading = parseFirstFrame(m_chunk);
        if (!m_reading.accepted) {
            for (const FrameReading& frame : batch.frames) {
                if (frame.accepted) {
                    m_reading = frame;
                    break;
                }
            }
        }
        if (m_reading.accepted && maxReadings > 0) {
            taken = true;
            full = !storeReading(m_reading);
        }
    }
    if (!taken) {
        return TickResult::Rejected;
    }
    showReading(m_reading);
    return full ? TickResult::StoreFull : TickResult::Accepted;
}

bool Acquisition::storeReading(const FrameReading& reading) {
    if (!m_store.store(reading.sensorTimeMs, reading.distance)) {
        return false;
    }
    // The point goes at x = the number of readings stored before it; the counter advances last.
    const std::int32_t value = m_store.valueToPlot();
    m_chart.addReading(static_cast<double>(m_store.pointCount()), static_cast<double>(value),
                       reading.sensorTimeMs);
    m_store.advance();
    ++m_counts.stored;
    return true;
}

void Acquisition::showReading(const FrameReading& reading) {
    m_display.setDistanceText(reading.distanceText);
    m_clock = splitSensorTime(reading.sensorTimeMs);
    m_display.setMillisecondsText(twoDigit(m_clock.milliseconds));
    m_display.setSecondsText(twoDigit(m_clock.seconds));
    m_display.setMinutesText(twoDigit(m_clock.minutes));
    m_display.setHoursText(twoDigit(m_clock.hours));
    m_display.setTimeText(reading.timeText);
}

void Acquisition::resetOnStart() {
    m_source.discardWaiting();
    m_frames.reset();
    m_store.reset();
}

void Acquisition::resetOnClear() {
    m_reading.distanceText.assign(1, '0'); // (assigning "0" trips a GCC 12 false -Wrestrict)
    m_store.reset();
    m_reading.distance = 0;
}

} // namespace kiru
