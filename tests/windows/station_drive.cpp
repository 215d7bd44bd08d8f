// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// kiru-station-drive: works the station's windows the way a user does and saves pictures of
// them; scripts/test-windows runs it under Wine.
//   kiru-station-drive <picture folder> <data file>
// Steps: the main window shows; the setup dialog is answered with the simulated sensor;
// readings arrive; the graph window shows; measuring stops and Save writes <data file>
// (the save dialog's answer is given); the help window shows and its button opens the
// system's device list (on Windows: cmd.exe /k devmgmt.msc). One line per step on stdout,
// "FAILED" on the lines of the steps that failed; exit code 0 when none did.
#include "serial/serial_settings.h"
#include "tests/support/wait.h"
#include "tests/support/window_driver.h"
#include "ui/graph/graph_window.h"
#include "ui/help/help_window.h"
#include "ui/main/main_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <qcustomplot.h>

using namespace kiru;

namespace {

int failures = 0;

void report(bool ok, const QString& what) {
    std::printf("%s %s\n", ok ? "ok" : "FAILED", qPrintable(what));
    std::fflush(stdout);
    failures += ok ? 0 : 1;
}

bool shown(const QWidget& window) {
    return window.isVisible() && window.windowHandle() != nullptr &&
           window.windowHandle()->isExposed();
}

void picture(QWidget& window, const QDir& folder, const char* name) {
    const QString path = folder.filePath(QString::fromLatin1(name));
    report(window.grab().save(path), QStringLiteral("picture %1").arg(path));
}

QString describe(const QRect& r) {
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: kiru-station-drive <picture folder> <data file>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QString dataFile = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder.path()));
        return 1;
    }
    // Whatever blocks, the run ends.
    QTimer::singleShot(180'000, &app, [] {
        report(false, QStringLiteral("the run ended within 180 s"));
        std::fflush(stdout);
        std::_Exit(1);
    });

    MainWindow window([dataFile](QWidget*) { return std::optional<QString>(dataFile); });
    GraphWindow graph;
    HelpWindow help;
    graph.setAttribute(Qt::WA_QuitOnClose, false);
    help.setAttribute(Qt::WA_QuitOnClose, false);
    window.attachWindows(&graph, &help);
    window.show();

    report(test::waitFor([&] { return shown(window); }, std::chrono::seconds(30)),
           QStringLiteral("main window shown"));
    report(window.windowTitle() == QLatin1String("KIRU "),
           QStringLiteral("main window title \"%1\"").arg(window.windowTitle()));
    // The panel keeps its designed size; the menu bar above it takes what the style needs.
    const QSize panel = test::child<QWidget>(window, "panel")->size();
    report(panel == QSize(365, 288),
           QStringLiteral("main window panel %1x%2 (designed 365x288); frame %3, client %4")
               .arg(panel.width())
               .arg(panel.height())
               .arg(describe(window.frameGeometry()), describe(window.geometry())));

    // The setup dialog: pictured, then answered with the simulated sensor.
    bool answered = false;
    test::answerModal(
        [&](QWidget* modal) {
            auto* port = modal->findChild<QComboBox*>(QStringLiteral("portCombo"));
            if (port == nullptr || !shown(*modal)) {
                return false;
            }
            port->setEditText(QString::fromLatin1(simulatedPortName));
            picture(*modal, folder, "setup_dialog.png");
            modal->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            answered = true;
            return true;
        },
        std::chrono::seconds(30));
    test::child<QSlider>(window, "periodSlider")->setValue(20);
    test::child<QPushButton>(window, "portSetupButton")->click();
    report(answered, QStringLiteral("setup dialog answered with SIM"));

    // Readings arrive: the distance field changes.
    auto* distance = test::child<QLineEdit>(window, "distanceEdit");
    QSet<QString> distances;
    const bool arrived = test::waitFor(
        [&] {
            distances.insert(distance->text());
            return distances.size() >= 6;
        },
        std::chrono::seconds(30));
    report(arrived, QStringLiteral("readings arrive (%1 distances seen)").arg(distances.size()));
    picture(window, folder, "main_window.png");

    test::child<QPushButton>(window, "showGraphButton")->click();
    report(test::waitFor([&] { return shown(graph); }, std::chrono::seconds(30)),
           QStringLiteral("graph window shown"));
    // A few more points drawn.
    int replots = 0;
    QObject::connect(graph.chart(), &QCustomPlot::afterReplot, &graph, [&replots] { ++replots; });
    test::waitFor([&replots] { return replots >= 3; }, std::chrono::seconds(30));
    picture(graph, folder, "graph_window.png");

    // Stop, then save.
    test::child<QPushButton>(window, "startStopButton")->click();
    QFile::remove(dataFile);
    test::child<QPushButton>(window, "saveButton")->click();
    report(test::waitFor([&] { return QFileInfo(dataFile).size() > 0; }, std::chrono::seconds(30)),
           QStringLiteral("Save wrote %1").arg(dataFile));

    test::child<QAction>(window, "portHelpAction")->trigger();
    report(test::waitFor([&] { return shown(help); }, std::chrono::seconds(30)),
           QStringLiteral("help window shown"));
    picture(help, folder, "help_window.png");
    test::child<QPushButton>(help, "openDeviceManagerButton")->click();
    report(true, QStringLiteral("device list button clicked"));

    window.close();
    return failures == 0 ? 0 : 1;
}
