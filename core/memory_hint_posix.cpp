// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "core/memory_hint.h"

#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <sys/mman.h>

namespace kiru::memory_hint {

void preferLargePages(void* begin, std::size_t bytes) {
#ifdef MADV_HUGEPAGE // Linux; other systems have no such request
    constexpr std::uintptr_t largePage = std::uintptr_t{2} << 20;
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + largePage - 1) & ~(largePage - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(largePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // only a hint
#else
    (void)begin;
    (void)bytes;
#endif
}

void returnFreedMemory() {
#if defined(__GLIBC__) // other C libraries give large freed blocks back by themselves
    malloc_trim(0);
#endif
}

} // namespace kiru::memory_hint
