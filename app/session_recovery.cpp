// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "session_recovery.h"

#include "core/data_file.h"
#include "core/sample_store.h"
#include "core/session_journal.h"
#include "core/time_stamp.h"
#include "core/utf8_path.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <filesystem>

namespace kiru {

namespace fs = std::filesystem;

namespace {

QString toQString(const fs::path& path) {
    return QString::fromStdString(utf8Name(path));
}

// The journal's name is its start ("2026-12-17_07-45-12", maybe with a number after it);
// a name changed by hand falls back to the file's time.
QDateTime startOf(const fs::path& journal) {
    const QString name = toQString(journal.stem());
    const QDateTime fromName =
        QDateTime::fromString(name.left(19), QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    return fromName.isValid() ? fromName : QFileInfo(toQString(journal)).lastModified();
}

// Writes the journal's readings as a manual save of them would have: its program start,
// the time of saving, the rows.
bool saveJournal(const JournalContent& journal, QWidget* parent,
                 const SaveFileNameProvider& askFileName) {
    const std::optional<QString> path = askFileName.ask(parent);
    if (!path) {
        return false;
    }
    const auto count = static_cast<std::int32_t>(journal.sensorTimes.size());
    SampleStore store(count);
    for (std::int32_t i = 0; i < count; ++i) {
        store.store(journal.sensorTimes[i], journal.distances[i]);
        store.advance();
    }
    try {
        writeDataFile(path->toStdString(), store, journal.programStart, currentTimeOfDay());
    } catch (const DataFileError& error) {
        QMessageBox::critical(parent, QStringLiteral("KIRU"),
                              QString::fromUtf8(error.what()) +
                                  QStringLiteral("\nThe measurement is kept for the next start."));
        return false;
    }
    if (askFileName.saved) {
        askFileName.saved(*path);
    }
    return true;
}

} // namespace

RecoveryQuestion recoveryQuestionBox() {
    return [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("KIRU"), text, QMessageBox::NoButton,
                        parent);
        box.setObjectName(QStringLiteral("recoveryBox"));
        QPushButton* save = box.addButton(QStringLiteral("Save…"), QMessageBox::AcceptRole);
        QPushButton* later = box.addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        QPushButton* discard =
            box.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
        box.setDefaultButton(save);
        box.setEscapeButton(later);
        box.exec();
        if (box.clickedButton() == save) {
            return RecoveryChoice::Save;
        }
        if (box.clickedButton() == discard) {
            return RecoveryChoice::Discard;
        }
        return RecoveryChoice::Later;
    };
}

QString recoveryQuestionText(std::size_t readings, const QDateTime& started) {
    const QLocale locale;
    return QStringLiteral("The last measurement (%1 readings, started %2) was not saved. Save it "
                          "now?")
        .arg(locale.toString(static_cast<qulonglong>(readings)),
             locale.toString(started, QLocale::ShortFormat));
}

QString sessionFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/sessions");
}

void offerUnsavedSessions(const QString& folder, QWidget* parent, const RecoveryQuestion& ask,
                          const SaveFileNameProvider& askFileName) {
    const fs::path sessions = utf8Path(folder.toStdString());
    for (const fs::path& journal : listJournals(sessions)) {
        if (journalEndedCleanly(journal)) {
            continue;
        }
        const std::optional<JournalContent> content = readJournal(journal);
        std::error_code ignored;
        if (!content) {
            continue; // not a journal of ours: the user's file, left alone
        }
        if (content->sensorTimes.empty()) {
            fs::remove(journal, ignored); // cut before its first row reached the disk
            continue;
        }
        switch (ask(parent, recoveryQuestionText(content->sensorTimes.size(), startOf(journal)))) {
        case RecoveryChoice::Save:
            if (saveJournal(*content, parent, askFileName)) {
                markJournalEnded(journal, currentTimeOfDay());
            }
            break;
        case RecoveryChoice::Discard:
            fs::remove(journal, ignored);
            break;
        case RecoveryChoice::Later:
            break;
        }
    }
    pruneJournals(sessions, keptSessions, keptSessionBytes);
}

} // namespace kiru
