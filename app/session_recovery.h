// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The questions and boxes around the journals of measurements that were never saved:
// offered back at start-up, listed on demand (what is done to them: measurement/
// unsaved_sessions.h).

#include "measurement/unsaved_sessions.h"
#include "ui/file_dialog/save_file_dialog.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

class QWidget;

namespace kiru {

enum class RecoveryChoice { Save, Later, Discard };

// Asks the recovery question; the text is the question itself.
using RecoveryQuestion = std::function<RecoveryChoice(QWidget* parent, const QString& text)>;
// Asks whether to discard for good; the text names the measurement. True: discard.
using DiscardConfirmation = std::function<bool(QWidget* parent, const QString& text)>;

// The message box with Save…, Later and Discard.
RecoveryQuestion recoveryQuestionBox();
// The message box with Discard and Cancel (the default).
DiscardConfirmation discardConfirmationBox();

// "The last measurement (N readings, started …) was not saved. Save it now?", or with
// several "Measurement 2 of 3 (…) …"; damaged bytes are named.
QString recoveryQuestionText(std::size_t index, std::size_t total, const UnsavedSession& session);

// "Discard the N readings of the measurement started …? …"
QString discardQuestionText(const UnsavedSession& session);

// Where the station journals its sessions: the user's data folder, "sessions".
QString sessionFolder();

// Runs work off the window's thread, showing its progress (a dialog with Cancel once it
// takes more than half a second) and keeping the window's events going. Returns false when
// the user cancelled; rethrows what work threw otherwise.
bool runWithProgress(QWidget* parent, const QString& label,
                     const std::function<void(const JournalProgress& progress)>& work);

// The journals in folder that did not end cleanly and that no running station holds, read
// through once each (with progress), newest first. Those without a single reading are removed
// (cut before their first row reached the disk). Stops early where the user cancels.
std::vector<UnsavedSession> findUnsavedSessions(const QString& folder, QWidget* parent);

// Save… of one measurement: asks for the name, writes the data file a manual save of it would
// have written (the journal's start, the time of saving), marks the journal ended. False
// when cancelled or failed (said in a box); the journal is kept then.
bool saveUnsavedSession(const UnsavedSession& session, QWidget* parent,
                        const SaveFileNameProvider& askFileName);

// Discard of one measurement, once confirmed; false when not confirmed or in use.
bool discardUnsavedSession(const UnsavedSession& session, QWidget* parent,
                           const DiscardConfirmation& confirm);

// At start-up: offers back each unsaved measurement in folder, newest first. Save… saves it
// (see saveUnsavedSession); Later keeps it for the next start; Discard removes it once
// confirmed. Then prunes.
void offerUnsavedSessions(const QString& folder, QWidget* parent, const RecoveryQuestion& ask,
                          const SaveFileNameProvider& askFileName,
                          const DiscardConfirmation& confirmDiscard);

} // namespace kiru
