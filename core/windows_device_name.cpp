// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "windows_device_name.h"

#include <array>
#include <cstddef>
#include <vector>

namespace kiru {

namespace {

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalsIgnoringCase(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (upperAscii(text[i]) != upper[i]) {
            return false;
        }
    }
    return true;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view upper) {
    return text.size() >= upper.size() && equalsIgnoringCase(text.substr(0, upper.size()), upper);
}

bool isDriveLetter(std::string_view text) {
    return text.size() == 2 && upperAscii(text[0]) >= 'A' && upperAscii(text[0]) <= 'Z' &&
           text[1] == ':';
}

// The parts between separators, empty ones left out.
std::vector<std::string_view> partsOf(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t begin = 0;
    while (begin < path.size()) {
        std::size_t end = begin;
        while (end < path.size() && !isSeparator(path[end])) {
            ++end;
        }
        if (end > begin) {
            parts.push_back(path.substr(begin, end - begin));
        }
        begin = end + 1;
    }
    return parts;
}

void dropTrailing(std::string_view& text, std::string_view characters) {
    while (!text.empty() && characters.find(text.back()) != std::string_view::npos) {
        text.remove_suffix(1);
    }
}

// COM and LPT take 1 to 9 and the superscripts ¹ ² ³ (in UTF-8) as their number.
bool isPortNumber(std::string_view digit) {
    static constexpr std::array<std::string_view, 3> superscripts = {"\xC2\xB9", "\xC2\xB2",
                                                                     "\xC2\xB3"};
    if (digit.size() == 1) {
        return digit[0] >= '1' && digit[0] <= '9';
    }
    for (std::string_view superscript : superscripts) {
        if (digit == superscript) {
            return true;
        }
    }
    return false;
}

// Whether Windows takes one part of a path, as the last one, for a device.
bool isReservedPart(std::string_view part) {
    dropTrailing(part, ". "); // Windows drops them from a name
    if (equalsIgnoringCase(part, "CONIN$") || equalsIgnoringCase(part, "CONOUT$")) {
        return true;
    }
    std::string_view base = part.substr(0, part.find_first_of(".:"));
    dropTrailing(base, " ");
    for (std::string_view name : {"CON", "PRN", "AUX", "NUL"}) {
        if (equalsIgnoringCase(base, name)) {
            return true;
        }
    }
    return base.size() > 3 &&
           (startsWithIgnoringCase(base, "COM") || startsWithIgnoringCase(base, "LPT")) &&
           isPortNumber(base.substr(3));
}

// The last part where it is reserved.
std::optional<std::string_view> reservedLastPart(const std::vector<std::string_view>& parts) {
    if (!parts.empty() && isReservedPart(parts.back())) {
        return parts.back();
    }
    return std::nullopt;
}

// A path after "\\.\", "\\?\" or "\??\": a way into the file system, checked as any other
// name, or a device as a whole.
std::optional<std::string_view> deviceNamespaceDevice(std::string_view path,
                                                      std::string_view rest) {
    const std::vector<std::string_view> parts = partsOf(rest);
    if (parts.empty()) {
        return path;
    }
    const std::string_view first = parts.front();
    // A named pipe: written to as a FIFO is.
    if (equalsIgnoringCase(first, "PIPE") && parts.size() > 1) {
        return std::nullopt;
    }
    // A file on a drive, a volume or a network share; the drive, volume or share alone is the
    // device or its root folder.
    const bool fileOnDrive =
        (isDriveLetter(first) || startsWithIgnoringCase(first, "VOLUME{")) && parts.size() > 1;
    const bool fileOnShare = equalsIgnoringCase(first, "UNC") && parts.size() > 3;
    // A file on a disk volume named by its device.
    const auto isDiskVolume = [](std::string_view name) {
        if (!startsWithIgnoringCase(name, "HARDDISKVOLUME") || name.size() == 14) {
            return false;
        }
        for (const char c : name.substr(14)) {
            if (c < '0' || c > '9') {
                return false;
            }
        }
        return true;
    };
    const bool fileOnVolumeDevice = equalsIgnoringCase(first, "GLOBALROOT") && parts.size() > 3 &&
                                    equalsIgnoringCase(parts[1], "DEVICE") &&
                                    isDiskVolume(parts[2]);
    if (fileOnDrive || fileOnShare || fileOnVolumeDevice) {
        return reservedLastPart(parts);
    }
    if (equalsIgnoringCase(first, "UNC") && parts.size() > 2) {
        return std::nullopt; // a share's root folder
    }
    return path;
}

} // namespace

std::optional<std::string_view> windowsDeviceNameIn(std::string_view path) {
    const bool deviceNamespace = path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[3]) &&
                                 ((isSeparator(path[1]) && (path[2] == '.' || path[2] == '?')) ||
                                  (path[1] == '?' && path[2] == '?'));
    if (deviceNamespace) {
        return deviceNamespaceDevice(path, path.substr(4));
    }
    // "C:nul" is "nul" in the drive's current folder.
    if (path.size() >= 2 && isDriveLetter(path.substr(0, 2))) {
        path.remove_prefix(2);
    }
    return reservedLastPart(partsOf(path));
}

std::string windowsDeviceNameRefusal(std::string_view path) {
    const std::optional<std::string_view> device = windowsDeviceNameIn(path);
    if (!device) {
        return {};
    }
    return "\"" + std::string(*device) +
           "\" is a device name on Windows, not a file name; choose another name";
}

} // namespace kiru
