// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "device_access.h"

namespace kiru {

OpenProblem openProblemAt(const QString&, QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return OpenProblem::Missing;
    case QSerialPort::PermissionError:
        return OpenProblem::Busy; // a COM port opened elsewhere answers "access denied"
    default:
        return OpenProblem::Other;
    }
}

QString permissionAdvice() {
    return {};
}

std::optional<quint64> deviceNumberAt(const QString&) {
    return std::nullopt; // the USB identity is all Windows tells
}

} // namespace kiru
