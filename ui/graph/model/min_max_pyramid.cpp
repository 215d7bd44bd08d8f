// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/model/min_max_pyramid.h"

namespace kiru {

MinMaxPyramid::MinMaxPyramid() = default;
MinMaxPyramid::~MinMaxPyramid() = default;
MinMaxPyramid::MinMaxPyramid(MinMaxPyramid&&) noexcept = default;
MinMaxPyramid& MinMaxPyramid::operator=(MinMaxPyramid&&) noexcept = default;

namespace {

ValueSummary* allocateNodes(std::size_t count, std::align_val_t alignment) {
    return static_cast<ValueSummary*>(::operator new[](count * sizeof(ValueSummary), alignment));
}

} // namespace

void MinMaxPyramid::Level::push(const ValueSummary& node) {
    if (size < kChunkSize && size == firstChunkCapacity) {
        // The first chunk grows step by step, so that short sequences stay small.
        const std::size_t capacity = size == 0 ? 16 : 2 * size;
        Chunk grown(allocateNodes(capacity, kCacheLine));
        for (std::size_t i = 0; i < size; ++i)
            grown[i] = chunks[0][i];
        if (chunks.empty())
            chunks.emplace_back();
        chunks[0] = std::move(grown);
        firstChunkCapacity = capacity;
    } else if ((size & kChunkMask) == 0 && (size >> kChunkBits) == chunks.size()) {
        chunks.emplace_back(allocateNodes(kChunkSize, kCacheLine));
    }
    chunks[size >> kChunkBits][size & kChunkMask] = node;
    ++size;
}

void MinMaxPyramid::append(double value) {
    if (m_pending.empty())
        m_pending.emplace_back();
    m_pending[0].take(value);
    ++m_count;
    // A completed block moves up into its level and into the pending block above.
    std::size_t completed = m_count;
    for (std::size_t level = 0; completed % kFanout == 0; ++level) {
        completed /= kFanout;
        if (level == m_levels.size()) {
            m_levels.emplace_back();
            m_pending.emplace_back();
        }
        m_levels[level].push(m_pending[level]);
        m_pending[level + 1].take(m_pending[level]);
        m_pending[level] = ValueSummary{};
    }
}

void MinMaxPyramid::clear() {
    m_levels.clear();
    m_levels.shrink_to_fit();
    m_pending.clear();
    m_count = 0;
}

std::size_t MinMaxPyramid::memoryBytes() const {
    std::size_t bytes = m_levels.capacity() * sizeof(Level);
    for (const Level& level : m_levels)
        bytes += level.chunks.capacity() * sizeof(Chunk) +
                 (level.firstChunkCapacity +
                  (level.chunks.empty() ? 0 : level.chunks.size() - 1) * kChunkSize) *
                     sizeof(ValueSummary);
    return bytes;
}

} // namespace kiru
