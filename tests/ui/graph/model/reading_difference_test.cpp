// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The cursors' figures against a direct computation over the rows, for recordings of
// different kinds, and their tab-separated texts read back as a spreadsheet would.
#include "ui/graph/model/reading_difference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kiru {
namespace {

struct Rows {
    std::string name;
    std::vector<std::int32_t> times;
    std::vector<std::int32_t> distances;

    ReadingRows rows() const { return {times, distances}; }
};

// The recordings a station produces: steady readings, steps of the target, a sensor clock
// that jitters (and once goes back), a gap in the clock, one reading alone, and distances
// near the end of the 32-bit range, where squares lose precision in a double.
std::vector<Rows> recordings() {
    std::vector<Rows> all;
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 5.0);
    {
        Rows r{"steady", {}, {}};
        for (int i = 0; i < 3000; ++i) {
            r.times.push_back(830 + 330 * i);
            r.distances.push_back(1500 + static_cast<int>(std::lround(noise(rng))));
        }
        all.push_back(r);
    }
    {
        Rows r{"steps", {}, {}};
        for (int i = 0; i < 2000; ++i) {
            r.times.push_back(500 + 100 * i);
            r.distances.push_back(i < 700 ? 200 : i < 1400 ? 3500 : 900);
        }
        all.push_back(r);
    }
    {
        Rows r{"jittering clock", {}, {}};
        std::uniform_int_distribution<int> jitter(-40, 40);
        for (int i = 0; i < 2500; ++i) {
            r.times.push_back(1000 + 330 * i + jitter(rng) - (i > 1200 ? 200 : 0));
            r.distances.push_back(800 + i % 97);
        }
        all.push_back(r);
    }
    {
        Rows r{"gap", {}, {}};
        for (int i = 0; i < 1000; ++i) {
            r.times.push_back(120 + 330 * i + (i >= 600 ? 3'600'000 : 0));
            r.distances.push_back(1000 - i);
        }
        all.push_back(r);
    }
    all.push_back(Rows{"one reading", {830}, {148}});
    {
        Rows r{"large", {}, {}};
        for (int i = 0; i < 1500; ++i) {
            r.times.push_back(2'000'000'000 + i);
            r.distances.push_back(2'147'483'000 + (i % 7) * 100);
        }
        all.push_back(r);
    }
    return all;
}

// The figures by hand: every row from the earlier cursor to the later, two passes in long
// double.
struct Direct {
    long long count = 0;
    long long minimum = 0, maximum = 0;
    long double mean = 0, deviation = 0;

    Direct(const Rows& r, std::size_t a, std::size_t b) {
        const std::size_t first = std::min(a, b), last = std::max(a, b);
        minimum = maximum = r.distances[first];
        long double sum = 0;
        for (std::size_t i = first; i <= last; ++i) {
            sum += r.distances[i];
            minimum = std::min<long long>(minimum, r.distances[i]);
            maximum = std::max<long long>(maximum, r.distances[i]);
            ++count;
        }
        mean = sum / count;
        long double squares = 0;
        for (std::size_t i = first; i <= last; ++i)
            squares += (r.distances[i] - mean) * (r.distances[i] - mean);
        deviation = std::sqrt(squares / count);
    }
};

// Cursor pairs over a recording of n rows: both ends, the same row, B before A, neighbours.
std::vector<std::pair<std::size_t, std::size_t>> pairsFor(std::size_t n) {
    std::vector<std::pair<std::size_t, std::size_t>> pairs = {{0, n - 1}, {n - 1, 0}, {0, 0}};
    if (n > 10)
        pairs.insert(pairs.end(), {{3, 4}, {n / 3, n / 2}, {n - 2, 5}, {n / 2, n / 2}});
    return pairs;
}

TEST(ReadingDifference, AgreesWithADirectComputationOverTheRows) {
    for (const Rows& r : recordings()) {
        for (const auto& [a, b] : pairsFor(r.distances.size())) {
            SCOPED_TRACE(r.name + " A=" + std::to_string(a) + " B=" + std::to_string(b));
            const ReadingDifference d = readingDifference(r.rows(), a, b);
            const Direct direct(r, a, b);
            EXPECT_EQ(d.rowA, a);
            EXPECT_EQ(d.rowB, b);
            EXPECT_EQ(d.distanceA, r.distances[a]);
            EXPECT_EQ(d.timeB, r.times[b]);
            EXPECT_EQ(d.readingChange, static_cast<long long>(b) - static_cast<long long>(a));
            EXPECT_EQ(d.distanceChange, static_cast<long long>(r.distances[b]) - r.distances[a]);
            const long long dt = static_cast<long long>(r.times[b]) - r.times[a];
            EXPECT_EQ(d.timeChange, dt);
            if (dt == 0)
                EXPECT_TRUE(std::isnan(d.meanSpeed));
            else
                EXPECT_DOUBLE_EQ(d.meanSpeed, static_cast<double>(d.distanceChange) * 1000.0 /
                                                  static_cast<double>(dt));
            EXPECT_EQ(static_cast<long long>(d.between.count), direct.count);
            EXPECT_EQ(d.between.minimum, direct.minimum);
            EXPECT_EQ(d.between.maximum, direct.maximum);
            EXPECT_NEAR(d.between.mean, static_cast<double>(direct.mean),
                        1e-9 * std::abs(static_cast<double>(direct.mean)));
            EXPECT_NEAR(d.between.standardDeviation, static_cast<double>(direct.deviation),
                        1e-7 * (1 + static_cast<double>(direct.deviation)));
        }
    }
}

TEST(ReadingDifference, RowsOutsideTheRecordingGiveNothing) {
    const Rows r{"two", {830, 1160}, {148, 150}};
    EXPECT_EQ(readingDifference(r.rows(), 0, 2).between.count, 0u);
    EXPECT_EQ(readingDifference({}, 0, 0).between.count, 0u);
    EXPECT_EQ(statisticsOfRows(r.distances, 1, 0).count, 0u);
}

TEST(PlainNumber, PointAsDecimalSeparatorNoGroupingWhateverTheLocale) {
    // A locale with a decimal comma, where the system has one.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "pl_PL.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name))
            break;
    struct Case {
        double value;
        int decimals;
        const char* text;
    } cases[] = {{12, 6, "12"},
                 {12.5, 6, "12.5"},
                 {-0.125, 6, "-0.125"},
                 {1234567.25, 3, "1234567.25"},
                 {2.0 / 3.0, 3, "0.667"},
                 {-0.0001, 3, "0"},
                 {NAN, 6, ""},
                 {INFINITY, 6, ""},
                 {9999000, 0, "9999000"}};
    for (const Case& c : cases)
        EXPECT_EQ(plainNumber(c.value, c.decimals), c.text) << c.value;
    std::setlocale(LC_NUMERIC, before.c_str());
}

TEST(DurationText, HoursMinutesSecondsAndMilliseconds) {
    struct Case {
        double ms;
        const char* text;
    } cases[] = {{0, "0:00:00.000"},         {1250, "0:00:01.250"},
                 {-3723045, "-1:02:03.045"}, {3'600'000 * 30.0, "30:00:00.000"},
                 {59'999, "0:00:59.999"},    {NAN, "-"}};
    for (const Case& c : cases)
        EXPECT_EQ(durationText(c.ms), c.text) << c.ms;
}

// Splits tab-separated text as a spreadsheet does: lines at "\n", fields at tabs.
std::vector<std::vector<std::string>> cells(const std::string& text) {
    std::vector<std::vector<std::string>> table;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        table.push_back(fields);
    }
    return table;
}

double number(const std::string& text) {
    std::size_t used = 0;
    const double value = std::stod(text, &used);
    EXPECT_EQ(used, text.size()) << text;
    return value;
}

TEST(DifferenceText, ParsedBackGivesTheFigures) {
    for (const Rows& r : recordings()) {
        SCOPED_TRACE(r.name);
        const std::size_t n = r.distances.size();
        const ReadingDifference d = readingDifference(r.rows(), n - 1, n / 3);
        const std::string text =
            tabSeparated(differenceNames(true), {differenceValues(d, "run\t1.csv")});
        const auto table = cells(text);
        ASSERT_EQ(table.size(), 2u);
        ASSERT_EQ(table[0].size(), table[1].size());
        std::map<std::string, std::string> value;
        for (std::size_t i = 0; i < table[0].size(); ++i)
            value[table[0][i]] = table[1][i];
        EXPECT_EQ(value["file"], "run 1.csv");
        EXPECT_EQ(number(value["A reading"]), static_cast<double>(n));
        EXPECT_EQ(number(value["B reading"]), static_cast<double>(n / 3 + 1));
        EXPECT_EQ(number(value["A distance"]), r.distances[n - 1]);
        EXPECT_EQ(number(value["B sensor time [ms]"]), r.times[n / 3]);
        EXPECT_EQ(number(value["ΔN [readings]"]), static_cast<double>(d.readingChange));
        EXPECT_EQ(number(value["Δdistance"]), static_cast<double>(d.distanceChange));
        EXPECT_EQ(number(value["Δt [s]"]) * 1000.0, static_cast<double>(d.timeChange));
        EXPECT_EQ(value["Δt [h:m:s.ms]"], durationText(static_cast<double>(d.timeChange)));
        if (d.timeChange == 0)
            EXPECT_EQ(value["mean speed [distance/s]"], "");
        else
            EXPECT_NEAR(number(value["mean speed [distance/s]"]), d.meanSpeed, 1e-6);
        EXPECT_EQ(number(value["readings A–B"]), static_cast<double>(d.between.count));
        EXPECT_EQ(number(value["min"]), d.between.minimum);
        EXPECT_EQ(number(value["max"]), d.between.maximum);
        EXPECT_NEAR(number(value["mean"]), d.between.mean, 1e-6);
        EXPECT_NEAR(number(value["std dev"]), d.between.standardDeviation, 1e-6);
        // Only digits, "-" and "." in the numbers: no grouping, no decimal comma.
        for (std::size_t i = 1; i < table[1].size(); ++i) {
            if (table[0][i] == "Δt [h:m:s.ms]")
                continue;
            EXPECT_EQ(table[1][i].find_first_not_of("-.0123456789"), std::string::npos)
                << table[0][i] << " = " << table[1][i];
        }
    }
}

TEST(StatisticsText, OneLineOfNamesAndOneOfValuesPerSeries) {
    SeriesStatistics first;
    first.count = 3;
    first.minimum = 140;
    first.maximum = 152;
    first.mean = 146.5;
    first.standardDeviation = 4.25;
    first.hasTimes = true;
    first.firstTime = 830;
    first.lastTime = 1490;
    first.medianStep = 330;
    const SeriesStatistics empty;
    const std::string text =
        tabSeparated(statisticsNames(true),
                     {statisticsValues(first, "a.csv"), statisticsValues(empty, "b.csv")});
    const auto table = cells(text);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].front(), "file");
    EXPECT_EQ(table[1], (std::vector<std::string>{"a.csv", "3", "140", "152", "146.5", "4.25",
                                                  "830", "1490", "0.66", "330", "0", ""}));
    EXPECT_EQ(table[2].size(), table[0].size());
    EXPECT_EQ(table[2][1], "0");
    EXPECT_EQ(table[2][2], "");
    EXPECT_EQ(statisticsNames(false).size() + 1, statisticsNames(true).size());
}

TEST(RowsText, TheRowsFromAToBAsTheFileHasThem) {
    const Rows r{"rows", {830, 1160, -5, 1820}, {148, 150, 0, -3}};
    const auto table = cells(rowsText(r.rows(), 1, 3));
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0], (std::vector<std::string>{"reading", "sensor time [ms]", "distance"}));
    EXPECT_EQ(table[1], (std::vector<std::string>{"2", "1160", "150"}));
    EXPECT_EQ(table[2], (std::vector<std::string>{"3", "-5", "0"}));
    EXPECT_EQ(table[3], (std::vector<std::string>{"4", "1820", "-3"}));
    EXPECT_EQ(cells(rowsText(r.rows(), 3, 9)).size(), 1u); // past the end: the names only
}

} // namespace
} // namespace kiru
