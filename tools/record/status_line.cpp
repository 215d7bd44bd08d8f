// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "status_line.h"

namespace kiru {

QString formatDuration(qint64 ms, bool withMilliseconds) {
    if (ms < 0) {
        ms = 0;
    }
    const qint64 totalSeconds = ms / 1000;
    QString text = QStringLiteral("%1:%2:%3")
                       .arg(totalSeconds / 3600)
                       .arg(totalSeconds / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(totalSeconds % 60, 2, 10, QLatin1Char('0'));
    if (withMilliseconds) {
        text += QStringLiteral(".%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
    }
    return text;
}

QString formatStatusLine(const RecordStatus& status) {
    const QString distance = status.distanceText
                                 ? QString::fromLatin1(status.distanceText->data(),
                                                       qsizetype(status.distanceText->size()))
                                 : QStringLiteral("-");
    const QString sensorTime =
        status.sensorTimeMs ? formatDuration(*status.sensorTimeMs, true) : QStringLiteral("-");
    QString line =
        QStringLiteral("elapsed %1  readings %2  rejected %3  distance %4  sensor time %5")
            .arg(formatDuration(status.elapsedMs, false))
            .arg(status.readings)
            .arg(status.rejected)
            .arg(distance, sensorTime);
    if (status.deviceGone) {
        line += QStringLiteral("  device gone, reconnecting");
    }
    if (status.gaps > 0) {
        line += QStringLiteral("  gaps %1").arg(status.gaps);
    }
    if (status.droppedBytes > 0) {
        line += QStringLiteral("  dropped %1 bytes").arg(status.droppedBytes);
    }
    if (status.journalWaiting) {
        line +=
            QStringLiteral("  journal failing, %1 readings waiting").arg(*status.journalWaiting);
    }
    return line;
}

void CheckpointSchedule::attempted(qint64 elapsedMs) {
    if (!enabled()) {
        return;
    }
    m_nextMs = (elapsedMs / m_intervalMs + 1) * m_intervalMs;
}

} // namespace kiru
