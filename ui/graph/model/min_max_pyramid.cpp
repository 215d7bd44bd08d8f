// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/model/min_max_pyramid.h"

namespace kiru {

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
        m_levels[level].push_back(m_pending[level]);
        m_pending[level + 1].take(m_pending[level]);
        m_pending[level] = ValueSpan{};
    }
}

void MinMaxPyramid::clear() {
    m_levels.clear();
    m_levels.shrink_to_fit();
    m_pending.clear();
    m_count = 0;
}

std::size_t MinMaxPyramid::memoryBytes() const {
    std::size_t bytes = m_levels.capacity() * sizeof(std::vector<ValueSpan>);
    for (const std::vector<ValueSpan>& entries : m_levels)
        bytes += entries.capacity() * sizeof(ValueSpan);
    return bytes;
}

} // namespace kiru
