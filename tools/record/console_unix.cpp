// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "console.h"

#include <unistd.h>

namespace kiru {

bool prepareStatusConsole(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

} // namespace kiru
