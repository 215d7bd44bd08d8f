// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// kiru-view: shows data files written by the station or kiru-record in a chart window.

#include "core/command_line.h"
#include "tools/view/view_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <memory>

int main(int argc, char* argv[]) {
    // --help and --version need no display: a console application object answers them.
    const std::unique_ptr<QCoreApplication> app =
        kiru::asksForHelpOrVersion(argc, argv) ? std::make_unique<QCoreApplication>(argc, argv)
                                               : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kiru-view"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KIRU_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows data files written by the KIRU station or kiru-record, each as a "
                       "series of its own, in the station's chart."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption sensorTime(
        {QStringLiteral("t"), QStringLiteral("sensor-time")},
        QStringLiteral("Start with the sensor time on the X axis instead of the reading's "
                       "number (key T switches)."));
    parser.addOption(sensorTime);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Data files to show; more can be dropped on the "
                                                "window."),
                                 QStringLiteral("[FILE...]"));
    parser.process(*app); // --help, --version and unknown options end here

    kiru::ViewWindow window;
    if (parser.isSet(sensorTime))
        window.setXAxis(kiru::XAxis::SensorTime);
    window.showMaximized();
    window.openFiles(parser.positionalArguments());
    const int status = QApplication::exec();
    return status != 0 ? status : window.problems().isEmpty() ? 0 : 1;
}
