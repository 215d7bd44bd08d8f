// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The simulated sensor of the station benchmarks, run as its own process.
#pragma once

#include <QProcess>
#include <QString>

#include <optional>

namespace kiru::bench {

// Starts kiru-sensor-sim sending `rate` frames a second and waits, up to ten seconds, for its
// first line: the path of its pseudo-terminal. Whatever it prints later is read and dropped,
// so that it never fills the pipe. Returns that path, or nothing if the simulator did not
// start.
std::optional<QString> startSensorSimulator(QProcess& sensor, int rate);

} // namespace kiru::bench
