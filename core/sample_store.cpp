// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "sample_store.h"

#include <algorithm>

namespace kiru {

// Both arrays are reserved once; nothing is allocated afterwards. They are not zeroed:
// only slots written since the last reset are ever read, and untouched pages then cost
// neither start-up time nor memory until readings arrive.
SampleStore::SampleStore(std::int32_t capacity)
    : m_capacity(std::max<std::int32_t>(capacity, 0)),
      m_sensorTimes(
          std::make_unique_for_overwrite<std::int32_t[]>(static_cast<std::size_t>(m_capacity))),
      m_distances(
          std::make_unique_for_overwrite<std::int32_t[]>(static_cast<std::size_t>(m_capacity))) {}

bool SampleStore::store(std::int32_t sensorTimeMs, std::int32_t distance) {
    if (m_nextSlot < 1 || m_nextSlot > m_capacity) {
        return false;
    }
    const auto index = static_cast<std::size_t>(m_nextSlot - 1);
    m_sensorTimes[index] = sensorTimeMs;
    m_distances[index] = distance;
    return true;
}

// Value to plot, for the reading in slot t = nextSlot: raw while pointCount <= 4,
// then the truncated mean of the last 2, 3 or 4 stored distances, summed in 64 bits.
std::int32_t SampleStore::valueToPlot() const {
    if (m_nextSlot < 1 || m_nextSlot > m_capacity) {
        return 0; // nothing stored in slot nextSlot: there is no such slot
    }
    const std::size_t t = static_cast<std::size_t>(m_nextSlot - 1);
    const std::int32_t raw = m_distances[t];
    const std::int64_t count = m_smoothingLevel;
    // pointCount > 4 means slots t-3 .. t hold readings since the reset (nextSlot >= 6).
    if (m_pointCount <= 4 || count < 2 || count > 4 || t + 1 < static_cast<std::size_t>(count)) {
        return raw;
    }
    std::int64_t sum = 0;
    for (std::size_t i = t + 1 - static_cast<std::size_t>(count); i <= t; ++i) {
        sum += m_distances[i];
    }
    return static_cast<std::int32_t>(sum / count);
}

void SampleStore::advance() {
    if (isFull()) {
        return; // a reading that found no slot is not counted
    }
    ++m_pointCount;
    ++m_nextSlot;
}

void SampleStore::reset() {
    m_nextSlot = 1;
    m_pointCount = 0;
}

std::span<const std::int32_t> SampleStore::sensorTimes() const {
    return {m_sensorTimes.get(), storedCount()};
}

std::span<const std::int32_t> SampleStore::distances() const {
    return {m_distances.get(), storedCount()};
}

std::size_t SampleStore::storedCount() const {
    const std::int64_t stored = static_cast<std::int64_t>(m_nextSlot) - 1;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(stored, 0, m_capacity));
}

} // namespace kiru
