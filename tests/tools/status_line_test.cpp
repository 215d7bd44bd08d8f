// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "status_line.h"

#include <gtest/gtest.h>

namespace kiru {
namespace {

struct StatusCase {
    const char* name;
    RecordStatus status;
    const char* line;
};

class StatusLine : public testing::TestWithParam<StatusCase> {};

TEST_P(StatusLine, Formats) {
    EXPECT_EQ(formatStatusLine(GetParam().status).toStdString(), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusLine,
    testing::Values(
        StatusCase{"BeforeTheFirstReading",
                   {0, 0, 0, std::nullopt, std::nullopt},
                   "elapsed 0:00:00  readings 0  rejected 0  distance -  sensor time -"},
        StatusCase{"TypicalReading",
                   {65'999, 196, 2, "123", 4567},
                   "elapsed 0:01:05  readings 196  rejected 2  distance 123  sensor time "
                   "0:00:04.567"},
        StatusCase{"DistanceTextAsReceived",
                   {1000, 1, 0, "0123", 111},
                   "elapsed 0:00:01  readings 1  rejected 0  distance 0123  sensor time "
                   "0:00:00.111"},
        StatusCase{"HoursAreNotWrapped",
                   {100LL * 3600 * 1000 + 1, 9'999'000, 12345, "650", 2'147'483'647},
                   "elapsed 100:00:00  readings 9999000  rejected 12345  distance 650  sensor "
                   "time 596:31:23.647"},
        StatusCase{"MillisecondsKeepThreeDigits",
                   {59'999, 3, 1, "6", 60'005},
                   "elapsed 0:00:59  readings 3  rejected 1  distance 6  sensor time "
                   "0:01:00.005"},
        StatusCase{"DeviceGoneWithItsGaps",
                   {5000, 10, 0, "300", 3300, true, 2},
                   "elapsed 0:00:05  readings 10  rejected 0  distance 300  sensor time "
                   "0:00:03.300  device gone, reconnecting  gaps 2"},
        StatusCase{"BackAfterAGap",
                   {5000, 11, 3, "301", 3630, false, 1},
                   "elapsed 0:00:05  readings 11  rejected 3  distance 301  sensor time "
                   "0:00:03.630  gaps 1"}),
    [](const testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

// On a console the line stays shorter than the window is wide, or every redraw would wrap
// onto a new line: the least needed parts give way first, and what still does not fit is
// cut in its middle.
struct NarrowCase {
    const char* name;
    RecordStatus status;
    int columns;
    const char* line;
};

class StatusLineOnAConsole : public testing::TestWithParam<NarrowCase> {};

TEST_P(StatusLineOnAConsole, FitsTheWidth) {
    const QString line = formatStatusLine(GetParam().status, GetParam().columns);
    EXPECT_EQ(line.toStdString(), GetParam().line);
    EXPECT_LT(line.size(), GetParam().columns);
}

const RecordStatus typical{65'999, 196, 2, "123", 4567};
const RecordStatus gone{5000, 10, 0, "300", 3300, true, 2};

INSTANTIATE_TEST_SUITE_P(
    Widths, StatusLineOnAConsole,
    testing::Values(
        NarrowCase{"WideEnoughForAll", typical, 120,
                   "elapsed 0:01:05  readings 196  rejected 2  distance 123  sensor time "
                   "0:00:04.567"},
        NarrowCase{"OneColumnToSpare", typical, 81,
                   "elapsed 0:01:05  readings 196  rejected 2  distance 123  sensor time "
                   "0:00:04.567"},
        NarrowCase{"EightyColumnsLetTheSensorTimeGo", typical, 80,
                   "elapsed 0:01:05  readings 196  rejected 2  distance 123"},
        NarrowCase{"EightyColumnsWhileTheDeviceIsGone", gone, 80,
                   "elapsed 0:00:05  readings 10  distance 300  device gone, reconnecting  "
                   "gaps 2"},
        NarrowCase{"OnlyTheEssentialsLeft", gone, 56,
                   "elapsed 0:00:05  readings 10  device gone, reconnecting"},
        NarrowCase{"CutInTheMiddle", gone, 40, "elapsed 0:00:05  r...gone, reconnecting"},
        NarrowCase{"ControlCharactersOfADistanceText",
                   {1000, 1, 0, std::string("\t12\0", 4), 111},
                   100,
                   "elapsed 0:00:01  readings 1  rejected 0  distance ?12?  sensor time "
                   "0:00:00.111"}),
    [](const testing::TestParamInfo<NarrowCase>& info) { return info.param.name; });

// Redrawn with a carriage return and blanks only: no escape sequence, which a console without
// virtual-terminal processing prints as it is.
TEST(InPlaceLine, CoversWhatItShowedBeforeWithBlanks) {
    InPlaceLine line;
    EXPECT_EQ(line.clear().toStdString(), "") << "nothing shown yet";
    EXPECT_EQ(line.show(QStringLiteral("readings 10")).toStdString(), "\rreadings 10");
    EXPECT_EQ(line.show(QStringLiteral("readings 9")).toStdString(), "\rreadings 9 ");
    EXPECT_EQ(line.show(QStringLiteral("readings 11")).toStdString(), "\rreadings 11");
    EXPECT_EQ(line.clear().toStdString(), "\r           \r") << "before a message";
    EXPECT_EQ(line.show(QStringLiteral("ab")).toStdString(), "\rab");
    EXPECT_EQ(line.keep().toStdString(), "\n") << "the last line stays";
    EXPECT_FALSE(line.shown());
    EXPECT_EQ(line.show(QStringLiteral("x")).toStdString(), "\rx");
}

struct CheckpointStep {
    qint64 elapsedMs;
    bool due;
    bool attempt; // attempt the checkpoint at this moment (only when due)
};

struct CheckpointCase {
    const char* name;
    qint64 intervalMs;
    std::vector<CheckpointStep> steps;
};

class Checkpoints : public testing::TestWithParam<CheckpointCase> {};

TEST_P(Checkpoints, FallDueOnTheGrid) {
    CheckpointSchedule schedule(GetParam().intervalMs);
    for (const CheckpointStep& step : GetParam().steps) {
        EXPECT_EQ(schedule.isDue(step.elapsedMs), step.due) << "at " << step.elapsedMs << " ms";
        if (step.attempt) {
            schedule.attempted(step.elapsedMs);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Checkpoints,
    testing::Values(
        CheckpointCase{"OnTime",
                       60'000,
                       {{0, false, false},
                        {59'999, false, false},
                        {60'000, true, true},
                        {60'330, false, false},
                        {119'999, false, false},
                        {120'000, true, true}}},
        // A late checkpoint (a slow disk, a long tick) keeps the grid instead of drifting.
        CheckpointCase{"LateAttemptKeepsTheGrid",
                       60'000,
                       {{61'000, true, true}, {119'000, false, false}, {120'000, true, true}}},
        // Far behind (the machine was suspended): one checkpoint, not a burst of them.
        CheckpointCase{"MissedSlotsCollapseIntoOne",
                       1000,
                       {{5'500, true, true}, {5'900, false, false}, {6'000, true, true}}},
        // A failed attempt counts as an attempt: it is retried at the next slot, not at the
        // next tick; a slot that was not attempted stays due.
        CheckpointCase{"AttemptMovesOnUnattemptedStaysDue",
                       1000,
                       {{1'000, true, true},
                        {1'010, false, false},
                        {2'000, true, false},
                        {2'020, true, true},
                        {2'500, false, false}}},
        CheckpointCase{"ZeroTurnsThemOff",
                       0,
                       {{0, false, false}, {60'000, false, true}, {1'000'000'000, false, false}}}),
    [](const testing::TestParamInfo<CheckpointCase>& info) { return info.param.name; });

} // namespace
} // namespace kiru
