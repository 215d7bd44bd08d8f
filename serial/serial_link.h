// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The station's only input channel: a serial port polled by the acquisition tick. What the
// bytes come from, the device or the simulated sensor, is chosen at open (port_source.h).

#include "core/acquisition.h"
#include "sensor_simulator.h"
#include "serial_settings.h"

#include <QObject>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace kiru {

// Raised by open ("Could not open device <path>", and the reason on a line of its own: the
// device is missing, busy, or the user lacks the permission) and by readData on a closed port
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
    // Every waiting byte, however many came since the last poll; none is dropped. What the
    // port had read when its device went away comes with the next read. Between polls the
    // port takes in a bounded amount (far more than a period of the fastest line brings);
    // a faster sender is held back by the driver. Throws SerialError on a closed port.
    std::string readData() override;
    // Throws away what arrived until now (a Start must not take readings queued while the
    // measurement was stopped).
    void discardWaiting() override;

    // The last error met since the last open or reopen (line error, device removed, another
    // device at the path); empty when none.
    // When the device disappears the port still counts as open: the link tries to reopen
    // the same path with the same settings about once a second and reads nothing meanwhile.
    // The identity of the opened device (USB serial number and VID:PID where known, else the
    // device number) is kept: another device appearing at the path is not opened, and
    // lastError says so.
    QString lastError() const;

    // The device went away and the link waits for it to come back.
    bool deviceGone() const;
    // The opened path ("SIM" for the simulated port); empty when closed.
    QString portPath() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kiru
