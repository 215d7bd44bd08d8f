// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "serial_settings.h"

#include <limits>

namespace kiru {

const QList<qint32>& supportedBaudRates() {
    static const QList<qint32> rates{110,    300,    600,    1200,   2400,   4800,
                                     9600,   14400,  19200,  38400,  56000,  57600,
                                     115200, 128000, 230400, 256000, 460800, 921600};
    return rates;
}

namespace {

// The number n of a name "COMn" (any letter case, decimal digits only, leading zeros
// allowed, n != 0); 0 when the name has another form.
int comPortNumber(const QString& device) {
    if (device.size() <= 3 || !device.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) {
        return 0;
    }
    qint64 number = 0;
    for (qsizetype i = 3; i < device.size(); ++i) {
        const QChar c = device.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return 0;
        }
        number = number * 10 + (c.unicode() - '0');
        if (number > std::numeric_limits<int>::max()) {
            return 0;
        }
    }
    return static_cast<int>(number);
}

} // namespace

QString devicePathFor(const QString& device, PathStyle style) {
    const int number = comPortNumber(device);
    if (style == PathStyle::Windows) {
        // A name given as a device path already ("\\.\com10") is spelt the one way too.
        const QString devicePrefix = QStringLiteral("\\\\.\\");
        const int windowsNumber = number != 0                       ? number
                                  : device.startsWith(devicePrefix) ? comPortNumber(device.mid(4))
                                                                    : 0;
        return windowsNumber != 0
                   ? devicePrefix + QStringLiteral("COM") + QString::number(windowsNumber)
                   : device;
    }
    if (number != 0) {
        return QStringLiteral("/dev/ttyS") + QString::number(number - 1);
    }
    if (device.isEmpty() || device.contains(QLatin1Char('/'))) {
        return device;
    }
    return QStringLiteral("/dev/") + device;
}

QString devicePathFor(const QString& device) {
#ifdef Q_OS_WIN
    return devicePathFor(device, PathStyle::Windows);
#else
    return devicePathFor(device, PathStyle::Posix);
#endif
}

} // namespace kiru
