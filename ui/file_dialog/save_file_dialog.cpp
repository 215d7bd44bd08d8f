// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/file_dialog/save_file_dialog.h"

#include "ui/file_dialog/name_only_icon_provider.h"
#include "ui/file_dialog/on_top_windows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <memory>

namespace kiru {

namespace {

QString& lastSavedFolder() {
    static QString folder;
    return folder;
}

// Whether a new file can be made in folder, found by making one: a folder's permission bits
// do not tell it on Windows (Program Files looks writable there), nor does a read-only mount
// or a folder of /proc.
bool takesNewFiles(const QString& folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".kiru-probe-XXXXXX")));
    return probe.open();
}

bool sameFolder(const QString& a, const QString& b) {
    const QString first = QFileInfo(a).canonicalFilePath();
    return !first.isEmpty() && first == QFileInfo(b).canonicalFilePath();
}

// A type with a name filters the list; the data file's has none, so every file shows.
QString nameFilter(const SaveFileType& type) {
    return QStringLiteral("%1 (*.%2)").arg(type.description, type.suffix);
}

} // namespace

SaveFileKind SaveFileKind::dataFile() {
    return {QStringLiteral("Save file as"),
            {{QStringLiteral("csv"), QString()}},
            QStringLiteral("kiru_data.csv")};
}

QString proposedSaveFolder() {
    if (!lastSavedFolder().isEmpty())
        return lastSavedFolder();
    const QString started = QDir::currentPath(); // the program never changes it
    if (!sameFolder(started, QCoreApplication::applicationDirPath()) && takesNewFiles(started))
        return started;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

SaveFileDialog::SaveFileDialog(SaveFileKind kind) : m_kind(std::move(kind)) {}

QString SaveFileDialog::proposedPath() const {
    if (!m_lastPath.isEmpty())
        return m_lastPath;
    return QDir(proposedSaveFolder()).filePath(m_kind.defaultFileName);
}

void SaveFileDialog::remember(const QString& path) {
    m_lastPath = path;
    lastSavedFolder() = QFileInfo(path).absolutePath();
}

QString SaveFileDialog::lastFolder() {
    return lastSavedFolder();
}

std::optional<QString> SaveFileDialog::ask(QWidget* parent) {
    const QFileInfo proposed(proposedPath());
    const OnTopWindowsLowered lowered(parent);
    // Made before the dialog and freed after it: the dialog's listing uses it to the end.
    const auto icons = std::make_unique<NameOnlyIconProvider>();
    QFileDialog dialog(parent, m_kind.title);
    dialog.setObjectName(QStringLiteral("saveFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setViewMode(QFileDialog::Detail);
    // A Windows shortcut (.lnk) is listed as the file it is, not read to find its target.
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    dialog.setIconProvider(icons.get());
    dialog.setSizeGripEnabled(true);

    QStringList filters;
    for (const SaveFileType& type : m_kind.types) {
        if (!type.description.isEmpty())
            filters << nameFilter(type);
    }
    qsizetype chosenType = 0;
    for (qsizetype i = 0; i < m_kind.types.size(); ++i) {
        if (proposed.suffix().compare(m_kind.types[i].suffix, Qt::CaseInsensitive) == 0) {
            chosenType = i;
            break;
        }
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.value(chosenType));
        // The suffix added to a name typed without one follows the chosen type.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog, filters, this](const QString& filter) {
                             const qsizetype i = filters.indexOf(filter);
                             if (i >= 0)
                                 dialog.setDefaultSuffix(m_kind.types[i].suffix);
                         });
    }
    if (!m_kind.types.isEmpty())
        dialog.setDefaultSuffix(m_kind.types[chosenType].suffix);
    dialog.setDirectory(proposed.absolutePath());
    dialog.selectFile(proposed.fileName());

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    QString path = dialog.selectedFiles().front();
    if (path.isEmpty())
        return std::nullopt;
    // Qt's dialog and Windows' add the suffix themselves, before they ask about replacing; a
    // dialog that did not gets it here, and the question with it.
    if (!QFileInfo(path).fileName().contains(QLatin1Char('.')) &&
        !dialog.defaultSuffix().isEmpty()) {
        path += QLatin1Char('.') + dialog.defaultSuffix();
        if (QFileInfo::exists(path) &&
            QMessageBox::warning(parent, m_kind.title,
                                 QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                     .arg(QFileInfo(path).fileName()),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) != QMessageBox::Yes)
            return std::nullopt;
    }
    // Proposed again next time, also when the save then fails: it can be tried again as typed.
    m_lastPath = path;
    return path;
}

SaveFileNameProvider makeSaveFileDialogProvider() {
    auto dialog = std::make_shared<SaveFileDialog>();
    return SaveFileNameProvider([dialog](QWidget* parent) { return dialog->ask(parent); },
                                [dialog](const QString& path) { dialog->remember(path); });
}

} // namespace kiru
