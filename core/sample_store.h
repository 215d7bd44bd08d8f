// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Every accepted reading since the last reset, in arrival order, with the smoothing of the
// plotted value. Slots are numbered from 1; both arrays are reserved once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace kiru {

class SampleStore {
public:
    static constexpr std::int32_t defaultCapacity = 9'999'000;

    explicit SampleStore(std::int32_t capacity = defaultCapacity);

    std::int32_t capacity() const { return m_capacity; }
    std::int32_t nextSlot() const { return m_nextSlot; }     // next free slot, from 1
    std::int32_t pointCount() const { return m_pointCount; } // readings since the reset
    bool isFull() const { return m_nextSlot > m_capacity; }

    // Writes slot nextSlot(); false (and nothing written) when the store is full.
    bool store(std::int32_t sensorTimeMs, std::int32_t distance);
    // The y value for the reading just stored: raw for the first five readings after a
    // reset, otherwise the moving average over smoothingLevel() (2..4) stored distances.
    std::int32_t valueToPlot() const;
    void advance(); // pointCount + 1, then nextSlot + 1
    void reset();   // nextSlot = 1, pointCount = 0; slot contents stay

    std::uint16_t smoothingLevel() const { return m_smoothingLevel; }
    void setSmoothingLevel(std::uint16_t level) { m_smoothingLevel = level; }

    // The stored readings, slots 1 .. nextSlot() - 1, in slot order.
    std::span<const std::int32_t> sensorTimes() const;
    std::span<const std::int32_t> distances() const;
    // nextSlot() - 1: the number of stored readings.
    std::size_t storedCount() const;

private:
    std::int32_t m_capacity;
    std::unique_ptr<std::int32_t[]> m_sensorTimes;
    std::unique_ptr<std::int32_t[]> m_distances;
    std::int32_t m_nextSlot = 1;
    std::int32_t m_pointCount = 0;
    std::uint16_t m_smoothingLevel = 0;
};

} // namespace kiru
