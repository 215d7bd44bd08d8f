// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "tools/view/open_files_dialog.h"

#include "ui/file_dialog/name_only_icon_provider.h"

#include <QFileDialog>

namespace kiru {

QStringList askForDataFiles(QWidget* parent, const QString& folder) {
    NameOnlyIconProvider icons; // outlives the dialog that uses it
    QFileDialog dialog(parent, QStringLiteral("Open data files"), folder,
                       QStringLiteral("Data files (*.csv *.txt);;All files (*)"));
    dialog.setObjectName(QStringLiteral("openDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setIconProvider(&icons);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace kiru
