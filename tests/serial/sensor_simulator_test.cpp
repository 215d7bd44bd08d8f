// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The simulated sensor's frames and the line timing, on virtual time.
#include "serial/sensor_simulator.h"

#include <gtest/gtest.h>
#include <regex>

namespace kiru {
namespace {

// Checks FrameGenerator and SimulatedLine on virtual time, so no test sleeps. The generator maps a
// frame index to its send time, sensor time, distance and bytes from the SimulatorConfig alone.
// The line is driven forward by advanceTo in nanoseconds and drained by takeAll. LineTiming, built
// by timingOf, sets the per-byte delay, the receive-queue limit, the frame limit and the split
// pause, and each line test exercises one of them. ms converts milliseconds to those nanoseconds.
constexpr std::int64_t ms = 1'000'000; // ns

bool wellFormed(const std::string& frame) {
    // Whole-string match: 'YY', a decimal distance, 'T', a decimal sensor time, 'E' and CRLF, with
    // nothing before or after.
    static const std::regex pattern("YY[0-9]+T[0-9]+E\r\n");
    return std::regex_match(frame, pattern);
}

TEST(FrameGenerator, FramesCarryDistanceAndSensorTimeFromPowerOn) {
    EXPECT_EQ(formatFrame(123, 4567), "YY123T4567E\r\n");
    const FrameGenerator generator({100.0, SimPattern::Constant, 1, 0.0});
    EXPECT_EQ(generator.frame(0).bytes, "YY400T0E\r\n");
    // At 100 frames per second, frame 250 is 2.5 s after power-on, so its sensor time is 2500 ms.
    EXPECT_EQ(generator.frame(250).bytes, "YY400T2500E\r\n");
    // splitAt 0 means the frame goes out in one piece; with 0 % faults no frame is split.
    EXPECT_EQ(generator.frame(250).splitAt, 0u);
}

// One row: at rate frames per second, frame index is sent at sendTimeNs and stamped with
// sensorTimeMs.
struct TimeCase {
    const char* name;
    double rate;
    std::int64_t index;
    std::int64_t sendTimeNs;
    std::int64_t sensorTimeMs;
};

class SensorTime : public testing::TestWithParam<TimeCase> {};

TEST_P(SensorTime, FollowsTheFrameRate) {
    const TimeCase& c = GetParam();
    const FrameGenerator generator({c.rate, SimPattern::Sine, 1, 0.0});
    EXPECT_EQ(generator.sendTimeNs(c.index), c.sendTimeNs);
    EXPECT_EQ(generator.sensorTimeMs(c.index), c.sensorTimeMs);
    // firstIndexAfter(t) is the first index sent strictly after t. For t equal to a frame's own
    // send time, it must skip that frame.
    EXPECT_GT(generator.sendTimeNs(generator.firstIndexAfter(c.sendTimeNs)), c.sendTimeNs);
    EXPECT_EQ(generator.firstIndexAfter(c.sendTimeNs), c.index + 1);
}

// ThreePerSecond: frame 2 is due at 2/3 s, about 666,666,666.7 ns, given as 666,666,667, while its
// sensor time truncates to 666 ms. TenThousand gives 0.7 ms, which truncates to 0. TenThousandLate
// checks that 36,000,000 frames at 10000/s land exactly on 3,600,000 ms.
INSTANTIATE_TEST_SUITE_P(Rates, SensorTime,
                         testing::Values(TimeCase{"First", 100.0, 0, 0, 0},
                                         TimeCase{"Default", 100.0, 250, 2500 * ms, 2500},
                                         TimeCase{"ThreePerSecond", 3.0, 2, 666'666'667, 666},
                                         TimeCase{"TenThousand", 10000.0, 7, 700'000, 0},
                                         TimeCase{"TenThousandLate", 10000.0, 36'000'000,
                                                  3600'000 * ms, 3'600'000}),
                         [](const auto& info) { return std::string(info.param.name); });

class Pattern : public testing::TestWithParam<SimPattern> {};

TEST_P(Pattern, StaysInRangeAndIsReproducible) {
    // Seed 7 at 50 frames per second; 50 * 60 = 3000 frames cover one simulated minute.
    const SimulatorConfig config{50.0, GetParam(), 7, 0.0};
    const FrameGenerator generator(config);
    // A second generator with the same config must give the same bytes, so the output depends only
    // on the config and the index.
    const FrameGenerator twin(config);
    std::int64_t lowest = 1'000'000;
    std::int64_t highest = -1;
    for (std::int64_t i = 0; i < 50 * 60; ++i) { // one minute
        const std::int64_t distance = generator.distance(i);
        lowest = std::min(lowest, distance);
        highest = std::max(highest, distance);
        ASSERT_EQ(twin.frame(i).bytes, generator.frame(i).bytes) << i;
        ASSERT_TRUE(wellFormed(generator.frame(i).bytes)) << i;
    }
    EXPECT_GE(lowest, 150);
    EXPECT_LE(highest, 650);
    // Constant stays exactly at 400. The moving patterns must sweep more than 300 of the 150..650
    // range within the minute.
    if (GetParam() == SimPattern::Constant) {
        EXPECT_EQ(lowest, 400);
        EXPECT_EQ(highest, 400);
    } else {
        EXPECT_GT(highest - lowest, 300) << "the target moves";
    }
}

INSTANTIATE_TEST_SUITE_P(Patterns, Pattern,
                         testing::Values(SimPattern::Sine, SimPattern::Steps, SimPattern::Constant),
                         [](const auto& info) {
                             // Suffix per pattern; any value other than Sine and Steps is labelled
                             // Constant.
                             switch (info.param) {
                             case SimPattern::Sine:
                                 return "Sine";
                             case SimPattern::Steps:
                                 return "Steps";
                             default:
                                 return "Constant";
                             }
                         });

TEST(FrameGenerator, TheSeedChangesOnlyTheNoise) {
    const FrameGenerator one({100.0, SimPattern::Sine, 1, 0.0});
    const FrameGenerator other({100.0, SimPattern::Sine, 2, 0.0});
    int differing = 0;
    for (std::int64_t i = 0; i < 100; ++i) {
        differing += one.distance(i) != other.distance(i) ? 1 : 0;
        // The seed shifts a distance by at most 6, and more than half of the 100 frames must
        // differ, while the sensor time is the same for both seeds.
        EXPECT_LE(std::abs(one.distance(i) - other.distance(i)), 6) << i;
        EXPECT_EQ(one.sensorTimeMs(i), other.sensorTimeMs(i));
    }
    EXPECT_GT(differing, 50);
}

TEST(FrameGenerator, FaultsDamageTheAskedShareOfFrames) {
    // With 20000 frames, the spread of a 10 % share is about 0.21 percentage points, well inside
    // the tolerance of 1.
    const int frames = 20000;
    for (const double percent : {0.0, 10.0, 100.0}) {
        const FrameGenerator generator({100.0, SimPattern::Sine, 3, percent});
        int damaged = 0;
        int split = 0;
        for (int i = 0; i < frames; ++i) {
            const SimFrame frame = generator.frame(i);
            const std::string clean = formatFrame(generator.distance(i), generator.sensorTimeMs(i));
            // A split frame counts as damaged although its bytes equal the clean frame; other
            // damage shows as bytes that differ.
            if (frame.splitAt != 0) {
                ++split;
                ++damaged;
                EXPECT_EQ(frame.bytes, clean) << "a split frame keeps its bytes";
                EXPECT_LT(frame.splitAt, frame.bytes.size());
            } else if (frame.bytes != clean) {
                ++damaged;
            }
        }
        const double share = 100.0 * damaged / frames;
        EXPECT_NEAR(share, percent, 1.0) << percent;
        if (percent > 0.0) {
            EXPECT_GT(split, 0);
            // At 100 % every frame is damaged, so fewer splits than damaged frames proves that
            // another fault kind occurs.
            EXPECT_LT(split, damaged) << "not every fault is a split";
        }
    }
}

// The defaults are an unbounded queue (SIZE_MAX) and no frame limit (-1). A byteNs of 0 delivers a
// whole frame at its send time.
LineTiming timingOf(std::int64_t byteNs, std::size_t queueLimit = SIZE_MAX,
                    std::int64_t frameLimit = -1) {
    LineTiming timing;
    timing.byteNs = byteNs;
    timing.queueLimit = queueLimit;
    timing.frameLimit = frameLimit;
    return timing;
}

TEST(SimulatedLine, FramesDueBetweenTwoReadsComeAsOneString) {
    const FrameGenerator generator({100.0, SimPattern::Constant, 1, 0.0});
    SimulatedLine line(generator, timingOf(0));
    // Frames at 0, 10 and 20 ms are due by 25 ms. A frame whose send time equals the target time
    // is included, as the step from 29 to 30 ms shows.
    line.advanceTo(25 * ms);
    EXPECT_EQ(line.takeAll(), "YY400T0E\r\nYY400T10E\r\nYY400T20E\r\n");
    line.advanceTo(29 * ms);
    EXPECT_EQ(line.waiting(), 0u);
    line.advanceTo(30 * ms);
    EXPECT_EQ(line.takeAll(), "YY400T30E\r\n");
}

TEST(SimulatedLine, BytesArriveOneCharacterTimeApart) {
    // At 10 bits per character and 115200 baud, 1e9 * 10 / 115200 = 86805.6 ns, given as 86806.
    const std::int64_t byteNs = characterTimeNs(115200, 10.0);
    EXPECT_EQ(byteNs, 86806);
    const FrameGenerator generator({100.0, SimPattern::Constant, 1, 0.0});
    SimulatedLine line(generator, timingOf(byteNs));
    // The first byte lands at the end of its character time, so one nanosecond earlier nothing
    // waits.
    line.advanceTo(byteNs - 1);
    EXPECT_EQ(line.waiting(), 0u);
    line.advanceTo(4 * byteNs);
    EXPECT_EQ(line.takeAll(), "YY40") << "a read cuts the frame";
    // After four bytes the fifth is due at 5 * byteNs. By 9 ms the other six have come, completing
    // the only frame.
    EXPECT_EQ(line.nextArrivalNs(), 5 * byteNs);
    line.advanceTo(9 * ms);
    EXPECT_EQ(line.takeAll(), "0T0E\r\n");
    EXPECT_EQ(line.framesSent(), 1);
}

TEST(SimulatedLine, ASlowLineDelaysFramesInsteadOfOverlappingThem) {
    // 1000 frames/s but 9600 baud: about 87 frames of 11 characters fit into a second.
    const FrameGenerator generator({1000.0, SimPattern::Constant, 1, 0.0});
    // Frames cannot overlap on the line, so each one waits for the previous frame's last byte.
    SimulatedLine line(generator, timingOf(characterTimeNs(9600, 10.0)));
    std::string received;
    for (std::int64_t t = 0; t <= 1000 * ms; t += 7 * ms) {
        line.advanceTo(t);
        received += line.takeAll();
    }
    // The stream starts with sensor times 0, 1 and 2 ms in a row: delayed frames keep their stamps
    // and are not skipped.
    EXPECT_EQ(received.rfind("YY400T0E\r\nYY400T1E\r\nYY400T2E\r\n", 0), 0u);
    // 9600 / 10 / 11 is about 87 frames in the second; the tolerance of 3 allows for frames that
    // are not exactly 11 bytes.
    EXPECT_NEAR(static_cast<double>(line.framesSent()), 9600.0 / 10 / 11, 3.0);
}

TEST(SimulatedLine, AFullReceiveQueueLosesFramesNotBytes) {
    const FrameGenerator generator({100.0, SimPattern::Constant, 1, 0.0});
    // A 4096-byte receive queue and a byteNs of 0, so only the queue limit throttles.
    SimulatedLine line(generator, timingOf(0, 4096));
    line.advanceTo(3600'000 * ms); // an hour unread
    const std::string backlog = line.takeAll();
    EXPECT_GE(backlog.size(), 4096u);
    // The backlog may pass 4096 bytes by less than one frame and ends in CRLF, so frames are kept
    // or lost whole.
    EXPECT_LT(backlog.size(), 4096u + 20);
    EXPECT_EQ(backlog.substr(backlog.size() - 2), "\r\n") << "whole frames only";
    // An hour at 100 frames per second is 360,000 frames, and all but those that fit in the queue
    // are lost.
    EXPECT_GT(line.framesLost(), 300'000);
    line.advanceTo(3600'010 * ms);
    // The frame due at 3,600,010 ms carries that time, so lost frames do not hold back the sensor
    // clock.
    EXPECT_EQ(line.takeAll(), "YY400T3600010E\r\n") << "the sensor's clock ran on";
}

TEST(SimulatedLine, ASplitFrameSendsItsRestAfterAPause) {
    const FrameGenerator generator({100.0, SimPattern::Sine, 5, 100.0});
    std::int64_t index = 0;
    // With 100 % faults and seed 5, the loop finds the first split frame.
    while (generator.frame(index).splitAt == 0) {
        ++index;
    }
    const SimFrame frame = generator.frame(index);
    LineTiming timing = timingOf(0);
    timing.splitPauseNs = 3 * ms;
    SimulatedLine line(generator, timing);
    const std::int64_t start = generator.sendTimeNs(index);
    // Everything due before the frame is drained, so the next takeAll holds only the frame's
    // pieces.
    line.advanceTo(start - 1);
    line.takeAll();
    line.advanceTo(start + 3 * ms - 1);
    // The first splitAt bytes come at the send time and the rest exactly splitPauseNs, here 3 ms,
    // later.
    EXPECT_EQ(line.takeAll(), frame.bytes.substr(0, frame.splitAt));
    line.advanceTo(start + 3 * ms);
    EXPECT_EQ(line.takeAll(), frame.bytes.substr(frame.splitAt));
}

TEST(SimulatedLine, StopsAfterItsFrameLimit) {
    const FrameGenerator generator({100.0, SimPattern::Constant, 1, 0.0});
    SimulatedLine line(generator, timingOf(0, SIZE_MAX, 2));
    line.advanceTo(1000 * ms);
    // Sending stops at the limit, but finished stays false until both frames are taken.
    EXPECT_FALSE(line.finished()) << "two frames still wait";
    EXPECT_EQ(line.takeAll(), "YY400T0E\r\nYY400T10E\r\n");
    EXPECT_TRUE(line.finished());
    // A value of -1 means no further arrival is scheduled.
    EXPECT_EQ(line.nextArrivalNs(), -1);
}

} // namespace
} // namespace kiru
