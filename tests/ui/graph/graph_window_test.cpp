// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The graph window as the commands and the tick use it, and as the user handles it.
#include "tests/support/wait.h"
#include "ui/graph/graph_window.h"
#include "ui/graph/series_plottable.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace kiru {
namespace {

// The call sequences of the commands, as the main window makes them.
void start(GraphWindow& w) {
    // Clears the measurement and bar series but leaves the marker series alone, then puts the
    // start point (0, 0) back; after this the measurement series holds just {(0, 0)}.
    w.clearMeasurementSeries();
    w.clearBarSeries();
    w.addStartPoint(0, 0);
}

// Clears measurement and marker (not bars), places the marker at (120, yScale), then adds the
// start point; for example clearGraph(w, 5000) leaves marker {(120, 5000)} and measurement {(0,
// 0)}.
void clearGraph(GraphWindow& w, int yScale) {
    w.clearMeasurementSeries();
    w.clearMarkerSeries();
    w.addMarkerPoint(120, yScale);
    w.addStartPoint(0, 0);
}

using test::waitFor;

// Several rounds of posting and processing, so events posted while earlier ones are being handled
// are delivered too.
void drainEvents() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

QCPRange xRange(const GraphWindow& w) {
    return w.chart()->xAxis->range();
}
QCPRange yRange(const GraphWindow& w) {
    return w.chart()->yAxis->range();
}

using Points = std::vector<QPointF>;

// Copied into a std::vector so EXPECT_EQ compares element by element against the expected Points
// lists and can print both on failure.
Points toStd(const QVector<QPointF>& points) {
    return Points(points.begin(), points.end());
}

TEST(GraphWindow, StartsHiddenWithCaptionBoundsAndChartLayout) {
    GraphWindow w;
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("wykres"));
    // Before it is shown, the window already has its fixed starting bounds and the chart is laid
    // out inside them.
    EXPECT_EQ(w.geometry(), QRect(769, 18, 1042, 454));
    // Docked right at full height, 50 pixels narrower than the window.
    EXPECT_EQ(w.chart()->geometry(), QRect(50, 0, 992, 454));

    w.resize(700, 300);
    w.show();
    // The layout is only redone once the window is shown: 700 wide minus the 50-pixel left strip
    // gives a chart 650 wide.
    ASSERT_TRUE(waitFor([&] { return w.chart()->width() == 650; }));
    EXPECT_EQ(w.chart()->geometry(), QRect(50, 0, 650, 300));
}

TEST(GraphWindow, ShowGraphBringsBackAMinimizedWindow) {
    GraphWindow w;
    w.showGraph();
    w.showMinimized();
    // Asserted, so the checks below really test that showGraph undoes a minimized state rather
    // than one that never happened.
    ASSERT_TRUE(w.windowState() & Qt::WindowMinimized);
    w.showGraph();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
}

TEST(GraphWindow, ShowGraphShowsMaximizedAndCloseOnlyHides) {
    GraphWindow w;
    w.showGraph();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    w.showGraph(); // already visible: only brought to the front
    EXPECT_TRUE(w.isVisible());
    // close() reports success but only hides: the same object can be shown again with showGraph.
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    w.showGraph();
    EXPECT_TRUE(w.isVisible());
}

// The content of the three series after each event, in the order the events come.
TEST(GraphWindow, SeriesContentAfterEachEvent) {
    // Each step's act runs on the same window in table order, then all three series are compared,
    // so each row's expectation depends on every earlier row. A fresh window and a closed one both
    // hold {(50, 0), (0, 0)}; close keeps the marker.
    GraphWindow w;
    struct Step {
        const char* event;
        std::function<void()> act;
        Points measurement;
        Points marker;
    };
    const std::vector<Step> steps{
        {"window created", [] {}, {{50, 0}, {0, 0}}, {}},
        {"Start", [&] { start(w); }, {{0, 0}}, {}},
        {"accepted reading", [&] { w.addPoint(0, 812); }, {{0, 0}, {0, 812}}, {}},
        {"second reading", [&] { w.addPoint(1, 790); }, {{0, 0}, {0, 812}, {1, 790}}, {}},
        {"Clear GRAPH", [&] { clearGraph(w, 5000); }, {{0, 0}}, {{120, 5000}}},
        {"reading after clear", [&] { w.addPoint(0, 300); }, {{0, 0}, {0, 300}}, {{120, 5000}}},
        {"window shown", [&] { w.showGraph(); }, {{0, 0}, {0, 300}}, {{120, 5000}}},
        {"window closed", [&] { w.close(); }, {{50, 0}, {0, 0}}, {{120, 5000}}},
        {"reading while closed",
         [&] { w.addPoint(2, 410); },
         {{50, 0}, {0, 0}, {2, 410}},
         {{120, 5000}}},
        {"Start again", [&] { start(w); }, {{0, 0}}, {{120, 5000}}},
    };
    for (const Step& step : steps) {
        // Labels any failure with the event name of the step that produced it.
        SCOPED_TRACE(step.event);
        step.act();
        EXPECT_EQ(toStd(w.measurementPoints()), step.measurement);
        // The count must agree with the points themselves at every step.
        EXPECT_EQ(w.measurementPointCount(), step.measurement.size());
        EXPECT_EQ(toStd(w.markerPoints()), step.marker);
        // No event here ever puts a bar point in.
        EXPECT_TRUE(w.barPoints().isEmpty());
    }
}

// Events to apply to a fresh window, and the x and y ranges expected once it is replotted.
struct RangeCase {
    const char* name;
    std::function<void(GraphWindow&)> events;
    QCPRange x;
    QCPRange y;
};

class AutomaticRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(AutomaticRange, TakesInAllSeries) {
    GraphWindow w;
    GetParam().events(w);
    // The ranges are read only after an explicit replot, so the assertions see what a drawn chart
    // would show.
    w.chart()->replot();
    EXPECT_EQ(xRange(w), GetParam().x);
    EXPECT_EQ(yRange(w), GetParam().y);
}

// The range runs from the lowest to the highest coordinate over all series, with no padding; where
// every point shares the value 0 on an axis, that axis gets (-1, 1). For example, clearGraph(w, 0)
// gives points (0, 0) and marker (120, 0): x (0, 120), y (-1, 1).
INSTANTIATE_TEST_SUITE_P(
    Cases, AutomaticRange,
    ::testing::Values(
        RangeCase{"JustStarted", [](GraphWindow&) {}, {0, 50}, {-1, 1}},
        RangeCase{"StartOnly", [](GraphWindow& w) { start(w); }, {-1, 1}, {-1, 1}},
        RangeCase{"StartThenFirstReading",
                  [](GraphWindow& w) {
                      start(w);
                      w.addPoint(0, 700);
                  },
                  {-1, 1},
                  {0, 700}},
        RangeCase{"ClearAtZero", [](GraphWindow& w) { clearGraph(w, 0); }, {0, 120}, {-1, 1}},
        RangeCase{"ClearAtZeroThenReading",
                  [](GraphWindow& w) {
                      clearGraph(w, 0);
                      w.addPoint(0, 40);
                  },
                  {0, 120},
                  {0, 40}},
        RangeCase{"ClearAt5000ReadingsBelow",
                  [](GraphWindow& w) {
                      clearGraph(w, 5000);
                      // Readings run from 4999 down to 4900, all under the marker, so the marker
                      // alone sets the top of y at 5000.
                      for (int x = 0; x < 100; ++x)
                          w.addPoint(x, 4999 - x);
                  },
                  {0, 120},
                  {0, 5000}},
        RangeCase{"ClearAt5000Reading6000",
                  [](GraphWindow& w) {
                      clearGraph(w, 5000);
                      w.addPoint(0, 6000);
                  },
                  {0, 120},
                  {0, 6000}},
        RangeCase{"ReadingPastX120",
                  [](GraphWindow& w) {
                      clearGraph(w, 5000);
                      // The last readings reach x = 121, past the marker at 120, so the x range
                      // widens to 121.
                      for (int x = 0; x <= 121; ++x)
                          w.addPoint(x, 100);
                  },
                  {0, 121},
                  {0, 5000}},
        RangeCase{"StopAndStartKeepsMarker",
                  [](GraphWindow& w) {
                      clearGraph(w, 3000);
                      // start() does not clear markers, so (120, 3000) still sets both upper
                      // bounds.
                      start(w);
                  },
                  {0, 120},
                  {0, 3000}},
        RangeCase{"NoPointAtAll",
                  [](GraphWindow& w) {
                      // Neither call adds a start point, so both series are empty and both axes
                      // fall back to (-1, 1).
                      w.clearMeasurementSeries();
                      w.clearMarkerSeries();
                  },
                  {-1, 1},
                  {-1, 1}}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return info.param.name; });

// A shown window with a laid-out chart and a known plot area.
class ShownGraph : public ::testing::Test {
protected:
    // After setup the automatic range is x (0, 199) and y (0, 1000): the readings run from 100 to
    // 299, below the marker at 1000, and the start point sets both lower bounds.
    void SetUp() override {
        window.resize(1042, 454);
        window.show();
        // 1042 minus the 50-pixel left strip: the chart is laid out at 992 wide before any gesture
        // is aimed at it.
        ASSERT_TRUE(waitFor([&] { return window.chart()->width() == 992; }));
        // The gestures are made in the active window (the click that activates it is none).
        window.activateWindow();
        ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }));
        // Kept so TearDown can disconnect the counter before the fixture and its replots member go
        // away.
        connection =
            QObject::connect(window.chart(), &QCustomPlot::afterReplot, [this] { ++replots; });
        clearGraph(window, 1000);
        for (int x = 0; x < 200; ++x)
            window.addPoint(x, 100 + x);
        // At least one replot must happen before the plot rect is read, so the gestures aim at the
        // laid-out axis rect.
        ASSERT_TRUE(waitFor([&] { return replots > 0; }));
        drainEvents();
        plot = window.chart()->axisRect()->rect();
    }
    void TearDown() override { QObject::disconnect(connection); }

    QWidget* chart() { return window.chart(); }
    // The pointer comes to `from`, then the button goes down there.
    void drag(Qt::MouseButton button, QPoint from, QPoint to) {
        // The move through the midpoint gives the chart a motion event with the button held before
        // the release.
        QTest::mouseMove(chart(), from);
        QTest::mousePress(chart(), button, {}, from);
        QTest::mouseMove(chart(), (from + to) / 2);
        QTest::mouseMove(chart(), to);
        QTest::mouseRelease(chart(), button, {}, to);
    }
    void replotAndSettle() {
        // Counts from the value at call time, so a replot that happened earlier does not satisfy
        // the wait.
        const int before = replots;
        ASSERT_TRUE(waitFor([&] { return replots > before; }));
        drainEvents();
    }
    // A reading outside the view of the user's own: the chart shows nothing new, so it is
    // not replotted.
    void addOutsideTheView(double x, double y) {
        // The first wait and drain settle any replot left over from the gesture, so it is not
        // counted against the new reading.
        ASSERT_TRUE(waitFor([&] { return !window.isReplotPending(); })); // the gesture's
        drainEvents();
        const int before = replots;
        window.addPoint(x, y);
        ASSERT_TRUE(waitFor([&] { return !window.isReplotPending(); }));
        drainEvents();
        EXPECT_EQ(replots, before);
    }

    GraphWindow window;
    QMetaObject::Connection connection;
    int replots = 0;
    QRect plot;
};

TEST_F(ShownGraph, LeftDragDownRightZoomsAndNewPointsLeaveTheViewAlone) {
    const QPoint from = plot.topLeft() + QPoint(100, 40);
    const QPoint to = plot.topLeft() + QPoint(400, 300);
    const QCPAxis* x = window.chart()->xAxis;
    const QCPAxis* y = window.chart()->yAxis;
    // Pixel-to-coordinate conversion is done before the drag, while the axes still show the
    // automatic range. Y takes to before from because screen y grows downward and the axis grows
    // upward.
    const QCPRange expectedX(x->pixelToCoord(from.x()), x->pixelToCoord(to.x()));
    const QCPRange expectedY(y->pixelToCoord(to.y()), y->pixelToCoord(from.y()));

    drag(Qt::LeftButton, from, to);
    EXPECT_EQ(xRange(window), expectedX);
    EXPECT_EQ(yRange(window), expectedY);

    // Far outside the zoomed view: the range must not move and no replot may happen.
    addOutsideTheView(5000, 90000);
    EXPECT_EQ(xRange(window), expectedX);
    EXPECT_EQ(yRange(window), expectedY);

    // A click brings the automatic range back, new point included.
    QTest::mouseClick(chart(), Qt::LeftButton, {}, from);
    replotAndSettle();
    // The restored range takes in every point, so the far reading now sets both upper bounds.
    EXPECT_EQ(xRange(window), QCPRange(0, 5000));
    EXPECT_EQ(yRange(window), QCPRange(0, 90000));
}

struct RestoreCase {
    const char* name;
    QPoint delta;
};

class LeftDragRestoring : public ShownGraph, public ::testing::WithParamInterface<RestoreCase> {};

// After zooming in, the reading (300, 50) is added. Every second drag in this suite then restores
// x (0, 300) and y (0, 1000): 50 is above the start point's 0, so y keeps its bounds from setup.
// The only drag that zooms is down-right from the top-left, as in the zoom test.
TEST_P(LeftDragRestoring, RestoresTheAutomaticRange) {
    drag(Qt::LeftButton, plot.topLeft() + QPoint(100, 40), plot.topLeft() + QPoint(400, 300));
    ASSERT_NE(xRange(window), QCPRange(0, 199));
    window.addPoint(300, 50);

    const QPoint from = plot.center();
    drag(Qt::LeftButton, from, from + GetParam().delta);
    replotAndSettle();
    EXPECT_EQ(xRange(window), QCPRange(0, 300));
    EXPECT_EQ(yRange(window), QCPRange(0, 1000));
}

INSTANTIATE_TEST_SUITE_P(
    Drags, LeftDragRestoring,
    ::testing::Values(RestoreCase{"UpLeft", {-120, -80}}, RestoreCase{"DownLeft", {-120, 80}},
                      RestoreCase{"UpRight", {120, -80}}, RestoreCase{"PurelyHorizontal", {150, 0}},
                      RestoreCase{"PurelyVertical", {0, 90}}, RestoreCase{"Click", {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShownGraph, RightDragPansAndTheViewStaysPut) {
    const QCPRange startX = xRange(window);
    const QCPRange startY = yRange(window);
    const QPoint from = plot.center();
    // A quarter of the plot width to the left and a fifth of its height down.
    const QPoint delta(-plot.width() / 4, plot.height() / 5);
    drag(Qt::RightButton, from, from + delta);

    // Dragging left shows what lies to the right; dragging down shows what lies above.
    const double dx = -delta.x() * startX.size() / plot.width();
    const double dy = delta.y() * startY.size() / plot.height();
    EXPECT_DOUBLE_EQ(xRange(window).lower, startX.lower + dx);
    EXPECT_DOUBLE_EQ(xRange(window).upper, startX.upper + dx);
    EXPECT_DOUBLE_EQ(yRange(window).lower, startY.lower + dy);
    EXPECT_DOUBLE_EQ(yRange(window).upper, startY.upper + dy);

    const QCPRange pannedX = xRange(window);
    // A point that would change the automatic range must leave a panned view as it is, even when
    // the view is replotted.
    window.addPoint(10000, -500); // the line to it crosses the panned view
    replotAndSettle();
    EXPECT_EQ(xRange(window), pannedX);
}

TEST_F(ShownGraph, BurstOfAddsMakesOneRepaint) {
    // Reset so only replots caused by the burst are counted.
    replots = 0;
    for (int i = 0; i < 1000; ++i)
        window.addPoint(200 + i, i % 37);
    EXPECT_EQ(replots, 0); // nothing is drawn inside the burst
    // The single replot comes only once the event loop runs, however many points went in.
    ASSERT_TRUE(waitFor([&] { return replots > 0; }));
    drainEvents();
    EXPECT_EQ(replots, 1);
}

TEST(GraphWindowHidden, DrawsNothingUntilShown) {
    GraphWindow w;
    // The chart's own first layout when it is created is drained before the counter is connected,
    // so it is not counted.
    drainEvents(); // the chart's own first layout when it is created
    int replots = 0;
    QObject::connect(w.chart(), &QCustomPlot::afterReplot, [&] { ++replots; });
    for (int i = 0; i < 1000; ++i)
        w.addPoint(i, i % 17);
    w.close();
    clearGraph(w, 300);
    drainEvents();
    EXPECT_EQ(replots, 0);
    // Exactly one point, because clearGraph left only the start point.
    EXPECT_EQ(w.measurementPointCount(), 1u); // the points were taken all the same

    w.showGraph();
    EXPECT_TRUE(waitFor([&] { return replots > 0; }));
}

// Through the chart: the measurement line as the window draws it is pixel-identical to
// every segment drawn on its own, at device pixel ratio 1 and 2.
class ChartRendering : public ::testing::TestWithParam<double> {};

TEST_P(ChartRendering, MatchesEverySegmentDrawnOnItsOwn) {
    const double scale = GetParam();
    GraphWindow w;
    clearGraph(w, 0);
    // A fixed seed makes the random walk, and so both images, the same on every run.
    std::mt19937 rng(4);
    std::normal_distribution<double> step(0.0, 5.0);
    double y = 0;
    for (int x = 0; x < 300000; ++x) {
        y += step(rng);
        w.addPoint(x, std::round(y));
    }
    QCustomPlot* chart = w.chart();
    chart->resize(900, 400);
    chart->replot();
    // Zooming into a part of 300000 points makes many consecutive points share a device pixel.
    chart->xAxis->setRange(120000, 190000);
    // The plottable at index 2 is taken as the measurement series; the assert stops the test if
    // the cast fails.
    auto* measurement = qobject_cast<SeriesPlottable*>(chart->plottable(2));
    ASSERT_NE(measurement, nullptr);

    const QImage actual = chart->toPixmap(900, 400, scale).toImage();
    measurement->setVisible(false);
    // The expected image is the same chart without the measurement line; its segments are painted
    // onto it by hand below.
    QImage expected = chart->toPixmap(900, 400, scale).toImage();
    measurement->setVisible(true);

    // Compare over the whole plot area and into its inner margin: the axis lines lie
    // outside it.
    const int margin = kPlotInnerMargin - 1;
    const QRect inside = chart->axisRect()->rect().adjusted(-margin, -margin, margin, margin);
    {
        QPainter painter(&expected);
        painter.scale(scale, scale);
        painter.setClipRect(inside);
        painter.setPen(measurement->pen());
        // deviceTransform includes the scale, so the mapping snaps in device pixels. at() then
        // undoes the translation and scale so that the painter's own scale reapplies them. For
        // example, at scale 2 a snapped 301 becomes 150.5 and is drawn back at 301.
        const QTransform t = painter.deviceTransform();
        const DeviceMapping m = measurement->deviceMapping(t);
        const PointSeries& points = measurement->points();
        const auto at = [&](std::size_t i) {
            return QPointF((m.x.snapped(points.at(i).x) - t.dx()) / t.m11(),
                           (m.y.snapped(points.at(i).y) - t.dy()) / t.m22());
        };
        // Consecutive points that snap to the same pixel are skipped, so no zero-length segment is
        // drawn.
        for (std::size_t i = 1; i < points.size(); ++i)
            if (at(i - 1) != at(i))
                painter.drawLine(QLineF(at(i - 1), at(i)));
    }
    // The images are scale times the logical size, so the compared rect is scaled to match.
    const QRect deviceInside(inside.topLeft() * scale, inside.size() * scale);
    int differing = 0;
    int blue = 0;
    for (int py = deviceInside.top(); py <= deviceInside.bottom(); ++py)
        for (int px = deviceInside.left(); px <= deviceInside.right(); ++px) {
            differing += actual.pixel(px, py) != expected.pixel(px, py);
            // Counting pure blue pixels in the actual image keeps the check from passing when
            // neither image shows the line.
            blue += actual.pixel(px, py) == QColor(Qt::blue).rgb();
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(blue, 1000);
}

// Points on the edges of the automatic range are drawn, over the axes: the start stroke
// at x = 0, a stretch along y = 0 (the lowest row), the highest point and the newest
// reading in the last column.
TEST_P(ChartRendering, DrawsPointsOnTheEdgesOfTheRange) {
    const double scale = GetParam();
    GraphWindow w;
    clearGraph(w, 0); // marker (120, 0) and start point (0, 0)
    w.addPoint(0, 400);
    for (int x = 1; x <= 80; ++x)
        w.addPoint(x, 0);
    w.addPoint(130, 250);
    QCustomPlot* chart = w.chart();
    chart->resize(600, 300);
    chart->replot();
    // The newest reading at x = 130 lies past the marker at 120, and the highest point 400 sets
    // the top of y.
    ASSERT_EQ(xRange(w), QCPRange(0, 130));
    ASSERT_EQ(yRange(w), QCPRange(0, 400));
    auto* measurement = qobject_cast<SeriesPlottable*>(chart->plottable(2));
    ASSERT_NE(measurement, nullptr);
    const QImage image = chart->toPixmap(600, 300, scale).toImage();
    // A pure scale transform, matching toPixmap rendering at that ratio with no offset.
    const DeviceMapping m = measurement->deviceMapping(QTransform::fromScale(scale, scale));

    struct Edge {
        const char* name;
        double x, y;
    };
    // (0, 200) lies on the stroke from (0, 0) up to (0, 400); (40, 0) lies within the readings
    // along y = 0 from x = 1 to 80.
    for (const Edge& edge :
         {Edge{"start stroke at x = 0", 0, 200}, Edge{"stretch on y = 0", 40, 0},
          Edge{"highest point", 0, 400}, Edge{"newest reading, last column", 130, 250}}) {
        // Truncating the snapped device coordinate picks the pixel that contains it.
        const QPoint pixel(static_cast<int>(m.x.snapped(edge.x)),
                           static_cast<int>(m.y.snapped(edge.y)));
        EXPECT_EQ(QColor(image.pixel(pixel)), QColor(Qt::blue))
            << edge.name << " at " << pixel.x() << "," << pixel.y();
    }
}

// Gives each ratio a readable test name instead of an index.
INSTANTIATE_TEST_SUITE_P(Ratios, ChartRendering, ::testing::Values(1.0, 2.0),
                         [](const auto& info) { return info.param == 1.0 ? "Ratio1" : "Ratio2"; });

} // namespace
} // namespace kiru
