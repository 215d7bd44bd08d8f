// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "console.h"

#include <algorithm>
#include <io.h>
#include <windows.h>

namespace kiru {

namespace {

HANDLE handleOf(std::FILE* stream) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
}

} // namespace

bool prepareStatusConsole(std::FILE* stream) {
    // The console is left in the mode it has: the line is redrawn without escape sequences,
    // which a console without virtual-terminal processing would print as they are.
    const HANDLE handle = handleOf(stream);
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode); // else a file or pipe
}

int consoleColumns(std::FILE* stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(handleOf(stream), &info)) {
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0) {
            return columns;
        }
    }
    return 80;
}

void writeText(std::FILE* stream, const QString& text) {
    const HANDLE handle = handleOf(stream);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        std::fputs(text.toUtf8().constData(), stream);
        return;
    }
    std::fflush(stream); // what the C library holds comes first
    const auto* characters = reinterpret_cast<const wchar_t*>(text.utf16());
    qsizetype done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<qsizetype>(text.size() - done, 16384));
        if (!WriteConsoleW(handle, characters + done, chunk, &written, nullptr) || written == 0) {
            return; // a console that takes nothing: the messages are lost, the recording is not
        }
        done += written;
    }
}

bool argumentsAreBytes() {
    return false;
}

} // namespace kiru
