// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// kiru-record end to end: the real executable as a child process, fed through a
// pseudo-terminal by kiru-sensor-sim, judged by the file it writes and what it says.

#include "tests/support/pty_pair.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace kiru;

constexpr int deadlineMs = 20'000; // generous: the machine is shared; never a measured time

const QString recorderPath = QStringLiteral(KIRU_RECORD_PATH);
#ifdef KIRU_SENSOR_SIM_PATH
const QString simulatorPath = QStringLiteral(KIRU_SENSOR_SIM_PATH);
#endif

using kiru::test::waitFor;

struct Row {
    qint64 number;
    qint64 sensorTimeMs;
    qint64 distance;
    friend bool operator==(const Row&, const Row&) = default;
};

[[maybe_unused]] void PrintTo(const Row& row, std::ostream* out) {
    *out << row.number << "; " << row.sensorTimeMs << ";" << row.distance;
}

// A data file read back; `error` names the first thing that breaks its format.
struct DataFile {
    QString error;
    QByteArray startLine;
    QByteArray endLine;
    std::vector<Row> rows;
};

[[maybe_unused]] DataFile readDataFile(const QString& path) {
    DataFile result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = "cannot open " + path;
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (!bytes.endsWith("\r\n")) {
        result.error = "the last line has no CR LF";
        return result;
    }
    QList<QByteArray> lines = bytes.chopped(1).split('\n');
    for (QByteArray& line : lines) {
        if (!line.endsWith('\r')) {
            result.error = "a line ends without CR LF: " + QString::fromLatin1(line);
            return result;
        }
        line.chop(1);
    }
    static const QRegularExpression stamp(
        QStringLiteral("^(Start|End) time:([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]:[0-9]{1,2}$"));
    if (lines.size() < 3 || !lines[0].startsWith("Start time:") ||
        !stamp.match(QString::fromLatin1(lines[0])).hasMatch() ||
        !lines[1].startsWith("End time:") ||
        !stamp.match(QString::fromLatin1(lines[1])).hasMatch() ||
        lines[2] != "LP       ;      czas w ms        ;      odleglosc") {
        result.error = "bad head: " + QString::fromLatin1(bytes.left(120));
        return result;
    }
    result.startLine = lines[0];
    result.endLine = lines[1];
    static const QRegularExpression rowPattern(QStringLiteral("^(\\d+); (-?\\d+);(-?\\d+)$"));
    for (qsizetype i = 3; i < lines.size(); ++i) {
        const auto match = rowPattern.match(QString::fromLatin1(lines[i]));
        if (!match.hasMatch() || match.captured(1).toLongLong() != i - 2) {
            result.error = "bad row: " + QString::fromLatin1(lines[i]);
            return result;
        }
        result.rows.push_back({match.captured(1).toLongLong(), match.captured(2).toLongLong(),
                               match.captured(3).toLongLong()});
    }
    return result;
}

// A child process whose output is collected as it comes.
class Child {
public:
    Child() { m_process.setProcessChannelMode(QProcess::SeparateChannels); }
    ~Child() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(deadlineMs);
        }
    }

    void start(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        m_process.setProcessEnvironment(environment);
        m_process.start(program, arguments);
        ASSERT_TRUE(m_process.waitForStarted(deadlineMs)) << program.toStdString();
    }

    QString out() {
        m_out += m_process.readAllStandardOutput();
        return QString::fromLocal8Bit(m_out);
    }
    QString err() {
        m_err += m_process.readAllStandardError();
        return QString::fromLocal8Bit(m_err);
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    void signal(int number) { ::kill(static_cast<pid_t>(m_process.processId()), number); }

    // The exit code once the child has ended by itself; nullopt after the deadline.
    std::optional<int> waitForExit(int timeoutMs = deadlineMs) {
        if (!waitFor([this] { return !running(); }, std::chrono::milliseconds(timeoutMs))) {
            return std::nullopt;
        }
        out();
        err();
        if (m_process.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        return m_process.exitCode();
    }

private:
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

class RecordEndToEnd : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Starts kiru-record with the given arguments; TMPDIR points into the test folder so
    // that a fallback file lands where the test can see it.
    void startRecorder(const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
        QDir().mkpath(path(QStringLiteral("tmp")));
        m_recorder.start(recorderPath, arguments, environment);
    }

#ifdef KIRU_SENSOR_SIM_PATH
    // Starts the simulator and returns the path of its pseudo-terminal.
    QString startSimulator(const QStringList& arguments) {
        m_simulator.start(simulatorPath, arguments);
        QString port;
        waitFor([&] {
            const QString out = m_simulator.out();
            const qsizetype end = out.indexOf(QLatin1Char('\n'));
            if (end > 0) {
                port = out.left(end).trimmed();
            }
            return !port.isEmpty() || !m_simulator.running();
        });
        EXPECT_TRUE(port.startsWith(QLatin1Char('/')))
            << "simulator said: " << m_simulator.out().toStdString()
            << m_simulator.err().toStdString();
        return port;
    }
#endif

    QTemporaryDir m_dir;
    Child m_simulator;
    Child m_recorder;
};

// Runs the recorder on arguments that must be refused before anything is recorded.
struct RefusalCase {
    const char* name;
    QStringList arguments; // "@" stands for the test's folder
    int exitCode;
    const char* message;
    bool usage;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class RecordRefusal : public RecordEndToEnd, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RecordRefusal, ExitsWithOneClearLineAndNoFile) {
    QStringList arguments = GetParam().arguments;
    for (QString& argument : arguments) {
        argument.replace(QLatin1Char('@'), m_dir.path());
    }
    startRecorder(arguments);
    EXPECT_EQ(m_recorder.waitForExit(), GetParam().exitCode);
    const QString err = m_recorder.err();
    EXPECT_TRUE(err.startsWith(QLatin1String("kiru-record: "))) << err.toStdString();
    const QString message = QString::fromLatin1(GetParam().message).replace('@', m_dir.path());
    EXPECT_TRUE(err.section(QLatin1Char('\n'), 0, 0).contains(message)) << err.toStdString();
    EXPECT_EQ(err.contains(QLatin1String("Usage: kiru-record")), GetParam().usage)
        << err.toStdString();
    EXPECT_TRUE(m_recorder.out().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("out.csv"))));
    EXPECT_TRUE(QDir(path(QStringLiteral("tmp"))).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordRefusal,
    testing::Values(RefusalCase{"UnknownOption",
                                {"--port", "SIM", "--output", "@/out.csv", "--sped", "5"},
                                2,
                                "unknown option --sped",
                                true},
                    RefusalCase{"PeriodOutOfRange",
                                {"--port", "SIM", "--output", "@/out.csv", "--period", "0"},
                                2,
                                "--period expects",
                                true},
                    RefusalCase{"NoOutput", {"--port", "SIM"}, 2, "--output is required", true},
                    RefusalCase{
                        "PortThatCannotBeOpened",
                        {"--port", "@/no-such-port", "--output", "@/out.csv", "--count", "1"},
                        1,
                        "Could not open device @/no-such-port",
                        false},
                    RefusalCase{"MissingOutputFolder",
                                {"--port", "SIM", "--output", "@/missing/out.csv", "--count", "1"},
                                1,
                                "the output folder @/missing does not exist",
                                false},
                    // Not even root may create files in /proc.
                    RefusalCase{"OutputFolderNotWritable",
                                {"--port", "SIM", "--output", "/proc/out.csv", "--count", "1"},
                                1,
                                "the output folder /proc is not writable",
                                false},
                    RefusalCase{"OutputIsAFolder",
                                {"--port", "SIM", "--output", "@/tmp", "--count", "1"},
                                1,
                                "@/tmp is a folder",
                                false}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST_F(RecordEndToEnd, HelpGoesToStandardOutput) {
    startRecorder({QStringLiteral("--help")});
    EXPECT_EQ(m_recorder.waitForExit(), 0);
    EXPECT_TRUE(m_recorder.out().startsWith(QLatin1String("Usage: kiru-record --port NAME")));
    EXPECT_TRUE(m_recorder.err().isEmpty());
}

#ifdef KIRU_SENSOR_SIM_PATH

// A replay script for kiru-sensor-sim --chunks: one "@<pause ms> <bytes>" line per chunk, the
// bytes escaped.
bool writeChunksFile(const QString& path, const std::vector<QByteArray>& chunks, int pauseMs) {
    QByteArray script;
    for (const QByteArray& chunk : chunks) {
        script += '@' + QByteArray::number(pauseMs) + ' ';
        for (const char c : chunk) {
            if (c == '\r') {
                script += "\\r";
            } else if (c == '\n') {
                script += "\\n";
            } else if (c == '\\') {
                script += "\\\\";
            } else if (c < 0x20 || c > 0x7e) {
                script +=
                    "\\x" +
                    QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            } else {
                script += c;
            }
        }
        script += '\n';
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(script) == script.size();
}

// Rows of a later save begin with every row of an earlier one.
bool startsWith(const std::vector<Row>& rows, const std::vector<Row>& prefix) {
    return prefix.size() <= rows.size() && std::equal(prefix.begin(), prefix.end(), rows.begin());
}

// Every row is a reading that passed the plausibility test, in the order the sensor sent it.
void expectSensorRows(const std::vector<Row>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_GT(rows[i].sensorTimeMs, 110) << i;
        EXPECT_GT(rows[i].distance, 5) << i;
        if (i > 0) {
            EXPECT_GT(rows[i].sensorTimeMs, rows[i - 1].sensorTimeMs) << i;
        }
    }
}

// The replayed chunks, each read by its own tick: the recorder polls every 20 ms, the
// chunks are 250 ms apart.
TEST_F(RecordEndToEnd, RowsAreTheReadingsTheChunksGive) {
    const std::vector<QByteArray> chunks{
        "YY123T4567E\r\n",            // accepted
        "YY5T4600E\r\n",              // distance not above 5
        "YY6T111E\r\n",               // accepted: the lowest plausible reading
        "YY200T100E\r\n",             // time not above 110
        "YY0150T04800E\r\n",          // accepted as 150 / 4800
        "YY160T4900EYY170T5000E\r\n", // only the first frame of a chunk counts
        "YY18",                       // a frame split over two reads:
        "0T5100E\r\n",                //   both halves are rejected
        "noise\r\n",                  // no frame at all
        "YY4294967302T5200E\r\n",     // a distance beyond 32 bits
        "7E\r\nYY190T5300E\r\n",      // accepted behind the tail of a broken frame
        "YY200T5400E\r\n",            // accepted
    };
    const std::vector<Row> expected{{1, 4567, 123}, {2, 111, 6},    {3, 4800, 150},
                                    {4, 4900, 160}, {5, 5300, 190}, {6, 5400, 200}};
    const QString chunksPath = path(QStringLiteral("chunks.txt"));
    ASSERT_TRUE(writeChunksFile(chunksPath, chunks, 250));

    const QString port = startSimulator({QStringLiteral("--chunks"), chunksPath});
    ASSERT_FALSE(port.isEmpty());
    const QString output = path(QStringLiteral("out.csv"));
    startRecorder({"--port", port, "--output", output, "--period", "20", "--count",
                   QString::number(expected.size())});

    EXPECT_EQ(m_recorder.waitForExit(), 0) << m_recorder.err().toStdString();
    const DataFile file = readDataFile(output);
    ASSERT_TRUE(file.error.isEmpty()) << file.error.toStdString();
    EXPECT_EQ(file.rows, expected);
    const QString err = m_recorder.err();
    EXPECT_TRUE(err.contains(QLatin1String("readings 6  rejected 6  distance 200  sensor time "
                                           "0:00:05.400")))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("Count of 6 readings reached.")));
    EXPECT_TRUE(err.contains(QStringLiteral("Saved 6 readings to %1.").arg(output)));
}

TEST_F(RecordEndToEnd, CountStopsTheRecording) {
    const QString port = startSimulator({QStringLiteral("--rate"), QStringLiteral("50")});
    ASSERT_FALSE(port.isEmpty());
    const QString output = path(QStringLiteral("out.csv"));
    startRecorder({"--port", port, "--output", output, "--period", "10", "--count", "5"});

    EXPECT_EQ(m_recorder.waitForExit(), 0) << m_recorder.err().toStdString();
    const DataFile file = readDataFile(output);
    ASSERT_TRUE(file.error.isEmpty()) << file.error.toStdString();
    EXPECT_EQ(file.rows.size(), 5u);
    expectSensorRows(file.rows);
    EXPECT_TRUE(m_recorder.err().contains(QLatin1String("Count of 5 readings reached.")));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"out.csv", "tmp"}))
        << "neither the folder check nor the saves leave files behind";
}

const char* signalName(int number) {
    return number == SIGINT ? "SIGINT" : number == SIGTERM ? "SIGTERM" : "SIGHUP";
}

class RecordSignal : public RecordEndToEnd, public testing::WithParamInterface<int> {};

TEST_P(RecordSignal, SavesEverythingAndExitsZero) {
    const QString port = startSimulator({QStringLiteral("--rate"), QStringLiteral("50")});
    ASSERT_FALSE(port.isEmpty());
    const QString output = path(QStringLiteral("out.csv"));
    startRecorder({"--port", port, "--output", output, "--period", "20", "--checkpoint", "0.2"});

    DataFile checkpoint;
    ASSERT_TRUE(waitFor([&] {
        checkpoint = readDataFile(output);
        return checkpoint.error.isEmpty() && checkpoint.rows.size() >= 3;
    })) << m_recorder.err().toStdString();
    m_recorder.signal(GetParam());

    EXPECT_EQ(m_recorder.waitForExit(), 0) << m_recorder.err().toStdString();
    const DataFile file = readDataFile(output);
    ASSERT_TRUE(file.error.isEmpty()) << file.error.toStdString();
    EXPECT_TRUE(startsWith(file.rows, checkpoint.rows));
    expectSensorRows(file.rows);
    EXPECT_EQ(file.startLine, checkpoint.startLine) << "the start line is the recorder's start";
    const QString err = m_recorder.err();
    EXPECT_TRUE(err.contains(QStringLiteral("Stopped by %1.").arg(signalName(GetParam()))))
        << err.toStdString();
    EXPECT_TRUE(
        err.contains(QStringLiteral("Saved %1 readings to %2.").arg(file.rows.size()).arg(output)))
        << err.toStdString();
}

// SIGHUP too: a closed terminal or a dropped remote session must not lose the readings.
INSTANTIATE_TEST_SUITE_P(Signals, RecordSignal, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(signalName(info.param));
                         });

// Whenever it is read, the file is a complete data file, and each checkpoint extends the last.
TEST_F(RecordEndToEnd, CheckpointFileIsValidWhileRecording) {
    const QString port = startSimulator({QStringLiteral("--rate"), QStringLiteral("50")});
    ASSERT_FALSE(port.isEmpty());
    const QString output = path(QStringLiteral("out.csv"));
    startRecorder({"--port", port, "--output", output, "--period", "10", "--checkpoint", "0.1"});

    std::vector<DataFile> versions;
    ASSERT_TRUE(waitFor([&] {
        if (!QFileInfo::exists(output)) {
            return false;
        }
        DataFile file = readDataFile(output);
        EXPECT_TRUE(file.error.isEmpty()) << file.error.toStdString();
        if (versions.empty() || file.rows.size() > versions.back().rows.size()) {
            versions.push_back(std::move(file));
        }
        return versions.size() >= 4 || HasFailure();
    })) << m_recorder.err().toStdString();
    EXPECT_TRUE(m_recorder.running()) << "checkpoints are written while recording";
    for (std::size_t i = 1; i < versions.size(); ++i) {
        EXPECT_TRUE(startsWith(versions[i].rows, versions[i - 1].rows)) << i;
        EXPECT_EQ(versions[i].startLine, versions[0].startLine) << i;
    }
    expectSensorRows(versions.back().rows);
    m_recorder.signal(SIGTERM);
    EXPECT_EQ(m_recorder.waitForExit(), 0);
}

// A checkpoint that cannot be written is reported and tried again; a final save that fails
// puts the readings into a fallback file in the temporary folder and exits non-zero.
TEST_F(RecordEndToEnd, FailedSavesAreRetriedThenFallBack) {
    const QString port = startSimulator({QStringLiteral("--rate"), QStringLiteral("50")});
    ASSERT_FALSE(port.isEmpty());
    const QString folder = path(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString output = folder + QStringLiteral("/out.csv");
    startRecorder({"--port", port, "--output", output, "--period", "20", "--checkpoint", "0.2"});
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(output); }))
        << m_recorder.err().toStdString();

    // A checkpoint may be creating its temporary file right now: try until the folder is gone.
    ASSERT_TRUE(waitFor([&] { return QDir(folder).removeRecursively(); }));
    ASSERT_TRUE(waitFor([&] {
        return m_recorder.err().contains(QLatin1String("kiru-record: checkpoint failed"));
    })) << m_recorder.err().toStdString();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(waitFor([&] {
        return m_recorder.err().contains(QLatin1String("checkpoint written to"));
    })) << m_recorder.err().toStdString();
    EXPECT_TRUE(readDataFile(output).error.isEmpty());

    ASSERT_TRUE(waitFor([&] { return QDir(folder).removeRecursively(); }));
    m_recorder.signal(SIGINT);
    EXPECT_EQ(m_recorder.waitForExit(), 3) << m_recorder.err().toStdString();

    const QString err = m_recorder.err();
    EXPECT_TRUE(err.contains(QStringLiteral("kiru-record: could not save %1: ").arg(output)))
        << err.toStdString();
    static const QRegularExpression savedTo(QStringLiteral("saved to (\\S+) instead"));
    const auto match = savedTo.match(err);
    ASSERT_TRUE(match.hasMatch()) << err.toStdString();
    const QString fallback = match.captured(1);
    EXPECT_EQ(QFileInfo(fallback).absolutePath(), path(QStringLiteral("tmp")));
    const DataFile file = readDataFile(fallback);
    EXPECT_TRUE(file.error.isEmpty()) << file.error.toStdString();
    EXPECT_FALSE(file.rows.empty());
    expectSensorRows(file.rows);
}

#endif // KIRU_SENSOR_SIM_PATH

std::string frame(int distance, qint64 timeMs) {
    return "YY" + std::to_string(distance) + "T" + std::to_string(timeMs) + "E\r\n";
}

// The rows of a journal, up to the first torn one; its blank "End time" line is allowed.
std::vector<Row> journalRows(const QString& path) {
    QFile file(path);
    std::vector<Row> rows;
    if (!file.open(QIODevice::ReadOnly)) {
        return rows;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    static const QRegularExpression row(QStringLiteral("^(\\d+); (-?\\d+);(-?\\d+)\r$"));
    for (qsizetype i = 3; i < lines.size(); ++i) {
        const auto match = row.match(QString::fromLatin1(lines[i]));
        if (!match.hasMatch()) {
            break;
        }
        rows.push_back({match.captured(1).toLongLong(), match.captured(2).toLongLong(),
                        match.captured(3).toLongLong()});
    }
    return rows;
}

QString journalOf(const QString& err) {
    static const QRegularExpression said(QStringLiteral("Every reading also goes to (\\S+) within"));
    return said.match(err).captured(1);
}

// A kill between checkpoints: the journal beside the output holds every reading but the
// last second's. The loss is measured in sensor time between the last frame sent before the
// kill and the last journaled row.
TEST_F(RecordEndToEnd, AKillLosesAtMostAboutASecond) {
    test::PtyPair pty;
    const QString output = path(QStringLiteral("out.csv"));
    startRecorder({"--port", QString::fromStdString(pty.path()), "--output", output, "--period",
                   "20"});
    ASSERT_TRUE(waitFor([&] { return !journalOf(m_recorder.err()).isEmpty(); }))
        << m_recorder.err().toStdString();
    const QString journal = journalOf(m_recorder.err());

    QElapsedTimer clock;
    clock.start();
    qint64 lastSent = 0;
    int sent = 0;
    waitFor([&] {
        // A frame every 25 ms or so, stamped with the time it is sent.
        if (clock.elapsed() >= 25 * sent) {
            lastSent = 1000 + clock.elapsed();
            pty.write(frame(200 + sent % 300, lastSent));
            ++sent;
        }
        return clock.elapsed() > 3500;
    });
    m_recorder.signal(SIGKILL);
    EXPECT_EQ(m_recorder.waitForExit(), -1);

    const std::vector<Row> rows = journalRows(journal);
    ASSERT_GT(rows.size(), 10u) << sent << " frames sent";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].number, static_cast<qint64>(i + 1));
        if (i > 0) {
            ASSERT_GT(rows[i].sensorTimeMs, rows[i - 1].sensorTimeMs) << "in order, none twice";
        }
    }
    const qint64 lossMs = lastSent - rows.back().sensorTimeMs;
    std::printf("kill lost the last %lld ms of readings (%zu journaled of %d frames sent)\n",
                static_cast<long long>(lossMs), rows.size(), sent);
    // Flushed every second, plus one period and the time the kill took to land.
    EXPECT_LT(lossMs, 1500);
}

TEST_F(RecordEndToEnd, TheStatusLineCountsTheGapsWhileTheDeviceIsGone) {
    auto pty = std::make_unique<test::PtyPair>();
    const QString device = QString::fromStdString(pty->path());
    const QString output = path(QStringLiteral("out.csv"));
    startRecorder({"--port", device, "--output", output, "--period", "20"});
    ASSERT_TRUE(waitFor([&] { return !journalOf(m_recorder.err()).isEmpty(); }));
    pty->write(frame(321, 1000));
    ASSERT_TRUE(waitFor([&] { return journalRows(journalOf(m_recorder.err())).size() == 1; }));

    pty->closeController();
    // Said in plain words with the next status report.
    ASSERT_TRUE(waitFor([&] {
        return m_recorder.err().contains(QLatin1String(
            "kiru-record: port error: The device is gone (unplugged or closed); waiting for it "
            "to come back."));
    })) << m_recorder.err().toStdString();
    m_recorder.signal(SIGINT);
    EXPECT_EQ(m_recorder.waitForExit(), 0);
    const QString err = m_recorder.err();
    EXPECT_TRUE(err.contains(QLatin1String("readings 1  rejected 0  distance 321  sensor time "
                                           "0:00:01.000  device gone, reconnecting  gaps 1")))
        << err.toStdString();
    EXPECT_EQ(readDataFile(output).rows.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(journalOf(err))) << "saved in full: the journal is not needed";
}

// kiru-record gives the same reason as the station's error box.
struct OpenReasonCase {
    const char* name;
    const char* reason;
};

class RecordOpenReason : public RecordEndToEnd,
                         public testing::WithParamInterface<OpenReasonCase> {};

TEST_P(RecordOpenReason, IsPrintedUnderTheFirstLine) {
    test::PtyPair pty;
    QString device = QString::fromStdString(pty.path());
    const std::string which = GetParam().name;
    int holder = -1;
    QString program = recorderPath;
    QStringList arguments;
    if (which == "Missing") {
        device = path(QStringLiteral("no-such-port"));
    } else if (which == "Busy") {
        holder = ::open(pty.path().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    } else if (::geteuid() == 0) {
        // As a user without permission: root may open anything.
        program = QStringLiteral("runuser");
        arguments = {"-u", "nobody", "--", recorderPath};
        QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7777));
        QDir().mkpath(path(QStringLiteral("tmp")));
        QFile::setPermissions(path(QStringLiteral("tmp")), QFileDevice::Permissions(0x7777));
    } else {
        ASSERT_EQ(::chmod(pty.path().c_str(), 0), 0);
    }
    arguments << QStringList{"--port", device, "--output", path(QStringLiteral("out.csv")),
                             "--count", "1"};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
    m_recorder.start(program, arguments, environment);
    EXPECT_EQ(m_recorder.waitForExit(), 1);
    if (holder >= 0) {
        ::close(holder);
    }
    const QStringList lines = m_recorder.err().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2) << m_recorder.err().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("kiru-record: Could not open device ") + device);
    EXPECT_EQ(lines[1], QLatin1String(GetParam().reason));
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, RecordOpenReason,
    testing::Values(
        OpenReasonCase{"Missing", "The device does not exist: it is unplugged or the name is wrong."},
        OpenReasonCase{"Busy", "The device is busy: another program is using it."},
        OpenReasonCase{"PermissionDenied",
                       "Permission denied. The user must be in the dialout group: sudo usermod "
                       "-aG dialout \"$USER\", then log in again."}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
