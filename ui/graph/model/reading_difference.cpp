// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/model/reading_difference.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace kiru {

RowStatistics statisticsOfRows(std::span<const std::int32_t> distances, std::size_t first,
                               std::size_t last) {
    RowStatistics statistics;
    // A reversed or out-of-range range returns count 0 and zero values.
    if (first > last || last >= distances.size())
        return statistics;
    // Both ends are included, so there are last - first + 1 rows.
    const std::span<const std::int32_t> rows = distances.subspan(first, last - first + 1);
    // Deviations from the first value: a sum of squares of small numbers keeps its
    // precision where the squares of the distances themselves would not.
    const std::int64_t shift = rows.front();
    std::int32_t low = rows.front();
    std::int32_t high = rows.front();
    std::int64_t sum = 0;
    double sumOfSquares = 0.0;
    for (const std::int32_t value : rows) {
        low = std::min(low, value);
        high = std::max(high, value);
        // The int32 value is promoted to 64 bits before subtracting, so the difference cannot
        // overflow. For distances 1000000, 1000002 and 1000004 the deviations are 0, 2 and 4: the
        // sum is 6, the sum of squares 20, the mean 1000002 and the variance 20/3 - 4, about
        // 2.667.
        const std::int64_t deviation = value - shift;
        sum += deviation;
        sumOfSquares += static_cast<double>(deviation) * static_cast<double>(deviation);
    }
    const double n = static_cast<double>(rows.size());
    const double meanDeviation = static_cast<double>(sum) / n;
    const double variance = sumOfSquares / n - meanDeviation * meanDeviation;
    statistics.count = rows.size();
    statistics.minimum = low;
    statistics.maximum = high;
    statistics.mean = static_cast<double>(shift) + meanDeviation;
    // Rounding can make the variance slightly negative; it counts as 0.
    statistics.standardDeviation = variance > 0.0 ? std::sqrt(variance) : 0.0;
    return statistics;
}

ReadingDifference readingDifference(const ReadingRows& rows, std::size_t rowA, std::size_t rowB) {
    ReadingDifference difference;
    // Either row out of range gives a difference that is all zeros, including a count of 0 in
    // between.
    if (rowA >= rows.size() || rowB >= rows.size())
        return difference;
    difference.rowA = rowA;
    difference.rowB = rowB;
    difference.timeA = rows.sensorTimes[rowA];
    difference.timeB = rows.sensorTimes[rowB];
    difference.distanceA = rows.distances[rowA];
    difference.distanceB = rows.distances[rowB];
    // Signed, so B before A gives a negative change.
    difference.readingChange = static_cast<long long>(rowB) - static_cast<long long>(rowA);
    difference.distanceChange =
        static_cast<long long>(difference.distanceB) - static_cast<long long>(difference.distanceA);
    difference.timeChange =
        static_cast<long long>(difference.timeB) - static_cast<long long>(difference.timeA);
    // Distance per second: a change of 50 over 2500 ms gives 50 / 2.5 = 20.
    difference.meanSpeed = difference.timeChange == 0
                               ? std::numeric_limits<double>::quiet_NaN()
                               : static_cast<double>(difference.distanceChange) /
                                     (static_cast<double>(difference.timeChange) / 1000.0);
    // Ordered by row, so the statistics are the same whichever cursor comes first.
    difference.between =
        statisticsOfRows(rows.distances, std::min(rowA, rowB), std::max(rowA, rowB));
    return difference;
}

std::string plainNumber(double value, int decimals) {
    if (!std::isfinite(value))
        return {};
    char text[400];
    // to_chars never looks at the locale: "." whatever LC_NUMERIC says.
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // A value too long for the buffer at the asked precision gives an empty text.
    if (error != std::errc())
        return {};
    std::string number(text, end);
    // Zeros are stripped only when there is a decimal point, so "120" keeps its zero while
    // "12.500000" becomes "12.5" and "3.000000" becomes "3".
    if (number.find('.') != std::string::npos) {
        while (number.back() == '0')
            number.pop_back();
        if (number.back() == '.')
            number.pop_back();
    }
    // A small negative value such as -0.0000001 prints as "-0.000000" and is stripped to "-0".
    if (number == "-0")
        number = "0";
    return number;
}

std::string durationText(double milliseconds) {
    if (!std::isfinite(milliseconds))
        return "-";
    const bool negative = milliseconds < 0;
    // Rounded to whole milliseconds, with the sign kept apart. For 3723045.4: total 3723045 gives
    // 1 hour, 62 % 60 = 2 minutes, 3723 % 60 = 3 seconds and 45 ms, which makes "1:02:03.045";
    // hours are not padded.
    const long long total = std::llround(std::abs(milliseconds));
    std::string text = negative ? "-" : "";
    const auto twoDigits = [](long long value) {
        return std::string(value < 10 ? "0" : "") + std::to_string(value);
    };
    const long long ms = total % 1000;
    text += std::to_string(total / 3600000) + ":" + twoDigits(total / 60000 % 60) + ":" +
            twoDigits(total / 1000 % 60) + "." + (ms < 100 ? (ms < 10 ? "00" : "0") : "") +
            std::to_string(ms);
    return text;
}

namespace {

std::string field(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

void appendLine(std::string& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += '\t';
        out += field(fields[i]);
    }
    out += '\n';
}

std::string integer(long long value) {
    return std::to_string(value);
}

} // namespace

std::string tabSeparated(const std::vector<std::string>& names,
                         const std::vector<std::vector<std::string>>& rows) {
    std::string out;
    appendLine(out, names);
    for (const std::vector<std::string>& row : rows)
        appendLine(out, row);
    return out;
}

std::vector<std::string> differenceNames(bool withFile) {
    std::vector<std::string> names;
    if (withFile)
        names.emplace_back("file");
    for (const char* name :
         {"A reading", "A distance", "A sensor time [ms]", "B reading", "B distance",
          "B sensor time [ms]", "ΔN [readings]", "Δdistance", "Δt [h:m:s.ms]", "Δt [s]",
          "mean speed [distance/s]", "readings A–B", "min", "max", "mean", "std dev"})
        names.emplace_back(name);
    return names;
}

std::vector<std::string> differenceValues(const ReadingDifference& d, const std::string& fileName) {
    std::vector<std::string> values;
    if (!fileName.empty())
        values.push_back(fileName);
    const RowStatistics& s = d.between;
    // Rows are shown numbered from 1, as in the data file. The values follow the order of
    // differenceNames.
    for (std::string value :
         {integer(static_cast<long long>(d.rowA) + 1), integer(d.distanceA), integer(d.timeA),
          integer(static_cast<long long>(d.rowB) + 1), integer(d.distanceB), integer(d.timeB),
          integer(d.readingChange), integer(d.distanceChange),
          durationText(static_cast<double>(d.timeChange)),
          plainNumber(static_cast<double>(d.timeChange) / 1000.0, 3), plainNumber(d.meanSpeed),
          integer(static_cast<long long>(s.count)), integer(s.minimum), integer(s.maximum),
          plainNumber(s.mean), plainNumber(s.standardDeviation)})
        values.push_back(std::move(value));
    return values;
}

std::vector<std::string> statisticsNames(bool withFile) {
    std::vector<std::string> names;
    if (withFile)
        names.emplace_back("file");
    for (const char* name :
         {"readings in view", "min", "max", "mean", "std dev", "first sensor time [ms]",
          "last sensor time [ms]", "span [s]", "median step [ms]", "gaps", "largest gap [ms]"})
        names.emplace_back(name);
    return names;
}

std::vector<std::string> statisticsValues(const SeriesStatistics& s, const std::string& fileName) {
    std::vector<std::string> values;
    if (!fileName.empty())
        values.push_back(fileName);
    // A series with no readings shows only its count and leaves every other cell empty. Times are
    // needed for the time cells, and a positive median step for the step and gap cells.
    const bool any = s.count > 0;
    const bool times = any && s.hasTimes;
    const bool steps = times && s.medianStep > 0.0;
    for (std::string value :
         {integer(static_cast<long long>(s.count)), any ? plainNumber(s.minimum) : std::string(),
          any ? plainNumber(s.maximum) : std::string(), any ? plainNumber(s.mean) : std::string(),
          any ? plainNumber(s.standardDeviation) : std::string(),
          times ? plainNumber(s.firstTime) : std::string(),
          times ? plainNumber(s.lastTime) : std::string(),
          times ? plainNumber((s.lastTime - s.firstTime) / 1000.0, 3) : std::string(),
          steps ? plainNumber(s.medianStep) : std::string(),
          steps ? integer(static_cast<long long>(s.gaps.count)) : std::string(),
          steps && s.gaps.count > 0 ? plainNumber(s.gaps.largest) : std::string()})
        values.push_back(std::move(value));
    return values;
}

std::string rowsText(const ReadingRows& rows, std::size_t first, std::size_t last) {
    // The header line is returned even when the range is invalid.
    std::string out = "reading\tsensor time [ms]\tdistance\n";
    if (first > last || last >= rows.size())
        return out;
    // Reserves an estimate of 24 characters per row.
    out.reserve(out.size() + (last - first + 1) * 24);
    const auto append = [&out](auto value, char after) {
        // Enough for any size_t (at most 20 digits) and any int32.
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        out.append(digits, result.ptr);
        out += after;
    };
    for (std::size_t row = first; row <= last; ++row) {
        // Rows are numbered from 1, as in the data file.
        append(row + 1, '\t');
        append(rows.sensorTimes[row], '\t');
        append(rows.distances[row], '\n');
    }
    return out;
}

} // namespace kiru
