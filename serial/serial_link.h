// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The station's only input channel: a serial port polled by the acquisition tick.

#include "core/acquisition.h"
#include "sensor_simulator.h"
#include "serial_settings.h"

#include <QObject>
#include <memory>
#include <stdexcept>
#include <string>

namespace kiru {

// Raised by open ("Could not open device <path>") and by readData on a closed port
// ("ComPort error: can not read from a closed port.").
class SerialError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SerialLink : public QObject, public SerialSource {
    Q_OBJECT
public:
    explicit SerialLink(QObject* parent = nullptr);
    ~SerialLink() override;

    const SerialSettings& settings() const;
    // Takes effect at the next open.
    void setSettings(const SerialSettings& settings);

    // The sensor behind the simulated port "SIM"; takes effect at its next open.
    const SimulatorConfig& simulatorConfig() const;
    void setSimulatorConfig(const SimulatorConfig& config);

    // Opens the port exclusively with the current settings; nothing when already open.
    // Throws SerialError when the port cannot be opened; the link then stays closed.
    void open();
    // Discards both queues, drops RTS and DTR and releases the port; nothing when closed.
    void close();
    bool isOpen() const;

    bool dataAvailable() override;
    std::string readData() override; // throws SerialError on a closed port

    // The last error met since the last open (line error, device removed); empty when none.
    // When the device disappears the port still counts as open: the link tries to reopen
    // the same path with the same settings about once a second and reads nothing meanwhile.
    QString lastError() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kiru
