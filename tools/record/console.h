// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The recorder's console: one file per system, console_unix.cpp and console_win.cpp.

#include <QString>
#include <cstdio>

namespace kiru {

// Whether the recorder's messages go to a terminal (POSIX) or a console (Windows), where its
// status line is redrawn in place. That takes a carriage return and blanks only, no escape
// sequence, so every console shows it, whatever it makes of such sequences.
bool prepareStatusConsole(std::FILE* stream);

// The width of that terminal or console window in characters; 80 where it cannot be told.
int consoleColumns(std::FILE* stream);

// Writes text so that every character shows as it is: on POSIX as UTF-8; on Windows through
// the console's own text output when the stream is a console (its code page holds neither
// "温度" nor most of Europe), else as UTF-8 to the file or pipe.
void writeText(std::FILE* stream, const QString& text);

// Whether the program's arguments reach it as bytes that need not be text, so that a file
// name Qt could not decode must be taken from argv as it is (POSIX). On Windows the arguments
// are the exact text of the wide command line, and argv is only a lossy ANSI copy of it.
bool argumentsAreBytes();

} // namespace kiru
