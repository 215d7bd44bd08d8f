// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Markers on the station's chart: key M with the pointer over the chart and off it, the note
// field's Enter and Esc, the flags, the "Markers" menu, and Start forgetting them.
#include "tests/support/wait.h"
#include "ui/graph/chart_tools.h"
#include "ui/graph/graph_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <vector>

namespace kiru {
namespace {

// A shown graph window with 200 readings 0..199 (rows 1..200), sensor times 1000 + 10 x.
class Markers : public ::testing::Test {
public:
    void SetUp() override {
        window.resize(1042, 454);
        window.setSensorTimes([this] { return std::span<const std::int32_t>(times); });
        window.show();
        ASSERT_TRUE(test::waitFor([&] { return window.chart()->width() == 992; }));
        window.clearMeasurementSeries();
        window.addStartPoint(0, 0);
        for (int x = 0; x < 200; ++x) {
            times.push_back(1000 + 10 * x);
            window.addPoint(x, 300 + (x % 7) * 10);
        }
        chart()->replot();
        plot = chart()->axisRect()->rect();
    }

    QCustomPlot* chart() { return window.chart(); }
    ChartTools& tools() { return window.tools(); }
    QLineEdit* noteField() { return chart()->findChild<QLineEdit*>(QStringLiteral("markerNote")); }
    // The pixel of reading x (row x + 1).
    QPoint pixelOf(int x) {
        return {int(chart()->xAxis->coordToPixel(x)),
                int(chart()->yAxis->coordToPixel(300 + (x % 7) * 10))};
    }
    void pointAt(QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, chart()->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart(), &move);
        ASSERT_TRUE(test::waitFor([&] { return tools().readout().has_value(); }));
    }
    // Types the note's ASCII letters as keys; `inserted` (any text) goes in before them.
    void typeNote(const QString& text, Qt::Key end, const QString& inserted = {}) {
        ASSERT_TRUE(test::waitFor([&] { return noteField()->hasFocus(); }));
        noteField()->insert(inserted);
        QTest::keyClicks(noteField(), text);
        QTest::keyClick(noteField(), end);
    }
    std::vector<Marker> markers() { return tools().markers(0).markers(); }

    GraphWindow window;
    std::vector<std::int32_t> times;
    QRect plot;
};

TEST_F(Markers, KeyMMarksTheReadingUnderThePointerAndEnterKeepsTheNote) {
    QSignalSpy changed(&tools(), &ChartTools::markersChanged);
    pointAt(pixelOf(120) + QPoint(1, 2));
    QTest::keyClick(chart(), Qt::Key_M);
    ASSERT_TRUE(tools().isMarkerNoteOpen());
    ASSERT_TRUE(noteField()->isVisible());
    // The chart's own keys (F, M, Home) are letters of the note while it is typed.
    typeNote(QStringLiteral(" m F"), Qt::Key_Return, QStringLiteral("Föhn ∆"));
    EXPECT_FALSE(noteField()->isVisible());
    EXPECT_EQ(tools().viewMode(), ChartTools::ViewMode::Automatic);
    ASSERT_EQ(markers().size(), 1u);
    EXPECT_EQ(markers()[0], (Marker{121, 2200, "Föhn ∆ m F"}));
    EXPECT_EQ(changed.count(), 1);

    // The flag: a line in the flag's colour down the reading's column, its label at the top.
    chart()->replot();
    const QImage shot = window.grab().toImage();
    const QPoint offset = chart()->mapTo(&window, QPoint(0, 0));
    const int column = pixelOf(120).x() + offset.x();
    int flagPixels = 0;
    for (int y = plot.top(); y < plot.top() + 14; ++y)
        for (int x = column; x < column + 30; ++x)
            flagPixels += shot.pixelColor(x, y + offset.y()) == QColor(0xc0, 0x39, 0x2b);
    EXPECT_GT(flagPixels, 100);
}

TEST_F(Markers, EscCancelsTheNoteAndKeepsTheZoom) {
    QSignalSpy changed(&tools(), &ChartTools::markersChanged);
    QWheelEvent wheel(plot.center(), chart()->mapToGlobal(plot.center()), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart(), &wheel);
    ASSERT_EQ(tools().viewMode(), ChartTools::ViewMode::User);
    pointAt(plot.center());
    QTest::keyClick(chart(), Qt::Key_M);
    typeNote(QStringLiteral("not this"), Qt::Key_Escape);
    EXPECT_FALSE(tools().isMarkerNoteOpen());
    EXPECT_TRUE(markers().empty());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(tools().viewMode(), ChartTools::ViewMode::User); // Esc was the note's
}

// In the station, M marks the newest reading while the pointer is not over the chart, from
// the chart's window and from another window of the program alike.
TEST_F(Markers, OffTheChartMMarksTheNewestReading) {
    QTest::mouseMove(chart(), QPoint(-50, -50));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(chart(), &leave);
    QTest::keyClick(chart(), Qt::Key_M);
    typeNote(QStringLiteral("first"), Qt::Key_Enter);
    ASSERT_EQ(markers().size(), 1u);
    EXPECT_EQ(markers()[0], (Marker{200, 2990, "first"}));

    times.push_back(3000);
    window.addPoint(200, 310);
    QPushButton other(QStringLiteral("another window"));
    other.show();
    other.activateWindow();
    other.setFocus();
    ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == &other; }));
    QTest::keyClick(&other, Qt::Key_M);
    typeNote(QStringLiteral("second"), Qt::Key_Return);
    ASSERT_EQ(markers().size(), 2u);
    EXPECT_EQ(markers()[1], (Marker{201, 3000, "second"}));
}

TEST_F(Markers, TheMenuListsEditsMovesAndRemovesThem) {
    tools().setMarkers(0, {{11, 1100, "a"}, {51, 1500, ""}});
    pointAt(pixelOf(80));
    QMenu* menu = tools().contextMenu();
    QMenu* list = menu->findChild<QMenu*>(QStringLiteral("markersMenu"));
    ASSERT_NE(list, nullptr);
    QStringList titles;
    for (QAction* action : list->actions())
        titles << action->text().section(QLatin1Char('\t'), 0, 0);
    EXPECT_EQ(titles, (QStringList{"Add marker…", "", "a — reading 11", "#51 — reading 51"}));
    EXPECT_EQ(list->actions()[0]->shortcut(), QKeySequence(Qt::Key_M));

    auto act = [&](int marker, const QString& text) {
        QMenu* one = tools()
                         .contextMenu()
                         ->findChild<QMenu*>(QStringLiteral("markersMenu"))
                         ->actions()[2 + marker]
                         ->menu();
        for (QAction* action : one->actions())
            if (action->text().section(QLatin1Char('\t'), 0, 0) == text)
                return action->trigger();
        FAIL() << text.toStdString();
    };
    act(1, QStringLiteral("Move to the reading here"));
    EXPECT_EQ(markers()[1], (Marker{81, 1800, ""}));
    act(0, QStringLiteral("Edit note…"));
    ASSERT_TRUE(tools().isMarkerNoteOpen());
    EXPECT_EQ(noteField()->text(), QStringLiteral("a"));
    typeNote(QStringLiteral("b"), Qt::Key_Return); // the old text was selected: replaced
    EXPECT_EQ(markers()[0].note, "b");
    act(0, QStringLiteral("Go to"));
    EXPECT_EQ(tools().viewMode(), ChartTools::ViewMode::User);
    EXPECT_NEAR(chart()->xAxis->range().center(), 10.0, 1e-6);
    act(0, QStringLiteral("Remove"));
    EXPECT_EQ(markers(), (std::vector<Marker>{{81, 1800, ""}}));

    window.clearMeasurementSeries(); // Start, Clear GRAPH: the readings go, their markers too
    EXPECT_TRUE(markers().empty());
}

} // namespace
} // namespace kiru
