// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "tests/support/wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <thread>

namespace kiru::test {

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline,
             Events events) {
    const QDeadlineTimer until(deadline);
    for (;;) {
        if (condition()) {
            return true;
        }
        if (until.hasExpired()) {
            return false;
        }
        if (events == Events::Process) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // processEvents returns at once when nothing is pending: poll, do not spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace kiru::test
