// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The journals of measurements that were never saved (a crash, a kill, a power cut, or the
// panel closed with readings not saved): found, saved as a data file, discarded, and old
// clean ones pruned. A journal another station is still writing is left alone. No window:
// the questions and boxes around these are the application's.

#include "core/journal/session_journal.h"
#include "core/time_stamp.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kiru {

// A measurement whose journal was not saved.
struct UnsavedSession {
    std::filesystem::path journal;
    QDateTime started;
    JournalSummary summary;
};

// The limits of old, cleanly ended sessions kept.
constexpr std::size_t keptSessions = 50;
constexpr std::uintmax_t keptSessionBytes = std::uintmax_t{2} << 30;

// A long read of a journal, told how far it is and asked whether to go on.
using JournalWork = std::function<void(const JournalProgress& progress)>;
// Runs work under label (a window shows its progress); false where the user stopped it.
// Rethrows what work threw, a stop asked for excepted.
using JournalWorkRunner = std::function<bool(const QString& label, const JournalWork& work)>;
// Runs work at once, without progress: a program without windows.
bool runJournalWork(const QString& label, const JournalWork& work);

// The journals in folder that did not end cleanly and that no running station holds, read
// through once each, newest first. Those without a single reading are removed (cut before
// their first row reached the disk). Stops early where the runner was stopped.
std::vector<UnsavedSession> listUnsavedSessions(const QString& folder,
                                                const JournalWorkRunner& run = runJournalWork);

// What came of a save of an unsaved measurement.
struct SessionSave {
    enum class Outcome { Saved, Cancelled, Busy };
    Outcome outcome = Outcome::Cancelled;
    // Where the readings are saved but their markers could not go with them, why (one
    // sentence for the user); empty otherwise.
    QString markerProblem;
};

// Writes the data file at output (UTF-8) that a manual save would have written (the
// journal's start, the time of saving), then saved(), then the markers kept with the journal
// beside it, and marks the journal ended. Busy where another station uses the journal now.
// Throws DataFileError where the data file cannot be written; the journal is kept then.
SessionSave saveSessionAsDataFile(const UnsavedSession& session, const std::string& output,
                                  const JournalWorkRunner& run = runJournalWork,
                                  const std::function<void()>& saved = {});

// Removes the journal and its markers; false where another station uses it or it cannot be
// removed.
bool removeUnsavedSession(const UnsavedSession& session);

// Removes old cleanly ended journals in folder beyond keptSessions and keptSessionBytes.
void pruneSessions(const QString& folder);

} // namespace kiru
