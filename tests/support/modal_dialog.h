// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Answering modal dialogs from tests. A modal dialog runs its own event loop, so the test
// arms an answer before the code under test opens the dialog; a polling timer then offers
// the dialog to the answer from inside that loop.

#include "tests/support/wait.h"

#include <QMessageBox>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class QWidget;

namespace kiru::test {

// From the next turn of the event loop on, offers every visible modal widget to `answer`
// until it returns true; the returned flag then turns true. At the deadline it gives up,
// rejects whatever modal dialog is open so that the caller is not left waiting, and calls
// `onTimeout`.
std::shared_ptr<bool> answerModal(std::function<bool(QWidget* modal)> answer,
                                  std::chrono::milliseconds deadline = defaultDeadline,
                                  std::function<void()> onTimeout = {});

// What a test saw of a message box.
struct SeenBox {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
    bool staysOnTop = false;
    bool applicationModal = false;
};

// Records the next modal message box into `seen` and presses `button` in it.
std::shared_ptr<bool> answerNextBox(SeenBox& seen, QMessageBox::StandardButton button,
                                    std::chrono::milliseconds deadline = defaultDeadline);

// Answers the next port setup dialog with `device` as the port and OK (or Cancel).
std::shared_ptr<bool> answerSetupDialog(const QString& device, bool confirm = true,
                                        std::chrono::milliseconds deadline = defaultDeadline,
                                        std::function<void()> onTimeout = {});

} // namespace kiru::test
