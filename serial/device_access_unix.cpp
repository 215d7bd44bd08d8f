// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "device_access.h"

#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace kiru {

OpenProblem openProblemAt(const QString& path, QSerialPort::SerialPortError error) {
    const QByteArray local = QFile::encodeName(path);
    struct stat info {};
    if (::stat(local.constData(), &info) != 0) {
        return errno == EACCES ? OpenProblem::PermissionDenied : OpenProblem::Missing;
    }
    if (::access(local.constData(), R_OK | W_OK) != 0 && errno == EACCES) {
        return OpenProblem::PermissionDenied;
    }
    if (!S_ISCHR(info.st_mode)) {
        return OpenProblem::Other;
    }
    // The device is there and may be opened: a lock or the exclusive mode of another holder
    // refused it.
    return error == QSerialPort::PermissionError || error == QSerialPort::NoError
               ? OpenProblem::Busy
               : OpenProblem::Other;
}

QString permissionAdvice() {
    // Debian, Ubuntu, Fedora and Arch alike give serial devices to the dialout group (Arch
    // names it uucp, with a dialout alias on the usual packages).
    return QStringLiteral("The user must be in the dialout group: sudo usermod -aG dialout "
                          "\"$USER\", then log in again.");
}

std::optional<quint64> deviceNumberAt(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISCHR(info.st_mode)) {
        return std::nullopt;
    }
    return static_cast<quint64>(info.st_rdev);
}

} // namespace kiru
