// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/error/station_application.h"

#include "ui/error/error_report.h"

namespace kiru {

StationApplication::StationApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool StationApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    ErrorReport::guard([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace kiru
