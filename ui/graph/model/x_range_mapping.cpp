// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/model/x_range_mapping.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kiru {

namespace {

// The x of row i (0 for the first) on the time axis, as the series has it.
double secondsOf(std::span<const std::int32_t> times, std::size_t i) {
    return times[i] / 1000.0;
}

struct Span {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    void take(double value) {
        low = std::min(low, value);
        high = std::max(high, value);
    }
    bool isEmpty() const { return low > high; }
};

// Reading numbers [view.low, view.high] to the times of the readings there, followed in
// proportion between two readings at the ends.
void numbersToTimes(std::span<const std::int32_t> times, XRange view, Span& span) {
    const auto rows = static_cast<double>(times.size());
    const double first = std::max(view.low, 1.0);
    const double last = std::min(view.high, rows);
    if (times.empty() || first > last)
        return;
    // The time at the fractional reading number r (1 <= r <= rows).
    const auto timeAt = [&](double r) {
        const double whole = std::floor(r);
        const auto i = static_cast<std::size_t>(whole) - 1;
        const double part = r - whole;
        if (part == 0.0 || i + 1 >= times.size())
            return secondsOf(times, i);
        return secondsOf(times, i) + part * (secondsOf(times, i + 1) - secondsOf(times, i));
    };
    span.take(timeAt(first));
    span.take(timeAt(last));
    const auto from = static_cast<std::size_t>(std::ceil(first)) - 1;
    const auto to = static_cast<std::size_t>(std::floor(last)); // one past
    for (std::size_t i = from; i < to; ++i)
        span.take(secondsOf(times, i));
}

// Times [view.low, view.high] to the reading numbers whose line lies in that range.
void timesToNumbers(std::span<const std::int32_t> times, XRange view, Span& span) {
    for (std::size_t i = 0; i < times.size(); ++i) {
        const double t = secondsOf(times, i);
        const auto number = static_cast<double>(i + 1);
        if (t >= view.low && t <= view.high)
            span.take(number);
        if (i + 1 == times.size())
            break;
        const double next = secondsOf(times, i + 1);
        if (next == t)
            continue;
        // The part of the line from reading i + 1 to i + 2 inside the range.
        double enter = (view.low - t) / (next - t);
        double leave = (view.high - t) / (next - t);
        if (enter > leave)
            std::swap(enter, leave);
        enter = std::max(enter, 0.0);
        leave = std::min(leave, 1.0);
        if (enter <= leave) {
            span.take(number + enter);
            span.take(number + leave);
        }
    }
}

} // namespace

std::optional<XRange> mapXRange(const std::vector<std::span<const std::int32_t>>& files,
                                XRange view, XAxis from) {
    Span span;
    for (const std::span<const std::int32_t> times : files) {
        if (from == XAxis::Index)
            numbersToTimes(times, view, span);
        else
            timesToNumbers(times, view, span);
    }
    if (span.isEmpty() || !(span.high > span.low))
        return std::nullopt;
    return XRange{span.low, span.high};
}

} // namespace kiru
