// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// kiru-record: records a KIRU distance sensor without a window, for long unattended runs.

#include "console.h"
#include "record_options.h"
#include "recorder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString programName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();

    const kiru::OptionsResult parsed = kiru::parseRecordOptions(app.arguments().mid(1));
    if (!parsed.options) {
        std::fprintf(stderr, "%s: %s\n\n%s", qPrintable(programName), qPrintable(parsed.error),
                     qPrintable(kiru::recordUsage(programName)));
        return kiru::ExitUsage;
    }
    if (parsed.options->help) {
        std::fputs(qPrintable(kiru::recordUsage(programName)), stdout);
        return kiru::ExitOk;
    }

    kiru::Recorder recorder(*parsed.options, stderr, kiru::prepareStatusConsole(stderr));
    return recorder.run();
}
