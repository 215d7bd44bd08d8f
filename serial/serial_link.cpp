// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "serial_link.h"

#include "device_access.h"
#include "port_lock.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QTimer>
#include <atomic>
#include <optional>
#include <utility>

namespace kiru {

namespace {

constexpr int reopenIntervalMs = 1000;
constexpr std::size_t receiveQueueSize = 4096;
// Upper bound on driver reads in one readData: enough to empty any driver queue, small
// enough that a sender faster than the reader cannot keep the call from returning. What is
// still waiting then stays queued for the next poll: nothing is thrown away.
constexpr int maxDriverReads = 64;
// What the port takes in from the driver between two polls. A whole period of the fastest
// line (921600 baud, about 92 KB a second, at the longest period of a second) fits many
// times over. A sender faster than that (a pseudo-terminal flooded by a program) is held
// back by the driver once this is full instead of growing the memory; its bytes wait there.
constexpr qint64 portBufferBytes = qint64{1} << 20;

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

// What tells one device from another at the same path: the USB serial number and VID:PID
// where the system knows them, else the device number.
struct DeviceIdentity {
    std::optional<quint64> number;
    std::optional<std::pair<quint16, quint16>> usbId;
    QString usbSerial;

    bool present() const { return number || usbId; }
};

DeviceIdentity identifyDevice(const QString& path) {
    DeviceIdentity identity;
    identity.number = deviceNumberAt(path);
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const bool samePort =
            canonical.isEmpty()
                ? info.portName().compare(file.fileName(), Qt::CaseInsensitive) == 0
                : QFileInfo(info.systemLocation()).canonicalFilePath() == canonical;
        if (samePort) {
            if (info.hasVendorIdentifier() && info.hasProductIdentifier()) {
                identity.usbId.emplace(info.vendorIdentifier(), info.productIdentifier());
            }
            identity.usbSerial = info.serialNumber();
            break;
        }
    }
    return identity;
}

bool sameDevice(const DeviceIdentity& opened, const DeviceIdentity& found) {
    if (!opened.usbSerial.isEmpty() && !found.usbSerial.isEmpty()) {
        // A USB adapter may come back under another device number; its serial stays.
        return opened.usbId == found.usbId && opened.usbSerial == found.usbSerial;
    }
    if (opened.usbId && found.usbId && opened.usbId != found.usbId) {
        return false;
    }
    if (opened.number && found.number) {
        return opened.number == found.number;
    }
    return opened.usbId == found.usbId;
}

QString openFailureReason(OpenProblem problem, const QString& portText) {
    switch (problem) {
    case OpenProblem::Missing:
        return QStringLiteral("The device does not exist: it is unplugged or the name is wrong.");
    case OpenProblem::PermissionDenied: {
        const QString advice = permissionAdvice();
        return advice.isEmpty() ? QStringLiteral("Permission denied.")
                                : QStringLiteral("Permission denied. ") + advice;
    }
    case OpenProblem::Busy:
        return QStringLiteral("The device is busy: another program is using it.");
    case OpenProblem::Other:
        break;
    }
    const QString text = QStringLiteral("The device cannot be used as a serial port");
    return portText.isEmpty() ? text + '.' : text + QStringLiteral(" (%1).").arg(portText);
}

const QString deviceGoneText =
    QStringLiteral("The device is gone (unplugged or closed); waiting for it to come back.");

} // namespace

struct SerialLink::Private {
    enum class State { Closed, Open, Lost };

    explicit Private(SerialLink* link) : q(link) {
        reopenTimer.setInterval(reopenIntervalMs);
        QObject::connect(&reopenTimer, &QTimer::timeout, q, [this] { tryReopen(); });
    }

    // Null on failure, with the reason in openFailure.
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
    DeviceIdentity identity;
    QString openFailure;
    // What the port had read from the driver when its device went away: still the sensor's
    // bytes, handed out by the next read.
    std::string salvaged;
    QElapsedTimer sinceReopenAttempt;
    QTimer reopenTimer;
};

std::unique_ptr<QSerialPort> SerialLink::Private::openPort(const QString& devicePath) {
    openFailure.clear();
    if (devicePath.isEmpty()) {
        openFailure = openFailureReason(OpenProblem::Missing, {});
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
        const QSerialPort::SerialPortError error = newPort->error();
        openFailure = openFailureReason(openProblemAt(devicePath, error), newPort->errorString());
        return nullptr;
    }
    if (!lockPortHandle(newPort->handle())) {
        newPort->close();
        openFailure = openFailureReason(OpenProblem::Busy, {});
        return nullptr;
    }
    newPort->setReadBufferSize(portBufferBytes);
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
    const bool deviceLost = error == QSerialPort::ResourceError ||
                            error == QSerialPort::ReadError ||
                            error == QSerialPort::DeviceNotFoundError;
    // A vanished device shows up as whatever call failed first ("Inappropriate ioctl for
    // device" on a pseudo-terminal): the user is told what happened instead.
    lastError = deviceLost ? deviceGoneText : port->errorString();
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
    // The bytes read before the device went are the sensor's all the same: kept, not closed
    // away with the port.
    salvaged += toBytes(port->readAll());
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
    const DeviceIdentity found = identifyDevice(path);
    if (identity.present() && !found.present()) {
        return; // still gone
    }
    if (identity.present() && !sameDevice(identity, found)) {
        // Another device under the same name (another adapter, another program's
        // pseudo-terminal) must not feed this measurement: it is not even opened.
        lastError = QStringLiteral("A different device appeared at %1; it is not read. Waiting "
                                   "for the device that was open.")
                        .arg(path);
        return;
    }
    if (auto reopened = openPort(path)) {
        port = std::move(reopened);
        state = State::Open;
        lastError.clear(); // a new open: what went wrong before is over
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
            throw SerialError(std::string("Could not open device ") + simulatedPortName + '\n' +
                              openFailureReason(OpenProblem::Busy, {}).toStdString());
        }
        d->simulated.emplace(FrameGenerator(d->simulatorConfig), simulatedLineTiming(d->settings));
        d->simulatedClock.start();
        d->path = QLatin1String(simulatedPortName);
    } else {
        const QString path = devicePathFor(d->settings.device);
        d->port = d->openPort(path);
        if (!d->port) {
            throw SerialError(
                (QStringLiteral("Could not open device ") + path + '\n' + d->openFailure)
                    .toStdString());
        }
        d->path = path;
        d->identity = identifyDevice(path);
    }
    d->lastError.clear();
    d->lossPending = false;
    d->salvaged.clear();
    d->state = Private::State::Open;
}

void SerialLink::close() {
    if (d->state == Private::State::Closed) {
        return;
    }
    d->reopenTimer.stop();
    d->lossPending = false;
    d->salvaged.clear();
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
        return !d->salvaged.empty(); // a reopened port starts empty
    case Private::State::Open:
        break;
    }
    if (d->simulated) {
        d->simulated->advanceTo(d->simulatedClock.nsecsElapsed());
        return d->simulated->waiting() > 0;
    }
    if (!d->salvaged.empty() || d->port->bytesAvailable() > 0) {
        return true;
    }
    d->port->waitForReadyRead(0);
    d->handleLoss();
    return !d->salvaged.empty() ||
           (d->state == Private::State::Open && d->port->bytesAvailable() > 0);
}

std::string SerialLink::readData() {
    switch (d->state) {
    case Private::State::Closed:
        throw SerialError("ComPort error: can not read from a closed port.");
    case Private::State::Lost:
        d->reopenWhenDue();
        return std::exchange(d->salvaged, {});
    case Private::State::Open:
        break;
    }
    if (d->simulated) {
        d->simulated->advanceTo(d->simulatedClock.nsecsElapsed());
        return d->simulated->takeAll();
    }
    // Bytes kept from a device that went away and came back come first.
    std::string chunk = std::exchange(d->salvaged, {});
    // Everything waiting, however much: the port's buffer, then what the driver holds,
    // taken in as often as it is refilled, up to maxDriverReads times.
    for (int i = 0; i < maxDriverReads; ++i) {
        chunk += toBytes(d->port->readAll());
        if (!d->port->waitForReadyRead(0)) {
            break;
        }
    }
    d->handleLoss();
    chunk += std::exchange(d->salvaged, {}); // read before a loss met just now
    return chunk;
}

void SerialLink::discardWaiting() {
    d->salvaged.clear();
    if (d->state != Private::State::Open) {
        return;
    }
    if (d->simulated) {
        d->simulated->advanceTo(d->simulatedClock.nsecsElapsed());
        d->simulated->takeAll();
        return;
    }
    d->pullFromDriver();
    d->handleLoss();
    if (d->state == Private::State::Open) {
        d->port->clear(QSerialPort::Input);
        d->port->readAll();
    }
}

bool SerialLink::deviceGone() const {
    return d->state == Private::State::Lost;
}

QString SerialLink::portPath() const {
    return d->state == Private::State::Closed ? QString() : d->path;
}

QString SerialLink::lastError() const {
    return d->lastError;
}

} // namespace kiru
