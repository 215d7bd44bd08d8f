// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Split sensor time, the two-digit rule and the time of day.
#include "core/sensor_clock.h"
#include "core/time_stamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kiru {
namespace {

// Each case holds a sensor time in milliseconds and the text twoDigit must give for each split
// field.
struct SplitRow {
    std::int32_t sensorTimeMs;
    std::string hours, minutes, seconds, milliseconds;
};

void PrintTo(const SplitRow& row, std::ostream* os) {
    *os << row.sensorTimeMs << " ms";
}

class TimeSplitTable : public testing::TestWithParam<SplitRow> {};

// twoDigit pads only up to two characters, so 5 ms reads "05" and 111 ms stays "111".
TEST_P(TimeSplitTable, GivesFieldTexts) {
    const SplitRow& row = GetParam();
    const SensorClock clock = splitSensorTime(row.sensorTimeMs);
    EXPECT_EQ(twoDigit(clock.hours), row.hours);
    EXPECT_EQ(twoDigit(clock.minutes), row.minutes);
    EXPECT_EQ(twoDigit(clock.seconds), row.seconds);
    EXPECT_EQ(twoDigit(clock.milliseconds), row.milliseconds);
}

// Hours wrap at 60, not at 24: 86,400,000 ms reads "24", and 216,000,000 ms (60 hours) reads "00".
// For 2,147,483,647 ms there are 596 whole hours, and 596 mod 60 = 56. The remaining 1,883,647 ms
// give 31 min, 23 s and 647 ms.
INSTANTIATE_TEST_SUITE_P(Cases, TimeSplitTable,
                         testing::Values(SplitRow{111, "00", "00", "00", "111"},
                                         SplitRow{1005, "00", "00", "01", "05"},
                                         SplitRow{1050, "00", "00", "01", "50"},
                                         SplitRow{4567, "00", "00", "04", "567"},
                                         SplitRow{60000, "00", "01", "00", "00"},
                                         SplitRow{3599999, "00", "59", "59", "999"},
                                         SplitRow{3600000, "01", "00", "00", "00"},
                                         SplitRow{86400000, "24", "00", "00", "00"},
                                         SplitRow{216000000, "00", "00", "00", "00"},
                                         SplitRow{219600000, "01", "00", "00", "00"},
                                         SplitRow{2147483647, "56", "31", "23", "647"}));

// The same 32-bit maximum is checked as numbers, so the split is tested apart from the text
// formatting.
TEST(SplitSensorTime, Parts) {
    const SensorClock clock = splitSensorTime(2147483647);
    EXPECT_EQ(clock.milliseconds, 647);
    EXPECT_EQ(clock.seconds, 23);
    EXPECT_EQ(clock.minutes, 31);
    EXPECT_EQ(clock.hours, 56);
}

// Values of three or more digits are written whole, never cut to two.
TEST(TwoDigit, SixteenBitValues) {
    EXPECT_EQ(twoDigit(std::uint16_t{0}), "00");
    EXPECT_EQ(twoDigit(std::uint16_t{7}), "07");
    EXPECT_EQ(twoDigit(std::uint16_t{9}), "09");
    EXPECT_EQ(twoDigit(std::uint16_t{10}), "10");
    EXPECT_EQ(twoDigit(std::uint16_t{50}), "50");
    EXPECT_EQ(twoDigit(std::uint16_t{59}), "59");
    EXPECT_EQ(twoDigit(std::uint16_t{567}), "567");
    EXPECT_EQ(twoDigit(std::uint16_t{65535}), "65535");
}

// A negative value is not padded, since "-5" already has two characters.
TEST(TwoDigit, ThirtyTwoBitValues) {
    EXPECT_EQ(twoDigit(std::int32_t{0}), "00");
    EXPECT_EQ(twoDigit(std::int32_t{5}), "05");
    EXPECT_EQ(twoDigit(std::int32_t{999}), "999");
    EXPECT_EQ(twoDigit(std::int32_t{-5}), "-5");
    EXPECT_EQ(twoDigit(std::int32_t{2147483647}), "2147483647");
}

// The wall clock changes between runs, so only each field's range is checked; the fourth field is
// hundredths, up to 99.
TEST(CurrentTimeOfDay, InRange) {
    const TimeOfDay now = currentTimeOfDay();
    EXPECT_LE(now.hours, 23);
    EXPECT_LE(now.minutes, 59);
    EXPECT_LE(now.seconds, 59);
    EXPECT_LE(now.hundredths, 99);
}

} // namespace
} // namespace kiru
