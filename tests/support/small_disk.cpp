// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "tests/support/small_disk.h"

#include "tests/support/wait.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <filesystem>

namespace kiru::test {

SmallDisk::SmallDisk(const QString& folder, const QString& size) : m_folder(folder) {
    QDir().mkpath(folder);
    QProcess mount;
    mount.start(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=") + size, QStringLiteral("tmpfs"), folder});
    m_mounted = mount.waitForFinished(static_cast<int>(defaultDeadline.count())) &&
                mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
    m_error = QString::fromLocal8Bit(mount.readAllStandardError());
    if (m_error.isEmpty() && !m_mounted) {
        m_error = mount.errorString();
    }
}

SmallDisk::~SmallDisk() {
    if (m_mounted) {
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
    }
}

qint64 SmallDisk::freeBytes() const {
    std::error_code error;
    return static_cast<qint64>(
        std::filesystem::space(QFile::encodeName(m_folder).toStdString(), error).available);
}

bool SmallDisk::fillUntil(qint64 left) {
    const qint64 filler = freeBytes() - left;
    QFile fill(m_folder + QStringLiteral("/filler%1").arg(m_fillers++));
    return filler > 0 && fill.open(QIODevice::WriteOnly) &&
           fill.write(QByteArray(static_cast<qsizetype>(filler), 'f')) == filler;
}

} // namespace kiru::test
