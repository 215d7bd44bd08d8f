// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The measuring station: creates the windows and runs until the main window is closed.
// Exit code 0 at a normal end and after Abort in the error box.

#include "session_recovery.h"
#include "station.h"
#include "ui/error/error_report.h"
#include "ui/error/station_application.h"

#include <QString>
#include <exception>
#include <memory>

int main(int argc, char** argv) {
    kiru::StationApplication app(argc, argv);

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
                               kiru::makeSaveFileDialogProvider());
    station->journalSessionsInto(sessions);
    return app.exec();
}
