// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "file_sync.h"

#include <unistd.h>

namespace kiru {

bool syncFileData(std::FILE* file) {
    // The data alone: the file's times need not be on the disk to read the rows back.
    return fdatasync(fileno(file)) == 0;
}

std::FILE* createNewFile(const std::filesystem::path& path) {
    return std::fopen(path.c_str(), "wbx");
}

} // namespace kiru
