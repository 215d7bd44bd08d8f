// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The speed plot of the graph window, driven as a user drives it: key V with the pointer
// over the chart shows it under the distances and hides it again, leaving the chart as it
// was; its points are the speeds worked out over the store's rows, kept up with new
// readings; zoom, pan and follow move both plots; the readout, the statistics and the
// difference box read the speed; a picture holds both plots.
#include "tests/support/wait.h"
#include "ui/graph/chart_tools.h"
#include "ui/graph/graph_window.h"
#include "ui/graph/model/reading_speed.h"
#include "ui/graph/series_plottable.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <cmath>
#include <vector>

namespace kiru {
namespace {

// A shown graph window with 1200 readings after Start: a target moving back and forth at
// a steady speed, the sensor's clock restarting once (reading 700) and pausing once
// (5 s before reading 900).
class Speed : public ::testing::Test {
public:
    void SetUp() override {
        window.resize(1042, 454);
        window.setStoredRows([this] { return ReadingRows{times, distances}; });
        window.setSensorTimes([this] { return std::span<const std::int32_t>(times); });
        window.show();
        ASSERT_TRUE(test::waitFor([&] { return window.chart()->width() == 992; }));
        QObject::connect(window.chart(), &QCustomPlot::afterReplot, [this] { ++replots; });
        window.clearMeasurementSeries();
        window.addStartPoint(0, 0);
        for (int x = 0; x < 1200; ++x)
            addReading();
        settle();
    }

    void addReading() {
        const auto x = static_cast<int>(times.size());
        std::int32_t time = times.empty() ? 830 : times.back() + 100;
        if (x == 700)
            time = 150; // the sensor restarted
        if (x == 900)
            time += 5000; // readings lost
        times.push_back(time);
        distances.push_back(500 + ((x / 100) % 2 == 0 ? x % 100 : 100 - x % 100) * 4);
        window.addPoint(x, distances.back());
    }
    void settle() {
        const int before = replots;
        chart()->replot(QCustomPlot::rpQueuedReplot);
        ASSERT_TRUE(test::waitFor([&] { return replots > before; }));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    void keyOver(QPoint at, Qt::Key key) {
        QTest::mouseMove(chart(), at);
        QTest::keyClick(chart(), key);
    }
    ChartTools& tools() { return window.tools(); }
    QCustomPlot* chart() { return window.chart(); }
    QCPAxisRect* speedRect() {
        return chart()->axisRectCount() > 1 ? chart()->axisRect(1) : nullptr;
    }
    QCPAxis* speedX() { return speedRect()->axis(QCPAxis::atBottom); }
    QByteArray png() {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        tools().picture().save(&buffer, "PNG");
        return bytes;
    }

    GraphWindow window;
    std::vector<std::int32_t> times;
    std::vector<std::int32_t> distances;
    int replots = 0;
};

TEST_F(Speed, KeyVShowsTheSpeedUnderTheDistancesAndHidesItLeavingTheChartAsItWas) {
    const QRect plot = chart()->axisRect()->rect();
    const QByteArray before = png();
    ASSERT_EQ(chart()->axisRectCount(), 1);
    const int legendItems = chart()->legend->itemCount();

    keyOver(plot.center(), Qt::Key_V);
    settle();
    ASSERT_TRUE(tools().isSpeedShown());
    ASSERT_NE(speedRect(), nullptr);
    const QRect upper = chart()->axisRect()->rect();
    const QRect lower = speedRect()->rect();
    EXPECT_GT(lower.top(), upper.bottom());
    EXPECT_GT(lower.height(), plot.height() / 4);
    EXPECT_EQ(lower.left(), upper.left()); // one X pixel is one X value in both
    EXPECT_EQ(lower.right(), upper.right());
    EXPECT_EQ(tools().speedPlotRect(), lower);
    EXPECT_EQ(chart()->legend->itemCount(), legendItems); // kiru-view's legend names files
    EXPECT_EQ(speedRect()->axis(QCPAxis::atLeft)->label(), QStringLiteral("speed [distance/s]"));

    // The context menu names it with its key and shows it checked.
    QAction* item = nullptr;
    for (QAction* action : tools().contextMenu()->actions())
        if (action->text() == QStringLiteral("Speed plot"))
            item = action;
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isChecked());
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_V));

    keyOver(upper.center(), Qt::Key_V);
    settle();
    EXPECT_FALSE(tools().isSpeedShown());
    EXPECT_EQ(chart()->axisRectCount(), 1);
    EXPECT_EQ(chart()->plottableCount(), 3);
    EXPECT_EQ(chart()->axisRect()->rect(), plot);
    EXPECT_EQ(png(), before);
}

TEST_F(Speed, ItsPointsAreTheSpeedsOfTheRowsAndFollowNewReadings) {
    tools().setSpeedShown(true);
    settle();
    const auto check = [&] {
        const std::vector<double> expected = readingSpeeds({times, distances});
        const PointSeries& plotted =
            static_cast<SeriesPlottable*>(speedRect()->plottables().at(0))->points();
        ASSERT_EQ(plotted.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            ASSERT_EQ(plotted.at(k).x, static_cast<double>(k));
            if (std::isnan(expected[k]))
                ASSERT_TRUE(std::isnan(plotted.at(k).y)) << k;
            else
                ASSERT_DOUBLE_EQ(plotted.at(k).y, expected[k]) << k;
        }
    };
    check();
    // Steady 4 per 100 ms, no speed at the restart and across the pause.
    EXPECT_DOUBLE_EQ(tools().speedAt(0, 1 + 50), 40.0);
    EXPECT_DOUBLE_EQ(tools().speedAt(0, 1 + 150), -40.0);
    EXPECT_TRUE(std::isnan(tools().speedAt(0, 1 + 0)));
    EXPECT_TRUE(std::isnan(tools().speedAt(0, 1 + 700)));
    EXPECT_TRUE(std::isnan(tools().speedAt(0, 1 + 900)));
    for (int i = 0; i < 300; ++i)
        addReading();
    settle();
    check();
    // A new measurement starts the speed over.
    window.clearMeasurementSeries();
    times.clear();
    distances.clear();
    window.addStartPoint(0, 0);
    for (int i = 0; i < 5; ++i)
        addReading();
    settle();
    check();
}

TEST_F(Speed, ZoomPanAndFollowMoveBothPlots) {
    tools().setSpeedShown(true);
    settle();
    const auto same = [&] { return speedX()->range() == chart()->xAxis->range(); };
    EXPECT_TRUE(same());
    tools().zoomAt(chart()->axisRect()->rect().center(), 4, Qt::Horizontal);
    settle();
    EXPECT_TRUE(same());
    EXPECT_LT(chart()->xAxis->range().size(), 1000.0);
    // A right drag in the speed plot pans both along X and leaves the distances' Y alone.
    const QCPRange zoomed = chart()->xAxis->range();
    const QCPRange distances = chart()->yAxis->range();
    const QPoint from = speedRect()->rect().center();
    QTest::mousePress(chart(), Qt::RightButton, {}, from);
    QTest::mouseMove(chart(), from + QPoint(200, 0));
    QTest::mouseRelease(chart(), Qt::RightButton, {}, from + QPoint(200, 0));
    settle();
    EXPECT_LT(chart()->xAxis->range().lower, zoomed.lower);
    EXPECT_TRUE(same());
    EXPECT_EQ(chart()->yAxis->range(), distances);
    // The wheel over the speed plot zooms X alone, too.
    QWheelEvent wheel(QPointF(from), QPointF(chart()->mapToGlobal(from)), {}, QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart(), &wheel);
    settle();
    EXPECT_LT(chart()->xAxis->range().size(), zoomed.size());
    EXPECT_EQ(chart()->yAxis->range(), distances);
    EXPECT_TRUE(same());
    tools().setFollowing(true);
    for (int i = 0; i < 50; ++i)
        addReading();
    settle();
    EXPECT_TRUE(same());
    EXPECT_GE(speedX()->range().upper, 1249.0);
}

TEST_F(Speed, ReadoutStatisticsAndDifferenceBoxReadTheSpeed) {
    tools().setSpeedShown(true);
    tools().setStatisticsShown(true);
    settle();
    // Over the speed plot, at reading 150 (target moving back at 40 per s).
    const int x150 = static_cast<int>(std::lround(speedX()->coordToPixel(150)));
    const int y150 =
        static_cast<int>(std::lround(speedRect()->axis(QCPAxis::atLeft)->coordToPixel(-40.0)));
    QTest::mouseMove(chart(), QPoint(x150, y150));
    const std::optional<ChartTools::Readout> readout = tools().readout();
    ASSERT_TRUE(readout.has_value());
    EXPECT_TRUE(readout->onSpeedPlot);
    EXPECT_NEAR(readout->x, 150.0, 3.0);
    EXPECT_TRUE(tools().readoutText(*readout).contains(QStringLiteral("speed -40 per s")))
        << tools().readoutText(*readout).toStdString();

    // The statistics of the whole view: speeds of +-40 per s, none at the breaks.
    EXPECT_TRUE(
        tools().statisticsText().contains(QStringLiteral("speed  min -40   max 40   mean ")))
        << tools().statisticsText().toStdString();

    // A on reading 11, B on reading 190 (point = reading + 1, behind the start point): the
    // speeds from 11 to 190 are 90 at +40 and 90 at -40.
    ASSERT_TRUE(tools().placeCursor(ChartTools::Cursor::A, 0, 12));
    ASSERT_TRUE(tools().placeCursor(ChartTools::Cursor::B, 0, 191));
    settle();
    const QString box = tools().differenceText();
    EXPECT_TRUE(box.contains(QStringLiteral("speed A 40   B -40 per s"))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("speed A–B  min -40   max 40   mean 0 per s")))
        << box.toStdString();
    const QStringList table = tools().copyText().split(QLatin1Char('\n'));
    ASSERT_GE(table.size(), 2);
    const QStringList names = table[0].split(QLatin1Char('\t'));
    const QStringList values = table[1].split(QLatin1Char('\t'));
    ASSERT_EQ(names.size(), values.size());
    EXPECT_EQ(values[names.indexOf(QStringLiteral("speed mean"))], QStringLiteral("0"));

    // The cursors' lines reach down through the speed plot.
    auto* line = chart()->findChild<QWidget*>(QStringLiteral("cursorA"));
    ASSERT_NE(line, nullptr);
    EXPECT_LE(line->geometry().top(), chart()->axisRect()->rect().top());
    EXPECT_GE(line->geometry().bottom(), speedRect()->rect().bottom());

    // Hidden, the texts are those of a chart without it.
    tools().setSpeedShown(false);
    settle();
    EXPECT_FALSE(tools().statisticsText().contains(QStringLiteral("speed  ")));
    EXPECT_FALSE(tools().differenceText().contains(QStringLiteral("speed A")));
    EXPECT_FALSE(tools().copyText().contains(QStringLiteral("speed mean")));
}

// The picture holds both plots: the series' blue in the distance plot and in the speed
// plot, with a band of white between them, at the window's size and at a chosen one.
TEST_F(Speed, APictureHoldsBothPlots) {
    tools().setSpeedShown(true);
    settle();
    const QRect upper = chart()->axisRect()->rect();
    const QRect lower = speedRect()->rect();
    for (const QSize size : {QSize(), QSize(2400, 1600)}) {
        const QImage image = tools().picture(size);
        const double sx = image.width() / double(chart()->width());
        const double sy = image.height() / double(chart()->height());
        const auto blueRows = [&](int top, int bottom) {
            int rows = 0;
            for (int y = top; y < bottom; ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.blue() > 200 && c.red() < 80 && c.green() < 80) {
                        ++rows;
                        break;
                    }
                }
            }
            return rows;
        };
        if (size.isEmpty()) {
            EXPECT_GT(blueRows(upper.top(), upper.bottom()), upper.height() / 2);
            EXPECT_GT(blueRows(lower.top(), lower.bottom()), lower.height() / 3);
            EXPECT_EQ(
                blueRows(upper.bottom() + kPlotInnerMargin + 2, lower.top() - kPlotInnerMargin - 2),
                0);
        } else {
            // Laid out as 1200 x 800 and scaled: the plots stand in the same proportions.
            EXPECT_GT(blueRows(0, int(image.height() * 0.55)), 0);
            EXPECT_GT(blueRows(int(image.height() * 0.65), image.height()), 0);
            (void)sx;
            (void)sy;
        }
    }
}

} // namespace
} // namespace kiru
