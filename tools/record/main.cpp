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

    kiru::OptionsResult parsed = kiru::parseRecordOptions(app.arguments().mid(1));
    if (!parsed.options) {
        kiru::writeText(stderr,
                        QStringLiteral("%1: %2\n\n%3")
                            .arg(programName, parsed.error, kiru::recordUsage(programName)));
        return kiru::ExitUsage;
    }
    if (parsed.options->help) {
        kiru::writeText(stdout, kiru::recordUsage(programName));
        return kiru::ExitOk;
    }
    if (parsed.options->version) {
        kiru::writeText(stdout, kiru::recordVersion(programName));
        return kiru::ExitOk;
    }

    // A name whose bytes are not valid text in the locale is saved under those bytes.
    if (kiru::argumentsAreBytes() && parsed.options->output.contains(QChar::ReplacementCharacter)) {
        QList<QByteArray> raw;
        for (int i = 1; i < argc; ++i) {
            raw.append(QByteArray(argv[i]));
        }
        parsed.options->outputName = kiru::rawOutputName(raw);
    }

    kiru::Recorder recorder(*parsed.options, stderr, kiru::prepareStatusConsole(stderr));
    return recorder.run();
}
