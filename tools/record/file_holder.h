// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Who has a file in use, for a message: one file per system, file_holder_unix.cpp and
// file_holder_win.cpp.

#include <QString>

namespace kiru {

// The program that holds a lock on the file at path (POSIX: the lock table of the system,
// where it has one) or has it open (Windows: the Restart Manager), as "kiru-record (process
// 4242)"; empty where the system does not tell.
QString fileHolder(const QString& path);

} // namespace kiru
