// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "record_options.h"

#include "serial/serial_option_names.h"

#include <QCommandLineParser>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace kiru {
namespace {

// Ten years: far beyond any run, and far from overflowing milliseconds.
constexpr double maxSeconds = 10.0 * 365 * 24 * 3600;

std::optional<qint64> wholeNumber(const QString& text, qint64 min, qint64 max) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

// Seconds as a decimal number, returned in milliseconds.
std::optional<qint64> secondsToMs(const QString& text, bool allowZero) {
    bool ok = false;
    const double seconds = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0.0 || seconds > maxSeconds) {
        return std::nullopt;
    }
    const auto ms = static_cast<qint64>(std::llround(seconds * 1000.0));
    if (ms == 0 && !(allowZero && seconds == 0.0)) {
        return std::nullopt;
    }
    return ms;
}

QString badValue(const QString& option, const QString& value, const QString& expected) {
    return QStringLiteral("%1 expects %2, not \"%3\"").arg(option, expected, value);
}

// The options with a value, in the order --help lists them.
struct RecordOption {
    const char* name;
    const char* valueName;
    QString description;
};

const std::vector<RecordOption>& recordOptionTable() {
    static const std::vector<RecordOption> table{
        {"port", "NAME",
         "serial port: COM1 (/dev/ttyS0), ttyUSB0, /dev/ttyACM0, or SIM for the built-in "
         "simulated sensor (required)"},
        {"output", "FILE",
         "data file to write (required); an existing file is kept unless --overwrite is "
         "given; a FIFO is written to only at the end"},
        {"baud", "RATE", "baud rate (default 115200)"},
        {"data-bits", "N", "5, 6, 7 or 8 (default 8)"},
        {"parity", "P", wordList(parityNames) + QStringLiteral(" (default none)")},
        {"stop-bits", "N", wordList(stopBitsNames) + QStringLiteral(" (default 1)")},
        {"flow", "F", wordList(flowControlNames) + QStringLiteral(" (default hardware)")},
        {"period", "MS",
         "read the port every MS milliseconds, 1 to 1000 (default 330); every frame that "
         "arrives is recorded, however many come in one period"},
        {"duration", "SECONDS", "stop after this many seconds"},
        {"count", "N", "stop after N readings"},
        {"checkpoint", "SECONDS",
         "rewrite the file this often while recording (default 60, 0 = only at the end)"},
        {"recover", "JOURNAL",
         "record nothing: write the readings of a journal that a crash or a kill left (this "
         "program's or the station's) as a finished data file, given with --output or as the "
         "one argument after the journal"},
    };
    return table;
}

void describeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "Records the readings of a KIRU distance sensor into a data file, without a window."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    for (const RecordOption& option : recordOptionTable()) {
        parser.addOption(QCommandLineOption(QLatin1String(option.name), option.description,
                                            QLatin1String(option.valueName)));
    }
    parser.addOption(QCommandLineOption(QStringLiteral("overwrite"),
                                        QStringLiteral("replace the output file if it exists")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("one-per-period"),
        QStringLiteral("record at most one reading per period, as the station does by default: "
                       "the first frame of each read; the other frames of that read are left "
                       "out")));
}

} // namespace

OptionsResult parseRecordOptions(const QStringList& arguments) {
    RecordOptions options;
    bool portGiven = false;
    QSet<QString> seen;

    // Each option with a value: how to apply it; an empty result means success.
    using Apply = std::function<QString(const QString& option, const QString& value)>;
    const QHash<QString, Apply> valued{
        {QStringLiteral("--port"),
         [&](const QString& option, const QString& value) {
             if (value.isEmpty()) {
                 return badValue(option, value, QStringLiteral("a port name"));
             }
             options.serial.device = value;
             portGiven = true;
             return QString();
         }},
        {QStringLiteral("--baud"),
         [&](const QString& option, const QString& value) {
             const auto baud = wholeNumber(value, 1, 100'000'000);
             if (!baud) {
                 return badValue(option, value, QStringLiteral("a baud rate such as 115200"));
             }
             options.serial.baudRate = static_cast<qint32>(*baud);
             return QString();
         }},
        {QStringLiteral("--data-bits"),
         [&](const QString& option, const QString& value) {
             const auto bits = wholeNumber(value, 5, 8);
             if (!bits) {
                 return badValue(option, value, QStringLiteral("5, 6, 7 or 8"));
             }
             options.serial.dataBits = static_cast<QSerialPort::DataBits>(*bits);
             return QString();
         }},
        {QStringLiteral("--parity"),
         [&](const QString& option, const QString& value) {
             const auto found = valueForWord(parityNames, value);
             if (!found) {
                 return badValue(option, value, wordList(parityNames));
             }
             options.serial.parity = *found;
             return QString();
         }},
        {QStringLiteral("--stop-bits"),
         [&](const QString& option, const QString& value) {
             const auto found = valueForWord(stopBitsNames, value);
             if (!found) {
                 return badValue(option, value, wordList(stopBitsNames));
             }
             options.serial.stopBits = *found;
             return QString();
         }},
        {QStringLiteral("--flow"),
         [&](const QString& option, const QString& value) {
             auto found = valueForWord(flowControlNames, value);
             if (!found) {
                 found = valueForWord(flowControlAliases, value);
             }
             if (!found) {
                 return badValue(option, value, wordList(flowControlNames));
             }
             options.serial.flowControl = *found;
             return QString();
         }},
        {QStringLiteral("--period"),
         [&](const QString& option, const QString& value) {
             const auto period = wholeNumber(value, 1, 1000);
             if (!period) {
                 return badValue(option, value, QStringLiteral("milliseconds from 1 to 1000"));
             }
             options.periodMs = static_cast<int>(*period);
             return QString();
         }},
        {QStringLiteral("--duration"),
         [&](const QString& option, const QString& value) {
             const auto ms = secondsToMs(value, false);
             if (!ms) {
                 return badValue(option, value, QStringLiteral("a positive number of seconds"));
             }
             options.durationMs = *ms;
             return QString();
         }},
        {QStringLiteral("--count"),
         [&](const QString& option, const QString& value) {
             const auto count = wholeNumber(value, 1, std::numeric_limits<qint32>::max());
             if (!count) {
                 return badValue(option, value, QStringLiteral("a positive number of readings"));
             }
             options.count = *count;
             return QString();
         }},
        {QStringLiteral("--output"),
         [&](const QString& option, const QString& value) {
             if (value.isEmpty()) {
                 return badValue(option, value, QStringLiteral("a file name"));
             }
             if (value == QLatin1String("-")) {
                 return QStringLiteral("%1 - (standard output) is not supported: give the name "
                                       "of a file")
                     .arg(option);
             }
             options.output = value;
             return QString();
         }},
        {QStringLiteral("--recover"),
         [&](const QString& option, const QString& value) {
             if (value.isEmpty()) {
                 return badValue(option, value, QStringLiteral("the name of a journal"));
             }
             options.recoverJournal = value;
             return QString();
         }},
        {QStringLiteral("--checkpoint"),
         [&](const QString& option, const QString& value) {
             const auto ms = secondsToMs(value, true);
             if (!ms) {
                 return badValue(option, value,
                                 QStringLiteral("a number of seconds (0 turns checkpoints off)"));
             }
             options.checkpointMs = *ms;
             return QString();
         }},
    };

    auto fail = [](const QString& error) { return OptionsResult{std::nullopt, error}; };

    // The flags, which take no value; -h, -? and -v are their short forms.
    static const QStringList flags{QStringLiteral("--help"), QStringLiteral("--help-all"),
                                   QStringLiteral("--version"), QStringLiteral("--overwrite"),
                                   QStringLiteral("--one-per-period")};
    static const QStringList shortFlags{QStringLiteral("-h"), QStringLiteral("-?"),
                                        QStringLiteral("-v")};

    // A recovery may name its output as the one argument that is not an option.
    const bool recovering = std::any_of(arguments.begin(), arguments.end(), [](const QString& a) {
        return a == QLatin1String("--recover") || a.startsWith(QLatin1String("--recover="));
    });
    QStringList positional;

    // First the faults the parser would word vaguely or not see at all (an option taken as
    // the value of the one before it), named in the order they come.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (shortFlags.contains(argument)) {
            seen.insert(argument);
            continue;
        }
        if (recovering && positional.isEmpty() && !argument.startsWith(QLatin1String("-"))) {
            positional.append(argument);
            continue;
        }
        if (!argument.startsWith(QLatin1String("--")) || argument == QLatin1String("--")) {
            return fail(QStringLiteral("unexpected argument \"%1\"").arg(argument));
        }
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString name = equals > 0 ? argument.left(equals) : argument;
        const bool isFlag = flags.contains(name);
        if (!isFlag && !valued.contains(name)) {
            return fail(QStringLiteral("unknown option %1").arg(name));
        }
        if (seen.contains(name)) {
            return fail(QStringLiteral("%1 given more than once").arg(name));
        }
        seen.insert(name);
        if (isFlag) {
            if (equals > 0) {
                return fail(QStringLiteral("%1 takes no value").arg(name));
            }
        } else if (equals < 0) {
            if (i + 1 >= arguments.size() || arguments[i + 1].startsWith(QLatin1String("--"))) {
                return fail(QStringLiteral("%1 needs a value").arg(name));
            }
            ++i;
        }
    }

    QCommandLineParser parser;
    describeOptions(parser);
    if (!parser.parse(QStringList{QStringLiteral("kiru-record")} + arguments)) {
        return fail(parser.errorText());
    }
    options.help = parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"));
    options.version = parser.isSet(QStringLiteral("version"));
    options.overwrite = parser.isSet(QStringLiteral("overwrite"));
    options.onePerPeriod = parser.isSet(QStringLiteral("one-per-period"));
    for (const RecordOption& option : recordOptionTable()) {
        const QString name = QStringLiteral("--") + QLatin1String(option.name);
        if (parser.isSet(QLatin1String(option.name))) {
            if (const QString error = valued[name](name, parser.value(QLatin1String(option.name)));
                !error.isEmpty()) {
                return fail(error);
            }
        }
    }

    if (options.help || options.version) {
        return {options, {}};
    }
    if (recovering) {
        for (const QString& name : seen) {
            if (name != QLatin1String("--recover") && name != QLatin1String("--output") &&
                name != QLatin1String("--overwrite")) {
                return fail(QStringLiteral("%1 has no use with --recover").arg(name));
            }
        }
        if (!positional.isEmpty()) {
            if (!options.output.isEmpty()) {
                return fail(QStringLiteral("the output is given twice: \"%1\" and --output")
                                .arg(positional.front()));
            }
            options.output = positional.front();
        }
        if (options.output.isEmpty()) {
            return fail(QStringLiteral("--recover needs the output file after the journal"));
        }
        return {options, {}};
    }
    if (!portGiven) {
        return fail(QStringLiteral("--port is required"));
    }
    if (options.output.isEmpty()) {
        return fail(QStringLiteral("--output is required"));
    }
    return {options, {}};
}

QString recordUsage(const QString& programName) {
    QCommandLineParser parser;
    describeOptions(parser);
    QString text = parser.helpText();
    // The parser's first line knows no required options.
    text.replace(0, text.indexOf(QLatin1Char('\n')),
                 QStringLiteral("Usage: %1 --port NAME --output FILE [options]\n"
                                "       %1 --recover JOURNAL OUTPUT [--overwrite]")
                     .arg(programName));
    return text + QStringLiteral(
                      "\n"
                      "Without --duration or --count the recording runs until Ctrl+C (SIGINT), "
                      "SIGTERM or\n"
                      "SIGHUP; it then saves the file and exits with status 0. With both, the "
                      "first limit\n"
                      "reached ends it. If the file cannot be saved at the end, the readings go "
                      "to a new\n"
                      "file in the temporary folder, else beside the output, in the home folder "
                      "or in the\n"
                      "current folder, and the exit status is 3; 4 means they could be saved "
                      "nowhere.\n");
}

QByteArray rawOutputName(const QList<QByteArray>& rawArguments) {
    for (qsizetype i = 0; i < rawArguments.size(); ++i) {
        const QByteArray& argument = rawArguments[i];
        if (argument == "--output" && i + 1 < rawArguments.size()) {
            return rawArguments[i + 1];
        }
        if (argument.startsWith("--output=")) {
            return argument.mid(9);
        }
        if (argument.startsWith("--") && !argument.contains('=') && i + 1 < rawArguments.size() &&
            !rawArguments[i + 1].startsWith("--")) {
            ++i; // the value of another option
        }
    }
    return {};
}

QString recordVersion(const QString& programName) {
    return QStringLiteral("%1 %2\n").arg(programName, QLatin1String(KIRU_VERSION));
}

} // namespace kiru
