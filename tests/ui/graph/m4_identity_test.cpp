// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The reduced drawing sets exactly the pixels that drawing every segment of the series
// does, whatever the signal, the plot size, the zoom and the device pixel ratio; with the
// line broken where x goes back, every segment but those going back.
#include "ui/graph/device_path_painter.h"
#include "ui/graph/model/m4_reduction.h"
#include "ui/graph/model/point_series.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

namespace kiru {
namespace {

struct Signal {
    const char* name;
    std::function<void(PointSeries&)> fill;
};

void randomWalk(PointSeries& s) {
    std::mt19937 rng(7);
    std::normal_distribution<double> step(0.0, 3.0);
    double y = 0.0;
    for (int i = 0; i < 200000; ++i) {
        y += step(rng);
        s.add(i, std::round(y));
    }
}

void spikes(PointSeries& s) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> chance(0, 4999);
    for (int i = 0; i < 100000; ++i) {
        const int c = chance(rng);
        s.add(i, c == 0 ? 9000 : (c == 1 ? -7000 : 100));
    }
}

void flatRuns(PointSeries& s) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> level(0, 50);
    std::uniform_int_distribution<int> length(1, 4000);
    int x = 0;
    while (x < 100000) {
        const int y = level(rng) * 20;
        for (int n = length(rng); n > 0; --n)
            s.add(x++, y);
    }
}

void sawtooth(PointSeries& s) {
    for (int i = 0; i < 100000; ++i)
        s.add(i, (i % 700) * 3);
}

// x itself runs back again and again: many runs of non-decreasing x.
void repeatedSweeps(PointSeries& s) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> noise(-40, 40);
    for (int sweep = 0; sweep < 40; ++sweep)
        for (int i = 0; i < 2500; ++i)
            s.add(i * 0.04 * (1 + sweep % 3), 500 * std::sin(i / 300.0 + sweep) + noise(rng));
}

// What the program draws after closing the window during a measurement: the initial
// segment, then readings going on from the current point counter.
void initialSegmentThenReadings(PointSeries& s) {
    s.add(50, 0);
    s.add(0, 0);
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> distance(6, 4000);
    for (int x = 30000; x < 150000; ++x)
        s.add(x, distance(rng));
}

// Few points far apart: long segments across many columns.
void sparse(PointSeries& s) {
    std::mt19937 rng(2);
    std::uniform_int_distribution<int> value(-500, 500);
    for (int i = 0; i < 300; ++i)
        s.add(i * i, value(rng));
}

const Signal kSignals[] = {
    {"RandomWalk", randomWalk},
    {"Spikes", spikes},
    {"FlatRuns", flatRuns},
    {"Sawtooth", sawtooth},
    {"RepeatedSweeps", repeatedSweeps},
    {"InitialSegmentThenReadings", initialSegmentThenReadings},
    {"Sparse", sparse},
};

// The part of the series' box that the view shows, as fractions of the box: x from x0
// to x1; y from y0 to y1, measured from the point nearest the view's middle when
// `onData` is set and from the box's bottom otherwise.
struct View {
    const char* name;
    double x0, x1, y0, y1;
    bool onData;
};

const View kViews[] = {
    {"Whole", 0.0, 1.0, 0.0, 1.0, false},
    {"Zoom10", 0.43, 0.53, -0.15, 0.15, true},
    {"Zoom2000", 0.5, 0.5005, -0.01, 0.01, true},
    {"PannedOff", 0.7, 1.6, -0.4, 0.5, false},
};

struct Canvas {
    const char* name;
    int width;
    int height;
    double ratio;
};

const Canvas kCanvases[] = {
    {"Narrow97", 97, 80, 1.0},           {"Wide1201", 1201, 300, 1.0},
    {"Narrow97Ratio2", 97, 80, 2.0},     {"Wide640Ratio2", 640, 240, 2.0},
    {"Wide500Ratio125", 500, 200, 1.25},
};

// The plot area inside the canvas, as a chart lays it out (a margin for the axes).
QRect plotArea(const Canvas& canvas) {
    return QRect(13, 5, canvas.width - 20, canvas.height - 17);
}

struct Scene {
    PointSeries series;
    AxisToDevice painterX;
    AxisToDevice painterY;
};

void buildScene(const Signal& signal, const View& view, const Canvas& canvas, Scene& scene) {
    signal.fill(scene.series);
    const SeriesBounds& b = scene.series.bounds();
    const double xLow = b.minX + view.x0 * (b.maxX - b.minX);
    const double xHigh = b.minX + view.x1 * (b.maxX - b.minX);
    double yBase = b.minY;
    if (view.onData) {
        // Where the line first crosses the middle of the view.
        const double middle = (xLow + xHigh) / 2;
        for (std::size_t i = 1; i < scene.series.size(); ++i) {
            const SeriesPoint& a = scene.series.at(i - 1);
            const SeriesPoint& c = scene.series.at(i);
            if (a.x <= middle && middle <= c.x) {
                yBase = c.x == a.x ? a.y : a.y + (c.y - a.y) * (middle - a.x) / (c.x - a.x);
                break;
            }
        }
    }
    const double yLow = yBase + view.y0 * (b.maxY - b.minY);
    const double yHigh = yBase + view.y1 * (b.maxY - b.minY);
    const QRect plot = plotArea(canvas);
    const double sx = plot.width() / (xHigh - xLow);
    const double sy = -plot.height() / (yHigh - yLow);
    scene.painterX = AxisToDevice{plot.left() - sx * xLow, sx};
    scene.painterY = AxisToDevice{plot.bottom() - sy * yLow, sy};
}

QImage blankImage(const Canvas& canvas) {
    QImage image(std::lround(canvas.width * canvas.ratio),
                 std::lround(canvas.height * canvas.ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(canvas.ratio);
    image.fill(Qt::white);
    return image;
}

// Every segment of the series on its own, in order, straight from the snapped points (but
// those where x goes back, when the line breaks there).
QImage drawEverySegment(const Scene& scene, const Canvas& canvas, RunJoin runs = RunJoin::Joined) {
    QImage image = blankImage(canvas);
    QPainter painter(&image);
    painter.setClipRect(plotArea(canvas));
    painter.setPen(seriesPen(Qt::blue));
    const QTransform t = painter.deviceTransform();
    const DeviceMapping m = toDevice(scene.painterX, scene.painterY, t);
    const auto at = [&](std::size_t i) {
        const SeriesPoint& p = scene.series.at(i);
        return QPointF((m.x.snapped(p.x) - t.dx()) / t.m11(),
                       (m.y.snapped(p.y) - t.dy()) / t.m22());
    };
    for (std::size_t i = 1; i < scene.series.size(); ++i) {
        if (runs == RunJoin::Broken && scene.series.at(i).x < scene.series.at(i - 1).x)
            continue;
        const QPointF a = at(i - 1);
        const QPointF b = at(i);
        if (a != b)
            painter.drawLine(QLineF(a, b));
    }
    return image;
}

QImage drawReduced(const Scene& scene, const Canvas& canvas, DevicePath& path,
                   RunJoin runs = RunJoin::Joined) {
    QImage image = blankImage(canvas);
    QPainter painter(&image);
    painter.setClipRect(plotArea(canvas));
    painter.setPen(seriesPen(Qt::blue));
    const QTransform t = painter.deviceTransform();
    const QRectF clip = t.mapRect(QRectF(plotArea(canvas)));
    reduceToColumns(scene.series, toDevice(scene.painterX, scene.painterY, t),
                    std::floor(clip.left()) - 2, std::ceil(clip.right()) + 2, path, runs);
    QVector<QLineF> scratch;
    drawPath(painter, path, scratch);
    return image;
}

int differingPixels(const QImage& a, const QImage& b, QPoint& first) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0)
                first = QPoint(x, y);
    return count;
}

int inkedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) != QColor(Qt::white).rgba();
    return count;
}

using IdentityCase = std::tuple<int, int, int>; // signal, view, canvas

class ReducedDrawing : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(ReducedDrawing, IsPixelIdenticalToDrawingEverySegment) {
    const auto [signalIndex, viewIndex, canvasIndex] = GetParam();
    const Canvas& canvas = kCanvases[canvasIndex];
    Scene scene;
    buildScene(kSignals[signalIndex], kViews[viewIndex], canvas, scene);

    const QImage expected = drawEverySegment(scene, canvas);
    DevicePath reduced;
    const QImage actual = drawReduced(scene, canvas, reduced);

    QPoint first;
    EXPECT_EQ(differingPixels(expected, actual, first), 0)
        << "first difference at " << first.x() << "," << first.y();
    // The comparison means something only if the line crosses the plot.
    EXPECT_GT(inkedPixels(expected), 0);
    // At most four points per column (and per run of x), plus the point on either side.
    const double columns = std::ceil(canvas.width * canvas.ratio) + 5;
    const double runs = static_cast<double>(scene.series.runStarts().size());
    EXPECT_LE(static_cast<double>(reduced.points.size()), runs * (4 * columns + 4));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, ReducedDrawing,
    ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kSignals))),
                       ::testing::Range(0, static_cast<int>(std::size(kViews))),
                       ::testing::Range(0, static_cast<int>(std::size(kCanvases)))),
    [](const ::testing::TestParamInfo<IdentityCase>& info) {
        return std::string(kSignals[std::get<0>(info.param)].name) + "_" +
               kViews[std::get<1>(info.param)].name + "_" + kCanvases[std::get<2>(info.param)].name;
    });

// A time axis whose clock went back: the signals whose x goes back, drawn broken there.
const int kSignalsGoingBack[] = {4, 5}; // RepeatedSweeps, InitialSegmentThenReadings

class BrokenDrawing : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(BrokenDrawing, IsPixelIdenticalToDrawingEverySegmentButThoseGoingBack) {
    const auto [signalIndex, viewIndex, canvasIndex] = GetParam();
    const Canvas& canvas = kCanvases[canvasIndex];
    Scene scene;
    buildScene(kSignals[signalIndex], kViews[viewIndex], canvas, scene);
    ASSERT_GT(scene.series.runStarts().size(), 1u);

    const QImage expected = drawEverySegment(scene, canvas, RunJoin::Broken);
    DevicePath reduced;
    const QImage actual = drawReduced(scene, canvas, reduced, RunJoin::Broken);
    QPoint first;
    EXPECT_EQ(differingPixels(expected, actual, first), 0)
        << "first difference at " << first.x() << "," << first.y();
    EXPECT_GT(inkedPixels(expected), 0);
    // The sweeps' long segments going back were there: the joined drawing differs.
    if (signalIndex == 4 && viewIndex == 0) {
        DevicePath joined;
        EXPECT_GT(differingPixels(drawReduced(scene, canvas, joined), actual, first), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, BrokenDrawing,
    ::testing::Combine(::testing::ValuesIn(kSignalsGoingBack),
                       ::testing::Range(0, static_cast<int>(std::size(kViews))),
                       ::testing::Range(0, static_cast<int>(std::size(kCanvases)))),
    [](const ::testing::TestParamInfo<IdentityCase>& info) {
        return std::string(kSignals[std::get<0>(info.param)].name) + "_" +
               kViews[std::get<1>(info.param)].name + "_" + kCanvases[std::get<2>(info.param)].name;
    });

} // namespace
} // namespace kiru
