// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "record_options.h"

#include <gtest/gtest.h>

#include <functional>

namespace kiru {
namespace {

// Checks the recording tool's command-line parser, whose parseRecordOptions returns an
// OptionsResult holding either parsed options or a one-line error. Valid cases are table rows that
// add arguments after the two mandatory ones and then check fields through a lambda. Invalid cases
// pass their full argument list and look for a fragment of the error. Other tests cover the usage
// text from recordUsage, the version line from recordVersion, the recovery mode and rawOutputName,
// which reads the output name back as raw bytes.
QStringList required(QStringList extra) {
    return QStringList{"--port", "ttyUSB0", "--output", "out.csv"} + extra;
}

// With only the port and output given, every other field keeps its default: 115200 baud, 8 data
// bits, no parity, one stop bit, hardware flow, a 330 ms period and a 60 s checkpoint, with
// duration and count left unset.
TEST(RecordOptions, DefaultsAreTheStations) {
    const OptionsResult result = parseRecordOptions(required({}));
    // ASSERT rather than EXPECT, so the test stops before dereferencing an empty options; the
    // parser's error is printed to show why.
    ASSERT_TRUE(result.options) << result.error.toStdString();
    const RecordOptions& options = *result.options;
    EXPECT_EQ(options.serial.device, "ttyUSB0");
    EXPECT_EQ(options.serial.baudRate, 115200);
    EXPECT_EQ(options.serial.dataBits, QSerialPort::Data8);
    EXPECT_EQ(options.serial.parity, QSerialPort::NoParity);
    EXPECT_EQ(options.serial.stopBits, QSerialPort::OneStop);
    EXPECT_EQ(options.serial.flowControl, QSerialPort::HardwareControl);
    EXPECT_EQ(options.periodMs, 330);
    EXPECT_FALSE(options.durationMs);
    EXPECT_FALSE(options.count);
    EXPECT_EQ(options.output, "out.csv");
    EXPECT_EQ(options.checkpointMs, 60'000);
    EXPECT_FALSE(options.help);
}

// A row of the valid table. name also becomes the gtest test name through the lambda at the
// instantiation, so it must be unique and made only of letters, digits and underscores.
struct ValidCase {
    const char* name;
    QStringList extra;
    std::function<void(const RecordOptions&)> check;
};

// Lets gtest print a parameter by its name in failure output instead of dumping the struct's
// bytes.
void PrintTo(const ValidCase& c, std::ostream* out) {
    *out << c.name;
}

class RecordOptionsValid : public testing::TestWithParam<ValidCase> {};

// A success must carry options and leave error empty; both checks are made so that a parser
// filling in both fails here.
TEST_P(RecordOptionsValid, Parses) {
    const OptionsResult result = parseRecordOptions(required(GetParam().extra));
    ASSERT_TRUE(result.options) << result.error.toStdString();
    EXPECT_TRUE(result.error.isEmpty());
    GetParam().check(*result.options);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordOptionsValid,
    testing::Values(
        ValidCase{"LineSettings",
                  {"--baud", "9600", "--data-bits", "7", "--parity", "even", "--stop-bits", "2",
                   "--flow", "none"},
                  [](const RecordOptions& o) {
                      // Each setting is given in the separate-value form, "--baud 9600", and is
                      // read into the matching QSerialPort enum.
                      EXPECT_EQ(o.serial.baudRate, 9600);
                      EXPECT_EQ(o.serial.dataBits, QSerialPort::Data7);
                      EXPECT_EQ(o.serial.parity, QSerialPort::EvenParity);
                      EXPECT_EQ(o.serial.stopBits, QSerialPort::TwoStop);
                      EXPECT_EQ(o.serial.flowControl, QSerialPort::NoFlowControl);
                  }},
        ValidCase{"EqualsFormAndCaseInsensitiveNames",
                  {"--parity=MARK", "--flow=Software", "--stop-bits=1.5", "--data-bits=5"},
                  [](const RecordOptions& o) {
                      // The equals form is accepted, and the names of values match regardless of
                      // case: MARK and Software are both read.
                      EXPECT_EQ(o.serial.parity, QSerialPort::MarkParity);
                      EXPECT_EQ(o.serial.flowControl, QSerialPort::SoftwareControl);
                      EXPECT_EQ(o.serial.stopBits, QSerialPort::OneAndHalfStop);
                      EXPECT_EQ(o.serial.dataBits, QSerialPort::Data5);
                  }},
        ValidCase{"FlowByTheLinesNames",
                  {"--flow", "XonXoff"},
                  [](const RecordOptions& o) {
                      // XonXoff is taken as another name for software flow control.
                      EXPECT_EQ(o.serial.flowControl, QSerialPort::SoftwareControl);
                  }},
        ValidCase{"FlowByTheHandshakeLinesNames",
                  {"--flow", "rtscts", "--parity", "Space"},
                  [](const RecordOptions& o) {
                      // rtscts is taken as another name for hardware flow control, just as Space
                      // is read as space parity.
                      EXPECT_EQ(o.serial.flowControl, QSerialPort::HardwareControl);
                      EXPECT_EQ(o.serial.parity, QSerialPort::SpaceParity);
                  }},
        ValidCase{"PeriodLowest",
                  {"--period", "1"},
                  [](const RecordOptions& o) { EXPECT_EQ(o.periodMs, 1); }},
        ValidCase{"PeriodHighest",
                  {"--period=1000"},
                  [](const RecordOptions& o) { EXPECT_EQ(o.periodMs, 1000); }},
        ValidCase{"FractionalDuration",
                  {"--duration", "1.5"},
                  [](const RecordOptions& o) { EXPECT_EQ(o.durationMs, 1500); }},
        ValidCase{"CountAndDurationTogether",
                  {"--count", "10", "--duration", "3600"},
                  [](const RecordOptions& o) {
                      // Durations and checkpoints are given in seconds and stored in milliseconds,
                      // so 3600 becomes 3'600'000, 1.5 becomes 1500 and 0.25 becomes 250; a count
                      // and a duration may be given together.
                      EXPECT_EQ(o.count, 10);
                      EXPECT_EQ(o.durationMs, 3'600'000);
                  }},
        ValidCase{"CheckpointOff",
                  {"--checkpoint", "0"},
                  [](const RecordOptions& o) { EXPECT_EQ(o.checkpointMs, 0); }},
        ValidCase{
            "Overwrite", {"--overwrite"}, [](const RecordOptions& o) { EXPECT_TRUE(o.overwrite); }},
        ValidCase{"CheckpointFractional",
                  {"--checkpoint", "0.25"},
                  [](const RecordOptions& o) { EXPECT_EQ(o.checkpointMs, 250); }}),
    [](const testing::TestParamInfo<ValidCase>& info) { return info.param.name; });

// A row of the invalid table. Its arguments are passed as they are, without the mandatory pair, so
// a row can leave out the port or the output. errorPart only has to appear somewhere in the error.
struct InvalidCase {
    const char* name;
    QStringList arguments;
    const char* errorPart;
};

void PrintTo(const InvalidCase& c, std::ostream* out) {
    *out << c.name;
}

class RecordOptionsInvalid : public testing::TestWithParam<InvalidCase> {};

TEST_P(RecordOptionsInvalid, IsRefusedWithAReason) {
    const OptionsResult result = parseRecordOptions(GetParam().arguments);
    EXPECT_FALSE(result.options);
    // Only a fragment is matched, so a row can pin the stable part of a message, such as the
    // quoted bad value "1001", without fixing the whole sentence.
    EXPECT_TRUE(result.error.contains(QLatin1String(GetParam().errorPart)))
        << result.error.toStdString();
    // Every refusal must fit on a single line.
    EXPECT_FALSE(result.error.contains('\n')) << "one line";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordOptionsInvalid,
    testing::Values(
        InvalidCase{"NoArguments", {}, "--port is required"},
        InvalidCase{"NoPort", {"--output", "x.csv"}, "--port is required"},
        InvalidCase{"NoOutput", {"--port", "SIM"}, "--output is required"},
        InvalidCase{"UnknownOption", required({"--speed", "3"}), "unknown option --speed"},
        InvalidCase{"ShortOption", required({"-p"}), "unexpected argument \"-p\""},
        InvalidCase{"StrayArgument", required({"extra"}), "unexpected argument \"extra\""},
        InvalidCase{"MissingValueAtEnd", required({"--period"}), "--period needs a value"},
        InvalidCase{"OptionTakenAsValue", {"--port", "--output", "x.csv"}, "--port needs a value"},
        InvalidCase{"EmptyPort", {"--port=", "--output", "x.csv"}, "--port expects a port name"},
        InvalidCase{"EmptyOutput", {"--port", "SIM", "--output="}, "--output expects a file name"},
        InvalidCase{"Repeated", required({"--port", "SIM"}), "--port given more than once"},
        InvalidCase{"PeriodZero", required({"--period", "0"}), "--period expects"},
        InvalidCase{"PeriodTooLong", required({"--period", "1001"}), "\"1001\""},
        InvalidCase{"PeriodNotANumber", required({"--period", "fast"}), "\"fast\""},
        InvalidCase{"PeriodFractional", required({"--period", "2.5"}), "--period expects"},
        InvalidCase{"DurationZero", required({"--duration", "0"}), "--duration expects"},
        InvalidCase{"DurationNegative", required({"--duration=-5"}), "--duration expects"},
        InvalidCase{"DurationInfinite", required({"--duration", "inf"}), "--duration expects"},
        InvalidCase{"DurationTooSmallToCount", required({"--duration", "0.0001"}),
                    "--duration expects"},
        InvalidCase{"CountZero", required({"--count", "0"}), "--count expects"},
        InvalidCase{"CountBeyond32Bits", required({"--count", "2147483648"}), "--count expects"},
        InvalidCase{"CheckpointNegative", required({"--checkpoint=-1"}), "--checkpoint expects"},
        InvalidCase{"BaudZero", required({"--baud", "0"}), "--baud expects"},
        InvalidCase{"DataBitsNine", required({"--data-bits", "9"}), "--data-bits expects"},
        InvalidCase{"UnknownParity", required({"--parity", "strange"}), "--parity expects"},
        InvalidCase{"UnknownStopBits", required({"--stop-bits", "3"}), "--stop-bits expects"},
        InvalidCase{"UnknownFlow", required({"--flow", "rts"}), "--flow expects"},
        InvalidCase{"HelpWithValue", {"--help=yes"}, "--help takes no value"},
        InvalidCase{"OverwriteWithValue", required({"--overwrite=no"}),
                    "--overwrite takes no value"},
        InvalidCase{"OutputToStandardOutput",
                    {"--port", "SIM", "--output", "-"},
                    "--output - (standard output) is not supported: give the name of a file"},
        InvalidCase{"LoneDash", required({"-"}), "unexpected argument \"-\""}),
    [](const testing::TestParamInfo<InvalidCase>& info) { return info.param.name; });

// The words a refusal and the usage list for a line setting, whole: they are made from the
// table of the settings' names that the setup dialog shows too.
TEST(RecordOptions, LineSettingWordsAreListedWhole) {
    // Each row pins the complete refusal text, which quotes the rejected value, and the fragment
    // of the usage text that lists the allowed words together with the default.
    const struct {
        const char* option;
        const char* message;
        const char* usageLine;
    } cases[] = {
        {"--parity=odds", "--parity expects none, odd, even, mark or space, not \"odds\"",
         "none, odd, even, mark or space (default none)"},
        {"--stop-bits=1,5", "--stop-bits expects 1, 1.5 or 2, not \"1,5\"",
         "1, 1.5 or 2 (default 1)"},
        {"--flow=xon", "--flow expects none, software or hardware, not \"xon\"",
         "none, software or hardware (default hardware)"},
    };
    const QString usage = recordUsage(QStringLiteral("kiru-record"));
    for (const auto& c : cases) {
        // The match is exact. For example, "1,5" is refused because only the dotted 1.5 is
        // accepted.
        EXPECT_EQ(parseRecordOptions(required({c.option})).error, QLatin1String(c.message))
            << c.option;
        // The usage text must list the same words, in the same order, that the refusal gives.
        EXPECT_TRUE(usage.contains(QLatin1String(c.usageLine))) << c.usageLine;
    }
}

// Help needs neither a port nor an output. Each spelling, including the short -h, yields options
// with help set rather than an error, although other short options such as -p are refused.
TEST(RecordOptions, HelpNeedsNothingElse) {
    for (const char* help : {"--help", "-h", "--help-all"}) {
        const OptionsResult result = parseRecordOptions({help});
        ASSERT_TRUE(result.options) << help;
        EXPECT_TRUE(result.options->help) << help;
    }
}

TEST(RecordOptions, VersionNeedsNothingElse) {
    // As with help, a version request alone is accepted without the mandatory options.
    for (const char* version : {"--version", "-v"}) {
        const OptionsResult result = parseRecordOptions({version});
        ASSERT_TRUE(result.options) << version;
        EXPECT_TRUE(result.options->version) << version;
    }
    // The version text is the program name, a space, KIRU_VERSION and a newline.
    EXPECT_EQ(recordVersion(QStringLiteral("kiru-record")),
              QStringLiteral("kiru-record %1\n").arg(QLatin1String(KIRU_VERSION)));
}

// The output's bytes from the raw arguments, whichever form names it.
TEST(RecordOptions, RawOutputNameKeepsTheBytes) {
    // The name holds bytes that are not valid UTF-8, so it can only come back unchanged if
    // rawOutputName works on the raw bytes instead of going through QString.
    const QByteArray name("caf\xe9-\xff.csv");
    EXPECT_EQ(rawOutputName({"--port", "SIM", "--output", name}), name);
    // The equals form is found even when the output option sits between other options.
    EXPECT_EQ(rawOutputName({"--overwrite", "--output=" + name, "--count", "3"}), name);
    // If no output is given, the result is an empty QByteArray.
    EXPECT_EQ(rawOutputName({"--port", "SIM"}), QByteArray());
}

TEST(RecordOptions, UsageNamesEveryOption) {
    const QString usage = recordUsage(QStringLiteral("kiru-record"));
    // The usage text must begin with "Usage:", the program name given by the caller and a space.
    EXPECT_TRUE(usage.startsWith(QLatin1String("Usage: kiru-record ")));
    for (const char* option : {"--port", "--baud", "--data-bits", "--parity", "--stop-bits",
                               "--flow", "--period", "--duration", "--count", "--output",
                               "--checkpoint", "--overwrite", "--recover", "--help", "--version"}) {
        EXPECT_TRUE(usage.contains(QLatin1String(option))) << option;
    }
}

// --recover JOURNAL OUTPUT: the output as the one free argument or as --output, nothing of a
// recording beside it.
TEST(RecordOptions, RecoverTakesAJournalAndAnOutput) {
    // Recovery rows. An empty expected output marks a row that must be refused, and that row's
    // error is then compared in full.
    const struct {
        QStringList arguments;
        QString output; // empty: refused
        QString error;
    } cases[] = {
        {{"--recover", "j.csv", "out.csv"}, "out.csv", {}},
        {{"--recover=j.csv", "--overwrite", "out.csv"}, "out.csv", {}},
        {{"--recover", "j.csv", "--output", "out.csv"}, "out.csv", {}},
        {{"--recover", "j.csv"}, {}, "--recover needs the output file after the journal"},
        {{"--recover", "j.csv", "a.csv", "b.csv"}, {}, "unexpected argument \"b.csv\""},
        {{"--recover", "j.csv", "a.csv", "--output", "b.csv"},
         {},
         "the output is given twice: \"a.csv\" and --output"},
        {{"--recover", "j.csv", "a.csv", "--port", "SIM"}, {}, "--port has no use with --recover"},
        {{"--port", "SIM", "--output", "a.csv", "b.csv"}, {}, "unexpected argument \"b.csv\""},
    };
    // Every accepted row uses j.csv as its journal, so only the output has to vary from row to
    // row.
    for (const auto& c : cases) {
        const OptionsResult result = parseRecordOptions(c.arguments);
        // Refused rows must give no options and exactly the expected error; these include a second
        // free argument, an output given both as a free argument and with --output, and a
        // recording option such as --port next to --recover.
        if (c.output.isEmpty()) {
            EXPECT_FALSE(result.options) << c.arguments.join(' ').toStdString();
            EXPECT_EQ(result.error, c.error) << c.arguments.join(' ').toStdString();
        } else {
            ASSERT_TRUE(result.options) << result.error.toStdString();
            // The journal is kept whether it was given as "--recover j.csv" or as
            // "--recover=j.csv".
            EXPECT_EQ(result.options->recoverJournal, QStringLiteral("j.csv"));
            // The output comes out the same whether it was the free argument after the journal or
            // was given with --output.
            EXPECT_EQ(result.options->output, c.output);
        }
    }
}

} // namespace
} // namespace kiru
