// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// At start-up: the journals of measurements that did not end cleanly (a crash, a kill, a
// power cut) are offered back, and old clean ones are pruned.

#include "ui/file_dialog/save_file_dialog.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

namespace kiru {

enum class RecoveryChoice { Save, Later, Discard };

// Asks the recovery question; the text is the question itself.
using RecoveryQuestion = std::function<RecoveryChoice(QWidget* parent, const QString& text)>;

// The message box with Save…, Later and Discard.
RecoveryQuestion recoveryQuestionBox();

// "The last measurement (N readings, started …) was not saved. Save it now?"
QString recoveryQuestionText(std::size_t readings, const QDateTime& started);

// Where the station journals its sessions: the user's data folder, "sessions".
QString sessionFolder();

// The limits of old, cleanly ended sessions kept.
constexpr std::size_t keptSessions = 50;
constexpr std::uintmax_t keptSessionBytes = std::uintmax_t{2} << 30;

// Offers back each journal in folder that did not end cleanly, newest first. Save… writes
// the data file that a manual save of that measurement would have written and marks the
// journal ended; Later keeps it for the next start; Discard removes it. Then prunes.
void offerUnsavedSessions(const QString& folder, QWidget* parent, const RecoveryQuestion& ask,
                          const SaveFileNameProvider& askFileName);

} // namespace kiru
