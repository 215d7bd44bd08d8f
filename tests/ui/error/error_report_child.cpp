// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// A small program that meets errors the way the station does, for the tests that must see
// the program end. Prints what it went through; the mode is the first argument:
//   abort         one error, the user chooses Abort
//   abort-nested  an error while another modal dialog runs its own loop, then Abort
//   second-error  a second timer fails while the first one's box is open (a timer does not
//                 re-enter its own handler, so the second error needs another source)

#include "ui/error/error_report.h"
#include "ui/error/station_application.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

int boxesShown = 0;

// Counts the error boxes as they show.
class BoxCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr) {
            ++boxesShown;
        }
        return false;
    }
};

// The stand-in for the always-on-top main window; says when it is destroyed.
class TopWindow : public QWidget {
public:
    TopWindow() { setWindowFlag(Qt::WindowStaysOnTopHint, true); }
    ~TopWindow() override {
        std::printf("window destroyed\n");
        std::fflush(stdout);
    }
};

// Presses Abort in the first error box that shows.
void abortFirstBox() {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box != nullptr && box->isVisible()) {
                poll->stop();
                poll->deleteLater();
                box->button(QMessageBox::Abort)->click();
                return;
            }
        }
    });
    poll->start(5);
}

} // namespace

int main(int argc, char** argv) {
    kiru::StationApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    BoxCounter counter;
    app.installEventFilter(&counter);

    // Never hang a test run.
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [] { std::_Exit(3); });
    watchdog.start(15000);

    int result = 0;
    {
        TopWindow window;
        window.show();

        QTimer failing;
        QObject::connect(&failing, &QTimer::timeout,
                         kiru::guarded([] { throw std::runtime_error("Simulated failure"); }));

        if (mode == QLatin1String("abort")) {
            abortFirstBox();
            failing.setSingleShot(true);
            failing.start(0);
        } else if (mode == QLatin1String("abort-nested")) {
            QTimer::singleShot(0, &window, kiru::guarded([&window, &failing] {
                                   QDialog dialog(&window);
                                   abortFirstBox();
                                   failing.setSingleShot(true);
                                   failing.start(20);
                                   dialog.exec();
                                   std::printf("nested dialog returned\n");
                               }));
        } else if (mode == QLatin1String("second-error")) {
            failing.setSingleShot(true);
            failing.start(0);
            auto* second = new QTimer(&window);
            QObject::connect(second, &QTimer::timeout,
                             kiru::guarded([] { throw std::runtime_error("Second failure"); }));
            second->start(50);
        } else {
            std::fprintf(stderr, "unknown mode\n");
            return 2;
        }
        result = app.exec();
        std::printf("event loop returned %d\n", result);
    }
    std::printf("boxes=%d\n", boxesShown);
    return result;
}
