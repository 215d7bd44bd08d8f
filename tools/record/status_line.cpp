// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "status_line.h"

#include <QStringList>
#include <algorithm>

namespace kiru {

// Splits whole seconds into hours, minutes and seconds. Only minutes and seconds are padded to two
// digits, so 65000 ms gives "0:01:05" and 4567 ms with milliseconds gives "0:00:04.567". Hours
// grow past two digits without wrapping.
QString formatDuration(qint64 ms, bool withMilliseconds) {
    // A negative duration shows as zero, not with a minus sign in each field.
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

namespace {

// The parts of the status line in their order, each with the rank in which it gives way to a
// narrow console (0: never).
struct StatusPart {
    QString text;
    int yieldRank;
};

// Missing values of the last reading show as "-". Latin-1 turns each distance byte into one
// character, so control bytes such as NUL reach the text; only the overload with columns replaces
// them.
QList<StatusPart> statusParts(const RecordStatus& status) {
    const QString distance = status.distanceText
                                 ? QString::fromLatin1(status.distanceText->data(),
                                                       qsizetype(status.distanceText->size()))
                                 : QStringLiteral("-");
    const QString sensorTime =
        status.sensorTimeMs ? formatDuration(*status.sensorTimeMs, true) : QStringLiteral("-");
    // The ranks decide what joined() drops first: rank 1 (sensor time) goes at yielded 1, then
    // rank 2 (rejected), rank 3 (gaps) and rank 4 (distance). Rank 0 parts stay at every width.
    QList<StatusPart> parts{
        {QStringLiteral("elapsed %1").arg(formatDuration(status.elapsedMs, false)), 0},
        {QStringLiteral("readings %1").arg(status.readings), 0},
        {QStringLiteral("rejected %1").arg(status.rejected), 2},
        {QStringLiteral("distance %1").arg(distance), 4},
        {QStringLiteral("sensor time %1").arg(sensorTime), 1},
    };
    if (status.deviceGone) {
        parts.append({QStringLiteral("device gone, reconnecting"), 0});
    }
    if (status.gaps > 0) {
        parts.append({QStringLiteral("gaps %1").arg(status.gaps), 3});
    }
    if (status.journalWaiting) {
        parts.append(
            {QStringLiteral("journal failing, %1 readings waiting").arg(*status.journalWaiting),
             0});
    }
    return parts;
}

// Keeps a part when its rank is 0 or above `yielded`, so yielded 0 keeps every part and yielded 4
// keeps only the rank 0 parts. Two blanks separate the parts.
QString joined(const QList<StatusPart>& parts, int yielded) {
    QStringList texts;
    for (const StatusPart& part : parts) {
        if (part.yieldRank == 0 || part.yieldRank > yielded) {
            texts.append(part.text);
        }
    }
    return texts.join(QStringLiteral("  "));
}

} // namespace

QString formatStatusLine(const RecordStatus& status) {
    return joined(statusParts(status), 0);
}

QString formatStatusLine(const RecordStatus& status, int columns) {
    const QList<StatusPart> parts = statusParts(status);
    QString line;
    // Tries each level in turn and stops at the first line shorter than columns. When even yielded
    // 4 is too long, that line goes on to fitToColumns to be cut.
    for (int yielded = 0; yielded <= 4; ++yielded) {
        line = joined(parts, yielded);
        if (line.size() < columns) {
            break;
        }
    }
    // The replacement keeps the length, so the width chosen above still holds.
    for (QChar& character : line) {
        if (character.category() == QChar::Other_Control) {
            character = QLatin1Char('?');
        }
    }
    return fitToColumns(line, columns);
}

QString fitToColumns(const QString& text, int columns) {
    // One column is kept free, and a width of 0 or 1 still leaves room for one character.
    const qsizetype room = std::max(columns - 1, 1);
    if (text.size() <= room) {
        return text;
    }
    const QString dots = QStringLiteral("...");
    // With 5 or fewer characters of room the dots would crowd out the text, so it is simply cut at
    // the right.
    if (room <= dots.size() + 2) {
        return text.left(room);
    }
    // Example: columns 20 gives room 19 and kept 16, so a 30-character text becomes its first 8
    // characters, "..." and its last 8. An odd kept puts the extra character in the tail.
    const qsizetype kept = room - dots.size();
    const qsizetype head = kept / 2;
    return text.left(head) + dots + text.right(kept - head);
}

QString InPlaceLine::show(const QString& line) {
    // The carriage return puts the cursor back at the line start. The first show pads nothing,
    // since nothing is under it yet.
    QString text = QLatin1Char('\r') + line;
    if (m_shown && line.size() < m_length) {
        // Example: after a 10-character line, a 6-character one gets 4 blanks. The stored length
        // is the new text's, not the padded one.
        text += QString(m_length - line.size(), QLatin1Char(' '));
    }
    m_length = line.size();
    m_shown = true;
    return text;
}

QString InPlaceLine::clear() {
    if (!m_shown) {
        return {};
    }
    m_shown = false;
    // Returns to the start a second time so that the message is written over the blanks.
    return QLatin1Char('\r') + QString(m_length, QLatin1Char(' ')) + QLatin1Char('\r');
}

QString InPlaceLine::keep() {
    if (!m_shown) {
        return {};
    }
    m_shown = false;
    // Nothing is written when no line is shown, so no empty line appears.
    return QStringLiteral("\n");
}

void CheckpointSchedule::attempted(qint64 elapsedMs) {
    // A disabled schedule has an interval of 0 or less, which would otherwise divide by zero
    // below.
    if (!enabled()) {
        return;
    }
    // Rounds down to the multiple at or before the attempt and steps one on. With a 60000 ms
    // interval, an attempt at 130500 ms gives 180000, and so does an attempt at exactly 120000.
    m_nextMs = (elapsedMs / m_intervalMs + 1) * m_intervalMs;
}

} // namespace kiru
