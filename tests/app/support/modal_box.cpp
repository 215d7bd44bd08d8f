// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "modal_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace kiru::test {

std::shared_ptr<bool> whenModalShows(std::function<void(QWidget*)> act,
                                     std::chrono::milliseconds deadline) {
    auto done = std::make_shared<bool>(false);
    auto* timer = new QTimer;
    const QDeadlineTimer until(deadline);
    QObject::connect(timer, &QTimer::timeout, [timer, done, until, act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            *done = true;
            act(modal);
        } else if (until.hasExpired()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(5);
    return done;
}

std::shared_ptr<bool> answerNextBox(SeenBox& seen, QMessageBox::StandardButton answer,
                                    std::chrono::milliseconds deadline) {
    return whenModalShows(
        [&seen, answer](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr) {
                return;
            }
            seen.shown = true;
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            seen.buttons = box->standardButtons();
            seen.defaultButton = box->standardButton(box->defaultButton());
            seen.escapeButton = box->standardButton(box->escapeButton());
            seen.staysOnTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            seen.applicationModal = box->windowModality() == Qt::ApplicationModal;
            if (QAbstractButton* button = box->button(answer)) {
                button->click();
            }
        },
        deadline);
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const QDeadlineTimer until(deadline);
    while (!condition() && !until.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return condition();
}

} // namespace kiru::test
