// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The serial ports present on this computer and what the system knows about each: the one
// port model behind the setup dialog's list and the help window's list.

#include <QList>
#include <QString>
#include <optional>

class QSerialPortInfo;

namespace kiru {

struct PortDescription {
    QString name;        // the port name, as the setup dialog stores it ("ttyUSB0", "COM4")
    QString description; // what the system calls the device, e.g. the USB product text
    QString manufacturer;
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
    QString serialNumber;

    friend bool operator==(const PortDescription&, const PortDescription&) = default;
};

// What the system knows about one port.
PortDescription describePort(const QSerialPortInfo& info);

// The ports the system lists as present now, in its order.
QList<PortDescription> presentPorts();

// The simulated sensor, offered by the setup dialog under the port name "SIM".
PortDescription simulatedPort();

// The ports the setup dialog offers: the present ones in the system's order, then the
// simulated sensor.
QList<PortDescription> portChoices();

// The one spelling of a USB device's identifiers: "VID:PID" as four upper-case hex digits
// each ("10C4:EA60", "0403:6001"); empty when either is unknown.
QString vendorProductText(const PortDescription& port);

// A short text saying what the port is, e.g. "FT232R USB UART, FTDI, 0403:6001, S/N A10K3";
// a manufacturer that repeats the description is said once; empty when nothing is known.
QString portSummary(const PortDescription& port);

} // namespace kiru
