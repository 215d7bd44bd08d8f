// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/model/amplitude_spectrum.h"

#include <kiss_fft.h>
#include <kiss_fftr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace kiru {

namespace {

// Items between two progress reports (and checks for a cancel).
constexpr std::size_t kProgressEvery = std::size_t{1} << 16;
// Steps taken for the median: spread evenly, enough for a stable figure.
constexpr std::size_t kMedianSamples = 100001;

// Reports fraction `done` of the part [from, to) of the whole; false when cancelled.
class Stage {
public:
    Stage(const SpectrumProgress& progress, double from, double to)
        : m_progress(progress), m_from(from), m_to(to) {}
    bool report(double done) const {
        // Maps done into [from, to]. For example, Stage(0.1, 0.35) at done 0.5 reports 0.225.
        // Without a callback, it never cancels.
        return !m_progress || m_progress(m_from + (m_to - m_from) * std::clamp(done, 0.0, 1.0));
    }
    // Every kProgressEvery items of `count`; false when cancelled.
    bool at(std::size_t item, std::size_t count) const {
        // Only every 65536th item calls the callback. Loops starting at 1 first report at 65536.
        return item % kProgressEvery != 0 ||
               report(static_cast<double>(item) / static_cast<double>(count));
    }

private:
    // Only a reference is held, so the Stage must not outlive the caller's callback.
    const SpectrumProgress& m_progress;
    double m_from;
    double m_to;
};

double medianForwardStep(std::span<const double> times) {
    // Called with at least kSpectrumMinimumReadings times, so there is at least one step.
    const std::size_t steps = times.size() - 1;
    const std::size_t samples = std::min(steps, kMedianSamples);
    std::vector<double> taken;
    taken.reserve(samples);
    for (std::size_t k = 0; k < samples; ++k) {
        // When all steps fit, each is taken. Otherwise k runs evenly from step 1 (k = 0) to the
        // last step (k = samples - 1). For example, with 200000 steps, k = 50000 gives index 1 +
        // 99999.
        const std::size_t i =
            1 + (samples == steps || samples < 2 ? k : k * (steps - 1) / (samples - 1));
        const double step = times[i] - times[i - 1];
        if (step > 0.0) // NaN, a standstill and the clock going back are no steps
            taken.push_back(step);
    }
    if (taken.empty())
        return std::numeric_limits<double>::quiet_NaN();
    const auto middle = taken.begin() + static_cast<std::ptrdiff_t>(taken.size() / 2);
    // For an even count, this picks the upper of the two middle steps without averaging. For
    // example, {1, 2, 3, 4} gives 3.
    std::nth_element(taken.begin(), middle, taken.end());
    return *middle;
}

// A half-open range of reading indices, [first, last).
struct Stretch {
    std::size_t first = 0;
    std::size_t last = 0;
};

struct KissFree {
    void operator()(void* p) const { kiss_fftr_free(p); }
};

} // namespace

std::size_t spectrumBinNear(double hertz, double binWidth, std::size_t bins) {
    if (bins == 0 || !(binWidth > 0.0))
        return 0;
    // Rounds to the nearest bin. For example, 12.6 Hz with 5 Hz bins gives 2.52, which rounds to
    // 3. A negative or NaN result falls to bin 0 below.
    const double bin = std::round(hertz / binWidth);
    if (!(bin > 0.0))
        return 0;
    // The 1e18 cap keeps the conversion to size_t in range for huge or infinite frequencies.
    return std::min(static_cast<std::size_t>(std::min(bin, 1e18)), bins - 1);
}

std::size_t AmplitudeSpectrum::binNear(double hertz) const {
    return spectrumBinNear(hertz, binWidth, points.size());
}

std::optional<AmplitudeSpectrum> computeAmplitudeSpectrum(std::span<const double> times,
                                                          std::span<const double> values,
                                                          const SpectrumProgress& progress) {
    const std::size_t count = std::min(times.size(), values.size());
    if (count < kSpectrumMinimumReadings)
        throw SpectrumError("A spectrum needs at least " +
                            std::to_string(kSpectrumMinimumReadings) + " readings in view.");
    AmplitudeSpectrum spectrum;
    // Only the first count times are used, count being the shorter of the two spans.
    const double step = medianForwardStep(times.first(count));
    if (std::isnan(step))
        throw SpectrumError("The readings in view have no steps of the sensor clock, so their "
                            "frequencies are unknown.");
    spectrum.sampleStep = step;

    // The stretches between gaps and restarts; the longest is used.
    const Stage scan(progress, 0.0, 0.1);
    Stretch best;
    Stretch current;
    // Running to i == count closes the final stretch. For example, times 0, 1, 2, 10, 11 with step
    // 1 give a gap of 8, so the stretches are [0, 3) and [3, 5); the first wins. On ties, the
    // earlier stretch is kept.
    for (std::size_t i = 1; i <= count; ++i) {
        if (!scan.at(i, count))
            return std::nullopt;
        bool cut = i == count;
        if (!cut) {
            const double delta = times[i] - times[i - 1];
            if (std::isnan(delta) || delta < 0.0) {
                cut = true;
                ++spectrum.restarts;
            } else if (delta > kSpectrumGapSteps * step) {
                cut = true;
                ++spectrum.gaps;
            } else if (delta != step) {
                // Steps up to three median steps stay inside the stretch and are interpolated
                // over.
                spectrum.resampled = true;
            }
        }
        if (cut) {
            current.last = i;
            if (current.last - current.first > best.last - best.first)
                best = current;
            current.first = i;
        }
    }
    spectrum.first = best.first;
    spectrum.last = best.last;

    // Resampling onto the even grid t0 + j * step.
    const double start = times[best.first];
    const double span = times[best.last - 1] - start;
    // The 1e-9 absorbs rounding. For example, span 99.9999999999 with step 1 still gives 100
    // steps, which is 101 samples.
    const std::size_t samples = static_cast<std::size_t>(std::floor(span / step + 1e-9)) + 1;
    if (samples < kSpectrumMinimumReadings)
        throw SpectrumError("The longest stretch of readings in view without a gap of the sensor "
                            "clock holds fewer than " +
                            std::to_string(kSpectrumMinimumReadings) + " readings.");
    // Keeps samples, and the fast size chosen from it, within int for KissFFT.
    if (samples > static_cast<std::size_t>(std::numeric_limits<int>::max() / 4))
        throw SpectrumError("Too many readings in view for a spectrum.");
    spectrum.samples = samples;
    const int fftSize = kiss_fftr_next_fast_size_real(static_cast<int>(samples));
    spectrum.fftSize = static_cast<std::size_t>(fftSize);

    // Zero-filled, so entries from samples to fftSize - 1 are the zero padding.
    std::vector<kiss_fft_scalar> signal(spectrum.fftSize, 0);
    const Stage resample(progress, 0.1, 0.35);
    double sum = 0.0;
    {
        std::vector<double> grid(samples);
        std::size_t i = best.first;
        for (std::size_t j = 0; j < samples; ++j) {
            if (!resample.at(j, samples))
                return std::nullopt;
            const double t = start + static_cast<double>(j) * step;
            // Times within a stretch never go back, so i only moves forward. It ends at the last
            // reading at or before t.
            while (i + 1 < best.last && times[i + 1] <= t)
                ++i;
            double value = values[i];
            // Here times[i] < t < times[i + 1], so the divisor is positive. A grid point on a
            // reading takes its value unchanged.
            if (i + 1 < best.last && times[i] < t) {
                const double fraction = (t - times[i]) / (times[i + 1] - times[i]);
                value += fraction * (values[i + 1] - values[i]);
            }
            grid[j] = value;
            sum += value;
        }
        // The mean out, the Hann window on.
        const double mean = sum / static_cast<double>(samples);
        // Dividing by samples - 1 makes the window zero at both the first and the last sample.
        const double denominator = static_cast<double>(samples - 1);
        double windowSum = 0.0;
        for (std::size_t j = 0; j < samples; ++j) {
            const double w =
                0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(j) / denominator);
            windowSum += w;
            signal[j] = static_cast<kiss_fft_scalar>((grid[j] - mean) * w);
        }
        // From here on, sum holds the window's sum for the scale below.
        sum = windowSum;
    }
    if (!resample.report(1.0))
        return std::nullopt;

    // The FFT itself cannot be interrupted; a few seconds at most for ten million readings.
    std::vector<kiss_fft_cpx> bins(spectrum.fftSize / 2 + 1);
    {
        // The argument 0 asks kiss_fftr_alloc for a forward transform.
        std::unique_ptr<void, KissFree> config(kiss_fftr_alloc(fftSize, 0, nullptr, nullptr));
        if (!config)
            throw SpectrumError("Not enough memory for the spectrum.");
        kiss_fftr(static_cast<kiss_fftr_cfg>(config.get()), signal.data(), bins.data());
    }
    // Frees the signal before the amplitude pass.
    signal = {};
    const Stage fft(progress, 0.35, 0.8);
    if (!fft.report(1.0))
        return std::nullopt;

    // Times are in ms, hence the 1000. For example, a 10 ms step and fftSize 1000 give 0.1 Hz
    // bins.
    const double binWidth = 1000.0 / (static_cast<double>(spectrum.fftSize) * step);
    spectrum.binWidth = binWidth;
    const double scale = 2.0 / sum;
    const std::size_t last = bins.size() - 1;
    const Stage amplitudes(progress, 0.8, 1.0);
    double highest = -1.0;
    for (std::size_t k = 0; k <= last; ++k) {
        const double a =
            std::hypot(static_cast<double>(bins[k].r), static_cast<double>(bins[k].i)) *
            (k == 0 || k == last ? scale / 2 : scale);
        // The peak search skips 0 Hz. The strict > keeps the lowest bin on ties.
        if (k > 0 && a > highest) {
            highest = a;
            spectrum.peak = k;
        }
        // The amplitude is stored back into the real part, in single precision, and read there by
        // the fill below.
        bins[k].r = static_cast<kiss_fft_scalar>(a);
    }
    // The callback gets a first index and a span to fill, and writes (k * binWidth, amplitude) for
    // each bin in it.
    spectrum.points.assign(bins.size(), [&](std::size_t first, std::span<SeriesPoint> out) {
        for (std::size_t n = 0; n < out.size(); ++n) {
            const std::size_t k = first + n;
            out[n] = {static_cast<double>(k) * binWidth, static_cast<double>(bins[k].r)};
        }
    });
    if (!amplitudes.report(1.0))
        return std::nullopt;
    return spectrum;
}

int frequencyDecimals(double binWidth) {
    if (!(binWidth > 0.0) || !std::isfinite(binWidth))
        return 3;
    // For example, a binWidth of 0.05 gives ceil(1.30) + 1 = 3 decimals, and 10 Hz gives -1 + 1 =
    // 0. Results are clamped to 0 to 12.
    return std::clamp(static_cast<int>(std::ceil(-std::log10(binWidth))) + 1, 0, 12);
}

std::string spectrumPointsText(const PointSeries& points, double binWidth, std::size_t first,
                               std::size_t last) {
    // When first is at or past the clamped last, only the heading is returned.
    last = std::min(last, points.size());
    const int decimals = frequencyDecimals(binWidth);
    std::string text = "frequency (Hz)\tamplitude\n";
    if (first >= last)
        return text;
    text.reserve(text.size() + (last - first) * 24);
    char line[96];
    for (std::size_t k = first; k < last; ++k) {
        const SeriesPoint& p = points.at(k);
        // The frequency gets at most 48 characters. The amplitude's bound keeps one byte for the
        // '\n'. to_chars ignores the locale, so the decimal point is always '.'.
        char* end = std::to_chars(line, line + 48, p.x, std::chars_format::fixed, decimals).ptr;
        *end++ = '\t';
        end = std::to_chars(end, line + sizeof line - 1, p.y, std::chars_format::general, 6).ptr;
        *end++ = '\n';
        text.append(line, end);
    }
    return text;
}

} // namespace kiru
