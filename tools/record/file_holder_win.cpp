// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "file_holder.h"

#include <QDir>
#include <vector>
#include <windows.h>

#include <restartmanager.h> // after windows.h, whose types it uses

namespace kiru {

QString fileHolder(const QString& path) {
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (RmStartSession(&session, 0, key) != ERROR_SUCCESS) {
        return {};
    }
    QString holder;
    const std::wstring name = QDir::toNativeSeparators(QDir::cleanPath(path)).toStdWString();
    LPCWSTR names[] = {name.c_str()};
    if (RmRegisterResources(session, 1, names, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
        std::vector<RM_PROCESS_INFO> processes(4);
        UINT needed = 0;
        auto count = static_cast<UINT>(processes.size());
        DWORD reasons = 0;
        DWORD result = RmGetList(session, &needed, &count, processes.data(), &reasons);
        if (result == ERROR_MORE_DATA) {
            processes.resize(needed);
            count = needed;
            result = RmGetList(session, &needed, &count, processes.data(), &reasons);
        }
        const DWORD self = GetCurrentProcessId();
        for (UINT i = 0; result == ERROR_SUCCESS && i < count; ++i) {
            const RM_PROCESS_INFO& process = processes[i];
            if (process.Process.dwProcessId == self) {
                continue;
            }
            const QString program = QString::fromWCharArray(process.strAppName).trimmed();
            holder = program.isEmpty()
                         ? QStringLiteral("process %1").arg(process.Process.dwProcessId)
                         : QStringLiteral("%1 (process %2)")
                               .arg(program)
                               .arg(process.Process.dwProcessId);
            break;
        }
    }
    RmEndSession(session);
    return holder;
}

} // namespace kiru
