// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Helpers for driving windows and their modal dialogs in offscreen tests and benchmarks.

#include <QObject>
#include <QPointF>
#include <QString>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

class QWidget;

namespace kiru::test {

// The named child; throws when there is none, so the test stops with a clear message.
template <class T> T* child(const QObject& parent, const char* name) {
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        throw std::runtime_error(std::string("no child named ") + name);
    }
    return found;
}

// From the next turn of the event loop on, offers every modal widget that shows up to
// `answer` until it returns true. Gives up after `timeoutMs`, rejecting whatever modal
// dialog is open so that the caller is not left waiting; `onTimeout` is then called.
void answerModal(std::function<bool(QWidget* modal)> answer, int timeoutMs = 10000,
                 std::function<void()> onTimeout = {});

// Answers the next port setup dialog with `device` as the port and OK (or Cancel).
void answerSetupDialog(const QString& device, bool confirm = true, int timeoutMs = 10000,
                       std::function<void()> onTimeout = {});

} // namespace kiru::test

// Readable values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QPointF& point, std::ostream* out) {
    *out << '(' << point.x() << ", " << point.y() << ')';
}
