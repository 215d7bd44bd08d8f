// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Platform layer (port_lock_unix.cpp, port_lock_win.cpp): makes an opened port handle
// exclusive beyond what the port class does.

#include <QSerialPort>
#include <utility>

namespace kiru {

// The port class's native handle: a file descriptor on POSIX, a HANDLE on Windows.
using PortHandle = decltype(std::declval<QSerialPort&>().handle());

// Takes an advisory exclusive lock on the open port handle, held until the handle is
// closed. False when another holder has it. Where the system opens ports exclusively by
// itself, this does nothing and answers true.
bool lockPortHandle(PortHandle handle);

} // namespace kiru
