// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The chart's keys while the always-on-top control panel has the keyboard focus, and the
// click that activates the graph window: a zoom made with the wheel survives both.
#include "tests/support/modal_dialog.h"
#include "tests/support/wait.h"
#include "tests/support/window_driver.h"
#include "ui/graph/chart_tools.h"
#include "ui/graph/graph_window.h"
#include "ui/help/help_window.h"
#include "ui/main/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <qcustomplot.h>

namespace kiru {
namespace {

using Mode = ChartTools::ViewMode;

class ChartKeys : public ::testing::Test {
protected:
    void SetUp() override {
        panel.attachWindows(&graph, &help);
        graph.resize(1042, 454);
        graph.showGraph();
        graph.clearMeasurementSeries();
        graph.addStartPoint(0, 0);
        for (int x = 0; x < 500; ++x)
            graph.addPoint(x, 100 + (x * 37) % 800);
        panel.show();
        activate(&panel);
        field = test::child<QLineEdit>(panel, "distanceEdit");
        field->setFocus();
        field->selectAll();
        ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == field; }));
        chart()->replot();
    }

    QCustomPlot* chart() { return graph.chart(); }
    ChartTools& tools() { return graph.tools(); }
    QPoint middle() { return chart()->axisRect()->rect().center(); }
    void activate(QWidget* window) {
        window->activateWindow();
        ASSERT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == window; }));
    }
    void wheelZoom() {
        QWheelEvent event(middle(), chart()->mapToGlobal(middle()), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart(), &event);
        ASSERT_EQ(tools().viewMode(), Mode::User);
    }
    // The key as the focused panel field gets it (after the shortcut check of a real key).
    void pressOnPanel(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(field, key, modifiers);
    }

    GraphWindow graph;
    HelpWindow help;
    MainWindow panel{[](QWidget*) { return std::optional<QString>(); }};
    QLineEdit* field = nullptr;
};

// With the pointer over the chart, Home, Esc and F act on it, Ctrl+C copies the chart and
// Ctrl+S asks where to save it, while the panel keeps the keyboard focus throughout.
TEST_F(ChartKeys, ReachTheChartWhileThePanelHasTheFocus) {
    wheelZoom();
    QTest::mouseMove(chart(), middle() + QPoint(20, 10));
    ASSERT_TRUE(chart()->underMouse());

    struct Step {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Mode before, after;
    };
    for (const Step& s :
         {Step{"F follows", Qt::Key_F, Qt::NoModifier, Mode::User, Mode::Following},
          Step{"Home shows all", Qt::Key_Home, Qt::NoModifier, Mode::Following, Mode::Automatic},
          Step{"Esc shows all", Qt::Key_Escape, Qt::NoModifier, Mode::User, Mode::Automatic}}) {
        SCOPED_TRACE(s.name);
        if (s.before == Mode::User)
            wheelZoom();
        ASSERT_EQ(tools().viewMode(), s.before);
        pressOnPanel(s.key, s.modifiers);
        EXPECT_EQ(tools().viewMode(), s.after);
        EXPECT_EQ(QApplication::focusWidget(), field);
    }

    wheelZoom();
    QApplication::clipboard()->clear();
    pressOnPanel(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->image().size(), chart()->size());
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());

    bool asked = false;
    test::answerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (dialog == nullptr ||
            dialog->windowTitle() != QStringLiteral("Save the chart as an image"))
            return false;
        asked = true;
        dialog->reject();
        return true;
    });
    pressOnPanel(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(test::waitFor([&] { return asked; }));
    // The zoom has survived every key but Home and Esc.
    EXPECT_EQ(tools().viewMode(), Mode::User);
}

// With the pointer off the chart (over the panel), the panel's keys are its own: Ctrl+C
// copies the selected text of the field, and the chart's view stays as it is.
TEST_F(ChartKeys, StayWithThePanelWhenThePointerIsElsewhere) {
    wheelZoom();
    QTest::mouseMove(chart(), middle());
    // Over to the panel: the window system tells the chart that the pointer left it.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(chart(), &leave);
    QTest::mouseMove(field, QPoint(3, 3));
    QApplication::clipboard()->clear();
    pressOnPanel(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), field->text());
    for (const Qt::Key key : {Qt::Key_Home, Qt::Key_Escape, Qt::Key_F})
        pressOnPanel(key);
    EXPECT_EQ(tools().viewMode(), Mode::User);
}

// The click that brings the graph window to the front is no gesture: it keeps the zoom,
// whether the press comes before the window is active or just after. The next click is
// one, and shows everything again.
TEST_F(ChartKeys, ActivationClickKeepsTheZoom) {
    const QPoint at = middle() + QPoint(30, 20);
    struct Case {
        const char* name;
        bool activatedBeforeThePress;
    };
    for (const Case& c : {Case{"press on the inactive window", false},
                          Case{"window activated, then the press", true}}) {
        SCOPED_TRACE(c.name);
        activate(&panel);
        wheelZoom();
        QTest::mouseMove(chart(), at);
        if (c.activatedBeforeThePress)
            activate(&graph);
        else
            ASSERT_FALSE(graph.isActiveWindow());
        QTest::mouseClick(chart(), Qt::LeftButton, {}, at);
        EXPECT_EQ(tools().viewMode(), Mode::User);
        if (!c.activatedBeforeThePress)
            activate(&graph); // as the window system does after that click
        QTest::mouseMove(chart(), at + QPoint(15, 5));
        QTest::mouseClick(chart(), Qt::LeftButton, {}, at + QPoint(15, 5));
        EXPECT_EQ(tools().viewMode(), Mode::Automatic);
    }
}

} // namespace
} // namespace kiru
