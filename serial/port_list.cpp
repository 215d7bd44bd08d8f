// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "port_list.h"

#include "serial_settings.h"

#include <QSerialPortInfo>
#include <QStringList>

namespace kiru {

QString describePort(const PortFacts& facts) {
    QStringList parts;
    if (!facts.product.isEmpty()) {
        parts << facts.product;
    }
    if (!facts.manufacturer.isEmpty() && facts.manufacturer != facts.product) {
        parts << facts.manufacturer;
    }
    if (facts.vendorId && facts.productId) {
        parts << QStringLiteral("%1:%2")
                     .arg(*facts.vendorId, 4, 16, QLatin1Char('0'))
                     .arg(*facts.productId, 4, 16, QLatin1Char('0'));
    }
    if (!facts.serialNumber.isEmpty()) {
        parts << QStringLiteral("S/N ") + facts.serialNumber;
    }
    return parts.join(QStringLiteral(", "));
}

QList<PortEntry> presentPorts() {
    QList<PortEntry> entries;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports) {
        PortFacts facts{info.description(), info.manufacturer(), std::nullopt, std::nullopt,
                        info.serialNumber()};
        if (info.hasVendorIdentifier() && info.hasProductIdentifier()) {
            facts.vendorId = info.vendorIdentifier();
            facts.productId = info.productIdentifier();
        }
        entries.append({info.portName(), describePort(facts)});
    }
    entries.append({QLatin1String(simulatedPortName), QStringLiteral("Simulated sensor")});
    return entries;
}

} // namespace kiru
