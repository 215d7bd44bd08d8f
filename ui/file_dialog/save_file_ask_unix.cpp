// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Linux: the station's own dialog, the same on every desktop.
#include "ui/file_dialog/save_file_ask.h"

namespace kiru {

std::optional<SaveFileAnswer> askForSaveFile(QWidget* parent, const SaveFileKind& kind,
                                             const QString& proposedPath,
                                             const QList<bool>& optionChoices) {
    SaveFileWindow dialog(proposedPath, kind, parent);
    dialog.setOptionChoices(optionChoices);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty())
        return std::nullopt;
    return SaveFileAnswer{chosen.front(), dialog.optionChoices()};
}

} // namespace kiru
