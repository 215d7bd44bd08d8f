// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Command line of kiru-record: what to record from, how often, for how long and where to.

#include "serial/serial_settings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace kiru {

struct RecordOptions {
    SerialSettings serial;            // --port and the line settings
    int periodMs = 330;               // --period: one tick, one chunk
    bool onePerPeriod = false;        // --one-per-period: one reading per tick, not every frame
    std::optional<qint64> durationMs; // --duration: stop after this long
    std::optional<qint64> count;      // --count: stop after this many readings
    QString output;                   // --output: the data file
    QByteArray outputName;            // its bytes as given, when they are not valid text
    bool overwrite = false;           // --overwrite: an existing output may be replaced
    QString recoverJournal;           // --recover: turn this journal into the output instead
    qint64 checkpointMs = 60'000;     // --checkpoint: 0 = only the final save
    bool help = false;                // --help: print the usage and do nothing else
    bool version = false;             // --version: print the version and do nothing else
};

struct OptionsResult {
    std::optional<RecordOptions> options; // set when the command line is valid
    QString error;                        // one line naming the fault otherwise
};

// Parses the arguments that follow the program name. Both "--name value" and
// "--name=value" are accepted; every option may appear at most once.
OptionsResult parseRecordOptions(const QStringList& arguments);

// The value of --output as the bytes of the raw arguments (those after the program name),
// or empty. The decoded text loses the bytes of a name that is not valid in the locale's
// encoding; the file is saved under these.
QByteArray rawOutputName(const QList<QByteArray>& rawArguments);

// The usage text printed by --help and after a bad option.
QString recordUsage(const QString& programName);

// The line printed by --version.
QString recordVersion(const QString& programName);

} // namespace kiru
