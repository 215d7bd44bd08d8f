// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Fuzzes the frame parser and checks properties, not just "no crash":
//  - an accepted reading satisfies the plausibility test;
//  - its texts are substrings of the chunk standing between a "YY", a "T" and an "E" in
//    this order, at the marker positions the reading reports;
//  - the reading is the one a plain, slow rendering of the frame rule gives;
//  - the numbers are the conversions of the texts, and a decimal text converts exactly
//    when it fits in 32 bits, to the value std::from_chars reads.
// And the frame stream above it, with the input cut into reads at places drawn from it:
//  - every plausible reading that a read parsed alone gives is among that read's frames;
//  - the carried bytes never pass the longest frame;
//  - without NUL bytes, the frames do not depend on where the input was cut.
#include "core/frame_parser.h"
#include "core/frame_stream.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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

struct Texts {
    std::string distance, time;
    bool accepted;
    bool operator==(const Texts&) const = default;
};

Texts textsOf(const kiru::FrameReading& reading) {
    return {reading.distanceText, reading.timeText, reading.accepted};
}

void checkStream(std::string_view bytes) {
    // Cut lengths from a small generator seeded by the input, so the cuts follow the input.
    std::uint32_t state = 2166136261u;
    for (const char c : bytes.substr(0, 16)) {
        state = (state ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    kiru::FrameStream stream;
    std::vector<Texts> inReads;
    for (std::size_t at = 0; at < bytes.size();) {
        state = state * 1664525u + 1013904223u;
        const std::size_t length = std::min<std::size_t>(bytes.size() - at, (state >> 24) % 40);
        const std::string_view read = bytes.substr(at, length);
        at += length;
        std::vector<Texts> frames;
        for (const kiru::FrameReading& frame : stream.take(read).frames) {
            frames.push_back(textsOf(frame));
            check(frame.startMarkerPos == 1 || frame.startMarkerPos == 2,
                  "a frame begins at its YY");
        }
        check(stream.carriedBytes() <= kiru::FrameStream::longestFrameBytes,
              "the carried bytes stay within the longest frame");
        const kiru::FrameReading alone = kiru::parseFirstFrame(read);
        if (alone.accepted) {
            bool found = false;
            for (const Texts& frame : frames) {
                found = found || frame == textsOf(alone);
            }
            check(found, "a read's own plausible reading is among its frames");
        }
        inReads.insert(inReads.end(), frames.begin(), frames.end());
    }
    if (bytes.find('\0') == std::string_view::npos) {
        kiru::FrameStream whole;
        std::vector<Texts> frames;
        for (const kiru::FrameReading& frame : whole.take(bytes).frames) {
            frames.push_back(textsOf(frame));
        }
        check(frames == inReads, "the frames do not depend on the cuts");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view chunk(reinterpret_cast<const char*>(data), size);
    const kiru::FrameReading reading = kiru::parseFirstFrame(chunk);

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

    checkStream(chunk);

    checkConversion(chunk.substr(0, 300));
    checkConversion(reading.distanceText);
    checkConversion(reading.timeText);
    return 0;
}
