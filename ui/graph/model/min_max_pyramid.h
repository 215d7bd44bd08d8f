// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Lowest and highest value, sum and sum of squares over any index range of an
// append-only sequence, in O(log n) per query and O(1) amortized per appended value;
// and the value nearest to a target inside a range, found by descending the same tree.

#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace kiru {

// Asks the processor to start loading the cache line at address, without waiting for
// it: a hint, the program reads the same memory whether or not it has arrived.
inline void prefetchCacheLine(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

struct ValueSpan {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();

    bool isEmpty() const { return low > high; }
    // Written as selections rather than branches: compilers make them minimum and
    // maximum instructions, where a branch on noisy data is mispredicted half the time.
    // A NaN is left out either way.
    void take(double value) {
        low = value < low ? value : low;
        high = value > high ? value : high;
    }
    void take(const ValueSpan& other) {
        low = other.low < low ? other.low : low;
        high = other.high > high ? other.high : high;
    }
};

// What the pyramid keeps of a block of values.
struct ValueSummary {
    ValueSpan span;
    double sum = 0.0;
    double sumOfSquares = 0.0;

    // A NaN (no value) is left out of the sums as out of the span.
    void take(double value) {
        span.take(value);
        const double counted = value == value ? value : 0.0;
        sum += counted;
        sumOfSquares += counted * counted;
    }
    void take(const ValueSummary& other) {
        span.take(other.span);
        sum += other.sum;
        sumOfSquares += other.sumOfSquares;
    }
};

// Level 0 stands for the summary of each complete block of kFanout values, level k for
// that of each complete block of kFanout entries of level k - 1; a block joins its level
// when its last value arrives, so an append costs a few additions plus a push every
// kFanout values. The values themselves stay with the caller, who hands them to the
// queries for the partial blocks at either end of a range.
//
// Level 0 is not stored: a query works out the few of its nodes it needs from their
// kFanout values, which costs a handful of reads at either end of a range and saves the
// pyramid seven eighths of its memory (about half a byte per value is left).
//
// A level keeps its spans and its sums in separate arrays: the lowest/highest queries a
// repaint makes for every pixel column read spans only, and the kFanout spans of one
// block then fill exactly two cache lines. Both arrays are stored in fixed-size, cache-
// line aligned chunks: growing never copies a level or holds twice its memory.
class MinMaxPyramid {
public:
    static constexpr std::size_t kFanoutBits = 3;
    static constexpr std::size_t kFanout = std::size_t{1} << kFanoutBits;

    MinMaxPyramid();
    ~MinMaxPyramid();
    MinMaxPyramid(MinMaxPyramid&&) noexcept;
    MinMaxPyramid& operator=(MinMaxPyramid&&) noexcept;

    // Takes the value with index size() into the pyramid.
    void append(double value);
    void clear();
    std::size_t size() const { return m_count; }
    std::size_t memoryBytes() const;

    // The span of the values with indices [first, last); valueAt(i) returns value i.
    template <class ValueAt>
    ValueSpan query(std::size_t first, std::size_t last, ValueAt&& valueAt) const;
    // Span, sum and sum of squares of the values [first, last).
    template <class ValueAt>
    ValueSummary summary(std::size_t first, std::size_t last, ValueAt&& valueAt) const;
    // The index in [first, last) of the value nearest to target (the first of equally
    // near ones in the order the search meets them), or last when the range is empty.
    // Only nodes that can hold a nearer value than the best found so far are opened.
    template <class ValueAt>
    std::size_t nearest(std::size_t first, std::size_t last, double target,
                        ValueAt&& valueAt) const;

    // Building from many values at once, with the same result as appending them one by
    // one: startBuild(count) sizes every level for count values, buildBlock fills the nodes
    // of one block of kBuildBlock values (the last one may be shorter), on any thread and
    // for different blocks at the same time, and finishBuild the levels above and the
    // incomplete blocks at the end. Nothing else may be called in between.
    static constexpr std::size_t kBuildBlockLevels = 4;
    static constexpr std::size_t kBuildBlock = std::size_t{1} << (kBuildBlockLevels * kFanoutBits);
    void startBuild(std::size_t count);
    // first: a multiple of kBuildBlock.
    template <class ValueAt> void buildBlock(std::size_t first, ValueAt&& valueAt);
    template <class ValueAt> void finishBuild(ValueAt&& valueAt);

    // Asks the processor to fetch the spans that a query of a range beginning or ending
    // at index reads (a few cache lines per level), without waiting for them. A caller
    // that knows its next ranges ahead lets their memory latencies overlap.
    void prefetchSpansAround(std::size_t index) const;

private:
    static constexpr std::size_t kChunkBits = 10; // nodes per chunk: 16 KiB
    static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;
    static constexpr std::size_t kChunkMask = kChunkSize - 1;
    static constexpr std::align_val_t kCacheLine{64};

    struct Sums {
        double sum;
        double sumOfSquares;
    };

    template <class Node> struct ChunkDeleter {
        void operator()(Node* chunk) const { ::operator delete[](chunk, kCacheLine); }
    };
    // One array of a level, in chunks of kChunkSize nodes.
    template <class Node> struct NodeArray {
        std::vector<std::unique_ptr<Node[], ChunkDeleter<Node>>> chunks;
        std::size_t firstChunkCapacity = 0; // grows step by step up to kChunkSize

        const Node& operator[](std::size_t i) const {
            return chunks[i >> kChunkBits][i & kChunkMask];
        }
        void put(std::size_t i, const Node& node); // i: the array's size before
        // Room for size nodes, as put would have made it; the nodes are set afterwards.
        void makeRoom(std::size_t size);
        void set(std::size_t i, const Node& node) {
            chunks[i >> kChunkBits][i & kChunkMask] = node;
        }
        std::size_t memoryBytes() const;
    };
    struct Level {
        NodeArray<ValueSpan> spans;
        NodeArray<Sums> sums;
        std::size_t size = 0;

        void push(const ValueSummary& node);
        void set(std::size_t i, const ValueSummary& node) {
            spans.set(i, node.span);
            sums.set(i, Sums{node.sum, node.sumOfSquares});
        }
        ValueSummary summary(std::size_t i) const {
            const Sums& s = sums[i];
            return ValueSummary{spans[i], s.sum, s.sumOfSquares};
        }
    };

    // A node of level 0, worked out from its values as appending folds them.
    template <class ValueAt> static ValueSpan blockSpan(std::size_t k, ValueAt& valueAt) {
        ValueSpan span;
        for (std::size_t i = k << kFanoutBits; i < (k + 1) << kFanoutBits; ++i)
            span.take(valueAt(i));
        return span;
    }
    template <class ValueAt> static ValueSummary blockSummary(std::size_t k, ValueAt& valueAt) {
        ValueSummary summary;
        for (std::size_t i = k << kFanoutBits; i < (k + 1) << kFanoutBits; ++i)
            summary.take(valueAt(i));
        return summary;
    }
    template <class ValueAt>
    ValueSpan spanOf(std::size_t level, std::size_t k, ValueAt& valueAt) const {
        return level == 0 ? blockSpan(k, valueAt) : m_levels[level].spans[k];
    }
    template <class ValueAt>
    ValueSummary summaryOf(std::size_t level, std::size_t k, ValueAt& valueAt) const {
        return level == 0 ? blockSummary(k, valueAt) : m_levels[level].summary(k);
    }

    // Calls leaf(i) for single values and node(level, k) for whole nodes that together
    // cover [first, last) exactly once, fewest nodes first from the top.
    template <class Leaf, class Node>
    void decompose(std::size_t first, std::size_t last, Leaf&& leaf, Node&& node) const;

    std::vector<Level> m_levels;
    std::vector<ValueSummary> m_pending; // the incomplete block of each level
    std::size_t m_count = 0;
};

template <class Leaf, class Node>
void MinMaxPyramid::decompose(std::size_t first, std::size_t last, Leaf&& leaf, Node&& node) const {
    if (last > m_count)
        last = m_count;
    if (first >= last)
        return;
    if (last - first <= 2 * kFanout || m_levels.empty()) {
        for (std::size_t i = first; i < last; ++i)
            leaf(i);
        return;
    }
    while (first % kFanout != 0)
        leaf(first++);
    while (last % kFanout != 0)
        leaf(--last);
    first >>= kFanoutBits;
    last >>= kFanoutBits;
    for (std::size_t level = 0; first < last; ++level) {
        if (last - first <= 2 * kFanout || level + 1 == m_levels.size()) {
            for (std::size_t i = first; i < last; ++i)
                node(level, i);
            break;
        }
        while (first % kFanout != 0)
            node(level, first++);
        while (last % kFanout != 0)
            node(level, --last);
        first >>= kFanoutBits;
        last >>= kFanoutBits;
    }
}

template <class ValueAt> void MinMaxPyramid::buildBlock(std::size_t first, ValueAt&& valueAt) {
    // The block's nodes of each level, the lowest first, as appending folds them: a node
    // takes its eight values or children in order into an empty summary.
    constexpr std::size_t blockNodes = kBuildBlock / kFanout;
    ValueSummary below[blockNodes];
    ValueSummary above[blockNodes / kFanout];
    const std::size_t last = first + kBuildBlock < m_count ? first + kBuildBlock : m_count;
    std::size_t nodes = (last - first) / kFanout;
    for (std::size_t k = 0; k < nodes; ++k) {
        ValueSummary node;
        for (std::size_t i = first + k * kFanout; i < first + (k + 1) * kFanout; ++i)
            node.take(valueAt(i));
        below[k] = node;
    }
    for (std::size_t level = 1; level < kBuildBlockLevels && level < m_levels.size(); ++level) {
        nodes /= kFanout;
        const std::size_t offset = first >> (kFanoutBits * (level + 1));
        for (std::size_t k = 0; k < nodes; ++k) {
            ValueSummary node;
            for (std::size_t c = k * kFanout; c < (k + 1) * kFanout; ++c)
                node.take(below[c]);
            above[k] = node;
            m_levels[level].set(offset + k, node);
        }
        for (std::size_t k = 0; k < nodes; ++k)
            below[k] = above[k];
    }
}

template <class ValueAt> void MinMaxPyramid::finishBuild(ValueAt&& valueAt) {
    for (std::size_t level = kBuildBlockLevels; level < m_levels.size(); ++level) {
        for (std::size_t k = 0; k < m_levels[level].size; ++k) {
            ValueSummary node;
            for (std::size_t c = k * kFanout; c < (k + 1) * kFanout; ++c)
                node.take(summaryOf(level - 1, c, valueAt));
            m_levels[level].set(k, node);
        }
    }
    // The incomplete block of each level.
    if (m_count == 0)
        return;
    m_pending.assign(m_levels.size() + 1, ValueSummary{});
    for (std::size_t i = m_count / kFanout * kFanout; i < m_count; ++i)
        m_pending[0].take(valueAt(i));
    for (std::size_t level = 1; level <= m_levels.size(); ++level) {
        const Level& children = m_levels[level - 1];
        for (std::size_t c = children.size / kFanout * kFanout; c < children.size; ++c)
            m_pending[level].take(summaryOf(level - 1, c, valueAt));
    }
}

template <class ValueAt>
ValueSpan MinMaxPyramid::query(std::size_t first, std::size_t last, ValueAt&& valueAt) const {
    ValueSpan span;
    decompose(
        first, last, [&](std::size_t i) { span.take(valueAt(i)); },
        [&](std::size_t level, std::size_t k) { span.take(spanOf(level, k, valueAt)); });
    return span;
}

template <class ValueAt>
ValueSummary MinMaxPyramid::summary(std::size_t first, std::size_t last, ValueAt&& valueAt) const {
    ValueSummary result;
    decompose(
        first, last, [&](std::size_t i) { result.take(valueAt(i)); },
        [&](std::size_t level, std::size_t k) { result.take(summaryOf(level, k, valueAt)); });
    return result;
}

template <class ValueAt>
std::size_t MinMaxPyramid::nearest(std::size_t first, std::size_t last, double target,
                                   ValueAt&& valueAt) const {
    if (last > m_count)
        last = m_count;
    std::size_t best = last;
    double bestDistance = std::numeric_limits<double>::infinity();
    const auto consider = [&](std::size_t i) {
        const double distance = valueAt(i) > target ? valueAt(i) - target : target - valueAt(i);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    };
    const auto bound = [&](const ValueSpan& span) {
        if (target < span.low)
            return span.low - target;
        if (target > span.high)
            return target - span.high;
        return 0.0;
    };
    struct Open {
        double bound;
        std::size_t level;
        std::size_t index;
    };
    std::vector<Open> open;
    decompose(first, last, consider, [&](std::size_t level, std::size_t k) {
        open.push_back({bound(spanOf(level, k, valueAt)), level, k});
    });
    // Best first: always open the node with the smallest bound; stop once no node can
    // beat the best value found.
    while (!open.empty()) {
        std::size_t pick = 0;
        for (std::size_t i = 1; i < open.size(); ++i)
            if (open[i].bound < open[pick].bound)
                pick = i;
        const Open node = open[pick];
        open[pick] = open.back();
        open.pop_back();
        if (node.bound >= bestDistance)
            break;
        const std::size_t childFirst = node.index << kFanoutBits;
        if (node.level == 0) {
            for (std::size_t i = childFirst; i < childFirst + kFanout; ++i)
                consider(i);
            continue;
        }
        for (std::size_t k = childFirst; k < childFirst + kFanout; ++k) {
            const double b = bound(spanOf(node.level - 1, k, valueAt));
            if (b < bestDistance)
                open.push_back({b, node.level - 1, k});
        }
    }
    return best;
}

} // namespace kiru
