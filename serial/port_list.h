// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The ports the setup dialog offers: what the system lists as present, and the simulated
// sensor.

#include <QList>
#include <QString>
#include <optional>

namespace kiru {

// What the system knows about a port.
struct PortFacts {
    QString product; // e.g. the USB product text
    QString manufacturer;
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
    QString serialNumber;
};

// A short text saying what the port is, e.g. "FT232R USB UART, FTDI, 0403:6001, S/N A10K3";
// empty when nothing is known.
QString describePort(const PortFacts& facts);

struct PortEntry {
    QString name; // the text stored as the device name
    QString description;

    friend bool operator==(const PortEntry&, const PortEntry&) = default;
};

// The ports the system lists as present now, in its order, then the simulated sensor.
QList<PortEntry> presentPorts();

} // namespace kiru
