// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Platform layer: what the system says about a device path without opening it.

#include <QSerialPort>
#include <QString>
#include <optional>

namespace kiru {

enum class OpenProblem {
    Missing,          // nothing at the path
    PermissionDenied, // the user may not open it
    Busy,             // another program holds it
    Other,            // anything else: the port class's own text says it
};

// Why opening the port at path failed; error is what the port class reported.
OpenProblem openProblemAt(const QString& path, QSerialPort::SerialPortError error);

// How the user gets permission to open serial ports, or an empty text where the system has no
// general rule.
QString permissionAdvice();

// The system's number of the device at path (on Unix the device node's number), or nullopt.
std::optional<quint64> deviceNumberAt(const QString& path);

} // namespace kiru
