// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "port_list.h"

#include "serial_settings.h"

#include <QSerialPortInfo>
#include <QStringList>

namespace kiru {

// Copies what the system reports about one port. The identifiers are set only when the system has
// them, so an unknown one stays nullopt and is never mistaken for a real value of 0.
PortDescription describePort(const QSerialPortInfo& info) {
    PortDescription port;
    port.name = info.portName();
    port.description = info.description();
    port.manufacturer = info.manufacturer();
    if (info.hasVendorIdentifier()) {
        port.vendorId = info.vendorIdentifier();
    }
    if (info.hasProductIdentifier()) {
        port.productId = info.productIdentifier();
    }
    port.serialNumber = info.serialNumber();
    return port;
}

QList<PortDescription> presentPorts() {
    QList<PortDescription> ports;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos) {
        ports.append(describePort(info));
    }
    return ports;
}

PortDescription simulatedPort() {
    PortDescription port;
    port.name = QLatin1String(simulatedPortName);
    port.description = QStringLiteral("Simulated sensor");
    return port;
}

QList<PortDescription> portChoices() {
    // The simulated sensor goes last, so each present port keeps the same position in presentPorts
    // and in portChoices.
    QList<PortDescription> ports = presentPorts();
    ports.append(simulatedPort());
    return ports;
}

QString vendorProductText(const PortDescription& port) {
    if (!port.vendorId || !port.productId) {
        return {};
    }
    // Pads each value to four hex digits and upper-cases them: 0x403 becomes "0403" and 0x10c4
    // becomes "10C4".
    const auto hex4 = [](quint16 value) {
        return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
    };
    return hex4(*port.vendorId) + QLatin1Char(':') + hex4(*port.productId);
}

QString portSummary(const PortDescription& port) {
    QStringList parts;
    if (!port.description.isEmpty()) {
        parts << port.description;
    }
    // A manufacturer equal to the description is left out, and an empty description puts the
    // manufacturer first. Parts are joined with ", ", so a port that has only a serial number
    // gives just "S/N " and that number.
    if (!port.manufacturer.isEmpty() && port.manufacturer != port.description) {
        parts << port.manufacturer;
    }
    const QString usbId = vendorProductText(port);
    if (!usbId.isEmpty()) {
        parts << usbId;
    }
    if (!port.serialNumber.isEmpty()) {
        parts << QStringLiteral("S/N ") + port.serialNumber;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace kiru
