// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "journal_name.h"

#include "core/journal/journal_folder.h"

namespace kiru {

QString journalFileName(const QString& before, const QDateTime& start, const QString& after) {
    const QDate date = start.date();
    const QTime time = start.time();
    const JournalStart stamp{date.year(), date.month(),  date.day(),
                             time.hour(), time.minute(), time.second()};
    return QString::fromStdString(
        journalFileName(before.toStdString(), stamp, after.toStdString()));
}

QDateTime journalStartOfName(const QString& fileName) {
    const auto start = journalStartOfName(fileName.toStdString());
    if (!start) {
        return {};
    }
    const QDate date(start->year, start->month, start->day);
    const QTime time(start->hour, start->minute, start->second);
    return date.isValid() && time.isValid() ? QDateTime(date, time) : QDateTime();
}

} // namespace kiru
