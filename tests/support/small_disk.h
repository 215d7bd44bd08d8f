// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// A real small disk for the tests of what a save does when the disk is (nearly) full: a
// tmpfs of its own mounted on a folder (Linux; mounting needs root, so a test skips where
// mounted() is false, saying error()).

#include <QString>
#include <QtGlobal>
#include <string>

namespace kiru::test {

class SmallDisk {
public:
    // Mounts a tmpfs of `size` (as mount's size= option takes it, "2m") on folder, made first.
    explicit SmallDisk(const QString& folder, const QString& size = QStringLiteral("2m"));
    // Unmounts it (lazily, so that a file still open does not keep it).
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    // Why it could not be mounted.
    std::string error() const { return m_error.toStdString(); }
    const QString& path() const { return m_folder; }
    // The bytes a file may still take.
    qint64 freeBytes() const;
    // Writes a new filler file, so that about `left` bytes stay free; false where it cannot.
    bool fillUntil(qint64 left);

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_error;
    int m_fillers = 0;
};

} // namespace kiru::test
