// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "sibling_program.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kiru {

QString executableSuffix() {
    // The build system's own suffix for the system built for.
    return QStringLiteral(KIRU_EXECUTABLE_SUFFIX);
}

SiblingProgram findSiblingProgram(const QString& name, const QString& applicationFolder,
                                  const QString& suffix, const QStringList& buildTreeFolders,
                                  const std::function<bool(const QString& path)>& isProgram) {
    const QDir folder(applicationFolder);
    const QString file = name + suffix;
    SiblingProgram found;
    found.expected = QDir::cleanPath(folder.filePath(file));
    QStringList candidates{found.expected};
    for (const QString& tree : buildTreeFolders) {
        candidates << QDir::cleanPath(folder.filePath(tree + QLatin1Char('/') + file));
    }
    for (const QString& candidate : candidates) {
        if (isProgram(candidate)) {
            found.path = candidate;
            break;
        }
    }
    return found;
}

SiblingProgram findSiblingProgram(const QString& name, const QStringList& buildTreeFolders) {
    return findSiblingProgram(name, QCoreApplication::applicationDirPath(), executableSuffix(),
                              buildTreeFolders, [](const QString& path) {
                                  const QFileInfo info(path);
                                  return info.isFile() && info.isExecutable();
                              });
}

} // namespace kiru
