// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/model/point_series.h"

#include <algorithm>

namespace kiru {

void PointSeries::add(double x, double y) {
    if (m_count == 0) {
        m_runStarts.push_back(0);
        m_bounds = SeriesBounds{false, x, x, y, y};
    } else {
        if (x < m_lastX)
            m_runStarts.push_back(m_count);
        if (x < m_bounds.minX)
            m_bounds.minX = x;
        if (x > m_bounds.maxX)
            m_bounds.maxX = x;
        if (y < m_bounds.minY)
            m_bounds.minY = y;
        if (y > m_bounds.maxY)
            m_bounds.maxY = y;
    }
    if ((m_count & kChunkMask) == 0 && (m_count >> kChunkBits) == m_chunks.size()) {
        m_chunks.emplace_back();
        if (m_chunks.size() > 1)
            m_chunks.back().reserve(kChunkSize);
    }
    m_chunks.back().push_back(SeriesPoint{x, y});
    m_lastX = x;
    m_pyramid.append(y);
    ++m_count;
}

void PointSeries::clear() {
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_runStarts.clear();
    m_runStarts.shrink_to_fit();
    m_pyramid.clear();
    m_bounds = SeriesBounds{};
    m_count = 0;
    ++m_generation;
}

void PointSeries::prefetchAround(std::size_t index) const {
    if (index >= m_count)
        return;
    // The block of values a range boundary inside it reads one by one: two cache lines.
    const std::size_t block = index & ~(MinMaxPyramid::kFanout - 1);
    const std::size_t blockEnd = std::min(block + MinMaxPyramid::kFanout, m_count) - 1;
    prefetchCacheLine(&at(block));
    prefetchCacheLine(&at(blockEnd));
    m_pyramid.prefetchSpansAround(index);
}

std::size_t PointSeries::memoryBytes() const {
    std::size_t bytes = m_chunks.capacity() * sizeof(std::vector<SeriesPoint>);
    for (const std::vector<SeriesPoint>& chunk : m_chunks)
        bytes += chunk.capacity() * sizeof(SeriesPoint);
    bytes += m_runStarts.capacity() * sizeof(std::size_t);
    return bytes + m_pyramid.memoryBytes();
}

} // namespace kiru
