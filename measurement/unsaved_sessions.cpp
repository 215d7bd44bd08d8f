// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "unsaved_sessions.h"

#include "core/data_file.h"
#include "core/file_system.h"
#include "core/marker_file.h"
#include "core/utf8_path.h"
#include "journal_name.h"

#include <QDir>
#include <QFileInfo>

namespace kiru {

namespace fs = std::filesystem;

namespace {

QString toQString(const fs::path& path) {
    return QString::fromStdString(utf8Name(path));
}

// The journal's name is its start ("2026-12-17_07-45-12", maybe with a number after it);
// a name changed by hand falls back to the file's time.
QDateTime startOf(const fs::path& journal) {
    const QDateTime fromName = journalStartOfName(toQString(journal.filename()));
    return fromName.isValid() ? fromName : QFileInfo(toQString(journal)).lastModified();
}

// The markers the journal kept, written beside the data file saved from it (numbered as its
// rows, which are the journal's). Where they cannot be, the readings are saved all the same;
// the problem is returned.
QString saveJournalMarkers(const fs::path& journal, const std::string& output) {
    const std::optional<MarkerFileContent> content =
        readMarkerFile(utf8Name(journalMarkerFileFor(journal)));
    const std::string markerFile = markerFileNameFor(output);
    try {
        if (content && content->isDamaged()) {
            return QStringLiteral("The readings are saved, but the markers kept with them are "
                                  "damaged (%1) and were left out.")
                .arg(QString::fromStdString(
                    markerFileDamageText(utf8Name(journalMarkerFileFor(journal)), *content)));
        }
        // No markers: a marker file of an earlier recording at this name goes with it.
        writeMarkerFile(markerFile, content ? content->markers : std::vector<Marker>{});
    } catch (const DataFileError& error) {
        return QStringLiteral("The readings are saved, but their markers could not "
                              "be written to %1: %2.")
            .arg(QString::fromStdString(markerFile), QString::fromUtf8(error.what()));
    }
    return {};
}

} // namespace

bool runJournalWork(const QString&, const JournalWork& work) {
    try {
        work({});
    } catch (const JournalReadCancelled&) {
        return false;
    }
    return true;
}

std::vector<UnsavedSession> listUnsavedSessions(const QString& folder,
                                                const JournalWorkRunner& run) {
    const fs::path sessions = utf8Path(folder.toStdString());
    std::vector<UnsavedSession> found;
    for (const fs::path& journal : listJournals(sessions)) {
        if (journalEndedCleanly(journal)) {
            continue;
        }
        // Held while it is read (and removed where empty): a second station starting now
        // does the same and leaves it to this one.
        file_system::FileLock lock;
        if (lock.tryLock(journal) != 0) {
            continue; // a running station's journal, or one that cannot be read
        }
        std::optional<JournalSummary> summary;
        bool read = false;
        try {
            read = run(QStringLiteral("Reading the unsaved measurement %1…")
                           .arg(toQString(journal.filename())),
                       [&](const JournalProgress& progress) {
                           summary = summarizeJournal(journal, progress);
                       });
        } catch (const DataFileError&) {
            continue; // unreadable now: offered again next time
        }
        if (!read) {
            break; // the user wants to go on without them
        }
        if (!summary) {
            continue; // not a journal of ours: the user's file, left alone
        }
        if (summary->readings == 0 && summary->unreadableBytes == 0) {
            std::error_code ignored;
            fs::remove(journal, ignored); // cut before its first row reached the disk
            continue;
        }
        found.push_back({journal, startOf(journal), *summary});
    }
    return found;
}

SessionSave saveSessionAsDataFile(const UnsavedSession& session, const std::string& output,
                                  const JournalWorkRunner& run,
                                  const std::function<void()>& saved) {
    SessionSave result;
    file_system::FileLock lock;
    if (file_system::isBusy(lock.tryLock(session.journal))) {
        result.outcome = SessionSave::Outcome::Busy;
        return result;
    }
    const TimeOfDay end = currentTimeOfDay();
    if (!run(QStringLiteral("Saving %1…")
                 .arg(QDir::toNativeSeparators(QString::fromStdString(output))),
             [&](const JournalProgress& progress) {
                 saveJournalAsDataFile(session.journal, output, end, progress);
             })) {
        return result;
    }
    if (saved) {
        saved();
    }
    result.markerProblem = saveJournalMarkers(session.journal, output);
    markJournalEnded(session.journal, end);
    result.outcome = SessionSave::Outcome::Saved;
    return result;
}

bool removeUnsavedSession(const UnsavedSession& session) {
    file_system::FileLock lock;
    if (file_system::isBusy(lock.tryLock(session.journal))) {
        return false;
    }
    std::error_code ignored;
    fs::remove(journalMarkerFileFor(session.journal), ignored);
    return fs::remove(session.journal, ignored);
}

void pruneSessions(const QString& folder) {
    pruneJournals(utf8Path(folder.toStdString()), keptSessions, keptSessionBytes);
}

} // namespace kiru
