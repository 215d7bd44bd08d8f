// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "serial_link.h"

#include "port_lock.h"

#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <optional>

namespace kiru {

namespace {

constexpr int reopenIntervalMs = 1000;
constexpr std::size_t receiveQueueSize = 4096;
// Upper bound on driver reads in one readData: enough to empty any driver queue, small
// enough that a sender faster than the reader cannot keep the call from returning.
constexpr int maxDriverReads = 64;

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

std::string toBytes(const QByteArray& data) {
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

} // namespace

struct SerialLink::Private {
    enum class State { Closed, Open, Lost };

    explicit Private(SerialLink* link) : q(link) {
        reopenTimer.setInterval(reopenIntervalMs);
        QObject::connect(&reopenTimer, &QTimer::timeout, q, [this] { tryReopen(); });
    }

    std::unique_ptr<QSerialPort> openPort(const QString& path);
    void releasePort();
    void onPortError(QSerialPort::SerialPortError error);
    void handleLoss();
    void tryReopen();
    void reopenWhenDue();
    void pullFromDriver();

    SerialLink* q;
    SerialSettings settings;
    SimulatorConfig simulatorConfig;
    State state = State::Closed;
    QString path;
    QString lastError;
    std::unique_ptr<QSerialPort> port;
    std::optional<SimulatedLine> simulated;
    QElapsedTimer simulatedClock;
    bool lossPending = false;
    QElapsedTimer sinceReopenAttempt;
    QTimer reopenTimer;
};

std::unique_ptr<QSerialPort> SerialLink::Private::openPort(const QString& devicePath) {
    if (devicePath.isEmpty()) {
        return nullptr;
    }
    auto newPort = std::make_unique<QSerialPort>();
    newPort->setPortName(devicePath);
    newPort->setBaudRate(settings.baudRate);
    newPort->setDataBits(settings.dataBits);
    newPort->setParity(settings.parity);
    newPort->setStopBits(settings.stopBits);
    newPort->setFlowControl(settings.flowControl);
    // QSerialPort takes a lock file and puts the tty into exclusive mode; the advisory lock
    // also keeps out programs that the exclusive mode lets through.
    if (!newPort->open(QIODevice::ReadWrite)) {
        return nullptr;
    }
    if (!lockPortHandle(newPort->handle())) {
        newPort->close();
        return nullptr;
    }
    newPort->setDataTerminalReady(true);
    if (settings.flowControl != QSerialPort::HardwareControl) {
        newPort->setRequestToSend(true); // under hardware flow control the driver drives RTS
    }
    newPort->clear(QSerialPort::AllDirections);
    // Errors count from here on: a device without modem lines (a pseudo-terminal) refusing
    // DTR and RTS above is no fault of the line.
    QObject::connect(newPort.get(), &QSerialPort::errorOccurred, q,
                     [this](QSerialPort::SerialPortError error) { onPortError(error); });
    return newPort;
}

void SerialLink::Private::releasePort() {
    if (!port) {
        return;
    }
    QObject::disconnect(port.get(), nullptr, q, nullptr);
    port->clear(QSerialPort::AllDirections);
    if (port->flowControl() == QSerialPort::HardwareControl) {
        port->setFlowControl(QSerialPort::NoFlowControl); // hand RTS back to us to drop it
    }
    port->setRequestToSend(false);
    port->setDataTerminalReady(false);
    port->close();
    port.reset();
}

void SerialLink::Private::onPortError(QSerialPort::SerialPortError error) {
    // A timeout only means that a poll found nothing waiting.
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || !port) {
        return;
    }
    lastError = port->errorString();
    const bool deviceLost = error == QSerialPort::ResourceError ||
                            error == QSerialPort::ReadError ||
                            error == QSerialPort::DeviceNotFoundError;
    if (deviceLost && !lossPending) {
        // The port is let go outside its own signal; a poll of ours may get there first.
        lossPending = true;
        QMetaObject::invokeMethod(
            q, [this] { handleLoss(); }, Qt::QueuedConnection);
    }
}

void SerialLink::Private::handleLoss() {
    if (!lossPending) {
        return;
    }
    lossPending = false;
    if (state != State::Open || !port) {
        return;
    }
    QObject::disconnect(port.get(), nullptr, q, nullptr);
    port->close();
    port.reset();
    state = State::Lost;
    sinceReopenAttempt.start();
    reopenTimer.start();
}

void SerialLink::Private::tryReopen() {
    if (state != State::Lost) {
        reopenTimer.stop();
        return;
    }
    sinceReopenAttempt.start();
    if (auto reopened = openPort(path)) {
        port = std::move(reopened);
        state = State::Open;
        reopenTimer.stop();
    }
}

void SerialLink::Private::reopenWhenDue() {
    if (state == State::Lost && sinceReopenAttempt.elapsed() >= reopenIntervalMs) {
        tryReopen();
    }
}

void SerialLink::Private::pullFromDriver() {
    // Bytes reach the port's buffer through the event loop; a zero-time wait takes in what
    // the driver holds now, so a caller that has not run the event loop misses nothing.
    for (int i = 0; i < maxDriverReads && port->waitForReadyRead(0); ++i) {
    }
}

SerialLink::SerialLink(QObject* parent) : QObject(parent), d(std::make_unique<Private>(this)) {}

SerialLink::~SerialLink() {
    close();
}

const SerialSettings& SerialLink::settings() const {
    return d->settings;
}

void SerialLink::setSettings(const SerialSettings& settings) {
    d->settings = settings;
}

const SimulatorConfig& SerialLink::simulatorConfig() const {
    return d->simulatorConfig;
}

void SerialLink::setSimulatorConfig(const SimulatorConfig& config) {
    d->simulatorConfig = config;
}

void SerialLink::open() {
    if (d->state != Private::State::Closed) {
        return;
    }
    if (d->settings.device == QLatin1String(simulatedPortName)) {
        if (simulatedPortTaken.exchange(true)) {
            throw SerialError(std::string("Could not open device ") + simulatedPortName);
        }
        d->simulated.emplace(FrameGenerator(d->simulatorConfig), simulatedLineTiming(d->settings));
        d->simulatedClock.start();
        d->path = QLatin1String(simulatedPortName);
    } else {
        const QString path = devicePathFor(d->settings.device);
        d->port = d->openPort(path);
        if (!d->port) {
            throw SerialError(("Could not open device " + path).toStdString());
        }
        d->path = path;
    }
    d->lastError.clear();
    d->lossPending = false;
    d->state = Private::State::Open;
}

void SerialLink::close() {
    if (d->state == Private::State::Closed) {
        return;
    }
    d->reopenTimer.stop();
    d->lossPending = false;
    if (d->simulated) {
        d->simulated.reset();
        simulatedPortTaken = false;
    }
    d->releasePort();
    d->state = Private::State::Closed;
}

bool SerialLink::isOpen() const {
    return d->state != Private::State::Closed;
}

bool SerialLink::dataAvailable() {
    switch (d->state) {
    case Private::State::Closed:
        return false;
    case Private::State::Lost:
        d->reopenWhenDue();
        return false; // a reopened port starts empty
    case Private::State::Open:
        break;
    }
    if (d->simulated) {
        d->simulated->advanceTo(d->simulatedClock.nsecsElapsed());
        return d->simulated->waiting() > 0;
    }
    if (d->port->bytesAvailable() > 0) {
        return true;
    }
    d->port->waitForReadyRead(0);
    d->handleLoss();
    return d->state == Private::State::Open && d->port->bytesAvailable() > 0;
}

std::string SerialLink::readData() {
    switch (d->state) {
    case Private::State::Closed:
        throw SerialError("ComPort error: can not read from a closed port.");
    case Private::State::Lost:
        d->reopenWhenDue();
        return {};
    case Private::State::Open:
        break;
    }
    if (d->simulated) {
        d->simulated->advanceTo(d->simulatedClock.nsecsElapsed());
        return d->simulated->takeAll();
    }
    d->pullFromDriver();
    d->handleLoss();
    if (d->state != Private::State::Open) {
        return {};
    }
    return toBytes(d->port->readAll());
}

QString SerialLink::lastError() const {
    return d->lastError;
}

} // namespace kiru
