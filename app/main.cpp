// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The measuring station: creates the windows and runs until the main window is closed.
// Exit code 0 at a normal end and after Abort in the error box, 1 when the windows cannot be
// made, 2 for a bad command line.

#include "core/command_line.h"
#include "session_recovery.h"
#include "station.h"
#include "ui/error/error_report.h"
#include "ui/error/station_application.h"
#include "ui/file_dialog/on_top_windows.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

void describeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Measuring station for the KIRU distance sensor: reads its frames from a "
                       "serial port, shows, plots and saves the readings.\nThe port is chosen "
                       "in the window; the port name SIM is a simulated sensor.\nThe standard "
                       "options of the Qt toolkit (-platform, -style, ...) are accepted too."));
    parser.addHelpOption();
    parser.addVersionOption();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("kiru-station"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KIRU_VERSION));
    if (kiru::asksForHelpOrVersion(argc, argv)) { // works without a display
        QCoreApplication console(argc, argv);
        QCommandLineParser parser;
        describeOptions(parser);
        parser.process(console); // prints the text and ends the program
        return 0;
    }

    kiru::StationApplication app(argc, argv); // takes the toolkit's own options away
    // No dialog opens under the always-on-top panel, and each gives the keyboard back.
    kiru::DialogsAboveOnTopWindows dialogs;
    app.installEventFilter(&dialogs);
    QCommandLineParser parser;
    describeOptions(parser);
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "kiru-station: %s\nTry 'kiru-station --help' for more information.\n",
                     qPrintable(parser.errorText()));
        return 2;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr,
                     "kiru-station: unexpected argument '%s'\nTry 'kiru-station --help' for "
                     "more information.\n",
                     qPrintable(parser.positionalArguments().front()));
        return 2;
    }

    std::unique_ptr<kiru::Station> station;
    try {
        station = std::make_unique<kiru::Station>();
    } catch (const std::exception& error) {
        // Without its windows the program cannot go on, whatever the answer.
        kiru::ErrorReport::report(QString::fromUtf8(error.what()));
        return 1;
    }
    station->show();
    // A measurement that a crash, a kill or a power cut interrupted is offered back first.
    const QString sessions = kiru::sessionFolder();
    kiru::offerUnsavedSessions(sessions, station->mainWindow(), kiru::recoveryQuestionBox(),
                               kiru::makeSaveFileDialogProvider(), kiru::discardConfirmationBox());
    station->journalSessionsInto(sessions);
    return app.exec();
}
