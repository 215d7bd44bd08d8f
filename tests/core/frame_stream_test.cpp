// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Frames across reads: split frames joined, carried fragments bounded and never spoiling the
// next frame, and no reading lost that a chunk parsed alone gives.
#include "core/frame_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace kiru {
namespace {

using namespace std::string_literals;

struct Taken {
    std::string distanceText;
    std::string timeText;
    bool accepted;
    friend bool operator==(const Taken&, const Taken&) = default;
    friend void PrintTo(const Taken& t, std::ostream* os) {
        *os << "{" << t.distanceText << " T " << t.timeText << (t.accepted ? " accepted}" : "}");
    }
};

Taken taken(const FrameReading& reading) {
    return {reading.distanceText, reading.timeText, reading.accepted};
}

// Feeds the reads in turn; every frame completed, in order.
std::vector<Taken> feed(FrameStream& stream, const std::vector<std::string>& reads,
                        std::size_t* dropped = nullptr) {
    std::vector<Taken> frames;
    for (const std::string& read : reads) {
        const FrameBatch batch = stream.take(read);
        for (const FrameReading& frame : batch.frames) {
            frames.push_back(taken(frame));
        }
        if (dropped != nullptr) {
            *dropped += batch.droppedFragments;
        }
    }
    return frames;
}

struct SplitCase {
    const char* name;
    std::string bytes;
    Taken expected;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitFrame : public testing::TestWithParam<SplitCase> {};

// Cut in two at every byte position, and (short frames) in three at every pair of positions:
// always the one reading of the whole frame, nothing dropped.
TEST_P(SplitFrame, IsOneReadingWhereverItIsCut) {
    const SplitCase& c = GetParam();
    const std::size_t n = c.bytes.size();
    for (std::size_t cut = 0; cut <= n; ++cut) {
        FrameStream stream;
        std::size_t dropped = 0;
        const auto frames = feed(stream, {c.bytes.substr(0, cut), c.bytes.substr(cut)}, &dropped);
        EXPECT_EQ(frames, std::vector<Taken>{c.expected}) << "cut at " << cut;
        EXPECT_EQ(dropped, 0u) << "cut at " << cut;
    }
    for (std::size_t first = 0; first <= n && n < 64; ++first) {
        for (std::size_t second = first; second <= n; ++second) {
            FrameStream stream;
            const auto frames =
                feed(stream, {c.bytes.substr(0, first), c.bytes.substr(first, second - first),
                              c.bytes.substr(second)});
            ASSERT_EQ(frames, std::vector<Taken>{c.expected}) << first << ", " << second;
        }
    }
}

const std::string longestDistance = std::string(252, '0') + "123"; // 255 bytes
const std::string longestTime = std::string(251, '0') + "4567";    // 255 bytes

INSTANTIATE_TEST_SUITE_P(
    Frames, SplitFrame,
    testing::Values(SplitCase{"Plain", "YY123T4567E\r\n", {"123", "4567", true}},
                    SplitCase{"LineEndBefore", "\r\nYY123T4567E\r\n", {"123", "4567", true}},
                    SplitCase{"ThreeY", "YYY150T4800E\r\n", {"150", "4800", true}},
                    SplitCase{"AsCut", "YY0150T04800E", {"0150", "04800", true}},
                    SplitCase{"BaseSixteen", "YY$1FT$1000E\r\n", {"$1F", "$1000", true}},
                    SplitCase{"Implausible", "YY5T4567E\r\n", {"5", "4567", false}},
                    SplitCase{"Longest",
                              "YYY" + longestDistance + "T" + longestTime + "E",
                              {longestDistance, longestTime, true}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

struct StreamCase {
    const char* name;
    std::vector<std::string> reads;
    std::vector<Taken> frames;
    std::size_t dropped;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

class FramesAcrossReads : public testing::TestWithParam<StreamCase> {};

TEST_P(FramesAcrossReads, GiveTheseFrames) {
    const StreamCase& c = GetParam();
    FrameStream stream;
    std::size_t dropped = 0;
    EXPECT_EQ(feed(stream, c.reads, &dropped), c.frames);
    EXPECT_EQ(dropped, c.dropped);
    EXPECT_EQ(stream.droppedFragments(), c.dropped);
}

const Taken f123{"123", "4567", true};
const Taken f124{"124", "4890", true};

INSTANTIATE_TEST_SUITE_P(
    Cases, FramesAcrossReads,
    testing::Values(
        StreamCase{"TwoInOneRead", {"YY123T4567EYY124T4890E\r\n"}, {f123, f124}, 0},
        StreamCase{"ThreeInOneRead",
                   {"YY123T4567E\r\nYY124T4890E\r\nYY125T5000E\r\n"},
                   {f123, f124, {"125", "5000", true}},
                   0},
        // A fragment carried into a read that begins with a whole frame: the new "YY" ends
        // the fragment, the whole frame is read as sent.
        StreamCase{"FragmentThenWholeFrame", {"YY123T45", "YY124T4890E\r\n"}, {f124}, 1},
        StreamCase{"HeadThenWholeFrame", {"YY12", "YY124T4890E"}, {f124}, 1},
        StreamCase{"FragmentInsideARead", {"YY123T45YY124T4890E"}, {f124}, 1},
        // The tail completes the carried frame, and the frame behind it comes too.
        StreamCase{"TailAndFrame", {"YY123T45", "67E\r\nYY124T4890E\r\n"}, {f123, f124}, 0},
        StreamCase{"SplitInsideTheStartMarker", {"Y", "Y123T4567E"}, {f123}, 0},
        StreamCase{"LoneYIsNoStart", {"Y", "123T4567E"}, {}, 0},
        // Bytes that belong to no frame are skipped, a tail without its head included.
        StreamCase{"TailWithoutHead", {"67E\r\n", "YY124T4890E"}, {f124}, 0},
        StreamCase{"Noise", {"noise\r\n", "TEETYT"}, {}, 0},
        // Four "Y": the second pair starts the frame; the first is an empty fragment.
        StreamCase{"FourY", {"YYYY124T4890E"}, {f124}, 1},
        // An "E" before the "T" does not end the frame; the first "E" after it does.
        StreamCase{"EndBeforeTime", {"YY12E3T4567E"}, {{"12E3", "4567", false}}, 0},
        // A NUL byte ends a time text's digits: the frame is read as a chunk parsed alone
        // reads it, and the frame behind it as well.
        StreamCase{"NulInTheTimeText",
                   {"YY123T4567\0YY124T4890E"s},
                   {{"123", "4567\0YY124T4890"s, true}, f124},
                   0},
        StreamCase{"NulButNoEnd", {"YY123T4567\0YY124T4890"s, "E"}, {f124}, 1}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST(FrameStreamBound, AFragmentLongerThanAnyFrameIsDroppedAndCounted) {
    FrameStream stream;
    std::string flood = "YY" + std::string(100'000, '1');
    FrameBatch batch = stream.take(flood);
    EXPECT_TRUE(batch.frames.empty());
    EXPECT_EQ(batch.droppedFragments, 1u);
    EXPECT_EQ(stream.carriedBytes(), 0u);
    // Read by read, the carried bytes never pass the bound.
    std::size_t dropped = 0;
    for (int i = 0; i < 100; ++i) {
        dropped += stream.take(i == 0 ? "YY" : std::string(64, '2')).droppedFragments;
        EXPECT_LE(stream.carriedBytes(), FrameStream::longestFrameBytes);
    }
    EXPECT_EQ(dropped, 1u);
    EXPECT_EQ(stream.droppedFragments(), 2u);
    // The stream goes on with the next frame.
    batch = stream.take("T4567EYY124T4890E");
    ASSERT_EQ(batch.frames.size(), 1u);
    EXPECT_EQ(taken(batch.frames[0]), f124);
}

TEST(FrameStreamReset, ForgetsTheFrameBegun) {
    FrameStream stream;
    stream.take("YY123T45");
    EXPECT_EQ(stream.carriedBytes(), 8u);
    stream.reset();
    EXPECT_EQ(stream.carriedBytes(), 0u);
    EXPECT_TRUE(stream.take("67E\r\n").frames.empty());
    stream.take("Y");
    stream.reset();
    EXPECT_TRUE(stream.take("Y123T4567E").frames.empty());
}

// Random streams of frame pieces cut into random reads: every plausible reading that a read
// parsed alone gives is among the frames of that read, and without NUL bytes the frames do
// not depend on where the stream was cut.
TEST(FrameStreamProperty, KeepsEveryReadingOfAChunkAloneAndIgnoresTheCuts) {
    std::mt19937 random(20261217);
    const std::vector<std::string> pieces{"YY",
                                          "Y",
                                          "T",
                                          "E",
                                          "123",
                                          "4567",
                                          "\r\n",
                                          "0",
                                          "-",
                                          "YY150T4800E",
                                          "YY7T200E",
                                          "$1F",
                                          std::string(1, '\0')};
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        const int count = std::uniform_int_distribution(1, 30)(random);
        for (int i = 0; i < count; ++i) {
            bytes +=
                pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        }
        std::vector<std::string> reads;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 12)(random);
            reads.push_back(bytes.substr(at, length));
            at += length;
        }

        FrameStream stream;
        std::vector<Taken> inReads;
        for (const std::string& read : reads) {
            std::vector<Taken> frames;
            for (const FrameReading& frame : stream.take(read).frames) {
                frames.push_back(taken(frame));
            }
            const FrameReading alone = parseFirstFrame(read);
            if (alone.accepted) {
                EXPECT_NE(std::find(frames.begin(), frames.end(), taken(alone)), frames.end())
                    << "read " << testing::PrintToString(read) << " of "
                    << testing::PrintToString(bytes);
            }
            inReads.insert(inReads.end(), frames.begin(), frames.end());
        }
        if (bytes.find('\0') == std::string::npos) {
            FrameStream whole;
            EXPECT_EQ(feed(whole, {bytes}), inReads) << testing::PrintToString(bytes);
        }
        if (testing::Test::HasFailure()) {
            return;
        }
    }
}

} // namespace
} // namespace kiru
