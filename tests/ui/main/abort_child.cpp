// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The control panel on a full disk, ended with Abort: a program of its own, for the test that
// must see the program end (Abort ends it). Journals into the folder of the first argument,
// saves to the second, and once the journal fails and at least as many readings as the third
// argument are stored, clicks Save and answers the error box with Abort. Prints the text of
// each box it saw and, at the end, the event loop's result and the readings stored; a fourth
// argument names a picture of the last box to save.

#include "tests/support/modal_dialog.h"
#include "tests/support/window_driver.h"
#include "ui/error/station_application.h"
#include "ui/main/main_window.h"
#include "measurement/measurement_controller.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

void say(const char* what, const QString& text) {
    std::printf("%s: %s\n", what, text.toLocal8Bit().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    kiru::StationApplication app(argc, argv);
    if (argc < 4) {
        return 2;
    }
    const QString sessions = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    const qint64 readings = QString::fromLocal8Bit(argv[3]).toLongLong();
    const QString picture = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();

    // Never hang a test run.
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [] { std::_Exit(3); });
    watchdog.start(60000);

    kiru::MainWindow window([&](QWidget*) { return std::optional<QString>(output); });
    window.setSessionFolder(sessions);
    window.show();
    kiru::test::child<QSlider>(window, "periodSlider")->setValue(20);
    kiru::test::answerSetupDialog(QStringLiteral("SIM"));
    kiru::test::child<QPushButton>(window, "portSetupButton")->click();
    auto* measurement = window.findChild<kiru::MeasurementController*>();

    // The boxes as a user answers them: the save's error with Abort, what follows with OK.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        if (QAbstractButton* abort = box->button(QMessageBox::Abort)) {
            say("error", box->text());
            abort->click();
        } else {
            const bool kept = box->objectName() == QLatin1String("abortKeptBox");
            say(kept ? "kept" : "box", box->text());
            if (kept && !picture.isEmpty()) {
                box->grab().save(picture); // to look at the box as a user sees it
            }
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start(10);

    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, [&] {
        if (measurement->journalState().failing &&
            static_cast<qint64>(measurement->store().storedCount()) >= readings) {
            ready.stop();
            kiru::test::child<QPushButton>(window, "saveButton")->click();
        }
    });
    ready.start(20);

    const int result = app.exec();
    std::printf("ended: %d stored: %zu\n", result, measurement->store().storedCount());
    std::fflush(stdout);
    return result;
}
