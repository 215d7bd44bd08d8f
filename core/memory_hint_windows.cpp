// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "core/memory_hint.h"

namespace kiru::memory_hint {

// Large pages on Windows need a privilege that ordinary users lack: nothing to ask for.
void preferLargePages(void*, std::size_t) {}

// The Windows heap decommits large freed blocks by itself.
void returnFreedMemory() {}

} // namespace kiru::memory_hint
