// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// One coordinate of a chart series, stored as compactly as its values allow and given
// back exactly as they were put in: reading numbers cost nothing, distances and sensor
// times four bytes, anything else eight.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kiru {

class CompactValues {
public:
    // How the values are held, from the most compact on.
    enum class Form {
        Counting, // value i is origin + i (after a few values kept as they are)
        Integers, // value i is a 32-bit integer divided by 1 or 1000
        Shared,   // as Integers, in an array that another owner holds
        Doubles,  // as they are
    };

    // Takes the value as value size(); a value the form cannot give back exactly changes it
    // for one that can (a copy of the values taken so far, once per form).
    void push(double value);
    void clear();
    // values[i] / divisor as value i, without a copy; owner keeps the array alive.
    void share(std::span<const std::int32_t> values, double divisor,
               std::shared_ptr<const void> owner);
    // origin + i as value i, for count values.
    void count(std::size_t count, double origin);

    double at(std::size_t i) const {
        switch (m_form) {
        case Form::Counting:
            return i < m_prefix.size() ? m_prefix[i] : m_origin + static_cast<double>(i);
        case Form::Integers:
            return static_cast<double>(m_integers[i]) / m_divisor;
        case Form::Shared:
            return static_cast<double>(m_shared[i]) / m_divisor;
        case Form::Doubles:
            break;
        }
        return m_doubles[i];
    }
    std::size_t size() const { return m_size; }
    Form form() const { return m_form; }
    double divisor() const { return m_divisor; }
    // Where value i lies in memory, to prefetch it; null when it is computed.
    const void* addressOf(std::size_t i) const;
    // Heap bytes held; a shared array is its owner's.
    std::size_t memoryBytes() const;

private:
    // Values in fixed-size chunks, so that growing never copies them or holds twice their
    // memory; only the first chunk grows step by step, which keeps short series small.
    template <class T> class Chunks {
    public:
        T operator[](std::size_t i) const { return m_chunks[i >> kChunkBits][i & kChunkMask]; }
        const T* addressOf(std::size_t i) const {
            return &m_chunks[i >> kChunkBits][i & kChunkMask];
        }
        void push(std::size_t size, T value); // size: the values held before
        void clear() {
            m_chunks.clear();
            m_chunks.shrink_to_fit();
            m_firstCapacity = 0;
        }
        std::size_t memoryBytes() const;

    private:
        static constexpr std::size_t kChunkBits = 14;
        static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;
        static constexpr std::size_t kChunkMask = kChunkSize - 1;
        std::vector<std::unique_ptr<T[]>> m_chunks;
        std::size_t m_firstCapacity = 0;
    };

    // Values the counting form keeps as they are in front of its run, at most this many.
    static constexpr std::size_t kPrefixLimit = 16;

    // The 32-bit integer that gives back value when divided by divisor.
    static bool encode(double value, double divisor, std::int32_t& raw);
    // Holds the values and the new one in the first form after the current one that can.
    void widen(double value);

    Form m_form = Form::Counting;
    std::size_t m_size = 0;
    std::vector<double> m_prefix;
    double m_origin = 0.0;
    double m_divisor = 1.0;
    Chunks<std::int32_t> m_integers;
    const std::int32_t* m_shared = nullptr;
    std::shared_ptr<const void> m_owner;
    Chunks<double> m_doubles;
};

} // namespace kiru
