// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Conversion and chunk tables, including the cases that must never wrap or accept a broken frame.
#include "core/frame_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace kiru {
namespace {

using namespace std::string_literals;

// A text for test names: control bytes named, long texts shortened.
std::string shown(const std::string& text) {
    // Only the first 24 bytes are shown, with CR, LF, tab and NUL spelled out, and the byte count
    // is appended, so rows that differ only in length or in embedded NULs stay apart in failure
    // output.
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < 24; ++i) {
        switch (text[i]) {
        case '\r':
            out += "<CR>";
            break;
        case '\n':
            out += "<LF>";
            break;
        case '\t':
            out += "<TAB>";
            break;
        case '\0':
            out += "<NUL>";
            break;
        default:
            out += text[i];
        }
    }
    out += text.size() > 24 ? "...\"" : "\"";
    return out + " (" + std::to_string(text.size()) + " bytes)";
}

// One expected result of convertInteger: errorPos is a 1-based byte position with 0 for success,
// and in every row below the value is 0 wherever errorPos is nonzero.
struct ConversionRow {
    std::string text;
    std::int32_t value;
    std::uint16_t errorPos;
};

// GoogleTest calls this overload to print a row in failure messages instead of dumping all its
// bytes.
void PrintTo(const ConversionRow& row, std::ostream* os) {
    *os << shown(row.text);
}

class ConversionTable : public testing::TestWithParam<ConversionRow> {};

// Both fields are checked on every row, so an error case also proves that no partial value is left
// behind.
TEST_P(ConversionTable, GivesValueAndErrorPosition) {
    const ConversionRow& row = GetParam();
    const Conversion result = convertInteger(row.text);
    EXPECT_EQ(result.value, row.value);
    EXPECT_EQ(result.errorPos, row.errorPos);
}

constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();

// Worked cases: leading blanks are skipped (" 7" is 7) but a trailing one fails at its own
// position ("7 " at 2); the prefixes $, x, 0x, % and & select bases 16, 16, 16, 2 and 8, and a
// sign is allowed only before the prefix; a text that runs out fails at its length plus one ("" at
// 1, "-" at 2); a NUL ends the text ("12\0 34" is 12); and a text over 255 bytes fails at 256
// whatever its digits.
INSTANTIATE_TEST_SUITE_P(Cases, ConversionTable,
                         testing::Values(ConversionRow{"", 0, 1}, ConversionRow{"12a", 0, 3},
                                         ConversionRow{" 7", 7, 0}, ConversionRow{"\t7", 7, 0},
                                         ConversionRow{"7 ", 0, 2}, ConversionRow{"-3", -3, 0},
                                         ConversionRow{"+5", 5, 0}, ConversionRow{"-", 0, 2},
                                         ConversionRow{"$1F", 31, 0}, ConversionRow{"$ff", 255, 0},
                                         ConversionRow{"0x1F", 31, 0}, ConversionRow{"0X1f", 31, 0},
                                         ConversionRow{"x1F", 31, 0}, ConversionRow{"%101", 5, 0},
                                         ConversionRow{"&17", 15, 0}, ConversionRow{"&8", 0, 2},
                                         ConversionRow{"-$10", -16, 0}, ConversionRow{"$-10", 0, 2},
                                         ConversionRow{"000", 0, 0}, ConversionRow{"1E", 0, 2},
                                         ConversionRow{"12.5", 0, 3},
                                         ConversionRow{"2147483647", int32Max, 0},
                                         ConversionRow{"12\0"s
                                                       "34"s,
                                                       12, 0},
                                         ConversionRow{"\0"s, 0, 1}, ConversionRow{"0\0"s, 0, 0},
                                         ConversionRow{std::string(256, '1'), 0, 256},
                                         ConversionRow{std::string(300, '0'), 0, 256}));

// No wrap-around: the error position is the byte at which the value left the range.
INSTANTIATE_TEST_SUITE_P(SafeRows, ConversionTable,
                         testing::Values(ConversionRow{"2147483648", 0, 10},
                                         ConversionRow{"4294967297", 0, 10},
                                         ConversionRow{"-2147483649", 0, 11},
                                         ConversionRow{"$FFFFFFFF", 0, 9},
                                         ConversionRow{"9223372036854775808", 0, 10}));

// Boundaries: the most negative value is reached only with a minus sign ("-$80000000"), while
// "$80000000" and the 33-byte binary text fail at their last byte; 254 zeros plus a digit still
// fit in 255 bytes, but 255 blanks run out and fail at 256; "99999999999x" fails at 10, where the
// range was left, before the bad byte is reached.
INSTANTIATE_TEST_SUITE_P(
    RangeEdges, ConversionTable,
    testing::Values(
        ConversionRow{"-2147483648", int32Min, 0}, ConversionRow{"-$80000000", int32Min, 0},
        ConversionRow{"$7FFFFFFF", int32Max, 0}, ConversionRow{"$80000000", 0, 9},
        ConversionRow{"-%10000000000000000000000000000000", int32Min, 0},
        ConversionRow{"%10000000000000000000000000000000", 0, 33},
        ConversionRow{"&17777777777", int32Max, 0}, ConversionRow{"0002147483647", int32Max, 0},
        ConversionRow{std::string(254, '0') + "7", 7, 0},
        ConversionRow{std::string(255, ' '), 0, 256}, ConversionRow{"  -0x7fffffff", -int32Max, 0},
        ConversionRow{"2147483647\0"s
                      "9"s,
                      int32Max, 0},
        ConversionRow{"99999999999x", 0, 10}, ConversionRow{"+-1", 0, 2}, ConversionRow{"0x", 0, 3},
        ConversionRow{"$", 0, 2}, ConversionRow{"0x\0"s, 0, 3}));

// Expected parse of one chunk: marker positions are 1-based and 0 when the marker was not found;
// the two texts are the cuts between the markers; and the numbers are what convertInteger gave, 0
// when it failed.
struct ChunkRow {
    std::string chunk;
    bool accepted;
    std::int64_t startMarkerPos;
    std::int64_t timeMarkerPos;
    std::int64_t endMarkerPos;
    std::string distanceText;
    std::string timeText;
    std::int32_t distance;
    std::int32_t sensorTimeMs;
};

void PrintTo(const ChunkRow& row, std::ostream* os) {
    *os << shown(row.chunk);
}

class ChunkTable : public testing::TestWithParam<ChunkRow> {};

TEST_P(ChunkTable, CutsConvertsAndTests) {
    const ChunkRow& row = GetParam();
    const FrameReading reading = parseFirstFrame(row.chunk);
    EXPECT_EQ(reading.accepted, row.accepted);
    EXPECT_EQ(reading.startMarkerPos, row.startMarkerPos);
    EXPECT_EQ(reading.timeMarkerPos, row.timeMarkerPos);
    EXPECT_EQ(reading.endMarkerPos, row.endMarkerPos);
    EXPECT_EQ(reading.distanceText, row.distanceText);
    EXPECT_EQ(reading.timeText, row.timeText);
    EXPECT_EQ(reading.distance, row.distance);
    EXPECT_EQ(reading.sensorTimeMs, row.sensorTimeMs);
    // accepted must equal isPlausible of the converted numbers, so a reading is taken or refused
    // on those two values alone.
    EXPECT_EQ(reading.accepted, isPlausible(reading.sensorTimeMs, reading.distance));
}

// Rows whose result the strict frame rule keeps. Where a row has no frame by the strict
// rule ("67E", "T4567EYY123") nothing is cut, so its texts are empty; the result stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkTable,
    testing::Values(ChunkRow{"YY123T4567E\r\n", true, 1, 6, 11, "123", "4567", 123, 4567},
                    ChunkRow{"\r\nYY123T4567E\r\n", true, 3, 8, 13, "123", "4567", 123, 4567},
                    ChunkRow{"YY123T4567EYY124T4890E\r\n", true, 1, 6, 11, "123", "4567", 123,
                             4567},
                    ChunkRow{"YY12", false, 0, 0, 0, "", "", 0, 0},
                    ChunkRow{"YY123T45", false, 1, 6, 0, "123", "", 123, 0},
                    ChunkRow{"67E\r\n", false, 0, 0, 0, "", "", 0, 0},
                    ChunkRow{"T4567EYY123", false, 0, 0, 0, "", "", 0, 0},
                    ChunkRow{"YY123E4567T", false, 1, 11, 0, "123E4567", "", 0, 0},
                    ChunkRow{"YY123T100E", false, 1, 6, 10, "123", "100", 123, 100},
                    ChunkRow{"YY5T4567E", false, 1, 4, 9, "5", "4567", 5, 4567},
                    ChunkRow{"YY6T111E", true, 1, 4, 8, "6", "111", 6, 111},
                    ChunkRow{"YY-7T4567E", false, 1, 5, 10, "-7", "4567", -7, 4567},
                    ChunkRow{"YY 123T4567E", true, 1, 7, 12, " 123", "4567", 123, 4567},
                    ChunkRow{"YY123 T4567E", false, 1, 7, 12, "123 ", "4567", 0, 4567},
                    ChunkRow{"YY$1FT$1000E", true, 1, 6, 12, "$1F", "$1000", 31, 4096},
                    ChunkRow{"YY12.5T4567E", false, 1, 7, 12, "12.5", "4567", 0, 4567},
                    ChunkRow{"YY0123T04567E", true, 1, 7, 13, "0123", "04567", 123, 4567},
                    ChunkRow{"", false, 0, 0, 0, "", "", 0, 0}));

// Rows where a broken frame or an out-of-range number must not give a reading.
INSTANTIATE_TEST_SUITE_P(
    SafeRows, ChunkTable,
    testing::Values(
        // A frame split behind its "YY" gives no reading (the first digit is lost).
        ChunkRow{"123T4567E", false, 0, 0, 0, "", "", 0, 0},
        // No "YY" before the "T": no reading.
        ChunkRow{"Y123T4567E", false, 0, 0, 0, "", "", 0, 0},
        // A tail, then a whole frame: the frame counts.
        ChunkRow{"7E\r\nYY124T4890E\r\n", true, 5, 10, 15, "124", "4890", 124, 4890},
        // The nearest "YY" before the "T" counts.
        ChunkRow{"YYY123T4567E", true, 2, 7, 12, "123", "4567", 123, 4567},
        // The time does not wrap to 1; it fails to convert.
        ChunkRow{"YY123T4294967297E", false, 1, 6, 17, "123", "4294967297", 123, 0},
        // A distance beyond 32 bits must not wrap to 6.
        ChunkRow{"YY4294967302T5000E", false, 1, 13, 18, "4294967302", "5000", 0, 5000}));

// More cases: a stray T or E before the YY is skipped; of several Y the last two start the frame;
// lowercase markers count for nothing; and the end marker is the first E after the T, so in
// "YY200Tabc YY300T400E" the time text swallows the second frame, fails to convert and nothing is
// accepted.
INSTANTIATE_TEST_SUITE_P(
    MoreRows, ChunkTable,
    testing::Values(ChunkRow{"T1YY200T500E", true, 3, 8, 12, "200", "500", 200, 500},
                    ChunkRow{"E1YY200T500E", true, 3, 8, 12, "200", "500", 200, 500},
                    ChunkRow{"YY1YY200T500E", true, 4, 9, 13, "200", "500", 200, 500},
                    ChunkRow{"YYYY200T500E", true, 3, 8, 12, "200", "500", 200, 500},
                    ChunkRow{"YYT500E", false, 1, 3, 7, "", "500", 0, 500},
                    ChunkRow{"yy200t500e", false, 0, 0, 0, "", "", 0, 0},
                    ChunkRow{"YY200T500", false, 1, 6, 0, "200", "", 200, 0},
                    ChunkRow{"YY200Tabc YY300T400E", false, 1, 6, 20, "200", "abc YY300T400", 200,
                             0},
                    ChunkRow{"YY2147483647T2147483647E", true, 1, 13, 24, "2147483647",
                             "2147483647", int32Max, int32Max},
                    ChunkRow{"YY12\0"s
                             "3T4567E"s,
                             true, 1, 7, 12,
                             "12\0"s
                             "3"s,
                             "4567", 12, 4567}));

// conversionErrorPos follows only the time text: a bad distance ("12a") leaves it 0, "45x7" gives
// 3, and a missing end marker leaves an empty time text, which fails at 1 like "" in the
// conversion table.
TEST(FrameParser, TimeConversionErrorPositionRemains) {
    EXPECT_EQ(parseFirstFrame("YY123T4567E").conversionErrorPos, 0);
    EXPECT_EQ(parseFirstFrame("YY12aT4567E").conversionErrorPos, 0);
    EXPECT_EQ(parseFirstFrame("YY123T45x7E").conversionErrorPos, 3);
    EXPECT_EQ(parseFirstFrame("YY123T4567").conversionErrorPos, 1);
}

// 4083 filler bytes plus the 13-byte frame fill exactly 4096 bytes, so the end marker is the
// chunk's last byte.
TEST(FrameParser, FrameAtTheEndOfALongChunk) {
    std::string chunk(4096 - 13, '0');
    chunk += "YY1234T56789E";
    const FrameReading reading = parseFirstFrame(chunk);
    EXPECT_TRUE(reading.accepted);
    EXPECT_EQ(reading.distance, 1234);
    EXPECT_EQ(reading.sensorTimeMs, 56789);
}

// Both limits are strict: time 111 with distance 6 passes, while 110 or 5 fails, and a negative
// time or distance is refused.
TEST(Plausibility, StrictLimits) {
    EXPECT_TRUE(isPlausible(111, 6));
    EXPECT_FALSE(isPlausible(110, 6));
    EXPECT_FALSE(isPlausible(111, 5));
    EXPECT_FALSE(isPlausible(-1000, 100));
    EXPECT_FALSE(isPlausible(1000, -100));
}

} // namespace
} // namespace kiru
