// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The device at a path as the link's source: opened exclusively, read without the event
// loop, and waited for and reopened when it goes away.
#include "port_source.h"

#include "port_lock.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QObject>
#include <QSerialPortInfo>
#include <QTimer>
#include <optional>
#include <utility>

namespace kiru {

namespace {

constexpr int reopenIntervalMs = 1000;
// Upper bound on driver reads in one readData: enough to empty any driver queue, small
// enough that a sender faster than the reader cannot keep the call from returning. What is
// still waiting then stays queued for the next poll: nothing is thrown away.
constexpr int maxDriverReads = 64;
// What the port takes in from the driver between two polls. A whole period of the fastest
// line (921600 baud, about 92 KB a second, at the longest period of a second) fits many
// times over. A sender faster than that (a pseudo-terminal flooded by a program) is held
// back by the driver once this is full instead of growing the memory; its bytes wait there.
constexpr qint64 portBufferBytes = qint64{1} << 20;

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

const QString deviceGoneText =
    QStringLiteral("The device is gone (unplugged or closed); waiting for it to come back.");

class SerialPortSource : public PortSource {
public:
    SerialPortSource(const QString& path, const SerialSettings& settings);
    ~SerialPortSource() override;

    SerialPortSource(const SerialPortSource&) = delete;
    SerialPortSource& operator=(const SerialPortSource&) = delete;

    bool dataAvailable() override;
    std::string readData() override;
    void discardWaiting() override;
    QString lastError() const override { return m_lastError; }
    bool deviceGone() const override { return m_state == State::Lost; }

private:
    enum class State { Open, Lost };

    // Null on failure, with the reason in m_openFailure.
    std::unique_ptr<QSerialPort> openPort();
    void releasePort();
    void onPortError(QSerialPort::SerialPortError error);
    void handleLoss();
    void tryReopen();
    void reopenWhenDue();
    void pullFromDriver();

    QString m_path;
    SerialSettings m_settings;
    State m_state = State::Open;
    QString m_lastError;
    std::unique_ptr<QSerialPort> m_port;
    bool m_lossPending = false;
    DeviceIdentity m_identity;
    QString m_openFailure;
    // What the port had read from the driver when its device went away: still the sensor's
    // bytes, handed out by the next read.
    std::string m_salvaged;
    QElapsedTimer m_sinceReopenAttempt;
    QTimer m_reopenTimer;
    // The receiver of the port's signals and of the queued loss; going first, it takes them
    // along.
    QObject m_context;
};

SerialPortSource::SerialPortSource(const QString& path, const SerialSettings& settings)
    : m_path(path), m_settings(settings) {
    m_port = openPort();
    if (!m_port) {
        throw PortOpenError(m_openFailure.toStdString());
    }
    m_identity = identifyDevice(m_path);
    m_reopenTimer.setInterval(reopenIntervalMs);
    QObject::connect(&m_reopenTimer, &QTimer::timeout, &m_context, [this] { tryReopen(); });
}

SerialPortSource::~SerialPortSource() {
    m_reopenTimer.stop();
    releasePort();
}

std::unique_ptr<QSerialPort> SerialPortSource::openPort() {
    m_openFailure.clear();
    if (m_path.isEmpty()) {
        m_openFailure = openFailureReason(OpenProblem::Missing);
        return nullptr;
    }
    auto newPort = std::make_unique<QSerialPort>();
    newPort->setPortName(m_path);
    newPort->setBaudRate(m_settings.baudRate);
    newPort->setDataBits(m_settings.dataBits);
    newPort->setParity(m_settings.parity);
    newPort->setStopBits(m_settings.stopBits);
    newPort->setFlowControl(m_settings.flowControl);
    // QSerialPort takes a lock file and puts the tty into exclusive mode; the advisory lock
    // also keeps out programs that the exclusive mode lets through.
    if (!newPort->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = newPort->error();
        m_openFailure = openFailureReason(openProblemAt(m_path, error), newPort->errorString());
        return nullptr;
    }
    if (!lockPortHandle(newPort->handle())) {
        newPort->close();
        m_openFailure = openFailureReason(OpenProblem::Busy);
        return nullptr;
    }
    newPort->setReadBufferSize(portBufferBytes);
    newPort->setDataTerminalReady(true);
    if (m_settings.flowControl != QSerialPort::HardwareControl) {
        newPort->setRequestToSend(true); // under hardware flow control the driver drives RTS
    }
    newPort->clear(QSerialPort::AllDirections);
    // Errors count from here on: a device without modem lines (a pseudo-terminal) refusing
    // DTR and RTS above is no fault of the line.
    QObject::connect(newPort.get(), &QSerialPort::errorOccurred, &m_context,
                     [this](QSerialPort::SerialPortError error) { onPortError(error); });
    return newPort;
}

void SerialPortSource::releasePort() {
    if (!m_port) {
        return;
    }
    QObject::disconnect(m_port.get(), nullptr, &m_context, nullptr);
    m_port->clear(QSerialPort::AllDirections);
    if (m_port->flowControl() == QSerialPort::HardwareControl) {
        m_port->setFlowControl(QSerialPort::NoFlowControl); // hand RTS back to us to drop it
    }
    m_port->setRequestToSend(false);
    m_port->setDataTerminalReady(false);
    m_port->close();
    m_port.reset();
}

void SerialPortSource::onPortError(QSerialPort::SerialPortError error) {
    // A timeout only means that a poll found nothing waiting.
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || !m_port) {
        return;
    }
    const bool deviceLost = error == QSerialPort::ResourceError ||
                            error == QSerialPort::ReadError ||
                            error == QSerialPort::DeviceNotFoundError;
    // A vanished device shows up as whatever call failed first ("Inappropriate ioctl for
    // device" on a pseudo-terminal): the user is told what happened instead.
    m_lastError = deviceLost ? deviceGoneText : m_port->errorString();
    if (deviceLost && !m_lossPending) {
        // The port is let go outside its own signal; a poll of ours may get there first.
        m_lossPending = true;
        QMetaObject::invokeMethod(
            &m_context, [this] { handleLoss(); }, Qt::QueuedConnection);
    }
}

void SerialPortSource::handleLoss() {
    if (!m_lossPending) {
        return;
    }
    m_lossPending = false;
    if (m_state != State::Open || !m_port) {
        return;
    }
    QObject::disconnect(m_port.get(), nullptr, &m_context, nullptr);
    // The bytes read before the device went are the sensor's all the same: kept, not closed
    // away with the port.
    m_salvaged += toBytes(m_port->readAll());
    m_port->close();
    m_port.reset();
    m_state = State::Lost;
    m_sinceReopenAttempt.start();
    m_reopenTimer.start();
}

void SerialPortSource::tryReopen() {
    if (m_state != State::Lost) {
        m_reopenTimer.stop();
        return;
    }
    m_sinceReopenAttempt.start();
    const DeviceIdentity found = identifyDevice(m_path);
    if (m_identity.present() && !found.present()) {
        return; // still gone
    }
    if (m_identity.present() && !sameDevice(m_identity, found)) {
        // Another device under the same name (another adapter, another program's
        // pseudo-terminal) must not feed this measurement: it is not even opened.
        m_lastError = QStringLiteral("A different device appeared at %1; it is not read. "
                                     "Waiting for the device that was open.")
                          .arg(m_path);
        return;
    }
    if (auto reopened = openPort()) {
        m_port = std::move(reopened);
        m_state = State::Open;
        m_lastError.clear(); // a new open: what went wrong before is over
        m_reopenTimer.stop();
    }
}

void SerialPortSource::reopenWhenDue() {
    if (m_state == State::Lost && m_sinceReopenAttempt.elapsed() >= reopenIntervalMs) {
        tryReopen();
    }
}

void SerialPortSource::pullFromDriver() {
    // Bytes reach the port's buffer through the event loop; a zero-time wait takes in what
    // the driver holds now, so a caller that has not run the event loop misses nothing.
    for (int i = 0; i < maxDriverReads && m_port->waitForReadyRead(0); ++i) {
    }
}

bool SerialPortSource::dataAvailable() {
    if (m_state == State::Lost) {
        reopenWhenDue();
        return !m_salvaged.empty(); // a reopened port starts empty
    }
    if (!m_salvaged.empty() || m_port->bytesAvailable() > 0) {
        return true;
    }
    m_port->waitForReadyRead(0);
    handleLoss();
    return !m_salvaged.empty() || (m_state == State::Open && m_port->bytesAvailable() > 0);
}

std::string SerialPortSource::readData() {
    if (m_state == State::Lost) {
        reopenWhenDue();
        return std::exchange(m_salvaged, {});
    }
    // Bytes kept from a device that went away and came back come first.
    std::string chunk = std::exchange(m_salvaged, {});
    // Everything waiting, however much: the port's buffer, then what the driver holds,
    // taken in as often as it is refilled, up to maxDriverReads times.
    for (int i = 0; i < maxDriverReads; ++i) {
        chunk += toBytes(m_port->readAll());
        if (!m_port->waitForReadyRead(0)) {
            break;
        }
    }
    handleLoss();
    chunk += std::exchange(m_salvaged, {}); // read before a loss met just now
    return chunk;
}

void SerialPortSource::discardWaiting() {
    m_salvaged.clear();
    if (m_state != State::Open) {
        return;
    }
    pullFromDriver();
    handleLoss();
    if (m_state == State::Open) {
        m_port->clear(QSerialPort::Input);
        m_port->readAll();
    }
}

} // namespace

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

std::unique_ptr<PortSource> openSerialPort(const QString& devicePath,
                                           const SerialSettings& settings) {
    return std::make_unique<SerialPortSource>(devicePath, settings);
}

} // namespace kiru
