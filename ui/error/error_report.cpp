// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/error/error_report.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>
#include <cstdio>

namespace kiru {

namespace {

enum class ReportState {
    Idle,    // no box open
    BoxOpen, // a box waits for the user
    Ending,  // Abort was chosen or a second error came: the program is on its way out
};

ReportState state = ReportState::Idle;
std::function<QString()> beforeAbort;

// Ends the program with exit code 0 the usual way: every event loop, nested ones included,
// returns, so main() returns and the windows with their components are destroyed.
void endProgram() {
    state = ReportState::Ending;
    QCoreApplication::exit(0);
}

QString applicationTitle() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

// A grab would keep the mouse or the keyboard away from the box.
void releaseGrabs() {
    if (QWidget* grabber = QWidget::mouseGrabber()) {
        grabber->releaseMouse();
    }
    if (QWidget* grabber = QWidget::keyboardGrabber()) {
        grabber->releaseKeyboard();
    }
}

} // namespace

void ErrorReport::setBeforeAbort(std::function<QString()> keep) {
    beforeAbort = std::move(keep);
}

QString ErrorReport::boxText(const QString& message) {
    QString text = message;
    if (!text.endsWith(QLatin1Char('.'))) {
        text += QLatin1Char('.');
    }
    return text + QStringLiteral("\n\nPress OK to ignore and risk data corruption.\n"
                                 "Press Abort to kill the program.");
}

void ErrorReport::report(const QString& message) {
    switch (state) {
    case ReportState::Ending:
        return; // already on the way out: nothing more to show
    case ReportState::BoxOpen:
        endProgram(); // an error while the box is open: end at once, no second box
        return;
    case ReportState::Idle:
        break;
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        // No widgets to show a box with: say it on the error stream and end.
        std::fprintf(stderr, "%s\n", qPrintable(boxText(message)));
        endProgram();
        return;
    }

    state = ReportState::BoxOpen;
    releaseGrabs();
    // The main window stays on top of all others; the box stays on top as well and, being
    // shown later, comes in front of it, so it is never hidden behind the main window.
    QMessageBox box(QMessageBox::Critical, applicationTitle(), boxText(message),
                    QMessageBox::Ok | QMessageBox::Abort);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();

    if (state == ReportState::Ending) {
        return; // a second error ended the program while the box was open
    }
    if (box.clickedButton() == box.button(QMessageBox::Abort)) {
        state = ReportState::Ending;
        if (beforeAbort) {
            if (const QString kept = beforeAbort(); !kept.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(kept));
                QMessageBox said(QMessageBox::Information, applicationTitle(), kept,
                                 QMessageBox::Ok);
                said.setObjectName(QStringLiteral("abortKeptBox"));
                said.setWindowModality(Qt::ApplicationModal);
                said.setWindowFlag(Qt::WindowStaysOnTopHint, true);
                said.setTextFormat(Qt::PlainText);
                said.exec();
            }
        }
        endProgram();
        return;
    }
    state = ReportState::Idle;
}

} // namespace kiru
