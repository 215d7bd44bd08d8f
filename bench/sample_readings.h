// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The readings the benchmarks measure with, the same in each of them: one every ~10 ms, so
// the sensor time climbs to about 10^8 ms in a full store, and distances of 3 and 4 digits.

#include "core/sample_store.h"

#include <cstdint>

namespace kiru::bench {

inline void fillStore(SampleStore& store) {
    std::uint32_t random = 12345;
    std::int32_t time = 1000;
    while (!store.isFull()) {
        random = random * 1664525u + 1013904223u;
        time += 9 + static_cast<std::int32_t>((random >> 28) & 3u);
        store.store(time, static_cast<std::int32_t>(100 + (random >> 8) % 9900));
        store.advance();
    }
}

} // namespace kiru::bench
