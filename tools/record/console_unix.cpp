// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "console.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace kiru {

bool prepareStatusConsole(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

int consoleColumns(std::FILE* stream) {
    winsize size{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

void writeText(std::FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
}

bool argumentsAreBytes() {
    return true;
}

} // namespace kiru
