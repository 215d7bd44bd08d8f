// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The spectrum window on readings of a chart series: the peak of a sine where it is, named
// and read out, the points copied as text and read back, progress and a cancel that never
// blocks the event loop, and the message for readings that give no spectrum.
#include "tests/support/wait.h"
#include "ui/graph/chart_tools.h"
#include "ui/graph/graph_window.h"
#include "ui/graph/series_plottable.h"
#include "ui/graph/spectrum_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace kiru {
namespace {

constexpr double kHertz = 1.2;
constexpr double kAmplitude = 40.0;

// A chart series of `count` readings, one every 50 ms with up to 4 ms of jitter, of
// 1500 + 40 sin(2 pi 1.2 Hz t), and a gap of two seconds after a fifth of them.
class Source {
public:
    explicit Source(std::size_t count) {
        series = new SeriesPlottable(chart.xAxis, chart.yAxis, Qt::blue);
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> jitter(-4, 4);
        times.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const double t = 830.0 + 50.0 * static_cast<double>(i) + jitter(rng) +
                             (i >= count / 5 ? 2000.0 : 0.0);
            times.push_back(t);
            series->points().add(static_cast<double>(i),
                                 std::round(1500.0 + kAmplitude * std::sin(2 * std::numbers::pi *
                                                                           kHertz * t / 1000.0)));
        }
    }

    SpectrumReadings readings(std::size_t first = 0) {
        SpectrumReadings r;
        r.series = series;
        r.ranges = {{first, series->points().size()}};
        r.timeAt = [this](std::size_t i) { return times[i]; };
        r.readingNumber = [](std::size_t i) { return static_cast<double>(i + 1); };
        return r;
    }

    QCustomPlot chart;
    SeriesPlottable* series;
    std::vector<double> times;
};

QString labelText(const SpectrumWindow& window, const char* name) {
    return window.findChild<QLabel*>(name)->text();
}

TEST(SpectrumWindow, ShowsThePeakReadsOutAndCopiesItsPoints) {
    Source source(20000);
    SpectrumWindow window;
    window.resize(900, 520);
    window.showSpectrumOf(source.readings());
    ASSERT_TRUE(test::waitFor([&] { return !window.isComputing(); }));
    ASSERT_TRUE(window.hasSpectrum()) << labelText(window, "summaryLabel").toStdString();
    const AmplitudeSpectrum& spectrum = window.spectrum();
    const PointSeries& points = window.spectrumPoints();

    // The longer stretch after the gap; the peak within one bin, near its amplitude.
    EXPECT_EQ(spectrum.first, 4000u);
    EXPECT_EQ(spectrum.last, 20000u);
    EXPECT_NEAR(points.at(spectrum.peak).x, kHertz, spectrum.binWidth);
    EXPECT_GT(points.at(spectrum.peak).y, 0.8 * kAmplitude);
    EXPECT_LT(points.at(spectrum.peak).y, 1.05 * kAmplitude);
    const QString summary = labelText(window, "summaryLabel");
    EXPECT_TRUE(summary.contains(QStringLiteral("1 gap of more than 3 steps")))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("resampled"))) << summary.toStdString();
    EXPECT_TRUE(labelText(window, "peakLabel").startsWith(QStringLiteral("Highest peak: 1.2")))
        << labelText(window, "peakLabel").toStdString();

    // The readout follows the cursor to the nearest frequency.
    QCustomPlot* chart = window.chart();
    const QPoint overPeak(static_cast<int>(std::lround(chart->xAxis->coordToPixel(kHertz))),
                          chart->height() / 2);
    QTest::mouseMove(chart, overPeak);
    // Within the bins of one pixel of the cursor.
    const double binsPerPixel =
        chart->xAxis->range().size() / spectrum.binWidth / chart->xAxis->axisRect()->width();
    const auto nearPeak = [&] {
        return window.readoutBin() && std::abs(static_cast<double>(*window.readoutBin()) -
                                               kHertz / spectrum.binWidth) <= binsPerPixel + 1;
    };
    EXPECT_TRUE(test::waitFor(nearPeak)) << (window.readoutBin() ? *window.readoutBin() : 0);
    EXPECT_TRUE(labelText(window, "readoutLabel").contains(QStringLiteral(" Hz: amplitude ")));

    // Ctrl+C: all points, then only those in a zoomed view; read back from the clipboard.
    struct CopyCase {
        const char* name;
        double low;
        double high;
    };
    for (const CopyCase& c : {CopyCase{"all", 0.0, -1.0}, CopyCase{"zoomed", 1.0, 1.5}}) {
        SCOPED_TRACE(c.name);
        if (c.high > c.low)
            chart->xAxis->setRange(c.low, c.high);
        else
            window.showAll();
        QApplication::clipboard()->clear();
        QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
        const QStringList lines =
            QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GT(lines.size(), 2);
        EXPECT_EQ(lines.front(), QStringLiteral("frequency (Hz)\tamplitude"));
        const double low = c.high > c.low ? c.low : 0.0;
        const double high = c.high > c.low ? c.high : points.bounds().maxX;
        const std::size_t first =
            static_cast<std::size_t>(std::ceil(low / spectrum.binWidth - 1e-9));
        std::size_t expected = 0;
        for (std::size_t k = first; k < points.size() && points.at(k).x <= high + 1e-9; ++k)
            ++expected;
        ASSERT_EQ(static_cast<std::size_t>(lines.size() - 1), expected);
        for (qsizetype n = 1; n < lines.size(); ++n) {
            const QStringList fields = lines[n].split(QLatin1Char('\t'));
            ASSERT_EQ(fields.size(), 2) << lines[n].toStdString();
            bool okFrequency = false;
            bool okAmplitude = false;
            const double frequency = fields[0].toDouble(&okFrequency);
            const double amplitude = fields[1].toDouble(&okAmplitude);
            ASSERT_TRUE(okFrequency && okAmplitude) << lines[n].toStdString();
            const SeriesPoint& p = points.at(first + static_cast<std::size_t>(n - 1));
            ASSERT_NEAR(frequency, p.x, spectrum.binWidth / 10);
            ASSERT_NEAR(amplitude, p.y, 1e-5 * std::max(1.0, std::abs(p.y)));
        }
    }
}

TEST(SpectrumWindow, LargeInputShowsProgressAndCancelsWithoutBlocking) {
    Source source(3000000);
    SpectrumWindow window;
    window.show();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);

    window.showSpectrumOf(source.readings());
    auto* progressBar = window.findChild<QProgressBar*>("progressBar");
    auto* cancelButton = window.findChild<QPushButton*>("cancelButton");
    EXPECT_TRUE(window.isComputing());
    EXPECT_TRUE(progressBar->isVisible());
    // The event loop keeps running while the readings are read and the spectrum computed.
    ASSERT_TRUE(test::waitFor([&] { return progressBar->value() > 0 && ticks >= 3; }));
    ASSERT_TRUE(window.isComputing()) << "finished too soon to be cancelled";
    QTest::mouseClick(cancelButton, Qt::LeftButton);
    EXPECT_FALSE(window.isComputing());
    EXPECT_FALSE(progressBar->isVisible());
    EXPECT_FALSE(window.hasSpectrum());
    EXPECT_EQ(labelText(window, "summaryLabel"), QStringLiteral("Cancelled: no spectrum."));

    // Once more to the end: the spectrum of three million readings.
    window.showSpectrumOf(source.readings());
    ASSERT_TRUE(test::waitFor([&] { return !window.isComputing(); }, std::chrono::seconds(120)));
    ASSERT_TRUE(window.hasSpectrum()) << labelText(window, "summaryLabel").toStdString();
    EXPECT_NEAR(window.spectrumPoints().at(window.spectrum().peak).x, kHertz,
                window.spectrum().binWidth);
}

TEST(SpectrumWindow, SaysWhyReadingsGiveNoSpectrum) {
    Source source(10);
    SpectrumWindow window;
    window.showSpectrumOf(source.readings(5));
    ASSERT_TRUE(test::waitFor([&] { return !window.isComputing(); }));
    EXPECT_FALSE(window.hasSpectrum());
    EXPECT_EQ(labelText(window, "summaryLabel"),
              QStringLiteral("A spectrum needs at least 8 readings in view."));

    // The series cleared while its readings are read.
    Source large(1000000);
    window.showSpectrumOf(large.readings());
    large.series->points().clear();
    ASSERT_TRUE(test::waitFor([&] { return !window.isComputing(); }));
    EXPECT_FALSE(window.hasSpectrum());
    EXPECT_TRUE(labelText(window, "summaryLabel").contains(QStringLiteral("cleared")));
}

// The station's chart: S with the pointer over it (or its context menu) opens the spectrum
// of the readings in view, those of a zoomed view only.
TEST(SpectrumWindow, OpensFromTheChartOnTheReadingsInView) {
    GraphWindow graph;
    std::vector<std::int32_t> times;
    graph.setSensorTimes([&] { return std::span<const std::int32_t>(times); });
    graph.resize(1042, 454);
    graph.showGraph();
    graph.clearMeasurementSeries();
    graph.addStartPoint(0, 0);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> jitter(-2, 2);
    for (int x = 0; x < 6000; ++x) {
        times.push_back(830 + 20 * x + jitter(rng));
        graph.addPoint(
            x, std::round(500 + 30 * std::sin(2 * std::numbers::pi * 4.0 * times.back() / 1000.0)));
    }
    QCustomPlot* chart = graph.chart();
    chart->replot();
    const QPoint middle = chart->axisRect()->rect().center();
    graph.tools().zoomAt(middle, 3, Qt::Horizontal);
    chart->replot();
    const QCPRange view = chart->xAxis->range();
    std::size_t inView = 0;
    for (int x = 0; x < 6000; ++x)
        inView += x >= view.lower && x <= view.upper ? 1 : 0;
    ASSERT_GT(inView, 1000u);
    ASSERT_LT(inView, 6000u);

    struct Way {
        const char* name;
        std::function<void()> open;
    };
    const Way ways[] = {
        {"S over the chart",
         [&] {
             QTest::mouseMove(chart, middle + QPoint(10, 5));
             QTest::keyClick(chart, Qt::Key_S);
         }},
        {"context menu",
         [&] {
             for (QAction* action : graph.tools().contextMenu()->actions()) {
                 if (action->text().startsWith(QStringLiteral("Spectrum of the view")))
                     action->trigger();
             }
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        if (auto* old = graph.findChild<SpectrumWindow*>(QStringLiteral("spectrumWindow")))
            old->close();
        way.open();
        auto* window = graph.findChild<SpectrumWindow*>(QStringLiteral("spectrumWindow"));
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        ASSERT_TRUE(test::waitFor([&] { return !window->isComputing(); }));
        ASSERT_TRUE(window->hasSpectrum()) << labelText(*window, "summaryLabel").toStdString();
        EXPECT_EQ(window->spectrum().last - window->spectrum().first, inView);
        EXPECT_DOUBLE_EQ(window->spectrum().sampleStep, 20.0);
        EXPECT_NEAR(window->spectrumPoints().at(window->spectrum().peak).x, 4.0,
                    window->spectrum().binWidth);
    }
}

// While the chart draws running averages, the spectrum is still of the readings: a 10 Hz
// sine read every 20 ms keeps its amplitude of 40, where the average of four readings
// (80 ms, most of a period) plots it at a quarter of that.
TEST(SpectrumWindow, UnderSmoothingIsOfTheReadingsOwnValues) {
    GraphWindow graph;
    std::vector<std::int32_t> times;
    std::vector<std::int32_t> distances;
    graph.setSensorTimes([&] { return std::span<const std::int32_t>(times); });
    graph.setStoredRows([&] { return ReadingRows{times, distances}; });
    graph.setStoredReadings([&] { return std::span<const std::int32_t>(distances); },
                            [] { return 4; });
    graph.resize(1042, 454);
    graph.showGraph();
    graph.clearMeasurementSeries();
    graph.addStartPoint(0, 0);
    double smoothedHigh = 0.0;
    for (int x = 0; x < 4000; ++x) {
        times.push_back(830 + 20 * x);
        distances.push_back(static_cast<std::int32_t>(std::lround(
            1500 + kAmplitude * std::sin(2 * std::numbers::pi * 10.0 * times.back() / 1000.0))));
        double plotted = distances.back();
        if (x >= 3)
            plotted = (distances[x] + distances[x - 1] + distances[x - 2] + distances[x - 3]) / 4.0;
        if (x > 100)
            smoothedHigh = std::max(smoothedHigh, plotted - 1500);
        graph.addPoint(x, plotted);
    }
    ASSERT_LT(smoothedHigh, 0.3 * kAmplitude); // what a spectrum of the plotted values shows
    QCustomPlot* chart = graph.chart();
    chart->replot();
    QTest::mouseMove(chart, chart->axisRect()->rect().center());
    QTest::keyClick(chart, Qt::Key_S);
    auto* window = graph.findChild<SpectrumWindow*>(QStringLiteral("spectrumWindow"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return !window->isComputing(); }));
    ASSERT_TRUE(window->hasSpectrum()) << labelText(*window, "summaryLabel").toStdString();
    const SeriesPoint peak = window->spectrumPoints().at(window->spectrum().peak);
    EXPECT_NEAR(peak.x, 10.0, window->spectrum().binWidth);
    EXPECT_GT(peak.y, 0.8 * kAmplitude);
    EXPECT_LT(peak.y, 1.05 * kAmplitude);
}

} // namespace
} // namespace kiru
