// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/model/min_max_pyramid.h"

namespace kiru {

MinMaxPyramid::MinMaxPyramid() = default;
MinMaxPyramid::~MinMaxPyramid() = default;
MinMaxPyramid::MinMaxPyramid(MinMaxPyramid&&) noexcept = default;
MinMaxPyramid& MinMaxPyramid::operator=(MinMaxPyramid&&) noexcept = default;

template <class Node> void MinMaxPyramid::NodeArray<Node>::put(std::size_t i, const Node& node) {
    if (i < kChunkSize && i == firstChunkCapacity) {
        // The first chunk grows step by step, so that short sequences stay small.
        const std::size_t capacity = i == 0 ? 16 : 2 * i;
        std::unique_ptr<Node[], ChunkDeleter<Node>> grown(
            static_cast<Node*>(::operator new[](capacity * sizeof(Node), kCacheLine)));
        for (std::size_t k = 0; k < i; ++k)
            grown[k] = chunks[0][k];
        if (chunks.empty())
            chunks.emplace_back();
        chunks[0] = std::move(grown);
        firstChunkCapacity = capacity;
    } else if ((i & kChunkMask) == 0 && (i >> kChunkBits) == chunks.size()) {
        chunks.emplace_back(
            static_cast<Node*>(::operator new[](kChunkSize * sizeof(Node), kCacheLine)));
    }
    chunks[i >> kChunkBits][i & kChunkMask] = node;
}

template <class Node> void MinMaxPyramid::NodeArray<Node>::makeRoom(std::size_t size) {
    chunks.clear();
    firstChunkCapacity = 0;
    if (size == 0)
        return;
    // The first chunk as big as growing by doubling from 16 would have made it.
    std::size_t capacity = 16;
    while (capacity < size && capacity < kChunkSize)
        capacity *= 2;
    chunks.emplace_back(static_cast<Node*>(::operator new[](capacity * sizeof(Node), kCacheLine)));
    firstChunkCapacity = capacity;
    for (std::size_t c = 1; c < (size + kChunkMask) >> kChunkBits; ++c)
        chunks.emplace_back(
            static_cast<Node*>(::operator new[](kChunkSize * sizeof(Node), kCacheLine)));
}

template <class Node> std::size_t MinMaxPyramid::NodeArray<Node>::memoryBytes() const {
    return chunks.capacity() * sizeof(chunks[0]) +
           (firstChunkCapacity + (chunks.empty() ? 0 : chunks.size() - 1) * kChunkSize) *
               sizeof(Node);
}

void MinMaxPyramid::Level::push(const ValueSummary& node) {
    spans.put(size, node.span);
    sums.put(size, Sums{node.sum, node.sumOfSquares});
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
        if (level == 0)
            ++m_levels[0].size; // worked out from the values when asked for
        else
            m_levels[level].push(m_pending[level]);
        m_pending[level + 1].take(m_pending[level]);
        m_pending[level] = ValueSummary{};
    }
}

void MinMaxPyramid::startBuild(std::size_t count) {
    clear();
    m_count = count;
    for (std::size_t size = count / kFanout; size > 0; size /= kFanout) {
        Level& level = m_levels.emplace_back();
        if (m_levels.size() > 1) {
            level.spans.makeRoom(size);
            level.sums.makeRoom(size);
        }
        level.size = size;
    }
}

void MinMaxPyramid::clear() {
    m_levels.clear();
    m_levels.shrink_to_fit();
    m_pending.clear();
    m_count = 0;
}

std::size_t MinMaxPyramid::memoryBytes() const {
    std::size_t bytes =
        m_levels.capacity() * sizeof(Level) + m_pending.capacity() * sizeof(ValueSummary);
    for (const Level& level : m_levels)
        bytes += level.spans.memoryBytes() + level.sums.memoryBytes();
    return bytes;
}

static_assert(sizeof(ValueSpan) * MinMaxPyramid::kFanout == 128,
              "the spans of one block fill two cache lines");

void MinMaxPyramid::prefetchSpansAround(std::size_t index) const {
    // A range ending or beginning at index reads, on every level, nodes of the block
    // of kFanout nodes that holds index: two cache lines of spans.
    std::size_t node = index >> kFanoutBits;
    for (std::size_t l = 1; l < m_levels.size(); ++l) {
        const Level& level = m_levels[l];
        node >>= kFanoutBits;
        const std::size_t block = node & ~(kFanout - 1);
        if (block >= level.size)
            break;
        const ValueSpan* spans = &level.spans[block];
        prefetchCacheLine(spans);
        prefetchCacheLine(spans + kFanout / 2);
    }
}

} // namespace kiru
