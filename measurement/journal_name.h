// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The names of session journals, as the station and kiru-record give them, in Qt's terms
// (the scheme itself: journalFileName of core/journal/journal_folder.h).

#include <QDateTime>
#include <QString>

namespace kiru {

// before, the session's local start as "yyyy-MM-dd_HH-mm-ss", after, and ".csv".
QString journalFileName(const QString& before, const QDateTime& start, const QString& after = {});
// The start that a station journal's file name (without its folder) begins with; invalid
// where it begins with none.
QDateTime journalStartOfName(const QString& fileName);

} // namespace kiru
