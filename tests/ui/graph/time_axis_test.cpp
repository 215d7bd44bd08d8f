// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The station's chart with X as the sensor time: key T with the pointer over the chart (and
// the context menu) switches, the view keeps its readings (following goes on following),
// the cursors and markers stay on their readings, new readings are added without the
// series being made anew, and where the sensor's clock went back the line breaks and the
// chart says so.
#include "tests/support/wait.h"
#include "ui/graph/chart_tools.h"
#include "ui/graph/graph_window.h"
#include "ui/graph/series_plottable.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace kiru {
namespace {

using Cursor = ChartTools::Cursor;
using ViewMode = ChartTools::ViewMode;

// A shown graph window after Start, fed as the acquisition feeds it: each reading's point
// with its sensor time, the store's rows growing just after.
class TimeAxis : public ::testing::Test {
public:
    void SetUp() override {
        window.resize(1042, 454);
        window.setSensorTimes([this] { return std::span<const std::int32_t>(times); });
        window.setStoredRows([this] { return ReadingRows{times, distances}; });
        window.show();
        ASSERT_TRUE(test::waitFor([&] { return window.chart()->width() == 992; }));
        QObject::connect(window.chart(), &QCustomPlot::afterReplot, [this] { ++replots; });
        window.clearMeasurementSeries();
        window.clearBarSeries();
        window.addStartPoint(0, 0);
        plot = chart()->axisRect()->rect();
    }

    // Readings every 50 ms from 0.83 s on, as many as asked.
    void addReadings(
        int count,
        const std::function<int(int)>& value = [](int x) { return 100 + (x * 37) % 800; }) {
        for (int n = 0; n < count; ++n) {
            const auto x = static_cast<int>(times.size());
            addReading(value(x), 830 + 50 * (x - restartedAt) + clockOffset);
        }
    }
    void addReading(int value, std::int32_t time) {
        window.addReading(static_cast<double>(times.size()), value, time);
        times.push_back(time);
        distances.push_back(value);
    }
    // The sensor's clock starts again from 0 at the next reading.
    void restartClock() {
        restartedAt = static_cast<int>(times.size());
        clockOffset = -830;
    }
    void settle() {
        chart()->replot();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    QCustomPlot* chart() { return window.chart(); }
    ChartTools& tools() { return window.tools(); }
    SeriesPlottable& measurement() {
        return *qobject_cast<SeriesPlottable*>(chart()->plottable(2));
    }
    void keyOver(QPoint at, Qt::Key key) {
        QTest::mouseMove(chart(), at);
        QTest::keyClick(chart(), key);
    }
    void pressT() { keyOver(plot.center() + QPoint(17, 9), Qt::Key_T); }
    // The pixel of reading x on the axis shown now.
    QPoint pixelOf(int x) {
        const double at = window.isSensorTimeAxis() ? times.at(x) / 1000.0 : x;
        return {static_cast<int>(std::lround(chart()->xAxis->coordToPixel(at))),
                static_cast<int>(std::lround(chart()->yAxis->coordToPixel(distances.at(x))))};
    }
    std::optional<std::pair<std::size_t, std::size_t>> rowsInView() {
        const std::optional<ChartTools::RowSpan> span = tools().readingsInView();
        if (!span)
            return std::nullopt;
        return std::pair{span->first, span->last};
    }
    QAction* timeAction() {
        for (QAction* action : tools().contextMenu()->actions()) {
            if (action->text() == QStringLiteral("Sensor time on the X axis"))
                return action;
        }
        return nullptr;
    }

    GraphWindow window;
    std::vector<std::int32_t> times;
    std::vector<std::int32_t> distances;
    int restartedAt = 0;
    int clockOffset = 0;
    int replots = 0;
    QRect plot;
};

struct ViewCase {
    const char* name;
    std::function<void(TimeAxis&)> setUp;
    ViewMode mode;
};

class TimeAxisViews : public TimeAxis, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(TimeAxisViews, KeyTKeepsTheReadingsInViewBothWays) {
    addReadings(3000);
    settle();
    const QVector<QPointF> byNumber = window.measurementPoints();
    GetParam().setUp(*this);
    settle();
    ASSERT_EQ(tools().viewMode(), GetParam().mode);
    const auto before = rowsInView();
    ASSERT_TRUE(before.has_value());

    pressT();
    settle();
    ASSERT_TRUE(window.isSensorTimeAxis());
    EXPECT_EQ(tools().viewMode(), GetParam().mode);
    EXPECT_EQ(rowsInView(), before);
    // Every point on its reading's time; the start point on the first reading's.
    const QVector<QPointF> byTime = window.measurementPoints();
    ASSERT_EQ(byTime.size(), byNumber.size());
    EXPECT_EQ(byTime.front(), QPointF(0.83, 0));
    for (int x = 0; x < 3000; x += 7)
        ASSERT_EQ(byTime.at(x + 1), QPointF(times[x] / 1000.0, byNumber.at(x + 1).y())) << x;
    EXPECT_TRUE(tools().sensorClockNote().isEmpty());

    pressT();
    settle();
    EXPECT_FALSE(window.isSensorTimeAxis());
    EXPECT_EQ(tools().viewMode(), GetParam().mode);
    EXPECT_EQ(rowsInView(), before);
    EXPECT_EQ(window.measurementPoints(), byNumber);
}

INSTANTIATE_TEST_SUITE_P(
    Views, TimeAxisViews,
    ::testing::Values(ViewCase{"Automatic", [](TimeAxis&) {}, ViewMode::Automatic},
                      ViewCase{"Zoomed",
                               [](TimeAxis& t) {
                                   t.tools().zoomAt(t.plot.center() + QPoint(-120, 0), 4,
                                                    Qt::Horizontal);
                               },
                               ViewMode::User},
                      ViewCase{"PannedPastTheEnd",
                               [](TimeAxis& t) {
                                   t.chart()->xAxis->setRange(2500.5, 3600);
                                   t.tools().zoomAt(t.plot.center(), 0.001, Qt::Vertical);
                               },
                               ViewMode::User},
                      ViewCase{"Following",
                               [](TimeAxis& t) {
                                   t.tools().zoomAt(t.plot.center(), 5, Qt::Horizontal);
                                   QTest::keyClick(t.chart(), Qt::Key_F);
                               },
                               ViewMode::Following}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

TEST_F(TimeAxis, FollowingGoesOnInSensorTime) {
    addReadings(2000);
    settle();
    tools().zoomAt(plot.center(), 5, Qt::Horizontal);
    QTest::keyClick(chart(), Qt::Key_F);
    settle();
    const auto before = rowsInView();
    ASSERT_TRUE(before.has_value());
    const std::size_t shown = before->second - before->first;

    pressT();
    addReadings(500);
    settle();
    EXPECT_EQ(tools().viewMode(), ViewMode::Following);
    EXPECT_DOUBLE_EQ(chart()->xAxis->range().upper, times.back() / 1000.0);
    // As many readings as before, the newest ones.
    const auto after = rowsInView();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->second, 2499u);
    EXPECT_NEAR(static_cast<double>(after->second - after->first), static_cast<double>(shown), 1.0);
}

TEST_F(TimeAxis, CursorsAndMarkersStayOnTheirReadings) {
    addReadings(2000);
    settle();
    keyOver(pixelOf(700), Qt::Key_A);
    keyOver(pixelOf(1300), Qt::Key_B);
    tools().setMarkers(0, {Marker{1001, times[1000], "valve"}});
    std::optional<ReadingDifference> difference = tools().cursorDifference();
    ASSERT_TRUE(difference.has_value());
    ASSERT_EQ(difference->rowA, 700u);
    ASSERT_EQ(difference->rowB, 1300u);
    settle();

    pressT();
    settle();
    difference = tools().cursorDifference();
    ASSERT_TRUE(difference.has_value());
    EXPECT_EQ(difference->rowA, 700u);
    EXPECT_EQ(difference->rowB, 1300u);
    // The lines are drawn at their readings' times.
    auto* lineA = chart()->findChild<QWidget*>(QStringLiteral("cursorA"));
    ASSERT_NE(lineA, nullptr);
    EXPECT_TRUE(lineA->isVisible());
    EXPECT_NEAR(lineA->geometry().center().x(), pixelOf(700).x(), 1);
    EXPECT_EQ(tools().markers(0).markers().front().reading, 1001u);

    // Moving a cursor goes from reading to reading on the time axis too; new readings leave
    // the cursors where they are.
    QTest::keyClick(chart(), Qt::Key_Right);
    addReadings(300);
    settle();
    difference = tools().cursorDifference();
    ASSERT_TRUE(difference.has_value());
    EXPECT_EQ(difference->rowA, 700u);
    EXPECT_EQ(difference->rowB, 1301u);

    pressT();
    settle();
    difference = tools().cursorDifference();
    ASSERT_TRUE(difference.has_value());
    EXPECT_EQ(difference->rowA, 700u);
    EXPECT_EQ(difference->rowB, 1301u);
}

// Where the sensor's clock restarts while X is its time, the line breaks at that reading,
// the chart names the reading, and the readings are added one by one all along.
TEST_F(TimeAxis, ClockRestartBreaksTheLineAndIsNamed) {
    addReadings(3000, [](int) { return 400; });
    settle();
    EXPECT_TRUE(tools().sensorClockNote().isEmpty());
    pressT();
    settle();
    const std::uint64_t generation = measurement().points().generation();

    restartClock();
    addReadings(400, [](int) { return 800; });
    settle();
    EXPECT_EQ(measurement().points().generation(), generation);
    EXPECT_EQ(
        tools().sensorClockNote(),
        QStringLiteral("the sensor's clock went back at reading 3001: the line breaks there"));
    auto* note = chart()->findChild<QLabel*>(QStringLiteral("clockNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(plot.contains(note->geometry()));

    // The line from the last reading before the restart (150 s, 400) back to the first after
    // it (0 s, 800) would cross the middle of the plot at (75 s, 600); the readings' own
    // lines are there at 400 and 800.
    const QImage image = chart()->toPixmap().toImage();
    const auto inkNear = [&](double seconds, double distance) {
        const int px = static_cast<int>(std::lround(chart()->xAxis->coordToPixel(seconds)));
        const int py = static_cast<int>(std::lround(chart()->yAxis->coordToPixel(distance)));
        for (int dy = -2; dy <= 2; ++dy) {
            const QColor c = image.pixelColor(px, py + dy);
            if (c.blue() > 150 && c.red() < 100)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(inkNear(75.0, 400.0));
    EXPECT_TRUE(inkNear(10.0, 800.0));
    EXPECT_FALSE(inkNear(75.0, 600.0));

    // A second jump back is counted; on the reading's number there is nothing to say.
    restartClock();
    addReadings(10, [](int) { return 500; });
    settle();
    EXPECT_EQ(tools().sensorClockNote(),
              QStringLiteral("the sensor's clock went back 2 times, first at reading 3001: the "
                             "line breaks there"));
    pressT();
    settle();
    EXPECT_TRUE(tools().sensorClockNote().isEmpty());
    EXPECT_FALSE(note->isVisible());
}

TEST_F(TimeAxis, ContextMenuSwitchesAndPicturesNameTheAxis) {
    addReadings(500);
    settle();
    QAction* action = timeAction();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::Key_T));
    EXPECT_TRUE(action->isCheckable());
    EXPECT_FALSE(action->isChecked());
    QTemporaryDir dir;
    const auto titled = [&](const QString& title) {
        const QString path = dir.filePath(QStringLiteral("chart.svg"));
        EXPECT_EQ(tools().saveImage(path), QString());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll()).contains(QStringLiteral(">%1<").arg(title));
    };
    EXPECT_TRUE(titled(QStringLiteral("reading")));

    action->trigger();
    settle();
    EXPECT_TRUE(window.isSensorTimeAxis());
    EXPECT_TRUE(timeAction()->isChecked());
    EXPECT_TRUE(titled(QStringLiteral("sensor time [s]")));
    EXPECT_FALSE(titled(QStringLiteral("reading")));
    // The readout still names the reading by its number.
    const std::optional<ChartTools::Readout> readout = tools().readoutAt(pixelOf(250));
    ASSERT_TRUE(readout.has_value());
    EXPECT_EQ(readout->reading, 251.0);
    EXPECT_DOUBLE_EQ(readout->time, times[250]);

    timeAction()->trigger();
    settle();
    EXPECT_FALSE(window.isSensorTimeAxis());
    EXPECT_TRUE(titled(QStringLiteral("reading")));
}

// Start while X is the sensor time: the start point waits for the first reading's time;
// the chart's automatic range keeps the Y scale of Clear GRAPH's marker.
TEST_F(TimeAxis, StartAndClearWhileOnSensorTime) {
    addReadings(10);
    pressT();
    ASSERT_TRUE(window.isSensorTimeAxis());
    window.clearMeasurementSeries();
    window.clearMarkerSeries();
    window.addMarkerPoint(120, 3000);
    window.addStartPoint(0, 0);
    times.clear();
    distances.clear();
    EXPECT_TRUE(window.measurementPoints().isEmpty());
    EXPECT_EQ(window.measurementPointCount(), 1u);
    addReadings(20);
    settle();
    const QVector<QPointF> points = window.measurementPoints();
    ASSERT_EQ(points.size(), 21);
    EXPECT_EQ(points.front(), QPointF(0.83, 0));
    EXPECT_EQ(chart()->xAxis->range(), QCPRange(0.83, times.back() / 1000.0));
    EXPECT_EQ(chart()->yAxis->range(), QCPRange(0, 3000));

    pressT();
    settle();
    EXPECT_EQ(window.measurementPoints().front(), QPointF(0, 0));
    EXPECT_EQ(chart()->xAxis->range(), QCPRange(0, 120));
}

} // namespace
} // namespace kiru
