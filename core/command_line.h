// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// For the programs with windows: --help and --version are answered before the program
// connects to a display, so they work on a console without one. This tells them apart.

#include <string_view>

namespace kiru {

// True when an argument asks for the help text or the version.
inline bool asksForHelpOrVersion(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-h" || argument == "--help" || argument == "-?" ||
            argument == "--help-all" || argument == "-v" || argument == "--version") {
            return true;
        }
    }
    return false;
}

} // namespace kiru
