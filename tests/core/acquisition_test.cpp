// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The acquisition tick, driven through fakes of its three neighbours.
#include "core/acquisition.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace kiru {
namespace {

class FakeSource : public SerialSource {
public:
    std::deque<std::string> chunks;
    int reads = 0;
    bool dataAvailable() override { return !chunks.empty(); }
    std::string readData() override {
        ++reads;
        std::string chunk = std::move(chunks.front());
        chunks.pop_front();
        return chunk;
    }
};

using FieldText = std::pair<std::string, std::string>;

class FakeDisplay : public DisplaySink {
public:
    std::vector<FieldText> calls;
    void setRawChunkText(const std::string& text) override { calls.emplace_back("raw", text); }
    void setDistanceText(const std::string& text) override { calls.emplace_back("distance", text); }
    void setMillisecondsText(const std::string& text) override { calls.emplace_back("ms", text); }
    void setSecondsText(const std::string& text) override { calls.emplace_back("s", text); }
    void setMinutesText(const std::string& text) override { calls.emplace_back("min", text); }
    void setHoursText(const std::string& text) override { calls.emplace_back("h", text); }
    void setTimeText(const std::string& text) override { calls.emplace_back("time", text); }
};

struct Point {
    double x, y;
    bool operator==(const Point&) const = default;
};

class FakeChart : public ChartSink {
public:
    std::vector<Point> points;
    void addPoint(double x, double y) override { points.push_back({x, y}); }
};

class AcquisitionTest : public testing::Test {
protected:
    explicit AcquisitionTest(std::int32_t capacity = 64) : store(capacity) {}

    TickResult feed(std::string chunk) {
        source.chunks.push_back(std::move(chunk));
        return acquisition.tick();
    }

    FakeSource source;
    FakeDisplay display;
    FakeChart chart;
    SampleStore store;
    Acquisition acquisition{source, display, chart, store};
};

TEST_F(AcquisitionTest, NoDataChangesNothing) {
    EXPECT_EQ(acquisition.tick(), TickResult::NoData);
    EXPECT_EQ(source.reads, 0);
    EXPECT_TRUE(display.calls.empty());
    EXPECT_TRUE(chart.points.empty());
    EXPECT_EQ(store.nextSlot(), 1);
    EXPECT_EQ(store.pointCount(), 0);
}

TEST_F(AcquisitionTest, AcceptedChunkIsShownStoredAndPlotted) {
    const std::string chunk = "YY123T4567E\r\n";
    EXPECT_EQ(feed(chunk), TickResult::Accepted);
    const std::vector<FieldText> expected{{"raw", chunk},  {"distance", "123"}, {"ms", "567"},
                                          {"s", "04"},     {"min", "00"},       {"h", "00"},
                                          {"time", "4567"}};
    EXPECT_EQ(display.calls, expected);
    EXPECT_EQ(chart.points, (std::vector<Point>{{0, 123}}));
    EXPECT_EQ(store.nextSlot(), 2);
    EXPECT_EQ(store.pointCount(), 1);
    EXPECT_EQ(store.sensorTimes()[0], 4567);
    EXPECT_EQ(store.distances()[0], 123);
    EXPECT_EQ(acquisition.lastChunk(), chunk);
    EXPECT_EQ(acquisition.sensorClock().seconds, 4);
    EXPECT_EQ(acquisition.sensorClock().milliseconds, 567);
}

TEST_F(AcquisitionTest, RejectedChunkOnlyShowsTheRawText) {
    ASSERT_EQ(feed("YY150T9000E"), TickResult::Accepted);
    display.calls.clear();
    EXPECT_EQ(feed("YY123T100E"), TickResult::Rejected);
    EXPECT_EQ(display.calls, (std::vector<FieldText>{{"raw", "YY123T100E"}}));
    EXPECT_EQ(chart.points.size(), 1u);
    EXPECT_EQ(store.nextSlot(), 2);
    EXPECT_EQ(store.pointCount(), 1);
    // The reading fields describe the rejected chunk; the clock keeps the last accepted one.
    EXPECT_EQ(acquisition.lastChunk(), "YY123T100E");
    EXPECT_EQ(acquisition.lastReading().sensorTimeMs, 100);
    EXPECT_FALSE(acquisition.lastReading().accepted);
    EXPECT_EQ(acquisition.sensorClock().seconds, 9);
}

TEST_F(AcquisitionTest, PlausibilityLimits) {
    EXPECT_EQ(feed("YY5T4567E"), TickResult::Rejected);
    EXPECT_EQ(feed("YY6T111E"), TickResult::Accepted);
    EXPECT_EQ(feed("123T4567E"), TickResult::Rejected);          // broken frame
    EXPECT_EQ(feed("YY4294967302T5000E"), TickResult::Rejected); // out of range
    EXPECT_EQ(feed(""), TickResult::Rejected);
    EXPECT_EQ(store.pointCount(), 1);
}

TEST_F(AcquisitionTest, TextsAreShownAsCut) {
    EXPECT_EQ(feed("YY0123T04567E"), TickResult::Accepted);
    EXPECT_EQ(display.calls[1], (FieldText{"distance", "0123"}));
    EXPECT_EQ(display.calls[6], (FieldText{"time", "04567"}));
    EXPECT_EQ(chart.points.back(), (Point{0, 123}));
    EXPECT_EQ(feed("YY$1FT$1000E"), TickResult::Accepted);
    EXPECT_EQ(display.calls[8], (FieldText{"distance", "$1F"}));
    EXPECT_EQ(chart.points.back(), (Point{1, 31}));
}

TEST_F(AcquisitionTest, SecondFrameOfAChunkIsLost) {
    EXPECT_EQ(feed("YY123T4567EYY124T4890E\r\n"), TickResult::Accepted);
    EXPECT_EQ(store.pointCount(), 1);
    EXPECT_EQ(chart.points, (std::vector<Point>{{0, 123}}));
}

TEST_F(AcquisitionTest, AFrameSplitOverTwoReadsIsOneReading) {
    EXPECT_EQ(feed("YY123T45"), TickResult::Rejected);
    EXPECT_EQ(acquisition.lastTickCounts().rejected, 0) << "a head is carried, not rejected";
    EXPECT_EQ(feed("67E\r\n"), TickResult::Accepted);
    EXPECT_EQ(acquisition.lastChunk(), "67E\r\n");
    EXPECT_EQ(display.calls.back(), (FieldText{"time", "4567"}));
    EXPECT_EQ(chart.points, (std::vector<Point>{{0, 123}}));
    EXPECT_EQ(store.sensorTimes()[0], 4567);
}

// The reads of one tick each, in both modes: the distances stored, in order, and the frames
// counted as rejected.
struct ModeCase {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::int32_t> everyFrame;
    std::vector<std::int32_t> onePerPeriod;
    std::int32_t rejected;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameModes : public testing::TestWithParam<ModeCase> {
protected:
    std::vector<std::int32_t> run(FrameMode mode, std::int32_t& rejected) {
        FakeSource source;
        FakeDisplay display;
        FakeChart chart;
        SampleStore store(64);
        Acquisition acquisition(source, display, chart, store);
        acquisition.setFrameMode(mode);
        rejected = 0;
        for (const std::string& read : GetParam().reads) {
            source.chunks.push_back(read);
            const std::int32_t before = store.pointCount();
            acquisition.tick();
            EXPECT_EQ(acquisition.lastTickCounts().stored, store.pointCount() - before);
            rejected += acquisition.lastTickCounts().rejected;
        }
        EXPECT_EQ(chart.points.size(), store.distances().size());
        return {store.distances().begin(), store.distances().end()};
    }
};

TEST_P(FrameModes, StoreTheseReadings) {
    std::int32_t rejected = 0;
    EXPECT_EQ(run(FrameMode::EveryFrame, rejected), GetParam().everyFrame);
    EXPECT_EQ(rejected, GetParam().rejected);
    EXPECT_EQ(run(FrameMode::OnePerPeriod, rejected), GetParam().onePerPeriod);
    EXPECT_EQ(rejected, GetParam().rejected);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, FrameModes,
    testing::Values(
        ModeCase{"OneFrame", {"YY123T4567E\r\n"}, {123}, {123}, 0},
        ModeCase{"TwoFramesInOneRead", {"YY123T4567EYY124T4890E\r\n"}, {123, 124}, {123}, 0},
        ModeCase{"ThreeFramesInOneRead",
                 {"YY123T4567E\r\nYY124T4890E\r\nYY125T5000E\r\n"},
                 {123, 124, 125},
                 {123},
                 0},
        ModeCase{"ThreeFramesInEachOfTwoReads",
                 {"YY1T500EYY12T600EYY13T700E", "YY21T800EYY22T900EYY23T1000E"},
                 {12, 13, 21, 22, 23},
                 {12, 21},
                 1},
        // A split frame is joined; one per period takes the chunk's own frame first, as a
        // chunk parsed alone gives it, and the joined one only where there is none.
        ModeCase{"SplitFrame", {"YY18", "0T5100E\r\n"}, {180}, {180}, 0},
        ModeCase{"SplitFrameThenWholeFrame",
                 {"YY180T51", "00E\r\nYY190T5300E\r\n"},
                 {180, 190},
                 {190},
                 0},
        // A fragment never spoils the whole frame behind it.
        ModeCase{"FragmentThenWholeFrame", {"YY180T51", "YY190T5300E"}, {190}, {190}, 1},
        ModeCase{"ImplausibleThenPlausible", {"YY5T4567EYY124T4890E"}, {124}, {124}, 1},
        ModeCase{"NoFrame", {"noise\r\n", "7E\r\n"}, {}, {}, 0}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST_F(AcquisitionTest, EveryFrameShowsTheLastReadingAndStopsAtAFullStore) {
    SampleStore small(2);
    Acquisition tiny(source, display, chart, small);
    tiny.setFrameMode(FrameMode::EveryFrame);
    source.chunks = {"YY100T5000EYY101T5001EYY102T5002EYY103T5003E"};
    EXPECT_EQ(tiny.tick(), TickResult::StoreFull);
    EXPECT_EQ(tiny.lastTickCounts().stored, 2);
    EXPECT_EQ(chart.points, (std::vector<Point>{{0, 100}, {1, 101}}));
    // The reading that found no slot is shown, once: the fields are written once per tick.
    EXPECT_EQ(display.calls.size(), 7u);
    EXPECT_EQ(display.calls[1], (FieldText{"distance", "102"}));
}

TEST_F(AcquisitionTest, EveryFrameStoresNoMoreThanAsked) {
    acquisition.setFrameMode(FrameMode::EveryFrame);
    source.chunks = {"YY100T5000EYY101T5001EYY102T5002E"};
    EXPECT_EQ(acquisition.tick(2), TickResult::Accepted);
    EXPECT_EQ(store.pointCount(), 2);
    EXPECT_EQ(display.calls[1], (FieldText{"distance", "101"}));
}

TEST_F(AcquisitionTest, StartForgetsAFrameBegunBefore) {
    EXPECT_EQ(feed("YY123T45"), TickResult::Rejected);
    acquisition.resetOnStart();
    EXPECT_EQ(feed("67E\r\n"), TickResult::Rejected);
    EXPECT_EQ(store.pointCount(), 0);
}

TEST_F(AcquisitionTest, SmoothingFromTheSixthReading) {
    store.setSmoothingLevel(3);
    const int distances[] = {40, 30, 20, 10, 10, 11, 14};
    for (int distance : distances) {
        ASSERT_EQ(feed("YY" + std::to_string(distance) + "T5000E"), TickResult::Accepted);
    }
    EXPECT_EQ(chart.points,
              (std::vector<Point>{{0, 40}, {1, 30}, {2, 20}, {3, 10}, {4, 10}, {5, 10}, {6, 11}}));
    // The store keeps the raw distances.
    EXPECT_EQ(store.distances()[5], 11);
}

TEST_F(AcquisitionTest, ResetOnStartPlotsFromZeroAgain) {
    ASSERT_EQ(feed("YY100T5000E"), TickResult::Accepted);
    ASSERT_EQ(feed("YY101T5001E"), TickResult::Accepted);
    acquisition.resetOnStart();
    EXPECT_EQ(store.nextSlot(), 1);
    EXPECT_EQ(store.pointCount(), 0);
    ASSERT_EQ(feed("YY102T5002E"), TickResult::Accepted);
    EXPECT_EQ(chart.points.back(), (Point{0, 102}));
    EXPECT_EQ(store.distances().size(), 1u);
    EXPECT_EQ(store.distances()[0], 102);
}

TEST_F(AcquisitionTest, ResetOnClear) {
    ASSERT_EQ(feed("YY100T5000E"), TickResult::Accepted);
    acquisition.resetOnClear();
    EXPECT_EQ(acquisition.lastReading().distanceText, "0");
    EXPECT_EQ(acquisition.lastReading().distance, 0);
    EXPECT_EQ(store.nextSlot(), 1);
    EXPECT_EQ(store.pointCount(), 0);
}

TEST_F(AcquisitionTest, SmallStoreFull) {
    SampleStore small(2);
    Acquisition tiny(source, display, chart, small);
    source.chunks = {"YY100T5000E", "YY101T5001E", "YY102T5002E"};
    EXPECT_EQ(tiny.tick(), TickResult::Accepted);
    EXPECT_EQ(tiny.tick(), TickResult::Accepted);
    display.calls.clear();
    EXPECT_EQ(tiny.tick(), TickResult::StoreFull);
    EXPECT_EQ(display.calls.front(), (FieldText{"raw", "YY102T5002E"}));
    EXPECT_EQ(chart.points.size(), 2u);
    EXPECT_EQ(small.nextSlot(), 3);
    EXPECT_EQ(small.pointCount(), 2);
}

// A full store at the real size, meant to run under AddressSanitizer: the last slot is written,
// then readings find no free slot and nothing is written outside the arrays.
TEST(AcquisitionStoreFull, AtRealSize) {
    FakeSource source;
    FakeDisplay display;
    FakeChart chart;
    SampleStore store;
    Acquisition acquisition(source, display, chart, store);
    store.setSmoothingLevel(4);
    const std::int32_t capacity = store.capacity();
    ASSERT_EQ(capacity, 9'999'000);
    for (std::int32_t slot = 1; slot < capacity; ++slot) {
        store.store(slot, 1000);
        store.advance();
    }
    ASSERT_EQ(store.nextSlot(), capacity);

    source.chunks = {"YY2000T7000E", "YY3000T8000E", "YY4000T9000E", "YY5T9000E"};
    EXPECT_EQ(acquisition.tick(), TickResult::Accepted); // the last slot
    ASSERT_EQ(chart.points.size(), 1u);
    EXPECT_EQ(chart.points[0], (Point{capacity - 1.0, (3 * 1000 + 2000) / 4}));
    EXPECT_TRUE(store.isFull());
    EXPECT_EQ(store.nextSlot(), capacity + 1);
    EXPECT_EQ(store.pointCount(), capacity);

    display.calls.clear();
    EXPECT_EQ(acquisition.tick(), TickResult::StoreFull);
    EXPECT_EQ(acquisition.tick(), TickResult::StoreFull);
    EXPECT_EQ(acquisition.tick(), TickResult::Rejected); // implausible: rejected as ever
    EXPECT_EQ(chart.points.size(), 1u);
    EXPECT_EQ(store.nextSlot(), capacity + 1);
    EXPECT_EQ(store.pointCount(), capacity);
    EXPECT_EQ(store.distances().size(), static_cast<std::size_t>(capacity));
    EXPECT_EQ(store.distances().back(), 2000);
    EXPECT_EQ(store.sensorTimes().back(), 7000);
    // A full store's reading is still shown: it is the sensor's current value.
    EXPECT_EQ(display.calls[1], (FieldText{"distance", "3000"}));

    acquisition.resetOnStart();
    source.chunks = {"YY6000T9500E"};
    EXPECT_EQ(acquisition.tick(), TickResult::Accepted);
    EXPECT_EQ(chart.points.back(), (Point{0, 6000}));
    EXPECT_EQ(store.distances()[0], 6000);
}

} // namespace
} // namespace kiru
