// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The head of a journal file, as the writer, the reader and the folder's checks share it:
// "Start time" and "End time" lines, the latter blank until the session ends.

#include "core/time_stamp.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kiru::journal_format {

extern const std::string startLabel;
extern const std::string endLabel;
// Room for the longest stamp, "23:59:59:99"; the blank line is completed in place.
constexpr std::size_t stampWidth = 11;

// "End time:" and the stamp, padded with spaces to the blank line's width, without CR LF.
std::string endLineText(const std::optional<TimeOfDay>& end);

// "HH:MM:SS:h" (hours, minutes, seconds two digits at least; hundredths as they are).
std::optional<TimeOfDay> parseStamp(std::string_view text);

// The next CR LF ended line of text, or nullopt when none is complete.
std::optional<std::string_view> takeLine(std::string_view& text);

struct JournalHead {
    TimeOfDay programStart;
    std::optional<TimeOfDay> end;
};

std::optional<JournalHead> parseHead(std::string_view& text);

} // namespace kiru::journal_format
