// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The simulated sensor as a port: the line's bytes as they have arrived by now.
#include "port_source.h"

#include <QElapsedTimer>
#include <atomic>

namespace kiru {

namespace {

// The receive queue of the simulated port, as small as a real port's driver queue.
constexpr std::size_t receiveQueueSize = 4096;

// The simulated sensor is one device, like a real port: one opener at a time.
std::atomic<bool> simulatedPortTaken{false};

double bitsPerCharacter(const SerialSettings& settings) {
    double stopBits = 1.0;
    if (settings.stopBits == QSerialPort::OneAndHalfStop) {
        stopBits = 1.5;
    } else if (settings.stopBits == QSerialPort::TwoStop) {
        stopBits = 2.0;
    }
    const int parityBits = settings.parity == QSerialPort::NoParity ? 0 : 1;
    return 1.0 + static_cast<double>(settings.dataBits) + parityBits + stopBits;
}

LineTiming simulatedLineTiming(const SerialSettings& settings) {
    LineTiming timing;
    timing.byteNs = characterTimeNs(settings.baudRate, bitsPerCharacter(settings));
    timing.queueLimit = receiveQueueSize;
    return timing;
}

class SimulatedSensorSource : public PortSource {
public:
    SimulatedSensorSource(const SimulatorConfig& config, const SerialSettings& settings)
        : m_line(FrameGenerator(config), simulatedLineTiming(settings)) {
        m_clock.start();
    }
    ~SimulatedSensorSource() override { simulatedPortTaken = false; }

    SimulatedSensorSource(const SimulatedSensorSource&) = delete;
    SimulatedSensorSource& operator=(const SimulatedSensorSource&) = delete;

    bool dataAvailable() override {
        catchUp();
        return m_line.waiting() > 0;
    }

    std::string readData() override {
        catchUp();
        return m_line.takeAll();
    }

    void discardWaiting() override {
        catchUp();
        m_line.takeAll();
    }

private:
    void catchUp() { m_line.advanceTo(m_clock.nsecsElapsed()); }

    SimulatedLine m_line;
    QElapsedTimer m_clock; // since the sensor's power-on, which is the open
};

} // namespace

std::unique_ptr<PortSource> openSimulatedSensor(const SimulatorConfig& config,
                                                const SerialSettings& settings) {
    if (simulatedPortTaken.exchange(true)) {
        throw PortOpenError(openFailureReason(OpenProblem::Busy).toStdString());
    }
    return std::make_unique<SimulatedSensorSource>(config, settings);
}

} // namespace kiru
