// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Build tool: renders the application icon's SVG to a 128 x 128 PNG or Windows .ico file.
//   kiru-icon-tool <icon.svg> <output.png|output.ico>
// The icon holds no text, so no GUI application object (and no platform plugin) is needed.

#include "icon_file.h"
#include "kiru_resources.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: kiru-icon-tool <icon.svg> <output.png|output.ico>\n");
        return 2;
    }
    try {
        const QImage image =
            kiru::renderSvg(args[1], QSize(kiru::applicationIconSize, kiru::applicationIconSize));
        QSaveFile out(args[2]);
        if (!out.open(QIODevice::WriteOnly)) {
            throw std::runtime_error("Cannot write " + args[2].toStdString());
        }
        if (args[2].endsWith(QLatin1String(".ico"), Qt::CaseInsensitive)) {
            out.write(kiru::iconFileFromImage(image));
        } else if (!image.save(&out, "PNG")) {
            throw std::runtime_error("Cannot encode " + args[2].toStdString());
        }
        if (!out.commit()) {
            throw std::runtime_error("Cannot write " + args[2].toStdString());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kiru-icon-tool: %s\n", error.what());
        return 1;
    }
    return 0;
}
