// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "console.h"

#include <unistd.h>

namespace kiru {

bool prepareStatusConsole(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

void writeText(std::FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
}

bool argumentsAreBytes() {
    return true;
}

} // namespace kiru
