#include "ui/graph/min_max_pyramid.h"

#include <utility>

namespace kiru {

void MinMaxPyramid::append(double value) {
    const std::size_t index = m_count++;
    if (m_levels.empty())
        m_levels.emplace_back();
    std::size_t shift = kFanoutBits;
    for (std::vector<ValueSpan>& entries : m_levels) {
        if ((index >> shift) == entries.size())
            entries.push_back(ValueSpan{value, value});
        else
            entries.back().take(value);
        shift += kFanoutBits;
    }
    // Once the top level outgrows one block, a level above it joins; the top level
    // therefore never holds more than kFanout entries (plus the one that triggers this).
    const std::vector<ValueSpan>& below = m_levels.back();
    if (below.size() > kFanout) {
        std::vector<ValueSpan> top;
        for (std::size_t i = 0; i < below.size(); ++i) {
            if (i % kFanout == 0)
                top.push_back(below[i]);
            else
                top.back().take(below[i]);
        }
        m_levels.push_back(std::move(top));
    }
}

void MinMaxPyramid::clear() {
    m_levels.clear();
    m_levels.shrink_to_fit();
    m_count = 0;
}

std::size_t MinMaxPyramid::memoryBytes() const {
    std::size_t bytes = m_levels.capacity() * sizeof(std::vector<ValueSpan>);
    for (const std::vector<ValueSpan>& entries : m_levels)
        bytes += entries.capacity() * sizeof(ValueSpan);
    return bytes;
}

} // namespace kiru
