// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "serial_link.h"

#include "port_source.h"

#include <utility>

namespace kiru {

// Holds the link's state behind the pointer. settings and simulatorConfig are read only by open,
// so changing them leaves an open source untouched.
struct SerialLink::Private {
    SerialSettings settings;
    SimulatorConfig simulatorConfig;
    // The open source; null while the link is closed.
    std::unique_ptr<PortSource> source;
    QString path;
    // The last error of the source closed last: kept until the next open.
    QString lastError;
};

SerialLink::SerialLink(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {}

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
    if (d->source) {
        return;
    }
    // A device setting equal to the simulated port's name opens the simulator and uses that name
    // as the path. Any other setting goes through devicePathFor.
    const bool simulated = d->settings.device == QLatin1String(simulatedPortName);
    const QString path =
        simulated ? QString::fromLatin1(simulatedPortName) : devicePathFor(d->settings.device);
    try {
        d->source = simulated ? openSimulatedSensor(d->simulatorConfig, d->settings)
                              : openSerialPort(path, d->settings);
    } catch (const PortOpenError& error) {
        // The opener's one-line reason goes under a line naming the path. d->source stays null, so
        // the link remains closed and the previous lastError is kept.
        throw SerialError("Could not open device " + path.toStdString() + '\n' + error.what());
    }
    d->path = path;
    d->lastError.clear();
}

void SerialLink::close() {
    if (!d->source) {
        return;
    }
    // The source's error is copied before the source is destroyed, so lastError still answers
    // after close, until the next successful open.
    d->lastError = d->source->lastError();
    d->source.reset();
}

bool SerialLink::isOpen() const {
    return d->source != nullptr;
}

bool SerialLink::dataAvailable() {
    return d->source && d->source->dataAvailable();
}

std::string SerialLink::readData() {
    if (!d->source) {
        throw SerialError("ComPort error: can not read from a closed port.");
    }
    return d->source->readData();
}

void SerialLink::discardWaiting() {
    if (d->source) {
        d->source->discardWaiting();
    }
}

bool SerialLink::deviceGone() const {
    return d->source && d->source->deviceGone();
}

QString SerialLink::portPath() const {
    return d->source ? d->path : QString();
}

QString SerialLink::lastError() const {
    // While open, the source's own error is the current one; once closed, the error saved by close
    // is returned.
    return d->source ? d->source->lastError() : d->lastError;
}

} // namespace kiru
