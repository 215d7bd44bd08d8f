// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// kiru-sensor-sim: its command line, its chunk files and the program itself on a
// pseudo-terminal read through the serial link.
#include "byte_output.h"
#include "chunk_script.h"
#include "frame_streamer.h"
#include "serial/serial_link.h"
#include "sim_options.h"
#include "tests/support/pty_pair.h"
#include "tests/support/wait.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace kiru {
namespace {

// Checks the sensor simulator tool at four levels. parseSimOptions is run against tables of
// accepted and refused argument lists. parseChunkScript is run on inline chunk text, and
// streamFrames on a pseudo-terminal with no reader. When KIRU_SENSOR_SIM_PATH is defined, the
// built program itself is started with QProcess and read back through SerialLink. Each table row
// pairs an argument list with either a predicate over the parsed SimOptions or the exact error
// text, and names its generated test. The program tests depend on the tool printing its device
// path as the first stdout line, which start() reads before any link is opened.
struct GoodCommandLine {
    const char* name;
    std::vector<std::string> args;
    std::function<bool(const SimOptions&)> holds;
};

// Lets gtest print only the row name for a failing case, instead of dumping the struct's raw
// bytes, std::function included.
void PrintTo(const GoodCommandLine& c, std::ostream* out) {
    *out << c.name;
}

class SimCommandLine : public testing::TestWithParam<GoodCommandLine> {};

TEST_P(SimCommandLine, IsUnderstood) {
    // An empty error string is the parser's sign of success, and only then is the row's predicate
    // applied to the options.
    const SimOptionsResult result = parseSimOptions(GetParam().args);
    ASSERT_EQ(result.error, "");
    EXPECT_TRUE(GetParam().holds(result.options));
}

INSTANTIATE_TEST_SUITE_P(
    Valid, SimCommandLine,
    testing::Values(GoodCommandLine{"Defaults",
                                    {},
                                    [](const SimOptions& o) {
                                        // With no arguments, config equals a value-initialised
                                        // SimulatorConfig. count stays at -1 and durationS below
                                        // zero, the values the parser leaves when neither option
                                        // is given, and every path field stays empty.
                                        return o.config == SimulatorConfig{} && o.count == -1 &&
                                               o.durationS < 0 && o.linkPath.empty() &&
                                               o.devicePath.empty() && o.chunksFile.empty() &&
                                               !o.help;
                                    }},
                    GoodCommandLine{
                        "Everything",
                        {"--rate", "250.5", "--pattern=steps", "--faults", "12.5", "--seed", "42",
                         "--count", "7", "--duration", "1.5", "--link", "/tmp/s"},
                        [](const SimOptions& o) {
                            // Both the separate-value form and the '--name=value' form are
                            // accepted. The aggregate is built in the order rate, pattern, seed,
                            // fault percentage, so the 12.5 from --faults lands in the last field.
                            return o.config ==
                                       SimulatorConfig{250.5, SimPattern::Steps, 42, 12.5} &&
                                   o.count == 7 && o.durationS == 1.5 && o.linkPath == "/tmp/s";
                        }},
                    GoodCommandLine{"ChunksPacedByRate",
                                    {"--chunks", "c.txt", "--rate", "10", "--count", "3"},
                                    [](const SimOptions& o) {
                                        // --chunks combines with --rate and --count, unlike
                                        // --pattern, --faults and --seed, which the refused table
                                        // rejects next to it.
                                        return o.chunksFile == "c.txt" &&
                                               o.config.frameRate == 10.0 && o.count == 3;
                                    }},
                    GoodCommandLine{"Device",
                                    {"--device", "/dev/ttyUSB0", "--pattern", "constant"},
                                    [](const SimOptions& o) {
                                        return o.devicePath == "/dev/ttyUSB0" &&
                                               o.config.pattern == SimPattern::Constant;
                                    }},
                    GoodCommandLine{"Help", {"-h"}, [](const SimOptions& o) { return o.help; }}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCommandLine {
    const char* name;
    std::vector<std::string> args;
    const char* error;
};

void PrintTo(const BadCommandLine& c, std::ostream* out) {
    *out << c.name;
}

class SimBadCommandLine : public testing::TestWithParam<BadCommandLine> {};

TEST_P(SimBadCommandLine, IsRefusedWithAReason) {
    // The whole error text is compared, so any change in wording fails these rows.
    EXPECT_EQ(parseSimOptions(GetParam().args).error, GetParam().error);
}

// The ranges the parser enforces: --rate above 0 and up to 100000, and --faults from 0 to 100.
// --count must be positive, so its own internal -1 is refused when typed, and --duration must be
// positive. An empty '--link=' gets a different message from a missing value.
INSTANTIATE_TEST_SUITE_P(
    Invalid, SimBadCommandLine,
    testing::Values(
        BadCommandLine{"Unknown", {"--speed", "5"}, "unknown option '--speed'"},
        BadCommandLine{"Positional", {"fast"}, "unknown option 'fast'"},
        BadCommandLine{"MissingValue", {"--rate"}, "option '--rate' needs a value"},
        BadCommandLine{"ZeroRate",
                       {"--rate", "0"},
                       "--rate wants frames per second above 0 and up to 100000, not '0'"},
        BadCommandLine{"RateTooHigh",
                       {"--rate=200000"},
                       "--rate wants frames per second above 0 and up to 100000, not '200000'"},
        BadCommandLine{"RateNotANumber",
                       {"--rate", "10x"},
                       "--rate wants frames per second above 0 and up to 100000, not '10x'"},
        BadCommandLine{"Pattern",
                       {"--pattern", "square"},
                       "--pattern wants sine, steps or constant, not 'square'"},
        BadCommandLine{"FaultsAboveAll",
                       {"--faults", "101"},
                       "--faults wants a percentage from 0 to 100, not '101'"},
        BadCommandLine{"NegativeCount",
                       {"--count", "-1"},
                       "--count wants a positive number of frames, not '-1'"},
        BadCommandLine{"ZeroDuration",
                       {"--duration", "0"},
                       "--duration wants a positive number of seconds, not '0'"},
        BadCommandLine{"EmptyLink", {"--link="}, "option '--link' needs a non-empty value"},
        BadCommandLine{"ChunksWithPattern",
                       {"--chunks", "c.txt", "--pattern", "sine"},
                       "--chunks replays a file: it does not combine with --pattern, --faults or "
                       "--seed"},
        BadCommandLine{"LinkWithDevice",
                       {"--device", "/dev/ttyS0", "--link", "/tmp/s"},
                       "--link names a pseudo-terminal: it does not combine with --device"}),
    [](const auto& info) { return std::string(info.param.name); });

// Nanoseconds in one millisecond, the unit the chunk pauses come back in.
constexpr std::int64_t ms = 1'000'000;

TEST(ChunkScript, LinesBecomeChunksWithTheirPauses) {
    // The second argument is the default pause of 100 ms for lines without '@'. Comment and blank
    // lines give no chunk, and the CR of a CRLF line end is dropped. '@N ' sets that chunk's
    // pause, 0 included. A lone '@40' gives an empty chunk that only waits.
    const ChunkScript script = parseChunkScript("# a comment\n"
                                                "YY123T4567E\r\n"
                                                "\n"
                                                "@250 YY12\n"
                                                "@0 3T4568E\\r\\n\n"
                                                "\\x00\\xffback\\\\slash\\ttab\n"
                                                "@40\n",
                                                100 * ms);
    ASSERT_EQ(script.error, "");
    // The fourth chunk is built with an explicit length of 2, because a plain literal would end at
    // its NUL byte.
    const std::vector<TimedChunk> expected{
        {100 * ms, "YY123T4567E"},
        {250 * ms, "YY12"},
        {0, "3T4568E\r\n"},
        {100 * ms, std::string("\0\xff", 2) + "back\\slash\ttab"},
        {40 * ms, ""},
    };
    EXPECT_EQ(script.chunks, expected);
}

TEST(ChunkScript, ABadLineIsNamed) {
    const std::pair<const char*, const char*> cases[] = {
        {"YY1\n@x YY2\n", "line 2: '@' wants a pause in ms, not 'x'"},
        {"@-5 YY\n", "line 1: '@' wants a pause in ms, not '-5'"},
        {"ok\n\nYY\\q\n", "line 3: unknown escape '\\q'"},
        {"YY\\x4\n", "line 1: '\\x' wants two hex digits"},
        {"YY\\", "line 1: a '\\' ends the line"},
    };
    for (const auto& [text, error] : cases) {
        const ChunkScript script = parseChunkScript(text, 0);
        EXPECT_EQ(script.error, error) << text;
        // A bad line yields no chunks at all, not even those parsed before it.
        EXPECT_TRUE(script.chunks.empty());
    }
}

TEST(FrameStreamer, BytesSentWithoutAReaderAreLostNotQueued) {
    std::string error;
    // On failure the result is null and error holds the reason, which the assertion prints.
    auto output = ByteOutput::createPseudoTerminal(error);
    ASSERT_NE(output, nullptr) << error;
    EXPECT_FALSE(output->readerPresent());
    // Three frames at 1000 frames per second with a constant distance of 400 are 'YY400T0E\r\n',
    // 'YY400T1E\r\n' and 'YY400T2E\r\n', ten bytes each. With no reader all 30 bytes are dropped
    // and none are written.
    const StreamReport report = streamFrames(*output, {1000.0, SimPattern::Constant, 1, 0.0},
                                             {3, -1.0}, [] { return false; });
    EXPECT_EQ(report.framesSent, 3);
    EXPECT_EQ(report.bytesWritten, 0);
    EXPECT_EQ(report.bytesDropped, 10 + 10 + 10);

    // A reader attached afterwards finds nothing queued, so the dropped bytes were never kept in
    // the terminal buffer.
    test::DeviceProbe reader(output->path());
    EXPECT_TRUE(output->readerPresent());
    EXPECT_EQ(reader.waitingBytes(), 0);
}

#ifdef KIRU_SENSOR_SIM_PATH

class SimProgram : public testing::Test {
protected:
    // A test that fails early may leave the child running, so it is killed and reaped here and no
    // process outlives the fixture.
    ~SimProgram() override {
        if (sim.state() != QProcess::NotRunning) {
            sim.kill();
            sim.waitForFinished(5000);
        }
    }

    // Starts the simulator; returns its first output line.
    QString start(const QStringList& arguments) {
        sim.start(QStringLiteral(KIRU_SENSOR_SIM_PATH), arguments);
        EXPECT_TRUE(sim.waitForStarted(5000));
        // The tool's first stdout line is taken as its device path; waitFor polls until a whole
        // line is there.
        EXPECT_TRUE(test::waitFor([&] { return sim.canReadLine(); }));
        return QString::fromLocal8Bit(sim.readLine()).trimmed();
    }

    // Reads through the link until `expected` bytes came.
    static std::string readAll(SerialLink& link, std::size_t expected) {
        std::string received;
        // If waitFor gives up, the bytes received so far are returned, and the caller's comparison
        // shows the shortfall.
        test::waitFor([&] {
            if (link.dataAvailable()) {
                received += link.readData();
            }
            return received.size() >= expected;
        });
        return received;
    }

    QProcess sim;
};

TEST_F(SimProgram, PrintsItsPathAndStreamsTheCountedFrames) {
    // With --count 5, the constant pattern and the default rate, the frames carry distance 400 and
    // sensor times 0 to 40 ms in 10 ms steps.
    const QString path = start({QStringLiteral("--count"), QStringLiteral("5"),
                                QStringLiteral("--pattern"), QStringLiteral("constant")});
    ASSERT_TRUE(path.startsWith(QLatin1String("/dev/"))) << path.toStdString();
    SerialLink link;
    SerialSettings settings;
    settings.device = path;
    link.setSettings(settings);
    link.open();
    const std::string expected = "YY400T0E\r\nYY400T10E\r\nYY400T20E\r\nYY400T30E\r\nYY400T40E\r\n";
    EXPECT_EQ(readAll(link, expected.size()), expected);
    // After the fifth frame the tool must exit on its own with code 0 and a summary on stderr.
    link.close();
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_TRUE(sim.readAllStandardError().contains("5 frames sent"));
}

TEST_F(SimProgram, ReplaysChunksThroughItsLinkAndRemovesTheLinkAtTheEnd) {
    QTemporaryDir dir;
    const QString chunks = dir.filePath(QStringLiteral("chunks.txt"));
    QFile file(chunks);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Three chunks: 'YY12', '3T4567E\r\n' and the bytes 0x00 0xFF. That makes 4 + 9 + 2 = 15
    // bytes, and the first two chunks join into one frame on the reader's side.
    file.write("YY12\n@50 3T4567E\\r\\n\n@0 \\x00\\xff\n");
    file.close();
    const QString linkPath = dir.filePath(QStringLiteral("sensor"));
    const QString path = start({QStringLiteral("--chunks"), chunks, QStringLiteral("--link"),
                                linkPath, QStringLiteral("--rate"), QStringLiteral("20")});
    // --link makes the given path a symbolic link to the pseudo-terminal the tool printed.
    EXPECT_EQ(QFileInfo(linkPath).symLinkTarget(), path);

    SerialLink link;
    SerialSettings settings;
    // The link opens the symbolic link's path, not the printed device path.
    settings.device = linkPath;
    link.setSettings(settings);
    link.open();
    EXPECT_EQ(readAll(link, 15), std::string("YY123T4567E\r\n\0\xff", 15));
    link.close();
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitCode(), 0);
    // The tool removes its symbolic link when it ends.
    EXPECT_FALSE(QFileInfo::exists(linkPath));
}

TEST_F(SimProgram, RefusesABadCommandLineWithUsage) {
    // 'fast' is no number, so the command line is refused before any device is made.
    sim.start(QStringLiteral(KIRU_SENSOR_SIM_PATH),
              {QStringLiteral("--rate"), QStringLiteral("fast")});
    ASSERT_TRUE(sim.waitForFinished(5000));
    // Exit code 2 goes with a refused command line. stderr holds the program-prefixed reason
    // followed by the usage text.
    EXPECT_EQ(sim.exitCode(), 2);
    EXPECT_TRUE(sim.readAllStandardOutput().isEmpty()) << "no path for a refused command line";
    const QByteArray err = sim.readAllStandardError();
    EXPECT_TRUE(err.startsWith("kiru-sensor-sim: --rate wants")) << err.toStdString();
    EXPECT_TRUE(err.contains("Usage: kiru-sensor-sim"));
}

#endif // KIRU_SENSOR_SIM_PATH

} // namespace
} // namespace kiru
