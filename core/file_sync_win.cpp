// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "file_sync.h"

#include <io.h>

namespace kiru {

bool syncFileData(std::FILE* file) {
    return _commit(_fileno(file)) == 0;
}

std::FILE* createNewFile(const std::filesystem::path& path) {
    return _wfopen(path.c_str(), L"wbx");
}

} // namespace kiru
