// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "port_lock.h"

#include <cerrno>
#include <sys/file.h>

namespace kiru {

bool lockPortHandle(PortHandle handle) {
    // Programs that honour flock (terminal programs, other instances of this one, also when
    // run as root, which the tty's exclusive mode lets through) see the port as taken.
    int result = 0;
    do {
        result = ::flock(handle, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0 || errno == ENOLCK || errno == EINVAL;
}

} // namespace kiru
