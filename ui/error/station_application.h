// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The application object of the station: no exception ever crosses its event loop.

#include <QApplication>

namespace kiru {

class StationApplication : public QApplication {
    Q_OBJECT
public:
    StationApplication(int& argc, char** argv);

    // Delivers the event; an exception that leaves a handler is shown by the error report
    // instead of unwinding through the toolkit.
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace kiru
