// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Driving modal boxes from tests: the box's own event loop runs the polling timer.

#include <QMessageBox>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace kiru::test {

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

// Once a modal widget shows (polled from a timer, so it also fires inside the widget's own
// event loop), calls act with it. Without one before the deadline, act is never called and
// the returned flag stays false.
std::shared_ptr<bool> whenModalShows(std::function<void(QWidget*)> act,
                                     std::chrono::milliseconds deadline = std::chrono::seconds(10));

// Records the next modal message box into seen and presses the given button in it.
std::shared_ptr<bool> answerNextBox(SeenBox& seen, QMessageBox::StandardButton answer,
                                    std::chrono::milliseconds deadline = std::chrono::seconds(10));

// Runs the event loop until condition holds or the deadline passes; returns condition().
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds deadline = std::chrono::seconds(10));

} // namespace kiru::test
