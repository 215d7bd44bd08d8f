// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "window_driver.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <memory>

namespace kiru::test {

// The poll timer belongs to the application object, so it keeps firing every 5 ms inside the
// nested event loop that a modal exec() runs and outlives the calling scope; the clock is shared
// because the lambda holds copies.
void answerModal(std::function<bool(QWidget*)> answer, int timeoutMs,
                 std::function<void()> onTimeout) {
    auto* poll = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        // A refused modal stays open and is offered again on the next tick; once one is accepted,
        // the timer stops and is deleted later, since it cannot be deleted inside its own timeout.
        if (modal != nullptr && modal->isVisible() && answer(modal)) {
            poll->stop();
            poll->deleteLater();
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            poll->stop();
            poll->deleteLater();
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            }
            if (onTimeout) {
                onTimeout();
            }
        }
    });
    poll->start();
}

void answerSetupDialog(const QString& device, bool confirm, int timeoutMs,
                       std::function<void()> onTimeout) {
    answerModal(
        [=](QWidget* modal) {
            // Any modal without a portCombo child is refused, so a different box that shows first
            // is left alone.
            auto* port = modal->findChild<QComboBox*>(QStringLiteral("portCombo"));
            if (port == nullptr) {
                return false;
            }
            port->setEditText(device);
            const char* buttonName = confirm ? "okButton" : "cancelButton";
            modal->findChild<QPushButton*>(QString::fromLatin1(buttonName))->click();
            return true;
        },
        timeoutMs, std::move(onTimeout));
}

} // namespace kiru::test
