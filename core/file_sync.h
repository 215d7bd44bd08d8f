// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Platform layer: creating a file by a path of the system's own kind, and making what was
// written to it reach the disk.

#include <cstdio>
#include <filesystem>

namespace kiru {

// The file's data (after its stream was flushed) is on the disk, so that a power loss
// keeps it. False, with the system's error code in errno, when the disk refused.
bool syncFileData(std::FILE* file);

// Creates a file that must not exist yet, for binary writing; null (errno set) on failure.
std::FILE* createNewFile(const std::filesystem::path& path);

} // namespace kiru
