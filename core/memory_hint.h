// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Hints to the system about memory the program is about to fill, one implementation per
// system: memory_hint_posix.cpp and memory_hint_windows.cpp (the build picks one).

#include <cstddef>

namespace kiru::memory_hint {

// Asks for large pages behind the whole large pages inside [begin, begin + bytes), before
// they are first written: filling a big array then takes a page fault per large page
// instead of one per small page. Does nothing where the system offers no such request.
void preferLargePages(void* begin, std::size_t bytes);

// Hands the pages of freed memory back to the system where the allocator keeps them for
// later (freed blocks amid a heap that threads filled): a big copy from pieces into one
// array then needs the memory of the array and one piece, not of both in full.
void returnFreedMemory();

} // namespace kiru::memory_hint
