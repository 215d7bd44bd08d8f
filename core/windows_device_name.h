// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Names that Windows takes for a device although they read like a file's: "NUL", "COM7.csv",
// "aux.txt". Writing to such a name sends the bytes to the device (or nowhere) and keeps no
// file, so every save refuses it on Windows (file_system_windows.cpp). Told from the text
// alone, so it is the same function on every system; only Windows uses it.
//
// A name leads to a device where its last part (after the last "/" or "\"), with its trailing
// dots and spaces dropped and cut at its first "." or ":" and its trailing spaces dropped
// again, is one of these, in any case:
//   CON PRN AUX NUL, COM1 to COM9 and LPT1 to LPT9 (also with the superscript digits
//   "¹" "²" "³", which Windows counts as digits there), with any extension: "nul.csv",
//   "COM7.tar.gz", "con .txt", "NUL. ";
//   CONIN$ and CONOUT$ (the console) as the whole last part.
// COM0 and LPT0 are not among them: Windows 10 keeps them as ordinary files (only Windows 11
// counts them as devices), so the list is what both take for a device. A name with an
// extension is refused on every Windows, as Windows 10 opens the port for "COM7.csv".
//
// Names in the device namespace ("\\.\COM7", "\\?\GLOBALROOT\Device\Null", "\\.\PhysicalDrive0")
// lead to a device as a whole, except for the ways it offers into the file system, which are
// checked like any other name: a drive ("\\?\C:\data\run1.csv", also with "\\.\"), a volume
// ("\\?\Volume{...}\run1.csv"), a network share ("\\?\UNC\server\share\run1.csv"), a disk volume
// under GLOBALROOT ("\\?\GLOBALROOT\Device\HarddiskVolume2\run1.csv"). A named pipe
// ("\\.\pipe\name") is Windows' FIFO and is written to as one, not refused.

#include <optional>
#include <string>
#include <string_view>

namespace kiru {

// The part of a UTF-8 path that makes it a device on Windows, as it is written there: the
// last part where that is a reserved name ("COM7.csv" of "C:\data\COM7.csv"), the whole path
// where it leads into the device namespace ("\\.\COM7"); nothing where it names a file.
std::optional<std::string_view> windowsDeviceNameIn(std::string_view path);

inline bool isWindowsDeviceName(std::string_view path) {
    return windowsDeviceNameIn(path).has_value();
}

// The user's text that refuses path as a file name ("COM7.csv" is a device name on Windows,
// not a file name; choose another name), without a closing full stop; empty where path names
// a file.
std::string windowsDeviceNameRefusal(std::string_view path);

} // namespace kiru
