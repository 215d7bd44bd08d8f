// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "device_manager.h"

#include <QProcess>

namespace kiru {

std::unique_ptr<DeviceManagerOpener> makeDeviceManagerOpener() {
    return std::make_unique<PortListOpener>();
}

void prepareDetachedStart(QProcess& /*process*/) {}

QString deviceManagerProblem() {
    return QString();
}

} // namespace kiru
