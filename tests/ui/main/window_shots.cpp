// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Saves pictures of the station's four windows into a folder: the main window measuring
// from the simulated sensor, the port setup dialog, the graph window (also with its tools
// and with the cursors) and the help window.
// Run it on a real or virtual X display (scripts/screenshots uses xvfb-run).
#include "serial/serial_settings.h"
#include "tests/support/window_driver.h"
#include "ui/graph/chart_tools.h"
#include "ui/graph/graph_window.h"
#include "ui/help/help_window.h"
#include "ui/main/main_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <qcustomplot.h>

using namespace kiru;

namespace {

bool save(QWidget* window, const QDir& folder, const char* name) {
    const QString path = folder.filePath(QString::fromLatin1(name));
    const bool saved = window->grab().save(path);
    std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder.path()));
        return 1;
    }

    MainWindow window([](QWidget*) { return std::optional<QString>(); });
    GraphWindow graph;
    HelpWindow help;
    window.attachWindows(&graph, &help);
    window.show();

    int failures = 0;
    auto check = [&](bool saved) { failures += saved ? 0 : 1; };

    // The setup dialog, pictured and then answered with the simulated sensor.
    test::answerModal(
        [&](QWidget* modal) {
            auto* port = modal->findChild<QComboBox*>(QStringLiteral("portCombo"));
            if (port == nullptr) {
                return false;
            }
            port->setEditText(QString::fromLatin1(simulatedPortName));
            check(save(modal, folder, "setup_dialog.png"));
            modal->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            return true;
        },
        test::defaultDeadline, [&] { ++failures; });
    QTimer::singleShot(100, &window, [&] {
        test::child<QSlider>(window, "periodSlider")->setValue(20);
        test::child<QPushButton>(window, "portSetupButton")->click();
    });
    // A few seconds of readings, then the windows one after another.
    QTimer::singleShot(5000, &window, [&] {
        check(save(&window, folder, "main_window.png"));
        test::child<QPushButton>(window, "showGraphButton")->click();
    });
    QTimer::singleShot(6500, &window, [&] {
        check(save(&graph, folder, "graph_window.png"));
        // The chart tools: zoomed in by the wheel, the statistics of the view and the
        // readout at the cursor.
        QCustomPlot* chart = graph.chart();
        const QRect plot = chart->axisRect()->rect();
        const QPointF middle = plot.center();
        graph.tools().zoomAt(middle, 2, Qt::Horizontal);
        graph.tools().setStatisticsShown(true);
        chart->replot();
        const double x = std::round(chart->xAxis->pixelToCoord(middle.x() + plot.width() / 6));
        QMouseEvent move(QEvent::MouseMove, QPointF(chart->xAxis->coordToPixel(x), middle.y()),
                         chart->mapToGlobal(middle), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart, &move);
    });
    QTimer::singleShot(7200, &window, [&] {
        check(save(&graph, folder, "graph_tools.png"));
        // The cursors A and B on two readings of the zoomed view, with their difference
        // box; the readout gone with the pointer.
        QCustomPlot* chart = graph.chart();
        const QRect plot = chart->axisRect()->rect();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(chart, &leave);
        graph.tools().setStatisticsShown(false);
        graph.tools().placeCursorAt(ChartTools::Cursor::A,
                                    QPointF(plot.left() + plot.width() * 0.25, plot.center().y()));
        graph.tools().placeCursorAt(ChartTools::Cursor::B,
                                    QPointF(plot.left() + plot.width() * 0.7, plot.center().y()));
        chart->replot();
    });
    QTimer::singleShot(7800, &window, [&] {
        check(save(&graph, folder, "graph_cursors.png"));
        test::child<QAction>(window, "portHelpAction")->trigger();
    });
    QTimer::singleShot(8800, &window, [&] {
        check(save(&help, folder, "help_window.png"));
        app.quit();
    });
    app.exec();
    return failures == 0 ? 0 : 1;
}
