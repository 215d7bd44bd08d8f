// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The station's chart replots only when what it shows changed: a reading outside a view of
// the user's own, or one arriving while the window is hidden or minimised, draws nothing;
// the window shown again draws once. Replots are counted through QCustomPlot's afterReplot.
#include "tests/support/wait.h"
#include "ui/graph/chart_tools.h"
#include "ui/graph/graph_window.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <functional>
#include <string>

namespace kiru {
namespace {

using test::waitFor;

void drainEvents() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

class ChartRepaints : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(1042, 454);
        window.show();
        ASSERT_TRUE(waitFor([&] { return window.chart()->width() == 992; }));
        connection =
            QObject::connect(window.chart(), &QCustomPlot::afterReplot, [this] { ++replots; });
        window.clearMeasurementSeries();
        window.clearMarkerSeries();
        window.addMarkerPoint(120, 1000);
        window.addStartPoint(0, 0);
        for (int x = 0; x < 200; ++x)
            window.addPoint(x, 100 + x);
        ASSERT_TRUE(waitFor([&] { return replots > 0; }));
        settle();
    }
    void TearDown() override { QObject::disconnect(connection); }

    // Until no replot waits for its frame, and the events it left are handled.
    void settle() {
        ASSERT_TRUE(waitFor([&] { return !window.isReplotPending(); }));
        drainEvents();
    }
    // One tick of the measurement: `count` readings in a burst after the newest one, then
    // the frame that follows. Returns the replots it made.
    int tick(int count = 5) {
        const int before = replots;
        for (int i = 0; i < count; ++i) {
            window.addPoint(next, 100 + next);
            ++next;
        }
        settle();
        return replots - before;
    }
    QPointF pixelOfX(double x) const {
        return {window.chart()->xAxis->coordToPixel(x),
                static_cast<double>(window.chart()->axisRect()->rect().center().y())};
    }

    GraphWindow window;
    QMetaObject::Connection connection;
    int replots = 0;
    int next = 200;
};

struct ViewCase {
    const char* name;
    std::function<void(ChartTools&, const std::function<QPointF(double)>&)> view;
    int firstTickReplots;
    int laterTickReplots;
    bool followsNewest; // the newest reading is the view's right edge after each tick
};

class ChartRepaintsInView : public ChartRepaints, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(ChartRepaintsInView, AReadingRepaintsOnlyWhereItShows) {
    ChartTools& tools = window.tools();
    GetParam().view(tools, [this](double x) { return pixelOfX(x); });
    settle();
    const QCPRange userView = window.chart()->xAxis->range();
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(tick(), round == 0 ? GetParam().firstTickReplots : GetParam().laterTickReplots)
            << "tick " << round;
        EXPECT_FALSE(window.isReplotPending());
        if (GetParam().followsNewest) {
            EXPECT_EQ(window.chart()->xAxis->range().upper, next - 1);
        }
    }
    if (tools.viewMode() == ChartTools::ViewMode::User) {
        EXPECT_EQ(window.chart()->xAxis->range(), userView); // the view stayed where it was
    }
}

INSTANTIATE_TEST_SUITE_P(
    Views, ChartRepaintsInView,
    ::testing::Values(
        ViewCase{"Automatic", [](ChartTools&, const auto&) {}, 1, 1, true},
        ViewCase{"Following", [](ChartTools& tools, const auto&) { tools.setFollowing(true); }, 1,
                 1, true},
        // Zoomed into older readings, not following: the new ones lie right of the view.
        ViewCase{"ZoomedIntoOlderReadings",
                 [](ChartTools& tools, const auto& pixelOf) {
                     tools.zoomAt(pixelOf(50), 4, Qt::Horizontal);
                 },
                 0, 0, false},
        // Zoomed with the newest reading on the view's right edge: the line to the next one
        // reaches into it; the later ones lie right of the view.
        ViewCase{"ZoomedOnTheNewestReading",
                 [](ChartTools& tools, const auto& pixelOf) {
                     tools.zoomAt(pixelOf(199), 2, Qt::Horizontal);
                 },
                 1, 0, false}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

// Hidden or minimised, the window draws nothing however many readings arrive; shown again,
// it draws them at once, in one replot.
struct HiddenCase {
    const char* name;
    std::function<void(GraphWindow&)> hide;
    std::function<void(GraphWindow&)> show;
};

class ChartRepaintsHidden : public ChartRepaints,
                            public ::testing::WithParamInterface<HiddenCase> {};

TEST_P(ChartRepaintsHidden, NoneWhileHiddenOneWhenShownAgain) {
    window.tools().setFollowing(true);
    settle();
    GetParam().hide(window);
    drainEvents();
    const int before = replots;
    for (int round = 0; round < 3; ++round)
        tick(50);
    EXPECT_EQ(replots, before);
    EXPECT_FALSE(window.isReplotPending());

    GetParam().show(window);
    ASSERT_TRUE(waitFor([&] { return replots > before; }));
    settle();
    EXPECT_EQ(replots, before + 1);
    EXPECT_EQ(window.chart()->xAxis->range().upper, next - 1); // the newest reading shown
    // Shown and up to date: nothing more until a reading comes.
    settle();
    EXPECT_EQ(replots, before + 1);
    EXPECT_EQ(tick(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ChartRepaintsHidden,
    ::testing::Values(
        HiddenCase{"Hidden", [](GraphWindow& w) { w.hide(); }, [](GraphWindow& w) { w.show(); }},
        HiddenCase{"Minimised", [](GraphWindow& w) { w.setWindowState(Qt::WindowMinimized); },
                   [](GraphWindow& w) { w.showGraph(); }}),
    [](const ::testing::TestParamInfo<HiddenCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kiru
