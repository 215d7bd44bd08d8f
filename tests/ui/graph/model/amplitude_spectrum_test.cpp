// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The amplitude spectrum: a sine of known frequency and amplitude is found where it is,
// whatever the sensor clock does (jitter, gaps, a restart), and the scaling holds.
#include "ui/graph/model/amplitude_spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace kiru {
namespace {

struct Readings {
    std::vector<double> times;
    std::vector<double> values;
};

struct ClockCase {
    const char* name;
    int jitterMs;          // each time off its place by up to this, in whole ms
    std::size_t gapAt;     // a jump of the clock before this reading (0: none)
    std::size_t restartAt; // the clock starts again from 0 before this reading (0: none)
    std::size_t expectedFirst;
    std::size_t expectedLast;
};

// `count` readings every 10 ms of 1500 + amplitude * sin(2 pi f t), times whole ms as the
// sensor sends them.
Readings sine(std::size_t count, double hertz, double amplitude, const ClockCase& clock) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> jitter(-clock.jitterMs, clock.jitterMs);
    Readings r;
    double base = 830.0;
    for (std::size_t i = 0; i < count; ++i) {
        if (clock.gapAt != 0 && i == clock.gapAt)
            base += 2500.0; // 250 steps lost
        if (clock.restartAt != 0 && i == clock.restartAt)
            base = 120.0 - 10.0 * static_cast<double>(i);
        const double t = base + 10.0 * static_cast<double>(i) + jitter(rng);
        r.times.push_back(t);
        r.values.push_back(1500.0 +
                           amplitude * std::sin(2.0 * std::numbers::pi * hertz * t / 1000.0));
    }
    return r;
}

TEST(AmplitudeSpectrum, SineFoundWithinOneBinWhateverTheClockDoes) {
    constexpr double kHertz = 7.3;
    constexpr double kAmplitude = 25.0;
    const ClockCase cases[] = {
        {"steady clock", 0, 0, 0, 0, 4000},
        {"jitter of 3 ms", 3, 0, 0, 0, 4000},
        {"a gap: the longer stretch after it", 2, 1500, 0, 1500, 4000},
        {"a restart: the longer stretch before it", 0, 0, 2600, 0, 2600},
        {"jitter, a gap and a restart", 3, 700, 3300, 700, 3300},
    };
    for (const ClockCase& clock : cases) {
        SCOPED_TRACE(clock.name);
        const Readings r = sine(4000, kHertz, kAmplitude, clock);
        const auto spectrum = computeAmplitudeSpectrum(r.times, r.values);
        ASSERT_TRUE(spectrum);
        EXPECT_DOUBLE_EQ(spectrum->sampleStep, 10.0);
        EXPECT_EQ(spectrum->first, clock.expectedFirst);
        EXPECT_EQ(spectrum->last, clock.expectedLast);
        EXPECT_EQ(spectrum->gaps, clock.gapAt != 0 ? 1u : 0u);
        EXPECT_EQ(spectrum->restarts, clock.restartAt != 0 ? 1u : 0u);
        EXPECT_EQ(spectrum->resampled, clock.jitterMs != 0);
        EXPECT_NEAR(spectrum->frequency(spectrum->peak), kHertz, spectrum->binWidth);
        // The Hann window loses at most 15 % between two bins; the resampling of a jittering
        // clock a little more.
        EXPECT_GT(spectrum->amplitude(spectrum->peak), 0.8 * kAmplitude);
        EXPECT_LT(spectrum->amplitude(spectrum->peak), 1.02 * kAmplitude);
        // The mean is removed: nothing left at 0 Hz.
        EXPECT_LT(spectrum->amplitude(0), 0.01 * kAmplitude);
        EXPECT_EQ(spectrum->bins(), spectrum->fftSize / 2 + 1);
        EXPECT_GE(spectrum->fftSize, spectrum->samples);
    }
}

TEST(AmplitudeSpectrum, SineOnABinShowsItsAmplitude) {
    // 4000 readings every 10 ms: no padding, bins of 0.025 Hz; 7.3 Hz is bin 292.
    const Readings r = sine(4000, 7.3, 25.0, {"steady", 0, 0, 0, 0, 0});
    const auto spectrum = computeAmplitudeSpectrum(r.times, r.values);
    ASSERT_TRUE(spectrum);
    EXPECT_EQ(spectrum->fftSize, 4000u);
    EXPECT_DOUBLE_EQ(spectrum->binWidth, 0.025);
    EXPECT_EQ(spectrum->peak, 292u);
    EXPECT_NEAR(spectrum->amplitude(292), 25.0, 0.25);
    EXPECT_EQ(spectrum->binNear(7.31), 292u);
    EXPECT_EQ(spectrum->binNear(-3.0), 0u);
    EXPECT_EQ(spectrum->binNear(1e9), spectrum->bins() - 1);
}

TEST(AmplitudeSpectrum, RefusesReadingsWithoutAStretchToMeasure) {
    const std::vector<double> few{1, 2, 3, 4, 5, 6, 7};
    EXPECT_THROW(computeAmplitudeSpectrum(few, few), SpectrumError);
    const std::vector<double> stopped(100, 500.0); // the clock never moves
    const std::vector<double> values(100, 3.0);
    EXPECT_THROW(computeAmplitudeSpectrum(stopped, values), SpectrumError);
    // Gaps everywhere: no stretch of eight readings.
    std::vector<double> times;
    for (int i = 0; i < 100; ++i)
        times.push_back(i * 10.0 + (i / 4) * 1000.0);
    EXPECT_THROW(computeAmplitudeSpectrum(times, values), SpectrumError);
}

TEST(AmplitudeSpectrum, ReportsProgressAndStopsWhenCancelled) {
    const Readings r = sine(300000, 3.0, 10.0, {"jitter", 2, 0, 0, 0, 0});
    std::vector<double> reported;
    const auto done = computeAmplitudeSpectrum(r.times, r.values, [&](double fraction) {
        reported.push_back(fraction);
        return true;
    });
    ASSERT_TRUE(done);
    ASSERT_GT(reported.size(), 4u);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_DOUBLE_EQ(reported.back(), 1.0);

    for (const double cancelAt : {0.0, 0.2, 0.5, 0.9}) {
        SCOPED_TRACE(cancelAt);
        bool askedAfterCancel = false;
        bool cancelled = false;
        const auto result = computeAmplitudeSpectrum(r.times, r.values, [&](double fraction) {
            askedAfterCancel = askedAfterCancel || cancelled;
            cancelled = cancelled || fraction >= cancelAt;
            return !cancelled;
        });
        EXPECT_FALSE(result);
        EXPECT_FALSE(askedAfterCancel);
    }
}

} // namespace
} // namespace kiru
