// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "device_manager.h"

#include <QDir>
#include <QProcess>
#include <array>
#include <shlwapi.h>
#include <windows.h>

namespace kiru {

std::unique_ptr<DeviceManagerOpener> makeDeviceManagerOpener() {
    return std::make_unique<CommandInterpreterOpener>(std::make_unique<SystemProcessLauncher>(),
                                                      deviceManagerProblem);
}

void prepareDetachedStart(QProcess& process) {
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NEW_CONSOLE; });
}

QString deviceManagerProblem() {
    const QString name = QStringLiteral("devmgmt.msc");
    const QStringList searchPath =
        qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    if (findCommandFile(name, QDir::currentPath(), searchPath).isEmpty()) {
        // Where Windows keeps it.
        std::array<wchar_t, MAX_PATH> system{};
        const UINT length = GetSystemDirectoryW(system.data(), static_cast<UINT>(system.size()));
        const QString folder = length > 0 && length < system.size()
                                   ? QString::fromWCharArray(system.data(), int(length))
                                   : QStringLiteral("the system folder");
        return QStringLiteral("%1 is missing (it is not on the search path either)")
            .arg(QDir::toNativeSeparators(QDir(folder).filePath(name)));
    }
    // The interpreter opens it with the program that Windows has for .msc files: the
    // Microsoft Management Console.
    std::array<wchar_t, 1024> program{};
    DWORD size = static_cast<DWORD>(program.size());
    if (AssocQueryStringW(ASSOCF_INIT_IGNOREUNKNOWN, ASSOCSTR_EXECUTABLE, L".msc", nullptr,
                          program.data(), &size) != S_OK) {
        return QStringLiteral("Windows has no program that opens .msc files (the Microsoft "
                              "Management Console, mmc.exe)");
    }
    return QString();
}

} // namespace kiru
