// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "file_holder.h"

#include <QFile>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace kiru {

namespace {

QString programOf(long pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

} // namespace

QString fileHolder(const QString& path) {
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0) {
        return {};
    }
    // Linux lists every lock in /proc/locks: "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF"
    // (a waiter's line has "->" after the number). Elsewhere the file is missing.
    std::ifstream locks("/proc/locks");
    std::string line;
    long sameInode = 0; // on a layered file system the device numbers may differ
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::string number, kind, advice, mode, where;
        long pid = 0;
        words >> number >> kind;
        if (kind == "->") {
            continue;
        }
        words >> advice >> mode >> pid >> where;
        unsigned deviceMajor = 0, deviceMinor = 0;
        unsigned long long inode = 0;
        if (!words || pid <= 0 ||
            std::sscanf(where.c_str(), "%x:%x:%llu", &deviceMajor, &deviceMinor, &inode) != 3 ||
            inode != file.st_ino) {
            continue;
        }
        if (deviceMajor == major(file.st_dev) && deviceMinor == minor(file.st_dev)) {
            sameInode = pid;
            break;
        }
        if (sameInode == 0) {
            sameInode = pid;
        }
    }
    if (sameInode == 0) {
        return {};
    }
    const QString program = programOf(sameInode);
    return program.isEmpty() ? QStringLiteral("process %1").arg(sameInode)
                             : QStringLiteral("%1 (process %2)").arg(program).arg(sameInode);
}

} // namespace kiru
