// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "save_file_dialog.h"

#include <QFileDialog>
#include <QStringList>
#include <memory>

namespace kiru {

QString SaveFileDialog::proposedPath() const {
    return m_lastPath.isEmpty() ? QString::fromLatin1(defaultFileName) : m_lastPath;
}

std::optional<QString> SaveFileDialog::ask(QWidget* parent) {
    QFileDialog dialog(parent, QString::fromLatin1(title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setDefaultSuffix(QString::fromLatin1(defaultSuffix));
    dialog.selectFile(proposedPath());
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) {
        return std::nullopt;
    }
    m_lastPath = chosen.front();
    return m_lastPath;
}

SaveFileNameProvider makeSaveFileDialogProvider() {
    auto dialog = std::make_shared<SaveFileDialog>();
    return [dialog](QWidget* parent) { return dialog->ask(parent); };
}

} // namespace kiru
