// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The one platform-dependent step of the save dialog: showing a dialog and taking its answer.
// On Linux it is the station's own SaveFileWindow (save_file_ask_unix.cpp), on Windows the
// system's own dialog (save_file_ask_win.cpp).

#include "ui/file_dialog/save_file_dialog.h"

#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace kiru {

struct SaveFileAnswer {
    QString path;
    // The option check boxes as the user left them, in the order of the kind's options.
    QList<bool> optionChoices;
};

// Asks for a file of `kind` to save, proposing `proposedPath` and the option check boxes as
// in `optionChoices`; nothing when the user cancelled.
std::optional<SaveFileAnswer> askForSaveFile(QWidget* parent, const SaveFileKind& kind,
                                             const QString& proposedPath,
                                             const QList<bool>& optionChoices);

} // namespace kiru
