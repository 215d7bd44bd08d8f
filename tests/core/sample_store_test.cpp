// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The sample store and the smoothing of the plotted value.
#include "core/sample_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kiru {
namespace {

struct SmoothingRow {
    std::uint16_t level;
    std::vector<std::int32_t> distances; // accepted in this order after a reset
    std::vector<std::int32_t> plotted;   // the value to plot for each
};

void PrintTo(const SmoothingRow& row, std::ostream* os) {
    *os << "level " << row.level << ", " << row.distances.size() << " readings";
}

class SmoothingTable : public testing::TestWithParam<SmoothingRow> {};

TEST_P(SmoothingTable, PlotsRawThenTheMean) {
    const SmoothingRow& row = GetParam();
    SampleStore store(16);
    store.setSmoothingLevel(row.level);
    std::vector<std::int32_t> plotted;
    for (const std::int32_t distance : row.distances) {
        ASSERT_TRUE(store.store(1000, distance));
        plotted.push_back(store.valueToPlot());
        store.advance();
    }
    EXPECT_EQ(plotted, row.plotted);
}

constexpr std::int32_t big = 2'000'000'000;

INSTANTIATE_TEST_SUITE_P(
    Cases, SmoothingTable,
    testing::Values(
        // Level 2, distances 7 and 8 in slots 5 and 6: 7.
        SmoothingRow{2, {1, 1, 1, 1, 7, 8}, {1, 1, 1, 1, 7, 7}},
        // Level 4, 10, 11, 12, 13 in slots 3 to 6: 11.
        SmoothingRow{4, {1, 1, 10, 11, 12, 13}, {1, 1, 10, 11, 12, 11}},
        // Level 4, four distances of 2,000,000,000: no overflow.
        SmoothingRow{4, {big, big, big, big, big, big}, {big, big, big, big, big, big}},
        // Level 3: the fifth reading raw, the sixth the first mean (10, 10, 11 -> 10).
        SmoothingRow{3, {50, 40, 30, 10, 10, 11, 14}, {50, 40, 30, 10, 10, 10, 11}},
        SmoothingRow{1, {5, 6, 7, 8, 9, 10, 11}, {5, 6, 7, 8, 9, 10, 11}},
        SmoothingRow{0, {5, 6, 7, 8, 9, 10, 11}, {5, 6, 7, 8, 9, 10, 11}},
        SmoothingRow{5, {5, 6, 7, 8, 9, 10, 11}, {5, 6, 7, 8, 9, 10, 11}},
        SmoothingRow{65535, {5, 6, 7, 8, 9, 10, 11}, {5, 6, 7, 8, 9, 10, 11}},
        // Truncation toward zero for negative sums: -15 / 2 = -7.
        SmoothingRow{2, {0, 0, 0, 0, -7, -8}, {0, 0, 0, 0, -7, -7}},
        // A plain moving average of raw values, never of earlier averages.
        SmoothingRow{2, {0, 0, 0, 0, 0, 10, 20, 31}, {0, 0, 0, 0, 0, 5, 15, 25}}));

TEST(SampleStore, StartsEmpty) {
    SampleStore store;
    EXPECT_EQ(store.capacity(), 9'999'000);
    EXPECT_EQ(store.nextSlot(), 1);
    EXPECT_EQ(store.pointCount(), 0);
    EXPECT_EQ(store.smoothingLevel(), 0);
    EXPECT_TRUE(store.sensorTimes().empty());
    EXPECT_TRUE(store.distances().empty());
}

TEST(SampleStore, StoresInSlotOrder) {
    SampleStore store(4);
    ASSERT_TRUE(store.store(830, 148));
    store.advance();
    ASSERT_TRUE(store.store(900, 149));
    store.advance();
    EXPECT_EQ(store.nextSlot(), 3);
    EXPECT_EQ(store.pointCount(), 2);
    EXPECT_EQ(store.storedCount(), 2u);
    EXPECT_EQ(std::vector<std::int32_t>(store.sensorTimes().begin(), store.sensorTimes().end()),
              (std::vector<std::int32_t>{830, 900}));
    EXPECT_EQ(std::vector<std::int32_t>(store.distances().begin(), store.distances().end()),
              (std::vector<std::int32_t>{148, 149}));
}

TEST(SampleStore, ResetKeepsSlotsButForgetsThem) {
    SampleStore store(8);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(store.store(1000 + i, 100 + i));
        store.advance();
    }
    store.reset();
    EXPECT_EQ(store.nextSlot(), 1);
    EXPECT_EQ(store.pointCount(), 0);
    EXPECT_TRUE(store.distances().empty());
    ASSERT_TRUE(store.store(7, 8));
    store.advance();
    ASSERT_EQ(store.distances().size(), 1u);
    EXPECT_EQ(store.distances()[0], 8);
}

TEST(SampleStore, FullStoreWritesNothing) {
    SampleStore store(2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(store.store(1000, 10 + i));
        store.advance();
    }
    EXPECT_TRUE(store.isFull());
    EXPECT_FALSE(store.store(2000, 99));
    store.advance(); // not counted
    EXPECT_EQ(store.nextSlot(), 3);
    EXPECT_EQ(store.pointCount(), 2);
    EXPECT_EQ(store.valueToPlot(), 0);
    EXPECT_EQ(store.distances()[1], 11);
}

} // namespace
} // namespace kiru
