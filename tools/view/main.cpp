// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// kiru-view: shows data files written by the station or kiru-record in a chart window.
// Exit code 0 when every file was shown, 1 when a file could not be, 2 for a bad command line.

#include "core/command_line.h"
#include "tools/view/view_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <memory>

namespace {

// The help text as the other tools give it: the program's name alone in the usage line and
// a closing paragraph.
QString usage(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    text.replace(0, text.indexOf(QLatin1Char('\n')),
                 QStringLiteral("Usage: kiru-view [options] [FILE...]"));
    return text + QStringLiteral(
                      "\n"
                      "Files can also be opened with File > Open (Ctrl+O) or File > Open Recent, "
                      "or\n"
                      "dropped on the window; F5 reads every file again. Only regular files are "
                      "read.\n"
                      "The exit status is 0 when every file was shown, 1 when a file could not "
                      "be\n"
                      "shown or read again, and 2 for a bad command line.\n");
}

} // namespace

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
                       "series of its\nown, in the station's chart."));
    const QCommandLineOption help = parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption sensorTime(
        {QStringLiteral("t"), QStringLiteral("sensor-time")},
        QStringLiteral("Start with the sensor time on the X axis instead of the reading's "
                       "number (key T switches)."));
    parser.addOption(sensorTime);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Data files to show; more can be opened from "
                                                "the File menu or dropped on the window."),
                                 QStringLiteral("[FILE...]"));
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "kiru-view: %s\n\n%s", qPrintable(parser.errorText()),
                     qPrintable(usage(parser)));
        return 2;
    }
    if (parser.isSet(help)) {
        std::fputs(qPrintable(usage(parser)), stdout);
        return 0;
    }
    parser.process(*app); // --version and --help-all end here

    kiru::ViewWindow window;
    if (parser.isSet(sensorTime))
        window.setXAxis(kiru::XAxis::SensorTime);
    window.showMaximized();
    window.openFiles(parser.positionalArguments());
    const int status = QApplication::exec();
    return status != 0 ? status : window.problems().isEmpty() ? 0 : 1;
}
