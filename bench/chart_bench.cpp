// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Repaint time of the graph window (1920 x 1080, offscreen) as the measurement series
// grows from 10^3 to 10^7 points, against drawing every point with one
// QPainter::drawPolyline into an image of the same size, plus the amortized cost of
// adding a point and the memory per point. The series alone (reduction and drawing,
// without the axes) is timed as well, and its reduction by itself. The two flatness
// figures come from a second pass that takes turns between a window of 10^3 points and
// the one of 10^7, repaint by repaint, so that both medians see the same machine (a ratio
// of figures taken seconds apart swings with whatever else runs). The last lines are
//   flatness=<repaint at 10^7 / repaint at 10^3>
//   series_flatness=<series drawing at 10^7 / series drawing at 10^3>
//   speedup_1e7=<drawPolyline of every point / repaint, at 10^7>
//   cursors_repaint_ratio=<repaint with cursors A and B, the difference box and markers /
//                          without them, at 9,999,000 readings>
//   cursors_repaint_cpu_ratio=<the same in CPU time of the program's thread>
//   speed_repaint_ratio=<repaint with the speed plot shown / without, at 9,999,000
//                        readings; the first repaint after showing it, which works out
//                        every speed once, is printed on its own>
//   time_axis_add_ratio=<adding a reading with X as the sensor time / as the reading's number>
//   time_axis_repaint_ratio=<repaint with X as the sensor time / as the reading's number,
//                            at 9,999,000 readings>
// `chart_bench --time-axis` runs only the passes of the sensor time on the X axis.
// What bounds the two ratios from below is printed before them: the repaint with the
// series hidden, the drawing of the already reduced 10^7 path alone, and the pixels
// each series sets.
#include "ui/graph/chart_tools.h"
#include "ui/graph/device_path_painter.h"
#include "ui/graph/graph_window.h"
#include "ui/graph/series_plottable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <qcustomplot.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <time.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template <class F> double medianMs(int repetitions, F&& run) {
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        const Clock::time_point start = Clock::now();
        run();
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A distance sensor in front of a slowly moving target: drift plus reading noise.
class Signal {
public:
    double next() {
        m_level = std::clamp(m_level + m_drift(m_rng), 200.0, 4000.0);
        return std::round(m_level + m_noise(m_rng));
    }

private:
    std::mt19937 m_rng{42};
    std::normal_distribution<double> m_drift{0.0, 0.8};
    std::normal_distribution<double> m_noise{0.0, 6.0};
    double m_level = 1500.0;
};

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

template <class Draw> double drawingMs(QSize size, int repetitions, Draw&& draw) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        image.fill(Qt::white);
        const Clock::time_point start = Clock::now();
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(kiru::seriesPen(Qt::blue));
        draw(painter);
        painter.end();
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// What a chart without reduction does: every point through one drawPolyline, mapped
// onto the same plot area.
double polylineMs(const kiru::PointSeries& points, const kiru::DeviceMapping& mapping, QSize size,
                  int repetitions) {
    QVector<QPointF> polyline(static_cast<qsizetype>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        polyline[static_cast<qsizetype>(i)] =
            QPointF(mapping.x.exact(points.at(i).x), mapping.y.exact(points.at(i).y));
    return drawingMs(size, repetitions, [&](QPainter& painter) {
        painter.drawPolyline(polyline.constData(), polyline.size());
    });
}

// The reduction the chart makes for its plot area, two columns of margin on either side.
void reduceForPlot(const kiru::PointSeries& points, const kiru::DeviceMapping& mapping,
                   const QRect& plot, kiru::DevicePath& path) {
    kiru::reduceToColumns(points, mapping, plot.left() - 2, plot.right() + 2, path);
}

// The series alone as the chart draws it: reduction plus its segments.
double reducedMs(const kiru::PointSeries& points, const kiru::DeviceMapping& mapping,
                 const QRect& plot, QSize size, int repetitions) {
    kiru::DevicePath path;
    QVector<QLineF> scratch;
    return drawingMs(size, repetitions, [&](QPainter& painter) {
        reduceForPlot(points, mapping, plot, path);
        kiru::drawPath(painter, path, scratch);
    });
}

// The pixels the reduced series sets in an image of the given size.
int inkedPixels(const kiru::PointSeries& points, const kiru::DeviceMapping& mapping,
                const QRect& plot, QSize size) {
    kiru::DevicePath path;
    QVector<QLineF> scratch;
    reduceForPlot(points, mapping, plot, path);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(kiru::seriesPen(Qt::blue));
    kiru::drawPath(painter, path, scratch);
    painter.end();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            count += line[x] != QColor(Qt::white).rgba();
    }
    return count;
}

// The reduction alone, without drawing.
double reductionMs(const kiru::PointSeries& points, const kiru::DeviceMapping& mapping,
                   const QRect& plot, int repetitions) {
    kiru::DevicePath path;
    return medianMs(repetitions, [&] { reduceForPlot(points, mapping, plot, path); });
}

// Shows the window at 1920 x 1080 as after Clear GRAPH with the Y-scale slider at 4000,
// ready for readings at x = 0, 1, 2, ...; returns its measurement series.
kiru::SeriesPlottable* prepare(kiru::GraphWindow& window) {
    window.setGeometry(0, 0, 1920, 1080);
    window.show();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    window.clearMeasurementSeries();
    window.clearMarkerSeries();
    window.addMarkerPoint(120, 4000);
    window.addStartPoint(0, 0);
    return qobject_cast<kiru::SeriesPlottable*>(window.chart()->plottable(2));
}

// The CPU time of the calling thread, in milliseconds: what a repaint costs the program,
// however much of the machine the other programs on it take meanwhile.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct RepaintCost {
    std::vector<double> wall, cpu;
};

double medianOf(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A store's worth of readings (9,999,000) in a window of their own, repainted by turns with
// the chart's tools drawn over it (cursors A and B, their difference box and a dozen markers
// with notes) and without them. Each turn first sets the tools and repaints once untimed,
// so that what setting them costs (the statistics from A to B read every row between them)
// falls outside the timed repaints. Also the cost of moving a cursor by one reading, with
// the repaint that shows it, against a repaint.
void overlaysPass(const std::vector<double>& values) {
    constexpr std::size_t kStore = 9'999'000;
    std::vector<std::int32_t> times(kStore);
    std::vector<std::int32_t> distances(kStore);
    for (std::size_t i = 0; i < kStore; ++i) {
        times[i] =
            static_cast<std::int32_t>(830 + 330 * static_cast<std::int64_t>(i) % 2'000'000'000);
        distances[i] = static_cast<std::int32_t>(values[i]);
    }
    kiru::GraphWindow window;
    prepare(window);
    window.setStoredRows([&] { return kiru::ReadingRows{times, distances}; });
    for (std::size_t i = 0; i < kStore; ++i)
        window.addPoint(static_cast<double>(i), values[i]);
    QCoreApplication::processEvents();
    QCustomPlot* chart = window.chart();
    kiru::ChartTools& tools = window.tools();
    std::vector<kiru::Marker> markers;
    for (std::uint64_t m = 1; m <= 12; ++m) {
        const std::uint64_t reading = m * kStore / 13;
        markers.push_back(
            {reading, times[reading - 1], "event " + std::to_string(m) + " at the target"});
    }
    // Point 0 is the start point: reading x is point x + 1.
    const auto setTools = [&](bool on) {
        if (on) {
            tools.placeCursor(kiru::ChartTools::Cursor::A, 0, kStore / 3 + 1);
            tools.placeCursor(kiru::ChartTools::Cursor::B, 0, 2 * kStore / 3 + 1);
            tools.setMarkers(0, markers);
        } else {
            tools.removeCursors();
            tools.setMarkers(0, {});
        }
        chart->replot(QCustomPlot::rpImmediateRefresh);
        QCoreApplication::processEvents();
    };
    const auto repaint = [&](RepaintCost& cost) {
        const double cpuStart = threadCpuMs();
        const Clock::time_point start = Clock::now();
        chart->replot(QCustomPlot::rpImmediateRefresh);
        cost.wall.push_back(millisecondsSince(start));
        cost.cpu.push_back(threadCpuMs() - cpuStart);
    };
    RepaintCost with, without;
    for (int round = 0; round < 31; ++round) {
        // By turns which one goes first.
        for (const bool on : {round % 2 == 0, round % 2 != 0}) {
            setTools(on);
            for (int i = 0; i < 3; ++i)
                repaint(on ? with : without);
        }
    }
    // A step of a cursor and the paint that shows it (what a drag or Left/Right costs).
    setTools(true);
    std::vector<double> steps;
    for (int round = 0; round < 11; ++round) {
        const double cpuStart = threadCpuMs();
        tools.moveCursor(round % 2 == 0 ? 1 : -1);
        chart->repaint();
        steps.push_back(threadCpuMs() - cpuStart);
    }
    std::printf("tools drawn at 9999000 readings (cursors A and B, difference box, %zu markers): "
                "repaint_ms without=%.3f with=%.3f  cpu_ms without=%.3f with=%.3f  "
                "cursor_step_cpu_ms=%.3f (A to B: %zu readings)\n",
                markers.size(), medianOf(without.wall), medianOf(with.wall),
                medianOf(without.cpu), medianOf(with.cpu), medianOf(steps), kStore / 3 + 1);
    std::printf("cursors_repaint_ratio=%.3f\n", medianOf(with.wall) / medianOf(without.wall));
    std::printf("cursors_repaint_cpu_ratio=%.3f\n", medianOf(with.cpu) / medianOf(without.cpu));
}

// The same store with the speed plot shown and hidden by turns. Showing it works out the
// speed of every reading once (its first repaint, printed apart); the repaints after that
// are the ones a new reading brings, compared with those of the chart without it. Then
// the cost of a new reading with its repaint, with the speed shown and without.
void speedPass(const std::vector<double>& values) {
    constexpr std::size_t kStore = 9'999'000;
    constexpr std::size_t kNew = 21;
    std::vector<std::int32_t> times(kStore + 2 * kNew * 11);
    std::vector<std::int32_t> distances(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        times[i] =
            static_cast<std::int32_t>(830 + 330 * static_cast<std::int64_t>(i) % 2'000'000'000);
        distances[i] = static_cast<std::int32_t>(values[i % values.size()]);
    }
    std::size_t stored = kStore;
    kiru::GraphWindow window;
    prepare(window);
    window.setStoredRows([&] {
        return kiru::ReadingRows{std::span(times).first(stored),
                                 std::span(distances).first(stored)};
    });
    for (std::size_t i = 0; i < kStore; ++i)
        window.addPoint(static_cast<double>(i), values[i]);
    QCoreApplication::processEvents();
    QCustomPlot* chart = window.chart();
    kiru::ChartTools& tools = window.tools();
    const auto repaint = [&] {
        return medianMs(1, [&] { chart->replot(QCustomPlot::rpImmediateRefresh); });
    };
    repaint();
    std::vector<double> with, without, firstShow;
    for (int round = 0; round < 7; ++round) {
        for (const bool speed : {round % 2 == 0, round % 2 != 0}) {
            tools.setSpeedShown(speed);
            if (speed)
                firstShow.push_back(repaint());
            else
                repaint();
            for (int i = 0; i < 5; ++i)
                (speed ? with : without).push_back(repaint());
        }
    }
    // A new reading and its repaint, by turns with and without the speed.
    std::vector<double> addWith, addWithout;
    for (int round = 0; round < 11; ++round) {
        for (const bool speed : {round % 2 == 0, round % 2 != 0}) {
            tools.setSpeedShown(speed);
            repaint();
            for (std::size_t i = 0; i < kNew; ++i) {
                (speed ? addWith : addWithout).push_back(medianMs(1, [&] {
                    window.addPoint(static_cast<double>(stored),
                                    static_cast<double>(distances[stored]));
                    ++stored;
                    chart->replot(QCustomPlot::rpImmediateRefresh);
                }));
            }
        }
    }
    const auto median = [](std::vector<double> times) {
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    std::printf("speed at %zu readings: repaint_ms without=%.3f with=%.3f  "
                "first_repaint_after_showing_ms=%.1f  new_reading_and_repaint_ms without=%.3f "
                "with=%.3f\n",
                kStore, median(without), median(with), median(firstShow), median(addWithout),
                median(addWith));
    std::printf("speed_new_reading_ratio=%.3f\n", median(addWith) / median(addWithout));
    std::printf("speed_repaint_ratio=%.3f\n", median(with) / median(without));
}

// A store's worth of readings (9,999,000) in two windows, one with X as the reading's number,
// one with X as the sensor time, fed by turns in slices as the acquisition feeds the chart
// (each reading with its sensor time): what adding a reading costs on either axis, the
// repaints by turns, and the switch itself (key T) there and back.
void timeAxisPass(const std::vector<double>& values) {
    constexpr std::size_t kStore = 9'999'000;
    constexpr std::size_t kSlice = 100'000;
    std::vector<std::int32_t> times(kStore);
    for (std::size_t i = 0; i < kStore; ++i)
        times[i] = static_cast<std::int32_t>(830 + 20 * i + (i * 7) % 3); // a clock with jitter
    kiru::GraphWindow byNumber;
    kiru::GraphWindow byTime;
    for (kiru::GraphWindow* window : {&byNumber, &byTime}) {
        prepare(*window);
        window->setSensorTimes([&] { return std::span<const std::int32_t>(times); });
    }
    byTime.setSensorTimeAxis(true);
    double numberMs = 0.0;
    double timeMs = 0.0;
    for (std::size_t first = 0; first < kStore; first += kSlice) {
        const std::size_t last = std::min(kStore, first + kSlice);
        for (const bool time : {first % (2 * kSlice) == 0, first % (2 * kSlice) != 0}) {
            kiru::GraphWindow& window = time ? byTime : byNumber;
            const Clock::time_point start = Clock::now();
            for (std::size_t i = first; i < last; ++i)
                window.addReading(static_cast<double>(i), values[i], times[i]);
            (time ? timeMs : numberMs) += millisecondsSince(start);
        }
    }
    QCoreApplication::processEvents();
    const auto repaint = [](kiru::GraphWindow& window) {
        return medianMs(1, [&] { window.chart()->replot(QCustomPlot::rpImmediateRefresh); });
    };
    repaint(byNumber);
    repaint(byTime);
    std::vector<double> repaintsNumber, repaintsTime;
    for (int round = 0; round < 31; ++round) {
        if (round % 2 == 0) {
            repaintsNumber.push_back(repaint(byNumber));
            repaintsTime.push_back(repaint(byTime));
        } else {
            repaintsTime.push_back(repaint(byTime));
            repaintsNumber.push_back(repaint(byNumber));
        }
    }
    std::vector<double> toTime, toNumber;
    for (int round = 0; round < 3; ++round) {
        toTime.push_back(medianMs(1, [&] { byNumber.setSensorTimeAxis(true); }));
        toNumber.push_back(medianMs(1, [&] { byNumber.setSensorTimeAxis(false); }));
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const double perReading = 1e6 / static_cast<double>(kStore);
    std::printf("time axis at 9999000 readings: add_ns number=%.1f time=%.1f  repaint_ms "
                "number=%.3f time=%.3f  switch_ms to_time=%.1f to_number=%.1f\n",
                numberMs * perReading, timeMs * perReading, median(repaintsNumber),
                median(repaintsTime), median(toTime), median(toNumber));
    std::printf("time_axis_add_ratio=%.3f\n", timeMs / numberMs);
    std::printf("time_axis_repaint_ratio=%.3f\n", median(repaintsTime) / median(repaintsNumber));
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool timeAxisOnly = argc > 1 && std::string(argv[1]) == "--time-axis";

    Signal signal;
    std::vector<double> values(10'000'000);
    for (double& v : values)
        v = signal.next();
    if (timeAxisOnly) {
        timeAxisPass(values);
        return 0;
    }

    kiru::GraphWindow window;
    kiru::SeriesPlottable* measurement = prepare(window);
    QCustomPlot* chart = window.chart();

    const long rssBefore = residentKiB();
    const std::size_t sizes[] = {1'000, 100'000, 1'000'000, 10'000'000};
    double addSeconds = 0.0;
    std::size_t added = 0;
    double repaint1e7 = 0.0;
    double full1e7 = 0.0;

    std::printf("%-9s %11s %11s %10s %12s %9s %9s %12s\n", "points", "repaint_ms", "series_ms",
                "reduce_ms", "polyline_ms", "ratio", "series_x", "bytes/point");
    for (std::size_t target : sizes) {
        const Clock::time_point start = Clock::now();
        while (added < target) {
            window.addPoint(static_cast<double>(added), values[added]);
            ++added;
        }
        addSeconds += millisecondsSince(start) / 1000.0;
        QCoreApplication::processEvents(); // the coalesced repaint of the burst

        chart->replot(QCustomPlot::rpImmediateRefresh); // settle the layout
        const double repaint =
            medianMs(15, [&] { chart->replot(QCustomPlot::rpImmediateRefresh); });
        const kiru::DeviceMapping mapping = measurement->deviceMapping(QTransform());
        const int repetitions = target >= 10'000'000 ? 3 : 5;
        const double full = polylineMs(measurement->points(), mapping, chart->size(), repetitions);
        const double series =
            reducedMs(measurement->points(), mapping, chart->axisRect()->rect(), chart->size(), 15);
        const double reduction =
            reductionMs(measurement->points(), mapping, chart->axisRect()->rect(), 15);
        const double perPoint =
            static_cast<double>(measurement->points().memoryBytes()) / measurement->points().size();
        std::printf("%-9zu %11.3f %11.3f %10.3f %12.3f %9.1f %9.1f %12.2f\n", target, repaint,
                    series, reduction, full, full / repaint, full / series, perPoint);
        if (target == 10'000'000) {
            repaint1e7 = repaint;
            full1e7 = full;
        }
    }
    const long rssAfter = residentKiB();
    // Baseline for the add cost: appending the same points to a plain vector.
    std::vector<QPointF> plain;
    const Clock::time_point plainStart = Clock::now();
    for (std::size_t i = 0; i < added; ++i)
        plain.emplace_back(static_cast<double>(i), values[i]);
    const double plainNs = millisecondsSince(plainStart) * 1e6 / static_cast<double>(added);
    const double addNs = addSeconds * 1e9 / static_cast<double>(added);
    std::printf("add_ns_per_point=%.1f vector_push_back_ns=%.1f add_ratio=%.2f\n", addNs, plainNs,
                addNs / plainNs);
    if (rssBefore > 0 && rssAfter > 0)
        std::printf("resident_bytes_per_point=%.2f\n",
                    (rssAfter - rssBefore) * 1024.0 / static_cast<double>(added));
    // The interleaved pass: the same first 10^3 readings in a window of their own.
    kiru::GraphWindow small;
    kiru::SeriesPlottable* smallMeasurement = prepare(small);
    for (std::size_t i = 0; i < 1'000; ++i)
        small.addPoint(static_cast<double>(i), values[i]);
    QCoreApplication::processEvents();
    small.chart()->replot(QCustomPlot::rpImmediateRefresh);
    const kiru::DeviceMapping smallMapping = smallMeasurement->deviceMapping(QTransform());
    const kiru::DeviceMapping bigMapping = measurement->deviceMapping(QTransform());
    std::vector<double> repaintsSmall, repaintsBig, seriesSmall, seriesBig, drawingBig;
    kiru::DevicePath reducedBig;
    QVector<QLineF> scratch;
    reduceForPlot(measurement->points(), bigMapping, chart->axisRect()->rect(), reducedBig);
    // One repaint of each window, the small one first.
    const auto repaintBoth = [&](std::vector<double>& smallTimes, std::vector<double>& bigTimes) {
        smallTimes.push_back(
            medianMs(1, [&] { small.chart()->replot(QCustomPlot::rpImmediateRefresh); }));
        bigTimes.push_back(medianMs(1, [&] { chart->replot(QCustomPlot::rpImmediateRefresh); }));
    };
    for (int round = 0; round < 31; ++round) {
        repaintBoth(repaintsSmall, repaintsBig);
        seriesSmall.push_back(reducedMs(smallMeasurement->points(), smallMapping,
                                        small.chart()->axisRect()->rect(), small.chart()->size(),
                                        1));
        seriesBig.push_back(reducedMs(measurement->points(), bigMapping, chart->axisRect()->rect(),
                                      chart->size(), 1));
        drawingBig.push_back(drawingMs(chart->size(), 1, [&](QPainter& painter) {
            kiru::drawPath(painter, reducedBig, scratch);
        }));
    }
    const auto median = [](std::vector<double> times) {
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    // The same turns with both measurement series hidden: axes, grid, texts and markers.
    std::vector<double> bareSmall, bareBig;
    smallMeasurement->setVisible(false);
    measurement->setVisible(false);
    for (int round = 0; round < 31; ++round)
        repaintBoth(bareSmall, bareBig);
    smallMeasurement->setVisible(true);
    measurement->setVisible(true);
    std::printf(
        "without_series repaint_ms 1e3=%.3f 1e7=%.3f  drawing_reduced_1e7_ms=%.3f  "
        "inked_pixels 1e3=%d 1e7=%d\n",
        median(bareSmall), median(bareBig), median(drawingBig),
        inkedPixels(smallMeasurement->points(), smallMapping, small.chart()->axisRect()->rect(),
                    small.chart()->size()),
        inkedPixels(measurement->points(), bigMapping, chart->axisRect()->rect(), chart->size()));
    std::printf("interleaved repaint_ms 1e3=%.3f 1e7=%.3f  series_ms 1e3=%.3f 1e7=%.3f\n",
                median(repaintsSmall), median(repaintsBig), median(seriesSmall), median(seriesBig));
    std::printf("flatness=%.3f\n", median(repaintsBig) / median(repaintsSmall));
    std::printf("series_flatness=%.3f\n", median(seriesBig) / median(seriesSmall));
    std::printf("speedup_1e7=%.1f\n", full1e7 / repaint1e7);
    overlaysPass(values);
    speedPass(values);
    timeAxisPass(values);
    return 0;
}
