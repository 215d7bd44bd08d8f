// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "tests/support/modal_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace kiru::test {

std::shared_ptr<bool> answerModal(std::function<bool(QWidget*)> answer,
                                  std::chrono::milliseconds deadline,
                                  std::function<void()> onTimeout) {
    auto done = std::make_shared<bool>(false);
    auto* poll = new QTimer(qApp);
    const QDeadlineTimer until(deadline);
    QObject::connect(
        poll, &QTimer::timeout, poll,
        [poll, done, until, answer = std::move(answer), onTimeout = std::move(onTimeout)] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && modal->isVisible() && answer(modal)) {
                poll->stop();
                poll->deleteLater();
                *done = true;
                return;
            }
            if (until.hasExpired()) {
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
    poll->start(5);
    return done;
}

std::shared_ptr<bool> answerNextBox(SeenBox& seen, QMessageBox::StandardButton button,
                                    std::chrono::milliseconds deadline) {
    return answerModal(
        [&seen, button](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr) {
                return false;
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
            if (QAbstractButton* pressed = box->button(button)) {
                pressed->click();
            }
            return true;
        },
        deadline);
}

std::shared_ptr<bool> answerSetupDialog(const QString& device, bool confirm,
                                        std::chrono::milliseconds deadline,
                                        std::function<void()> onTimeout) {
    return answerModal(
        [device, confirm](QWidget* modal) {
            auto* port = modal->findChild<QComboBox*>(QStringLiteral("portCombo"));
            if (port == nullptr) {
                return false;
            }
            port->setEditText(device);
            const char* buttonName = confirm ? "okButton" : "cancelButton";
            modal->findChild<QPushButton*>(QString::fromLatin1(buttonName))->click();
            return true;
        },
        deadline, std::move(onTimeout));
}

} // namespace kiru::test
