// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "journal_format.h"

#include "core/data_file.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace kiru::journal_format {

const std::string startLabel = "Start time:";
const std::string endLabel = "End time:";

// Builds the "End time" line without its CR LF, always at the same width, so that the writer can
// later put a stamp over the blank line in place without moving the rows behind it.
std::string endLineText(const std::optional<TimeOfDay>& end) {
    std::string text = endLabel;
    if (end) {
        std::string line = formatDataFileStampLine(endLabel, *end);
        // Drops the last two characters of the formatted line, its CR LF.
        text = line.substr(0, line.size() - 2);
    }
    // "End time:" is 9 characters and stampWidth is 11, so the result is 20 characters with or
    // without a stamp. Without one, it is the label followed by 11 spaces.
    text.resize(endLabel.size() + stampWidth, ' ');
    return text;
}

// Reads four unsigned 16-bit numbers joined by colons. For example, "12:05:09:7" followed by
// padding gives {12, 5, 9, 7}. A sign, a leading space or a value above 65535 makes from_chars
// fail, and the result is nullopt.
std::optional<TimeOfDay> parseStamp(std::string_view text) {
    std::uint16_t parts[4] = {};
    for (int i = 0; i < 4; ++i) {
        const auto [next, error] =
            std::from_chars(text.data(), text.data() + text.size(), parts[i]);
        if (error != std::errc() || next == text.data()) {
            return std::nullopt;
        }
        text.remove_prefix(static_cast<std::size_t>(next - text.data()));
        if (i < 3) {
            if (text.empty() || text.front() != ':') {
                return std::nullopt;
            }
            text.remove_prefix(1);
        }
    }
    // These are the spaces endLineText pads with. A blank end line has no digits at all, so it
    // already failed at the first number.
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    // Hours are limited to 23 and minutes and seconds to 59. Hundredths are not bounded here.
    if (!text.empty() || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) {
        return std::nullopt;
    }
    return TimeOfDay{parts[0], parts[1], parts[2], parts[3]};
}

// Only CR LF ends a line, so a lone LF stays inside it. When no line end is found, text is left as
// it was.
std::optional<std::string_view> takeLine(std::string_view& text) {
    const std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 2);
    return line;
}

// All three lines are taken before anything is checked, so text can be advanced even when nullopt
// is returned. On success, text starts at the first row, which the reader uses to find where the
// rows begin.
std::optional<JournalHead> parseHead(std::string_view& text) {
    const auto startLine = takeLine(text);
    const auto endLine = takeLine(text);
    const auto header = takeLine(text);
    if (!startLine || !endLine || !header || !startLine->starts_with(startLabel) ||
        !endLine->starts_with(endLabel) || std::string(*header) + "\r\n" != dataFileHeaderLine()) {
        return std::nullopt;
    }
    const auto start = parseStamp(startLine->substr(startLabel.size()));
    if (!start) {
        return std::nullopt;
    }
    // An end stamp that does not parse, such as the blank line of an unfinished session, only
    // leaves end empty. A bad start stamp refuses the whole head.
    return JournalHead{*start, parseStamp(endLine->substr(endLabel.size()))};
}

} // namespace kiru::journal_format
