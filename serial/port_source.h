// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Where the serial link's bytes come from, chosen when the link opens: the device at a path
// (serial_port_source.cpp) or the simulated sensor behind the port "SIM"
// (simulated_sensor_source.cpp). A source is open from its making to its destruction; the
// link holds one while it is open and keeps the closed state, the messages and the choice.

#include "device_access.h"
#include "sensor_simulator.h"
#include "serial_settings.h"

#include <QString>
#include <memory>
#include <stdexcept>
#include <string>

namespace kiru {

class PortSource {
public:
    virtual ~PortSource() = default;

    // True when at least one byte waits; never waits for one.
    virtual bool dataAvailable() = 0;
    // Every waiting byte, in arrival order.
    virtual std::string readData() = 0;
    // Throws away what arrived until now.
    virtual void discardWaiting() = 0;
    // The last error met since the source opened; empty when none.
    virtual QString lastError() const { return {}; }
    // The device went away and the source waits for it to come back.
    virtual bool deviceGone() const { return false; }
};

// A source could not be opened; what() is the reason for the user, one line.
class PortOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The reason told for a problem met at opening; portText is the port's own description of
// an Other problem.
QString openFailureReason(OpenProblem problem, const QString& portText = {});

// The device at devicePath with the line settings, opened exclusively. Throws PortOpenError.
std::unique_ptr<PortSource> openSerialPort(const QString& devicePath,
                                           const SerialSettings& settings);

// The simulated sensor, its bytes paced as the line settings would carry them. One opener
// at a time, like a real device. Throws PortOpenError while it is taken.
std::unique_ptr<PortSource> openSimulatedSensor(const SimulatorConfig& config,
                                                const SerialSettings& settings);

} // namespace kiru
