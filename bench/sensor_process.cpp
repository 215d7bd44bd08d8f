// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "bench/sensor_process.h"

#include <QElapsedTimer>
#include <QStringList>

namespace kiru::bench {

std::optional<QString> startSensorSimulator(QProcess& sensor, int rate) {
    sensor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sensor.start(QStringLiteral(KIRU_SENSOR_SIM),
                 {QStringLiteral("--rate"), QString::number(rate)});
    QElapsedTimer starting;
    starting.start();
    while (sensor.waitForStarted(5000) && !sensor.canReadLine() && starting.elapsed() < 10000) {
        sensor.waitForReadyRead(1000);
    }
    if (!sensor.canReadLine()) {
        return std::nullopt;
    }
    const QString ptyPath = QString::fromLocal8Bit(sensor.readLine().trimmed());
    QObject::connect(&sensor, &QProcess::readyReadStandardOutput, &sensor,
                     [&sensor] { sensor.readAllStandardOutput(); });
    return ptyPath;
}

} // namespace kiru::bench
