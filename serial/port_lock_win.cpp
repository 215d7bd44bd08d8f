// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "port_lock.h"

namespace kiru {

bool lockPortHandle(PortHandle /*handle*/) {
    return true; // Windows opens a COM port without sharing: the handle is exclusive already
}

} // namespace kiru
