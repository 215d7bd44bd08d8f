// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The one name scheme of the station's and kiru-record's journals.

#include "measurement/journal_name.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace kiru {
namespace {

TEST(JournalName, TheStartSortsAndTellsTheTime) {
    const QDateTime start(QDate(2026, 3, 7), QTime(9, 5, 3));
    EXPECT_EQ(journalFileName({}, start), QStringLiteral("2026-03-07_09-05-03.csv"));
    EXPECT_EQ(journalFileName({}, start, QStringLiteral("_2")),
              QStringLiteral("2026-03-07_09-05-03_2.csv"));
    EXPECT_EQ(journalFileName(QStringLiteral("run.journal-"), start, QStringLiteral("-4711")),
              QStringLiteral("run.journal-2026-03-07_09-05-03-4711.csv"));
    // The same text Qt writes for the pattern, so that old journals keep sorting with new ones.
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_EQ(journalFileName({}, now),
              now.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QStringLiteral(".csv"));
}

TEST(JournalName, TheStartIsReadBackFromANameThatBeginsWithIt) {
    const struct {
        const char* name;
        QDateTime start; // invalid: the name tells none
    } cases[] = {
        {"2026-12-17_07-45-12.csv", QDateTime(QDate(2026, 12, 17), QTime(7, 45, 12))},
        {"2026-12-17_07-45-12_3.csv", QDateTime(QDate(2026, 12, 17), QTime(7, 45, 12))},
        {"2024-02-29_23-59-59.csv", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59))},
        {"2026-02-29_10-00-00.csv", {}}, // no such day
        {"2026-13-01_10-00-00.csv", {}},
        {"2026-12-17_24-00-00.csv", {}},
        {"2026-12-17 07-45-12.csv", {}},
        {"2026-12-17_07-45.csv", {}},
        {"my measurement.csv", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(journalStartOfName(QString::fromUtf8(c.name)), c.start) << c.name;
    }
}

} // namespace
} // namespace kiru
