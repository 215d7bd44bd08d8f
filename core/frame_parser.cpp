// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "frame_parser.h"

#include <cstddef>
#include <cstdint>

namespace kiru {

namespace {

constexpr std::size_t maxTextLength = 255;

int digitValue(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return 16;
}

Conversion failAt(std::size_t pos) {
    return {0, static_cast<std::uint16_t>(pos)};
}

} // namespace

// Conversion: the value must stay inside the signed 32-bit
// range (up to 2^31 - 1, or 2^31 for a negative text); the byte at which it leaves the range
// is the error position. Positions are 1-based, counted from the first byte of the text.
Conversion convertInteger(std::string_view text) {
    const std::size_t n = text.size();
    if (n > maxTextLength) {
        return failAt(256);
    }
    if (n == 0) {
        return failAt(1);
    }
    auto at = [&](std::size_t p) { return static_cast<unsigned char>(text[p - 1]); };

    std::size_t p = 1;
    while (p <= n && (at(p) == ' ' || at(p) == '\t')) {
        ++p;
    }
    bool negative = false;
    if (p <= n) {
        if (at(p) == '+') {
            ++p;
        } else if (at(p) == '-') {
            negative = true;
            ++p;
        }
    }
    std::uint32_t base = 10;
    if (p <= n) {
        switch (at(p)) {
        case '$':
        case 'x':
        case 'X':
            base = 16;
            ++p;
            break;
        case '%':
            base = 2;
            ++p;
            break;
        case '&':
            base = 8;
            ++p;
            break;
        case '0':
            if (p < n && (at(p + 1) == 'x' || at(p + 1) == 'X')) {
                base = 16;
                p += 2;
            }
            break;
        default:
            break;
        }
    }
    while (p < n && at(p) == '0') {
        ++p;
    }
    if (p > n) {
        return failAt(p);
    }
    if (at(p) == 0) {
        if (p > 1 && at(p - 1) == '0') {
            return {0, 0};
        }
        return failAt(p);
    }

    // The largest magnitude the 32-bit result can take.
    const std::uint64_t limit = negative ? 0x80000000ULL : 0x7FFFFFFFULL;
    std::uint64_t accumulator = 0;
    for (; p <= n; ++p) {
        const unsigned char c = at(p);
        if (c == 0) {
            break;
        }
        const auto digit = static_cast<std::uint32_t>(digitValue(c));
        if (digit >= base) {
            return failAt(p);
        }
        // accumulator <= 2^31 here, so this cannot overflow 64 bits.
        accumulator = accumulator * base + digit;
        if (accumulator > limit) {
            return failAt(p);
        }
    }
    const std::int64_t signedValue =
        negative ? -static_cast<std::int64_t>(accumulator) : static_cast<std::int64_t>(accumulator);
    return {static_cast<std::int32_t>(signedValue), 0};
}

// The reading: the first "T" that has a "YY" before it, the nearest "YY" before that
// "T", the first "E" after it. Without such a "T" or "E" there is no reading.
FrameReading parseFirstFrame(std::string_view chunk) {
    FrameReading reading{false, 0, 0, {}, {}, 0};
    const std::size_t firstYY = chunk.find("YY");
    const std::size_t t =
        firstYY == std::string_view::npos ? std::string_view::npos : chunk.find('T', firstYY + 2);
    if (t != std::string_view::npos) {
        // The nearest "YY" ending before the "T" starts at t - 2 at the latest; firstYY is one.
        const std::size_t yy = chunk.rfind("YY", t - 2);
        reading.startMarkerPos = static_cast<std::int64_t>(yy) + 1;
        reading.timeMarkerPos = static_cast<std::int64_t>(t) + 1;
        reading.distanceText.assign(chunk.substr(yy + 2, t - yy - 2));
        const std::size_t e = chunk.find('E', t + 1);
        if (e != std::string_view::npos) {
            reading.endMarkerPos = static_cast<std::int64_t>(e) + 1;
            reading.timeText.assign(chunk.substr(t + 1, e - t - 1));
        }
    }
    // Both conversions run on every chunk, the time last (its error position remains); an
    // empty text fails and gives 0, which the plausibility test rejects.
    reading.distance = convertInteger(reading.distanceText).value;
    const Conversion time = convertInteger(reading.timeText);
    reading.sensorTimeMs = time.value;
    reading.conversionErrorPos = time.errorPos;
    reading.accepted = isPlausible(reading.sensorTimeMs, reading.distance);
    return reading;
}

} // namespace kiru
