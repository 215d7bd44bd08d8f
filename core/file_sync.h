// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Platform layer: makes what was written to an open file reach the disk.

#include <cstdio>

namespace kiru {

// The file's data (after its stream was flushed) is on the disk, so that a power loss
// keeps it. False, with the system's error code in errno, when the disk refused.
bool syncFileData(std::FILE* file);

} // namespace kiru
