// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Line settings of the serial link and the rule that turns a port name into a device path.

#include <QSerialPort>
#include <QString>
#include <QStringList>

namespace kiru {

struct SerialSettings {
    QString device = QStringLiteral("COM1");
    qint32 baudRate = 115200;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::FlowControl flowControl = QSerialPort::HardwareControl;

    friend bool operator==(const SerialSettings&, const SerialSettings&) = default;
};

// The 18 baud rates offered, in the order the setup dialog lists them.
const QList<qint32>& supportedBaudRates();

enum class PathStyle { Windows, Posix };

// Device path for a port name. Windows: "COMn" (any case, n != 0, leading zeros allowed), also
// given as a device path "\\.\COMn", -> "\\.\COMn"; another name as it is. POSIX: "COMn"
// -> "/dev/ttyS{n-1}"; another name without "/" -> "/dev/" + name; a name with "/" as it is.
QString devicePathFor(const QString& device, PathStyle style);
// The style of the system the program runs on.
QString devicePathFor(const QString& device);

// The name of the in-process simulated sensor port.
inline constexpr const char* simulatedPortName = "SIM";

} // namespace kiru
