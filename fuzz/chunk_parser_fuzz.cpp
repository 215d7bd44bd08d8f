// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Fuzzes the chunk parser and checks properties, not just "no crash":
//  - an accepted reading satisfies the plausibility test;
//  - its texts are substrings of the chunk standing between a "YY", a "T" and an "E" in
//    this order, at the marker positions the reading reports;
//  - the reading is the one a plain, slow rendering of the frame rule gives;
//  - the numbers are the conversions of the texts, and a decimal text converts exactly
//    when it fits in 32 bits, to the value std::from_chars reads.
#include "core/frame_parser.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

// The frame rule, written as plainly as possible.
struct Frame {
    bool found = false;
    std::size_t yy = 0, t = 0, e = 0; // 0-based
    bool hasEnd = false;
};

Frame slowFrame(std::string_view chunk) {
    Frame frame;
    for (std::size_t t = 0; t < chunk.size() && !frame.found; ++t) {
        if (chunk[t] != 'T') {
            continue;
        }
        for (std::size_t i = 0; i + 1 < t; ++i) {
            if (chunk[i] == 'Y' && chunk[i + 1] == 'Y') {
                frame.found = true;
                frame.t = t;
                frame.yy = i; // the last one wins: the nearest
            }
        }
    }
    if (frame.found) {
        for (std::size_t e = frame.t + 1; e < chunk.size(); ++e) {
            if (chunk[e] == 'E') {
                frame.hasEnd = true;
                frame.e = e;
                break;
            }
        }
    }
    return frame;
}

bool isPlainDecimal(std::string_view text) {
    std::size_t i = text.starts_with('-') ? 1 : 0;
    if (i == text.size() || text.size() > 255) {
        return false;
    }
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

void checkConversion(std::string_view text) {
    const kiru::Conversion result = kiru::convertInteger(text);
    check(result.errorPos == 0 || result.value == 0, "a failed conversion gives 0");
    check(result.errorPos <= 256 && result.errorPos <= text.size() + 1,
          "error position inside the text or just behind it");
    if (isPlainDecimal(text)) {
        std::int32_t expected = 0;
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), expected);
        const bool fits = parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
        check(fits == (result.errorPos == 0), "a decimal text converts exactly when it fits");
        check(!fits || result.value == expected, "a decimal text gives its value");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view chunk(reinterpret_cast<const char*>(data), size);
    const kiru::ChunkReading reading = kiru::parseChunk(chunk);

    check(reading.accepted == kiru::isPlausible(reading.sensorTimeMs, reading.distance),
          "accepted exactly when plausible");
    check(reading.distance == kiru::convertInteger(reading.distanceText).value,
          "distance is the conversion of its text");
    check(reading.sensorTimeMs == kiru::convertInteger(reading.timeText).value,
          "time is the conversion of its text");

    const Frame frame = slowFrame(chunk);
    if (reading.accepted) {
        check(frame.found && frame.hasEnd, "an accepted reading has a whole frame");
        const std::string framed = "YY" + reading.distanceText + "T" + reading.timeText + "E";
        const auto at = static_cast<std::size_t>(reading.startMarkerPos - 1);
        check(reading.startMarkerPos >= 1 && chunk.substr(at, framed.size()) == framed,
              "texts stand between YY, T and E in this order, at the reported place");
        check(reading.timeMarkerPos == reading.startMarkerPos + 2 +
                                           static_cast<std::int64_t>(reading.distanceText.size()),
              "time marker right behind the distance text");
        check(reading.endMarkerPos ==
                  reading.timeMarkerPos + 1 + static_cast<std::int64_t>(reading.timeText.size()),
              "end marker right behind the time text");
        check(reading.distanceText.find('T') == std::string::npos &&
                  reading.distanceText.find("YY") == std::string::npos &&
                  reading.timeText.find('E') == std::string::npos,
              "first T, nearest YY, first E");
    }
    // The whole reading agrees with the plain rendering of the rule.
    if (frame.found) {
        check(reading.startMarkerPos == static_cast<std::int64_t>(frame.yy) + 1 &&
                  reading.timeMarkerPos == static_cast<std::int64_t>(frame.t) + 1,
              "markers as the plain rule finds them");
        check(reading.distanceText == chunk.substr(frame.yy + 2, frame.t - frame.yy - 2),
              "distance text as the plain rule cuts it");
        if (frame.hasEnd) {
            check(reading.endMarkerPos == static_cast<std::int64_t>(frame.e) + 1 &&
                      reading.timeText == chunk.substr(frame.t + 1, frame.e - frame.t - 1),
                  "time text as the plain rule cuts it");
        } else {
            check(reading.endMarkerPos == 0 && reading.timeText.empty() && !reading.accepted,
                  "no E, no reading");
        }
    } else {
        check(reading.startMarkerPos == 0 && reading.timeMarkerPos == 0 &&
                  reading.endMarkerPos == 0 && reading.distanceText.empty() &&
                  reading.timeText.empty() && !reading.accepted,
              "no T behind a YY, no reading");
    }

    checkConversion(chunk.substr(0, 300));
    checkConversion(reading.distanceText);
    checkConversion(reading.timeText);
    return 0;
}
