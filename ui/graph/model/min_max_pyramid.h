// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Lowest and highest value over any index range of an append-only sequence, in
// O(log n) per query and O(1) amortized per appended value.

#include <cstddef>
#include <limits>
#include <vector>

namespace kiru {

struct ValueSpan {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();

    bool isEmpty() const { return low > high; }
    void take(double value) {
        if (value < low)
            low = value;
        if (value > high)
            high = value;
    }
    void take(const ValueSpan& other) {
        if (other.low < low)
            low = other.low;
        if (other.high > high)
            high = other.high;
    }
};

// Level 0 holds the span of each complete block of kFanout values, level k the span of
// each complete block of kFanout entries of level k - 1; a block joins its level when
// its last value arrives, so an append costs one comparison plus a push every kFanout
// values. The values themselves stay with the caller, who hands them to query() for the
// partial blocks at either end of a range.
class MinMaxPyramid {
public:
    static constexpr std::size_t kFanoutBits = 3;
    static constexpr std::size_t kFanout = std::size_t{1} << kFanoutBits;

    // Takes the value with index size() into the pyramid.
    void append(double value);
    void clear();
    std::size_t size() const { return m_count; }
    std::size_t memoryBytes() const;

    // The span of the values with indices [first, last); valueAt(i) returns value i.
    template <class ValueAt>
    ValueSpan query(std::size_t first, std::size_t last, ValueAt&& valueAt) const;

private:
    std::vector<std::vector<ValueSpan>> m_levels;
    std::vector<ValueSpan> m_pending; // the incomplete block of each level, values first
    std::size_t m_count = 0;
};

template <class ValueAt>
ValueSpan MinMaxPyramid::query(std::size_t first, std::size_t last, ValueAt&& valueAt) const {
    ValueSpan span;
    if (last > m_count)
        last = m_count;
    if (first >= last)
        return span;
    if (last - first <= 2 * kFanout || m_levels.empty()) {
        for (std::size_t i = first; i < last; ++i)
            span.take(valueAt(i));
        return span;
    }
    while (first % kFanout != 0)
        span.take(valueAt(first++));
    while (last % kFanout != 0)
        span.take(valueAt(--last));
    first >>= kFanoutBits;
    last >>= kFanoutBits;
    for (std::size_t level = 0; first < last; ++level) {
        const std::vector<ValueSpan>& entries = m_levels[level];
        if (last - first <= 2 * kFanout || level + 1 == m_levels.size()) {
            for (std::size_t i = first; i < last; ++i)
                span.take(entries[i]);
            break;
        }
        while (first % kFanout != 0)
            span.take(entries[first++]);
        while (last % kFanout != 0)
            span.take(entries[--last]);
        first >>= kFanoutBits;
        last >>= kFanoutBits;
    }
    return span;
}

} // namespace kiru
