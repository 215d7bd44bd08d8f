// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The amplitude spectrum of a stretch of readings, from their sensor times:
//
//  1. the median step of the sensor clock (of its forward steps);
//  2. the readings are cut where the clock jumps by more than kGapSteps median steps (a
//     gap: readings lost or the sensor paused) or goes back (the sensor restarted); the
//     longest stretch without such a cut is used, nothing is interpolated across a gap;
//  3. that stretch is resampled by linear interpolation onto an even grid of the median
//     step (where the clock keeps its step exactly, the grid falls on the readings and
//     their values are taken as they are);
//  4. the mean is removed and a Hann window applied;
//  5. the real FFT (KissFFT, single precision), zero-padded to the next size KissFFT
//     computes fast;
//  6. single-sided amplitude in the readings' unit: |X(k)| * 2 / sum(window) (without the
//     factor 2 at 0 Hz and at the Nyquist frequency). The division by the window's sum
//     corrects its coherent gain, so a sine of amplitude a centred on a bin shows a peak of
//     a; between two bins the Hann window loses up to 15 % of it.
//
// Standard C++ and KissFFT only; runs on any thread, reports progress and can be
// cancelled between its steps.

#include "ui/graph/model/point_series.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace kiru {

// A jump of the sensor clock by more than this many median steps cuts the readings.
inline constexpr double kSpectrumGapSteps = 3.0;
// Fewer resampled readings than this give no spectrum.
inline constexpr std::size_t kSpectrumMinimumReadings = 8;

struct AmplitudeSpectrum {
    // Amplitude of bin k at frequency k * binWidth, k = 0 .. fftSize / 2; as a series of
    // points (Hz, amplitude) ready for the chart.
    PointSeries points;
    double binWidth = 0.0;   // Hz
    double sampleStep = 0.0; // ms, the median step of the sensor clock
    std::size_t fftSize = 0;
    std::size_t samples = 0; // on the even grid, before the zero padding
    // The readings used: [first, last) of the input.
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t gaps = 0;     // clock jumps of more than kSpectrumGapSteps median steps
    std::size_t restarts = 0; // the clock going back
    bool resampled = false;   // some step differed from the median one
    std::size_t peak = 0;     // the bin of the highest amplitude above 0 Hz

    double frequency(std::size_t bin) const { return static_cast<double>(bin) * binWidth; }
    double amplitude(std::size_t bin) const { return points.at(bin).y; }
    std::size_t bins() const { return points.size(); }
    // The bin nearest to a frequency (clamped to the spectrum).
    std::size_t binNear(double hertz) const;
};

// The bin nearest to a frequency among `bins` bins of binWidth from 0 Hz on.
std::size_t spectrumBinNear(double hertz, double binWidth, std::size_t bins);

// Told the fraction done (0 to 1) now and then; returns false to cancel.
using SpectrumProgress = std::function<bool(double fraction)>;

// The input's readings can give no spectrum; the message is meant for the user.
class SpectrumError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The spectrum of the readings (times in ms, values); std::nullopt when cancelled.
// Throws SpectrumError for too few readings or readings without sensor times.
std::optional<AmplitudeSpectrum> computeAmplitudeSpectrum(std::span<const double> times,
                                                          std::span<const double> values,
                                                          const SpectrumProgress& progress = {});

// The bins [first, last) of a spectrum's points as text: the heading
// "frequency (Hz)<tab>amplitude", then one line per bin, the frequency with as many decimals
// as a bin of binWidth needs and the amplitude to six significant digits, a '.' for the
// decimal point whatever the locale; lines end in '\n'.
std::string spectrumPointsText(const PointSeries& points, double binWidth, std::size_t first,
                               std::size_t last);
// Decimals that tell apart frequencies one bin of binWidth apart (and one more).
int frequencyDecimals(double binWidth);

} // namespace kiru
