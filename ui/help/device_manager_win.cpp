// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "device_manager.h"

#include <QProcess>
#include <windows.h>

namespace kiru {

std::unique_ptr<DeviceManagerOpener> makeDeviceManagerOpener() {
    return std::make_unique<CommandInterpreterOpener>(std::make_unique<SystemProcessLauncher>());
}

void prepareDetachedStart(QProcess& process) {
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NEW_CONSOLE; });
}

} // namespace kiru
