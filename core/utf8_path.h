// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// File names cross into the core as UTF-8 text (the windows' and tools' QString::toStdString,
// the core's pathFromUtf8 in file_system_*.cpp). These two turn such a name into a path of
// this system and back. A std::filesystem::path made from a plain std::string would read it
// in the system's narrow encoding instead: on Windows the ANSI code page, which holds neither
// "温度" nor, outside Western Europe, "Größe".

#include <filesystem>
#include <string>
#include <string_view>

namespace kiru {

// The path named by UTF-8 text (on POSIX: its bytes, whatever they are).
inline std::filesystem::path utf8Path(std::string_view name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// The path's name as UTF-8 text (on POSIX: its bytes).
inline std::string utf8Name(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

// The path's name as a message shows it to the user: UTF-8 with this system's separators
// (on Windows "C:\Users\...", also for a path made of a toolkit's "C:/Users/..."). Never for
// what is written to a file.
inline std::string shownName(std::filesystem::path path) {
    return utf8Name(path.make_preferred());
}

} // namespace kiru
