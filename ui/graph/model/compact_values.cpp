// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/model/compact_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kiru {

namespace {

// -0.0 compares equal to 0.0, but neither the counting nor the integer forms give it back.
bool isNegativeZero(double value) {
    return value == 0.0 && std::signbit(value);
}

} // namespace

template <class T> void CompactValues::Chunks<T>::push(std::size_t size, T value) {
    if (size < kChunkSize) {
        // The first chunk doubles from 16 up to kChunkSize. For example, at size 16 it grows to 32
        // and copies the 16 values. It reaches 16384 at size 8192, so it is full-sized before
        // chunk 1 is added.
        if (size == m_firstCapacity) {
            const std::size_t capacity = size == 0 ? 16 : 2 * size;
            // Elements are left uninitialised; only indices below size are ever read.
            auto grown = std::make_unique_for_overwrite<T[]>(capacity);
            if (size > 0)
                std::copy_n(m_chunks[0].get(), size, grown.get());
            if (m_chunks.empty())
                m_chunks.emplace_back();
            m_chunks[0] = std::move(grown);
            m_firstCapacity = capacity;
        }
    } else if ((size & kChunkMask) == 0) {
        m_chunks.push_back(std::make_unique_for_overwrite<T[]>(kChunkSize));
    }
    // For example, size 20000 lands in chunk 1 at offset 3616.
    m_chunks[size >> kChunkBits][size & kChunkMask] = value;
}

template <class T> std::size_t CompactValues::Chunks<T>::memoryBytes() const {
    const std::size_t held =
        m_chunks.empty() ? 0 : m_firstCapacity + (m_chunks.size() - 1) * kChunkSize;
    return m_chunks.capacity() * sizeof(m_chunks[0]) + held * sizeof(T);
}

bool CompactValues::encode(double value, double divisor, std::int32_t& raw) {
    const double scaled = std::nearbyint(value * divisor);
    // Also false for a NaN and the infinities.
    if (!(scaled >= std::numeric_limits<std::int32_t>::min() &&
          scaled <= std::numeric_limits<std::int32_t>::max()))
        return false;
    raw = static_cast<std::int32_t>(scaled);
    // The value must survive the round trip. For example, 0.125 with divisor 1000 gives 125 and
    // back 0.125, but 0.0001 gives 0 and fails.
    return static_cast<double>(raw) / divisor == value && !isNegativeZero(value);
}

void CompactValues::push(double value) {
    switch (m_form) {
    case Form::Counting:
        // Requires at least one value past the prefix, so the very first push starts a run below
        // instead.
        if (m_size > m_prefix.size() && value == m_origin + static_cast<double>(m_size) &&
            !isNegativeZero(value)) {
            ++m_size;
            return;
        }
        // A new run from this value on, while few values lie in front of it (the station's
        // series begins with a segment that is no reading).
        if (m_size <= kPrefixLimit && std::isfinite(value) && !isNegativeZero(value)) {
            const double origin = value - static_cast<double>(m_size);
            if (origin + static_cast<double>(m_size) == value) {
                for (std::size_t i = m_prefix.size(); i < m_size; ++i)
                    m_prefix.push_back(at(i));
                m_origin = origin;
                ++m_size;
                return;
            }
        }
        break;
    case Form::Integers: {
        std::int32_t raw;
        if (encode(value, m_divisor, raw)) {
            m_integers.push(m_size++, raw);
            return;
        }
        break;
    }
    // A shared array cannot be appended to, so any push widens it.
    case Form::Shared:
        break;
    case Form::Doubles:
        m_doubles.push(m_size++, value);
        return;
    }
    widen(value);
}

void CompactValues::widen(double value) {
    // The forms from the most compact on; the integer forms by their divisor.
    const auto rank = [](Form form, double divisor) {
        switch (form) {
        case Form::Counting:
            return 0;
        case Form::Integers:
        case Form::Shared:
            return divisor == 1.0 ? 1 : 2;
        case Form::Doubles:
            break;
        }
        return 3;
    };
    const int current = rank(m_form, m_divisor);
    // Divisor 1 is tried before 1000. A candidate ranked below the current form would narrow it
    // and is skipped. For example, Integers with divisor 1 that fails tries only 1000, while
    // Shared with divisor 1000 copies into its own Integers of divisor 1000.
    for (const double divisor : {1.0, 1000.0}) {
        const int candidate = rank(Form::Integers, divisor);
        // A shared array is copied into a form of the same rank first.
        if (candidate < current || (candidate == current && m_form != Form::Shared))
            continue;
        Chunks<std::int32_t> integers;
        std::int32_t raw = 0;
        bool fits = true;
        // Every value held is re-encoded. One failure moves on to the next divisor, or finally to
        // Doubles.
        for (std::size_t i = 0; i < m_size && fits; ++i) {
            fits = encode(at(i), divisor, raw);
            if (fits)
                integers.push(i, raw);
        }
        if (!fits || !encode(value, divisor, raw))
            continue;
        integers.push(m_size, raw);
        // The size is saved because clear() resets it, and clear() also frees the old form's
        // storage and any shared owner.
        const std::size_t size = m_size + 1;
        clear();
        m_form = Form::Integers;
        m_divisor = divisor;
        m_integers = std::move(integers);
        m_size = size;
        return;
    }
    // Doubles holds any value, so this path always succeeds.
    Chunks<double> doubles;
    for (std::size_t i = 0; i < m_size; ++i)
        doubles.push(i, at(i));
    doubles.push(m_size, value);
    const std::size_t size = m_size + 1;
    clear();
    m_form = Form::Doubles;
    m_doubles = std::move(doubles);
    m_size = size;
}

void CompactValues::clear() {
    m_form = Form::Counting;
    m_size = 0;
    m_prefix.clear();
    m_prefix.shrink_to_fit();
    m_origin = 0.0;
    m_divisor = 1.0;
    m_integers.clear();
    m_shared = nullptr;
    m_owner.reset();
    m_doubles.clear();
}

void CompactValues::share(std::span<const std::int32_t> values, double divisor,
                          std::shared_ptr<const void> owner) {
    clear();
    m_form = Form::Shared;
    m_divisor = divisor;
    // Only the pointer is kept; m_owner is what keeps the array alive.
    m_shared = values.data();
    m_owner = std::move(owner);
    m_size = values.size();
}

void CompactValues::count(std::size_t count, double origin) {
    // Leaves an empty prefix, so every value is origin + i, and a push of origin + count continues
    // the run.
    clear();
    m_origin = origin;
    m_size = count;
}

const void* CompactValues::addressOf(std::size_t i) const {
    switch (m_form) {
    case Form::Counting:
        // Run values are computed, so there is no address past the prefix.
        return i < m_prefix.size() ? &m_prefix[i] : nullptr;
    case Form::Integers:
        return m_integers.addressOf(i);
    case Form::Shared:
        return m_shared + i;
    case Form::Doubles:
        break;
    }
    return m_doubles.addressOf(i);
}

std::size_t CompactValues::memoryBytes() const {
    return m_prefix.capacity() * sizeof(double) + m_integers.memoryBytes() +
           m_doubles.memoryBytes();
}

} // namespace kiru
