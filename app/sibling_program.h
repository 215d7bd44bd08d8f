// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The station's other programs (kiru-view) are installed beside it: in the same folder on
// Windows ("kiru-view.exe" beside "kiru-station.exe" in Program Files) and on Linux
// (/usr/bin). In a build tree each program has a folder of its own.

#include <QString>
#include <QStringList>
#include <functional>

namespace kiru {

// The executable file name of this system's programs ends in this (".exe" on Windows,
// nothing elsewhere).
QString executableSuffix();

// Where a sibling program is looked for, and what was found.
struct SiblingProgram {
    // The file to start; empty when none of the places holds it.
    QString path;
    // Where the installed program belongs (the first place looked at): named to the user
    // when it is missing.
    QString expected;
};

// The program `name` ("kiru-view") with the executable suffix, in the application's folder,
// else in a build tree's folder relative to it (e.g. "../tools/view"). isProgram tells
// whether a file is there and can be started.
SiblingProgram findSiblingProgram(const QString& name, const QString& applicationFolder,
                                  const QString& suffix, const QStringList& buildTreeFolders,
                                  const std::function<bool(const QString& path)>& isProgram);

// The same for this program's folder and this system, looking at the files themselves.
SiblingProgram findSiblingProgram(const QString& name, const QStringList& buildTreeFolders = {});

} // namespace kiru
