// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Whether the recorder's messages go to a terminal where its status line can be redrawn in
// place with a carriage return and the "erase to end of line" sequence.
// POSIX (console_unix.cpp): the stream is a terminal.
// Windows (console_win.cpp): the stream is a console, and the console accepts those
// sequences (it is switched to processing them); an older console that does not gets
// plain status lines, one after another.

#include <cstdio>

namespace kiru {

bool prepareStatusConsole(std::FILE* stream);

} // namespace kiru
