// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// kiru-record end to end: the real executable as a child process, fed through a
// pseudo-terminal by kiru-sensor-sim, judged by the file it writes and what it says.

#include "tests/support/pty_pair.h"
#include "tests/support/small_disk.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
               const QString& workingDirectory = QString()) {
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(workingDirectory);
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
    qint64 pid() const { return m_process.processId(); }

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
// chunks are 250 ms apart. By default every frame is kept; with --one-per-period the first
// of each read.
struct ChunkRowsCase {
    const char* name;
    QStringList options;
    std::vector<Row> expected;
};

void PrintTo(const ChunkRowsCase& c, std::ostream* out) {
    *out << c.name;
}

class RecordChunks : public RecordEndToEnd, public testing::WithParamInterface<ChunkRowsCase> {};

TEST_P(RecordChunks, RowsAreTheReadingsTheChunksGive) {
    const std::vector<QByteArray> chunks{
        "YY123T4567E\r\n",            // accepted
        "YY5T4600E\r\n",              // distance not above 5
        "YY6T111E\r\n",               // accepted: the lowest plausible reading
        "YY200T100E\r\n",             // time not above 110
        "YY0150T04800E\r\n",          // accepted as 150 / 4800
        "YY160T4900EYY170T5000E\r\n", // two frames in one read
        "YY18",                       // a frame split over two reads:
        "0T5100E\r\n",                //   joined into one reading
        "noise\r\n",                  // no frame at all
        "YY4294967302T5200E\r\n",     // a distance beyond 32 bits
        "7E\r\nYY190T5300E\r\n",      // accepted behind the tail of a broken frame
        "YY200T5400E\r\n",            // accepted
    };
    const ChunkRowsCase& c = GetParam();
    const QString chunksPath = path(QStringLiteral("chunks.txt"));
    ASSERT_TRUE(writeChunksFile(chunksPath, chunks, 250));

    const QString port = startSimulator({QStringLiteral("--chunks"), chunksPath});
    ASSERT_FALSE(port.isEmpty());
    const QString output = path(QStringLiteral("out.csv"));
    const auto count = static_cast<qint64>(c.expected.size());
    startRecorder(QStringList{"--port", port, "--output", output, "--period", "20", "--count",
                              QString::number(count)} +
                  c.options);

    EXPECT_EQ(m_recorder.waitForExit(), 0) << m_recorder.err().toStdString();
    const DataFile file = readDataFile(output);
    ASSERT_TRUE(file.error.isEmpty()) << file.error.toStdString();
    EXPECT_EQ(file.rows, c.expected);
    const QString err = m_recorder.err();
    EXPECT_TRUE(err.contains(QStringLiteral("readings %1  rejected 3  distance 200  sensor time "
                                            "0:00:05.400")
                                 .arg(count)))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Count of %1 readings reached.").arg(count)));
    EXPECT_TRUE(err.contains(QStringLiteral("Saved %1 readings to %2.").arg(count).arg(output)));
}

INSTANTIATE_TEST_SUITE_P(Modes, RecordChunks,
                         testing::Values(ChunkRowsCase{"EveryFrame",
                                                       {},
                                                       {{1, 4567, 123},
                                                        {2, 111, 6},
                                                        {3, 4800, 150},
                                                        {4, 4900, 160},
                                                        {5, 5000, 170},
                                                        {6, 5100, 180},
                                                        {7, 5300, 190},
                                                        {8, 5400, 200}}},
                                         ChunkRowsCase{"OnePerPeriod",
                                                       {"--one-per-period"},
                                                       {{1, 4567, 123},
                                                        {2, 111, 6},
                                                        {3, 4800, 150},
                                                        {4, 4900, 160},
                                                        {5, 5100, 180},
                                                        {6, 5300, 190},
                                                        {7, 5400, 200}}}),
                         [](const testing::TestParamInfo<ChunkRowsCase>& info) {
                             return std::string(info.param.name);
                         });

// Processes that spin on every core until they are stopped or their time is up, so that a
// test sees a machine as busy as a lab PC running a scan beside the recording.
class CpuHog {
public:
    explicit CpuHog(std::chrono::seconds limit) {
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                const auto end = std::chrono::steady_clock::now() + limit;
                volatile std::uint64_t spins = 0;
                while (std::chrono::steady_clock::now() < end) {
                    for (int k = 0; k < 100'000; ++k) {
                        spins = spins + 1;
                    }
                }
                ::_exit(0);
            }
            if (pid > 0) {
                m_children.push_back(pid);
            }
        }
    }
    ~CpuHog() {
        for (const pid_t pid : m_children) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    std::size_t size() const { return m_children.size(); }

private:
    std::vector<pid_t> m_children;
};

// A late tick finds two frames, a read ends inside a frame: under load, with frames every
// 50 ms and a 20 ms period, every frame is still recorded, in order, none twice.
TEST_F(RecordEndToEnd, UnderLoadEveryFrameIsKept) {
    constexpr int frames = 500;
    const QString port = startSimulator({QStringLiteral("--rate"), QStringLiteral("20")});
    ASSERT_FALSE(port.isEmpty());
    const CpuHog hog(std::chrono::seconds(45));
    ASSERT_GE(hog.size(), 2u);
    const QString output = path(QStringLiteral("out.csv"));
    startRecorder({"--port", port, "--output", output, "--period", "20", "--count",
                   QString::number(frames), "--duration", "45"});

    EXPECT_EQ(m_recorder.waitForExit(50'000), 0) << m_recorder.err().toStdString();
    const DataFile file = readDataFile(output);
    ASSERT_TRUE(file.error.isEmpty()) << file.error.toStdString();
    ASSERT_FALSE(file.rows.empty());
    // The simulated sensor stamps frame i with 50 i ms: a lost frame is a step of 100.
    std::size_t lost = 0;
    for (std::size_t i = 1; i < file.rows.size(); ++i) {
        const qint64 step = file.rows[i].sensorTimeMs - file.rows[i - 1].sensorTimeMs;
        ASSERT_GT(step, 0) << "row " << i + 1 << ": in order, none twice";
        lost += static_cast<std::size_t>(step / 50 - 1);
    }
    EXPECT_EQ(file.rows.size(), static_cast<std::size_t>(frames));
    EXPECT_EQ(lost, 0u) << "frames lost between the first and the last row";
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

// What happens to the output: an existing file kept, names the final save would fail on
// refused before anything is recorded, a FIFO that never holds up the recording, and
// readings that survive when the output and the temporary folder both fail.
class RecordOutput : public RecordEndToEnd {
protected:
    // The recorder on the built-in simulated sensor, with the given environment changes.
    void startOnSim(QStringList arguments, const QHash<QString, QString>& environment = {},
                    const QString& workingDirectory = QString()) {
        for (QString& argument : arguments) {
            argument.replace(QLatin1Char('@'), m_dir.path());
        }
        QProcessEnvironment values = QProcessEnvironment::systemEnvironment();
        values.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
        QDir().mkpath(path(QStringLiteral("tmp")));
        for (auto it = environment.begin(); it != environment.end(); ++it) {
            values.insert(it.key(), QString(it.value()).replace(QLatin1Char('@'), m_dir.path()));
        }
        m_recorder.start(recorderPath,
                         QStringList{QStringLiteral("--port"), QStringLiteral("SIM"),
                                     QStringLiteral("--period"), QStringLiteral("20")} +
                             arguments,
                         values, workingDirectory);
    }

    bool recording() {
        return waitFor([&] {
                   return m_recorder.err().contains(QLatin1String("Recording from")) ||
                          !m_recorder.running();
               }) &&
               m_recorder.running();
    }

    // The fallback file the recorder named, read back.
    DataFile fallbackFile(const QString& expectedFolder) {
        static const QRegularExpression savedTo(QStringLiteral("saved to (\\S+) instead"));
        const auto match = savedTo.match(m_recorder.err());
        EXPECT_TRUE(match.hasMatch()) << m_recorder.err().toStdString();
        if (!match.hasMatch()) {
            return {};
        }
        EXPECT_EQ(QFileInfo(match.captured(1)).absolutePath(), expectedFolder);
        return readDataFile(match.captured(1));
    }
};

QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

TEST_F(RecordOutput, ExistingFileIsKeptWithoutOverwrite) {
    const QString output = path(QStringLiteral("earlier.csv"));
    const QByteArray earlier("an earlier recording\r\n\0\xff", 24);
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(earlier);
    file.close();

    startOnSim({"--output", output, "--count", "2"});
    EXPECT_EQ(m_recorder.waitForExit(), 1);
    EXPECT_EQ(m_recorder.err().section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("kiru-record: %1 already exists; give --overwrite to replace it")
                  .arg(output));
    EXPECT_FALSE(m_recorder.err().contains(QLatin1String("Recording from")));
    EXPECT_EQ(readBytes(output), earlier);
    EXPECT_TRUE(QDir(path(QStringLiteral("tmp"))).isEmpty());
}

TEST_F(RecordOutput, ExistingFileIsReplacedWithOverwrite) {
    const QString output = path(QStringLiteral("earlier.csv"));
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("an earlier recording\r\n");
    file.close();
    startOnSim({"--output", output, "--count", "2", "--overwrite"});
    EXPECT_EQ(m_recorder.waitForExit(), 0) << m_recorder.err().toStdString();
    EXPECT_EQ(readDataFile(output).rows.size(), 2u);
}

// A name with umlauts and CJK characters is saved under exactly that name (its UTF-8 bytes),
// and the messages name it as given.
TEST_F(RecordOutput, UnicodeNameIsKept) {
    const QString output = path(QStringLiteral("Messung_Gr\u00f6\u00dfe_\u6e29\u5ea6.csv"));
    startOnSim({"--output", output, "--count", "2"});
    EXPECT_EQ(m_recorder.waitForExit(), 0) << m_recorder.err().toStdString();
    EXPECT_TRUE(m_recorder.err().contains(QStringLiteral("Saved 2 readings to %1.").arg(output)))
        << m_recorder.err().toStdString();
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path().toStdString())) {
        if (entry.is_regular_file()) { // beside the "tmp" folder of the run
            names.insert(entry.path().filename().string());
        }
    }
    EXPECT_EQ(names, std::set<std::string>{"Messung_Gr\xc3\xb6\xc3\x9f"
                                           "e_\xe6\xb8\xa9\xe5\xba\xa6.csv"});
    EXPECT_EQ(readDataFile(output).rows.size(), 2u);
}

// A name whose bytes are not valid UTF-8 is saved under exactly those bytes.
TEST_F(RecordOutput, NameBytesAreKept) {
    // The bytes cannot pass through QProcess's text arguments: the shell makes them.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
    m_recorder.start(QStringLiteral("sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("exec \"$0\" --port SIM --period 20 --count 2 --output "
                                     "\"$1/$(printf 'caf\\351-\\377.csv')\""),
                      recorderPath, m_dir.path()},
                     environment);
    EXPECT_EQ(m_recorder.waitForExit(), 0) << m_recorder.err().toStdString();
    // Listed by bytes: Qt's text listing cannot show such a name (nor remove it).
    std::set<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(QFile::encodeName(m_dir.path()).toStdString())) {
        names.insert(entry.path().filename().string());
    }
    const std::string name("caf\xe9-\xff.csv");
    EXPECT_EQ(names, std::set<std::string>{name});
    std::filesystem::remove(QFile::encodeName(m_dir.path()).toStdString() + '/' + name);
}

// Each name the final save would fail on is refused before recording starts, and nothing is
// written anywhere.
struct UnwritableCase {
    const char* name;
    std::function<QString(const QString& folder)> prepare; // returns the output
    bool asNobody;
    const char* message; // "@" stands for the output
};

void PrintTo(const UnwritableCase& c, std::ostream* out) {
    *out << c.name;
}

class UnwritableOutput : public RecordOutput, public testing::WithParamInterface<UnwritableCase> {};

bool runAsNobody(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("setpriv"),
                  QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                              QStringLiteral("--clear-groups"), program} +
                      arguments);
    return process.waitForFinished(deadlineMs) && process.exitCode() == 0;
}

TEST_P(UnwritableOutput, IsRefusedBeforeRecording) {
    const bool root = ::geteuid() == 0;
    if (GetParam().asNobody && !root) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    QFile::setPermissions(m_dir.path(),
                          QFile::permissions(m_dir.path()) | QFile::ReadOther | QFile::ExeOther);
    const QString output = GetParam().prepare(m_dir.path());
    ASSERT_FALSE(output.isEmpty());
    const QStringList entries =
        QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    QByteArray before;
    if (QFileInfo(output).isFile()) {
        before = readBytes(output);
    }
    QStringList arguments{QStringLiteral("--output"), output, QStringLiteral("--count"),
                          QStringLiteral("2"), QStringLiteral("--overwrite")};
    if (GetParam().asNobody && root) {
        m_recorder.start(QStringLiteral("setpriv"),
                         QStringList{QStringLiteral("--reuid=nobody"),
                                     QStringLiteral("--regid=nogroup"),
                                     QStringLiteral("--clear-groups"), recorderPath,
                                     QStringLiteral("--port"), QStringLiteral("SIM")} +
                             arguments);
    } else {
        startOnSim(arguments);
    }
    EXPECT_EQ(m_recorder.waitForExit(), 1);
    const QString err = m_recorder.err();
    EXPECT_EQ(err.section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("kiru-record: ") +
                  QString::fromUtf8(GetParam().message).replace(QLatin1Char('@'), output))
        << err.toStdString();
    EXPECT_FALSE(err.contains(QLatin1String("Recording from")));
    QStringList after =
        QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    after.removeAll(QStringLiteral("tmp"));
    EXPECT_EQ(after, entries);
    EXPECT_TRUE(QDir(path(QStringLiteral("tmp"))).isEmpty());
    if (!before.isEmpty()) {
        EXPECT_EQ(readBytes(output), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnwritableOutput,
    testing::Values(
        UnwritableCase{"NameOver255Bytes",
                       [](const QString& folder) {
                           return folder + QLatin1Char('/') + QString(256, QLatin1Char('n'));
                       },
                       false, "cannot write @: Invalid filename"},
        UnwritableCase{"SymbolicLinkLoop",
                       [](const QString& folder) {
                           QFile::link(folder + QStringLiteral("/loop-b"),
                                       folder + QStringLiteral("/loop-a"));
                           QFile::link(folder + QStringLiteral("/loop-a"),
                                       folder + QStringLiteral("/loop-b"));
                           return folder + QStringLiteral("/loop-a");
                       },
                       false,
                       "cannot write @: Cannot write the data file: Too many levels of symbolic "
                       "links (system error 40)"},
        UnwritableCase{"ReadOnlyFile",
                       [](const QString& folder) {
                           const QString output = folder + QStringLiteral("/locked.csv");
                           QFile file(output);
                           file.open(QIODevice::WriteOnly);
                           file.write("kept\r\n");
                           file.close();
                           file.setPermissions(QFile::ReadOwner | QFile::ReadOther);
                           return output;
                       },
                       true, "cannot write @: Access denied"},
        UnwritableCase{"OtherUsersLinkInStickyFolder",
                       [](const QString& folder) {
                           const QString shared = folder + QStringLiteral("/shared");
                           QDir().mkpath(shared);
                           ::chmod(QFile::encodeName(shared).constData(), 01777);
                           QFile secret(folder + QStringLiteral("/secret.csv"));
                           secret.open(QIODevice::WriteOnly);
                           secret.write("secret\r\n");
                           secret.close();
                           if (!runAsNobody(QStringLiteral("ln"),
                                            {QStringLiteral("-s"), secret.fileName(),
                                             shared + QStringLiteral("/data.csv")})) {
                               return QString();
                           }
                           return shared + QStringLiteral("/data.csv");
                       },
                       false, "cannot write @: Access denied"}),
    [](const testing::TestParamInfo<UnwritableCase>& info) { return info.param.name; });

// A FIFO as output never holds up the recording: the duration and SIGINT still end it. With
// a reader, the readings go to it; without one they are kept in a fallback file.
struct FifoCase {
    const char* name;
    bool reader;
    bool bySignal;
};

void PrintTo(const FifoCase& c, std::ostream* out) {
    *out << c.name;
}

class FifoOutput : public RecordOutput, public testing::WithParamInterface<FifoCase> {};

TEST_P(FifoOutput, EndsOnTimeAndKeepsTheReadings) {
    const QString fifo = path(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray received;
    std::thread reader;
    if (GetParam().reader) {
        reader = std::thread([&] {
            QFile file(fifo);
            if (file.open(QIODevice::ReadOnly)) {
                received = file.readAll();
            }
        });
    }
    QStringList arguments{QStringLiteral("--output"), fifo, QStringLiteral("--checkpoint"),
                          QStringLiteral("0.1")};
    if (!GetParam().bySignal) {
        arguments << QStringLiteral("--duration") << QStringLiteral("1");
    }
    startOnSim(arguments);
    ASSERT_TRUE(recording()) << m_recorder.err().toStdString();
    if (GetParam().bySignal) {
        m_recorder.signal(SIGINT);
    }
    const std::optional<int> exit = m_recorder.waitForExit();
    if (!exit && reader.joinable()) {
        QFile unblock(fifo); // a reader still waiting for a writer
        unblock.open(QIODevice::WriteOnly);
    }
    if (reader.joinable()) {
        reader.join();
    }
    const QString err = m_recorder.err();
    EXPECT_TRUE(err.contains(GetParam().bySignal ? QLatin1String("Stopped by SIGINT.")
                                                 : QLatin1String("Duration of 1 s reached.")))
        << err.toStdString();
    if (GetParam().reader) {
        EXPECT_EQ(exit, 0) << err.toStdString();
        const QString copy = path(QStringLiteral("received.csv"));
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(received);
        file.close();
        const DataFile data = readDataFile(copy);
        EXPECT_TRUE(data.error.isEmpty()) << data.error.toStdString();
        EXPECT_FALSE(data.rows.empty());
        // A pipe keeps nothing: it was sent the readings.
        EXPECT_TRUE(
            err.contains(QStringLiteral("Sent %1 readings to %2.").arg(data.rows.size()).arg(fifo)))
            << err.toStdString();
    } else {
        EXPECT_EQ(exit, 3) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("kiru-record: could not save %1: Cannot write "
                                                "the data file: no program is reading from it")
                                     .arg(fifo)))
            << err.toStdString();
        const DataFile data = fallbackFile(path(QStringLiteral("tmp")));
        EXPECT_TRUE(data.error.isEmpty()) << data.error.toStdString();
        EXPECT_TRUE(err.contains(
            QStringLiteral("kiru-record: the %1 readings were saved to ").arg(data.rows.size())))
            << "every reading is in the file";
        EXPECT_TRUE(GetParam().bySignal || !data.rows.empty());
    }
    EXPECT_TRUE(QFileInfo(fifo).exists());
}

INSTANTIATE_TEST_SUITE_P(Cases, FifoOutput,
                         testing::Values(FifoCase{"DurationWithoutReader", false, false},
                                         FifoCase{"SignalWithoutReader", false, true},
                                         FifoCase{"DurationWithReader", true, false}),
                         [](const testing::TestParamInfo<FifoCase>& info) {
                             return info.param.name;
                         });

// The output's folder vanishes during the recording and the temporary folder cannot be
// written either: the readings go to the home folder; with no home and no current folder
// either, the recorder says loudly that they are lost and exits with its own status.
TEST_F(RecordOutput, ReadingsSurviveWhenTheTemporaryFolderFailsToo) {
    const QString data = path(QStringLiteral("data"));
    const QString home = path(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(data) && QDir().mkpath(home));
    startOnSim({"--output", data + QStringLiteral("/out.csv"), "--checkpoint", "0.1"},
               {{QStringLiteral("TMPDIR"), QStringLiteral("@/no-such-tmp")},
                {QStringLiteral("HOME"), home}});
    ASSERT_TRUE(waitFor([&] {
        return readDataFile(data + QStringLiteral("/out.csv")).rows.size() >= 2;
    })) << m_recorder.err().toStdString();
    // A checkpoint may be creating its temporary file right now: try until the folder is gone.
    ASSERT_TRUE(waitFor([&] { return QDir(data).removeRecursively(); }));
    m_recorder.signal(SIGINT);
    EXPECT_EQ(m_recorder.waitForExit(), 3) << m_recorder.err().toStdString();
    const QString err = m_recorder.err();
    EXPECT_TRUE(err.contains(QLatin1String("could not create a fallback file in ") +
                             path(QStringLiteral("no-such-tmp"))))
        << err.toStdString();
    const DataFile file = fallbackFile(home);
    EXPECT_TRUE(file.error.isEmpty()) << file.error.toStdString();
    EXPECT_GE(file.rows.size(), 2u);
}

TEST_F(RecordOutput, ReadingsThatCannotBeSavedAnywhereAreReportedLost) {
    const QString data = path(QStringLiteral("data"));
    const QString work = path(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(data) && QDir().mkpath(work));
    startOnSim({"--output", data + QStringLiteral("/out.csv"), "--checkpoint", "0.1"},
               {{QStringLiteral("TMPDIR"), QStringLiteral("@/no-such-tmp")},
                {QStringLiteral("HOME"), QStringLiteral("@/no-such-home")}},
               work);
    ASSERT_TRUE(waitFor([&] {
        return readDataFile(data + QStringLiteral("/out.csv")).rows.size() >= 2;
    })) << m_recorder.err().toStdString();
    // A checkpoint may be creating its temporary file right now: try until the folder is gone.
    ASSERT_TRUE(waitFor([&] { return QDir(data).removeRecursively(); }));
    ASSERT_TRUE(QDir(work).removeRecursively());
    m_recorder.signal(SIGINT);
    EXPECT_EQ(m_recorder.waitForExit(), 4) << m_recorder.err().toStdString();
    const QString err = m_recorder.err();
    static const QRegularExpression lost(
        QStringLiteral("kiru-record: ALL [1-9][0-9]* READINGS ARE LOST"));
    EXPECT_TRUE(lost.match(err).hasMatch()) << err.toStdString();
    EXPECT_FALSE(err.contains(QLatin1String(" instead")));
}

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
    static const QRegularExpression said(
        QStringLiteral("Every reading also goes to (\\S+) within"));
    return said.match(err).captured(1);
}

// A kill between checkpoints: the journal beside the output holds every reading but the
// last second's. The loss is measured in sensor time between the last frame sent before the
// kill and the last journaled row.
TEST_F(RecordEndToEnd, AKillLosesAtMostAboutASecond) {
    test::PtyPair pty;
    const QString output = path(QStringLiteral("out.csv"));
    startRecorder(
        {"--port", QString::fromStdString(pty.path()), "--output", output, "--period", "20"});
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

// A disk full for a while: the failure is said, the status line tells the readings waiting,
// and the journal resumes as soon as the disk has room again. A kill after that loses only
// the last second: the journal holds every reading sent before it, in order, none twice, and
// --recover brings them all back.
TEST_F(RecordEndToEnd, TheJournalResumesAfterADiskFullForAWhile) {
    test::SmallDisk small(path(QStringLiteral("disk")));
    if (!small.mounted()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << small.error();
    }
    test::PtyPair pty;
    const QString output = small.path() + QStringLiteral("/out.csv");
    startRecorder({"--port", QString::fromStdString(pty.path()), "--output", output, "--period",
                   "20", "--checkpoint", "0"});
    ASSERT_TRUE(waitFor([&] { return !journalOf(m_recorder.err()).isEmpty(); }))
        << m_recorder.err().toStdString();
    const QString journal = journalOf(m_recorder.err());

    // A frame every 25 ms of the sensor's time, sent as the clock allows.
    QElapsedTimer clock;
    clock.start();
    qint64 sent = 0;
    const auto timeOf = [](qint64 index) { return 1000 + 25 * index; };
    const auto sendUntil = [&](const std::function<bool()>& done, int timeoutMs) {
        return waitFor(
            [&] {
                while (25 * sent <= clock.elapsed()) {
                    pty.write(frame(200 + static_cast<int>(sent % 300), timeOf(sent)));
                    ++sent;
                }
                return done();
            },
            std::chrono::milliseconds(timeoutMs));
    };
    ASSERT_TRUE(sendUntil([&] { return journalRows(journal).size() >= 20; }, 10'000));

    ASSERT_TRUE(small.fillUntil(0));
    ASSERT_TRUE(sendUntil(
        [&] {
            return m_recorder.err().contains(
                QStringLiteral("kiru-record: Could not write the session journal %1: ")
                    .arg(journal));
        },
        10'000))
        << m_recorder.err().toStdString();
    // The status line (every 10 s where stderr is not a terminal) tells the readings waiting.
    ASSERT_TRUE(sendUntil(
        [&] { return m_recorder.err().contains(QLatin1String("  journal failing, ")); }, 15'000))
        << m_recorder.err().toStdString();

    for (const QString& name : QDir(small.path()).entryList({QStringLiteral("filler*")})) {
        ASSERT_TRUE(QFile::remove(small.path() + QLatin1Char('/') + name));
    }
    ASSERT_TRUE(sendUntil(
        [&] {
            return m_recorder.err().contains(
                QStringLiteral("kiru-record: the journal %1 is written again").arg(journal));
        },
        10'000))
        << m_recorder.err().toStdString();
    const qint64 resumed = clock.elapsed();
    sendUntil([&] { return clock.elapsed() > resumed + 2000; }, 10'000);
    const qint64 lastSent = timeOf(sent - 1);
    m_recorder.signal(SIGKILL);
    EXPECT_EQ(m_recorder.waitForExit(), -1);

    const std::vector<Row> rows = journalRows(journal);
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].number, static_cast<qint64>(i + 1));
        ASSERT_EQ(rows[i].sensorTimeMs, timeOf(static_cast<qint64>(i))) << "no hole, none twice";
    }
    const qint64 lossMs = lastSent - rows.back().sensorTimeMs;
    std::printf("kill after a full disk lost the last %lld ms of readings (%zu journaled of "
                "%lld frames sent)\n",
                static_cast<long long>(lossMs), rows.size(), static_cast<long long>(sent));
    EXPECT_LT(lossMs, 1500);

    Child recover;
    recover.start(recorderPath,
                  {"--recover", journal, "--output", path(QStringLiteral("recovered.csv"))});
    ASSERT_EQ(recover.waitForExit(), 0) << recover.err().toStdString();
    const DataFile recovered = readDataFile(path(QStringLiteral("recovered.csv")));
    EXPECT_TRUE(recovered.error.isEmpty()) << recovered.error.toStdString();
    EXPECT_EQ(recovered.rows, rows);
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
    arguments << QStringList{"--port",  device, "--output", path(QStringLiteral("out.csv")),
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
        OpenReasonCase{"Missing",
                       "The device does not exist: it is unplugged or the name is wrong."},
        OpenReasonCase{"Busy", "The device is busy: another program is using it."},
        OpenReasonCase{"PermissionDenied",
                       "Permission denied. The user must be in the dialout group: sudo usermod "
                       "-aG dialout \"$USER\", then log in again."}),
    [](const auto& info) { return std::string(info.param.name); });

// Journals and outputs that no other recording, station or user can take: each recorder's
// journal has a name of its own, a second recording to the same output cannot replace the
// first, another user's FIFO or file planted at the output is refused, and the final save
// needs no room for a second copy.
class RecordJournal : public RecordOutput {
protected:
    // A recorder on the simulated sensor (besides m_recorder), reading every period ms.
    void startOn(Child& child, const QStringList& arguments, int period = 20) {
        QProcessEnvironment values = QProcessEnvironment::systemEnvironment();
        values.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
        QDir().mkpath(path(QStringLiteral("tmp")));
        child.start(recorderPath,
                    QStringList{QStringLiteral("--port"), QStringLiteral("SIM"),
                                QStringLiteral("--period"), QString::number(period)} +
                        arguments,
                    values);
    }
    static bool journalHasRows(Child& child, std::size_t rows) {
        return waitFor([&] {
                   const QString journal = journalOf(child.err());
                   return (!journal.isEmpty() && journalRows(journal).size() >= rows) ||
                          !child.running();
               }) &&
               child.running();
    }
    static qint64 savedCount(const QString& err) {
        static const QRegularExpression saved(QStringLiteral("Saved (\\d+) readings to "));
        const auto match = saved.match(err);
        return match.hasMatch() ? match.captured(1).toLongLong() : -1;
    }
};

// data.csv and data.txt share a base name and start in the same second: each journal is its
// own, and a kill of either leaves its journal whole while the other saves and removes only
// its own.
TEST_F(RecordJournal, JournalsOfOneBaseNameNeverClash) {
    for (const bool killFirst : {true, false}) {
        SCOPED_TRACE(killFirst ? "first killed" : "second killed");
        Child first;
        Child second;
        startOn(first, {"--output", path(QStringLiteral("data.csv"))});
        startOn(second, {"--output", path(QStringLiteral("data.txt"))});
        ASSERT_TRUE(journalHasRows(first, 3)) << first.err().toStdString();
        ASSERT_TRUE(journalHasRows(second, 3)) << second.err().toStdString();
        const QString firstJournal = journalOf(first.err());
        const QString secondJournal = journalOf(second.err());
        EXPECT_NE(firstJournal, secondJournal);

        Child& victim = killFirst ? first : second;
        Child& survivor = killFirst ? second : first;
        const QString victimJournal = killFirst ? firstJournal : secondJournal;
        const QString survivorJournal = killFirst ? secondJournal : firstJournal;
        victim.signal(SIGKILL);
        EXPECT_EQ(victim.waitForExit(), -1);
        const std::size_t kept = journalRows(victimJournal).size();
        survivor.signal(SIGINT);
        EXPECT_EQ(survivor.waitForExit(), 0) << survivor.err().toStdString();
        EXPECT_FALSE(QFileInfo::exists(survivorJournal));
        EXPECT_GE(kept, 3u);
        EXPECT_EQ(journalRows(victimJournal).size(), kept) << "the killed run's journal is whole";
        QFile::remove(victimJournal);
        QFile::remove(path(QStringLiteral("data.csv")));
        QFile::remove(path(QStringLiteral("data.txt")));
    }
}

// Two recordings to one output: the first save claims it, the other cannot replace it and
// keeps its readings elsewhere; never both "Saved" with status 0.
TEST_F(RecordJournal, TwoRecordersToOneOutputCannotBothSucceed) {
    for (const char* checkpoint : {"0", "0.1"}) {
        SCOPED_TRACE(std::string("checkpoint ") + checkpoint);
        const QString output = path(QStringLiteral("out.csv"));
        Child first;
        Child second;
        startOn(first, {"--output", output, "--checkpoint", checkpoint});
        startOn(second, {"--output", output, "--checkpoint", checkpoint});
        const bool firstRecords = journalHasRows(first, 3);
        const bool secondRecords = journalHasRows(second, 3);
        if (!firstRecords || !secondRecords) {
            // With checkpoints every 0.1 s one may have made the output before the other,
            // slower to start on a busy machine, looked at it: then that one is refused at
            // once, which keeps the same promise.
            ASSERT_STRNE(checkpoint, "0")
                << first.err().toStdString() << second.err().toStdString();
            ASSERT_NE(firstRecords, secondRecords) << first.err().toStdString();
            Child& refused = firstRecords ? second : first;
            Child& recording = firstRecords ? first : second;
            EXPECT_EQ(refused.waitForExit(), 1);
            EXPECT_EQ(refused.err().section(QLatin1Char('\n'), 0, 0),
                      QStringLiteral("kiru-record: %1 already exists; give --overwrite to "
                                     "replace it")
                          .arg(output));
            recording.signal(SIGINT);
            EXPECT_EQ(recording.waitForExit(), 0) << recording.err().toStdString();
            EXPECT_EQ(static_cast<qint64>(readDataFile(output).rows.size()),
                      savedCount(recording.err()));
            QFile::remove(output);
            QDir(path(QStringLiteral("tmp"))).removeRecursively();
            QDir().mkpath(path(QStringLiteral("tmp")));
            continue;
        }
        first.signal(SIGINT);
        const std::optional<int> firstExit = first.waitForExit();
        second.signal(SIGINT);
        const std::optional<int> secondExit = second.waitForExit();
        ASSERT_TRUE(firstExit && secondExit);
        EXPECT_EQ(std::min(*firstExit, *secondExit), 0);
        EXPECT_EQ(std::max(*firstExit, *secondExit), 3)
            << first.err().toStdString() << second.err().toStdString();
        Child& winner = *firstExit == 0 ? first : second;
        Child& loser = *firstExit == 0 ? second : first;
        EXPECT_EQ(static_cast<qint64>(readDataFile(output).rows.size()), savedCount(winner.err()));
        EXPECT_EQ(savedCount(loser.err()), -1) << loser.err().toStdString();
        EXPECT_TRUE(loser.err().contains(QLatin1String("another file has taken its name")))
            << loser.err().toStdString();
        // Its readings are in the fallback file: the journal is not left behind.
        EXPECT_FALSE(QFileInfo::exists(journalOf(loser.err()))) << loser.err().toStdString();
        EXPECT_FALSE(QFileInfo::exists(journalOf(winner.err())));
        QFile::remove(output);
        QDir(path(QStringLiteral("tmp"))).removeRecursively();
        QDir().mkpath(path(QStringLiteral("tmp")));
    }
}

// Another user plants a FIFO or a file open to all at the output's name in a sticky shared
// folder while the recording runs: neither receives a reading, the readings go to a
// fallback file and the run does not report success.
struct PlantCase {
    const char* name;
    const char* command; // run by nobody with the output as $1
    bool overwrite;
};

void PrintTo(const PlantCase& c, std::ostream* out) {
    *out << c.name;
}

class PlantedOutput : public RecordJournal, public testing::WithParamInterface<PlantCase> {};

TEST_P(PlantedOutput, IsRefusedAndReceivesNothing) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant as the user nobody";
    }
    QFile::setPermissions(m_dir.path(),
                          QFile::permissions(m_dir.path()) | QFile::ReadOther | QFile::ExeOther);
    const QString shared = path(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString output = shared + QStringLiteral("/data.csv");
    QStringList arguments{"--output", output, "--checkpoint", "0"};
    if (GetParam().overwrite) {
        arguments << QStringLiteral("--overwrite");
    }
    startOnSim(arguments);
    ASSERT_TRUE(recording()) << m_recorder.err().toStdString();
    ASSERT_TRUE(waitFor([&] { return journalRows(journalOf(m_recorder.err())).size() >= 3; }));
    ASSERT_TRUE(
        runAsNobody(QStringLiteral("sh"), {QStringLiteral("-c"), QLatin1String(GetParam().command),
                                           QStringLiteral("sh"), output}));
    const QByteArray planted = QFileInfo(output).isFile() ? readBytes(output) : QByteArray();

    m_recorder.signal(SIGINT);
    EXPECT_EQ(m_recorder.waitForExit(), 3) << m_recorder.err().toStdString();
    const QString err = m_recorder.err();
    EXPECT_FALSE(err.contains(QLatin1String("Saved "))) << err.toStdString();
    EXPECT_TRUE(
        err.contains(QStringLiteral("kiru-record: could not save %1: Access denied").arg(output)))
        << err.toStdString();
    const DataFile fallback = fallbackFile(path(QStringLiteral("tmp")));
    EXPECT_TRUE(fallback.error.isEmpty()) << fallback.error.toStdString();
    EXPECT_GE(fallback.rows.size(), 3u);
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(output).constData(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u) << "still the planter's";
    if (S_ISREG(info.st_mode)) {
        EXPECT_EQ(readBytes(output), planted);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedOutput,
    testing::Values(PlantCase{"Fifo", "mkfifo -m 666 \"$1\"", true},
                    PlantCase{"OpenFile", "printf planted > \"$1\" && chmod 666 \"$1\"", true},
                    PlantCase{"OpenFileWithoutOverwrite",
                              "printf planted > \"$1\" && chmod 666 \"$1\"", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A disk with room for the recording once: the journal takes that room, and the final save
// makes the journal the output instead of writing a second copy beside it. Where the journal
// cannot become the output (a hard-linked file is written in place), the full disk makes the
// save remove the journal, whose readings it writes, and try once more.
TEST_F(RecordJournal, TheFinalSaveNeedsNoRoomForASecondCopy) {
    test::SmallDisk small(path(QStringLiteral("disk")));
    if (!small.mounted()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << small.error();
    }
    const QString disk = small.path();

    // A first run on the empty disk tells the size of such a recording.
    const QString output = disk + QStringLiteral("/out.csv");
    const QStringList arguments{"--output",     output, "--count",    "800",
                                "--checkpoint", "0",    "--overwrite"};
    Child first;
    startOn(first, arguments, 2);
    ASSERT_EQ(first.waitForExit(60'000), 0) << first.err().toStdString();
    const qint64 size = QFileInfo(output).size();
    ASSERT_GT(size, 8 * 1024);
    ASSERT_TRUE(QFile::remove(output));

    struct Case {
        const char* name;
        bool hardLinked;
    };
    for (const Case& c : {Case{"new file", false}, Case{"hard-linked file", true}}) {
        SCOPED_TRACE(c.name);
        const QString link = disk + QStringLiteral("/link.csv");
        if (c.hardLinked) {
            QFile empty(output);
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
            empty.close();
            ASSERT_EQ(
                ::link(QFile::encodeName(output).constData(), QFile::encodeName(link).constData()),
                0);
        }
        // Then the disk is filled until it holds one and a half such recordings.
        ASSERT_TRUE(small.fillUntil(size * 3 / 2));
        ASSERT_GE(small.freeBytes(), size);
        ASSERT_LT(small.freeBytes(), 2 * size) << "a second copy must not fit";

        Child again;
        startOn(again, arguments, 2);
        ASSERT_EQ(again.waitForExit(60'000), 0) << again.err().toStdString();
        const DataFile saved = readDataFile(output);
        EXPECT_TRUE(saved.error.isEmpty()) << saved.error.toStdString();
        EXPECT_EQ(saved.rows.size(), 800u);
        EXPECT_TRUE(again.err().contains(QStringLiteral("Saved 800 readings to %1.").arg(output)))
            << again.err().toStdString();
        EXPECT_EQ(again.err().contains(QStringLiteral("the disk is full; removing the journal")),
                  c.hardLinked)
            << again.err().toStdString();
        EXPECT_TRUE(QDir(path(QStringLiteral("tmp"))).isEmpty()) << "no fallback file";
        EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden).size(), c.hardLinked ? 3 : 2)
            << "the output (and its other name) and the filler";
        if (c.hardLinked) {
            EXPECT_EQ(readBytes(link), readBytes(output)) << "written in place";
        }
        for (const QString& name : QDir(disk).entryList(QDir::Files | QDir::Hidden)) {
            QFile::remove(disk + QLatin1Char('/') + name);
        }
    }
}

// The journal goes beside a regular output only: with a device or an over-long name it goes
// to the temporary folder, said on stderr.
struct JournalPlaceCase {
    const char* name;
    std::function<QString(const QString& folder)> output;
    const char* said;
    const char* done;
};

void PrintTo(const JournalPlaceCase& c, std::ostream* out) {
    *out << c.name;
}

class JournalPlace : public RecordJournal, public testing::WithParamInterface<JournalPlaceCase> {};

TEST_P(JournalPlace, IsTheTemporaryFolderForDevicesAndLongNames) {
    const QString output = GetParam().output(m_dir.path());
    const QStringList devBefore = QDir(QStringLiteral("/dev")).entryList(QDir::Files);
    startOnSim({"--output", output, "--count", "3"});
    EXPECT_EQ(m_recorder.waitForExit(), 0) << m_recorder.err().toStdString();
    const QString err = m_recorder.err();
    EXPECT_TRUE(
        err.contains(QStringLiteral("kiru-record: %1; the journal goes to the temporary folder")
                         .arg(QLatin1String(GetParam().said))))
        << err.toStdString();
    const QString journal = journalOf(err);
    EXPECT_EQ(QFileInfo(journal).absolutePath(), path(QStringLiteral("tmp")));
    EXPECT_FALSE(QFileInfo::exists(journal)) << "removed after the save";
    EXPECT_TRUE(err.contains(
        QStringLiteral("%1 3 readings to %2.").arg(QLatin1String(GetParam().done), output)))
        << err.toStdString();
    EXPECT_EQ(QDir(QStringLiteral("/dev")).entryList(QDir::Files), devBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalPlace,
    testing::Values(
        JournalPlaceCase{"Device", [](const QString&) { return QStringLiteral("/dev/null"); },
                         "the output is not a regular file", "Sent"},
        JournalPlaceCase{"LongName",
                         [](const QString& folder) {
                             return folder + QLatin1Char('/') + QString(240, QLatin1Char('n')) +
                                    QStringLiteral(".csv");
                         },
                         "the output's name is too long for a journal beside it", "Saved"}),
    [](const auto& info) { return std::string(info.param.name); });

// --recover turns a journal into a finished data file, renumbering around damaged rows; what
// is not a journal, or an output that exists, is refused and nothing is written.
struct RecoverCase {
    const char* name;
    QByteArray journal;
    bool outputExists;
    int exit;
    int rows;         // in the output, when it is written
    const char* said; // on stderr
};

void PrintTo(const RecoverCase& c, std::ostream* out) {
    *out << c.name;
}

class RecordRecover : public RecordEndToEnd, public testing::WithParamInterface<RecoverCase> {};

const QByteArray journalHead("Start time:09:05:03:7\r\nEnd time:           \r\n"
                             "LP       ;      czas w ms        ;      odleglosc\r\n");

TEST_P(RecordRecover, WritesTheReadingsOfAJournal) {
    const QString journal = path(QStringLiteral("2026-12-17_09-05-03.csv"));
    const QString output = path(QStringLiteral("recovered.csv"));
    QFile file(journal);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().journal);
    file.close();
    if (GetParam().outputExists) {
        QFile existing(output);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("kept\r\n");
    }
    startRecorder({"--recover", journal, output});
    EXPECT_EQ(m_recorder.waitForExit(), GetParam().exit) << m_recorder.err().toStdString();
    const QString err = m_recorder.err();
    EXPECT_TRUE(err.contains(QString::fromUtf8(GetParam().said).replace(QLatin1Char('@'), journal)))
        << err.toStdString();
    EXPECT_EQ(readBytes(journal), GetParam().journal) << "the journal is left as it is";
    if (GetParam().exit != 0) {
        EXPECT_EQ(QFileInfo::exists(output), GetParam().outputExists);
        if (GetParam().outputExists) {
            EXPECT_EQ(readBytes(output), QByteArray("kept\r\n"));
        }
        return;
    }
    const DataFile data = readDataFile(output);
    ASSERT_TRUE(data.error.isEmpty()) << data.error.toStdString();
    EXPECT_EQ(data.startLine, QByteArray("Start time:09:05:03:7"));
    ASSERT_EQ(static_cast<int>(data.rows.size()), GetParam().rows);
    EXPECT_EQ(data.rows.back().sensorTimeMs, 1820);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordRecover,
    testing::Values(
        RecoverCase{"Killed",
                    journalHead + "1; 830;148\r\n2; 1160;151\r\n3; 1490;149\r\n4; 1820;150\r\n",
                    false, 0, 4, "Recovered 4 readings from @ into "},
        RecoverCase{"DamagedRow",
                    journalHead +
                        "1; 830;148\r\n2; 11#0;151\r\n3; 1490;149\r\n4; 1820;150\r\n5; 18",
                    false, 0, 3,
                    "kiru-record: 18 bytes of @ could not be read (damaged or cut off rows); the "
                    "readings around them are kept"},
        RecoverCase{"NotAJournal", "a,b,c\r\n1,2,3\r\n", false, 1, 0,
                    "kiru-record: @ is not a journal"},
        RecoverCase{"OutputExists", journalHead + "1; 1820;148\r\n", true, 1, 0,
                    "already exists; give --overwrite to replace it"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the process has read by system calls so far (from any file), or -1.
qint64 bytesReadBy(qint64 pid) {
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar: ")) {
            return line.mid(7).toLongLong();
        }
    }
    return -1;
}

// A sensor pulled out between two polls: what the recorder's port had read from the device
// before the next poll found it gone is recorded all the same.
TEST_F(RecordEndToEnd, ReadingsReadBeforeTheSensorWasPulledAreKept) {
    test::PtyPair pty;
    const QString output = path(QStringLiteral("out.csv"));
    startRecorder(
        {"--port", QString::fromStdString(pty.path()), "--output", output, "--period", "1000"});
    ASSERT_TRUE(waitFor([&] { return !journalOf(m_recorder.err()).isEmpty(); }))
        << m_recorder.err().toStdString();
    std::string frames;
    for (int i = 0; i < 40; ++i) {
        frames += frame(200 + i, 1000 + 25 * i);
    }
    const qint64 before = bytesReadBy(m_recorder.pid());
    ASSERT_GE(before, 0);
    pty.write(frames);
    // The device is pulled as soon as the recorder has read the frames: most likely well
    // before its next poll, at most a second away.
    ASSERT_TRUE(waitFor([&] {
        return bytesReadBy(m_recorder.pid()) - before >= static_cast<qint64>(frames.size());
    }));
    pty.closeController();
    ASSERT_TRUE(waitFor([&] {
        return m_recorder.err().contains(QLatin1String("kiru-record: port error: The device is "
                                                       "gone"));
    })) << m_recorder.err().toStdString();
    m_recorder.signal(SIGINT);
    EXPECT_EQ(m_recorder.waitForExit(), 0) << m_recorder.err().toStdString();
    const DataFile data = readDataFile(output);
    ASSERT_TRUE(data.error.isEmpty()) << data.error.toStdString();
    ASSERT_EQ(data.rows.size(), 40u) << m_recorder.err().toStdString();
    EXPECT_EQ(data.rows.back(), (Row{40, 1000 + 25 * 39, 239}));
}

// Whether the process is stopped (by SIGSTOP).
bool stopped(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    return end > 0 && text.mid(end + 2, 1) == "T";
}

// Files planted at every name the journal could be given (its start time and process id): the
// journal takes a free name, and that is the name announced, so that --recover of the
// announced name gives back the recorded readings, not the planted ones.
TEST_F(RecordJournal, AFilePlantedAtTheJournalsNameIsNeitherAnnouncedNorWritten) {
    const QString output = path(QStringLiteral("out.csv"));
    QDir().mkpath(path(QStringLiteral("tmp")));
    QProcessEnvironment values = QProcessEnvironment::systemEnvironment();
    values.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
    // Held before it starts, so that its process id is known before it names its journal.
    m_recorder.start(QStringLiteral("sh"),
                     {"-c", "kill -STOP $$; exec \"$0\" \"$@\"", recorderPath, "--port", "SIM",
                      "--period", "20", "--output", output},
                     values);
    const qint64 pid = m_recorder.pid();
    ASSERT_TRUE(waitFor([&] { return stopped(pid); }));
    const QDateTime now = QDateTime::currentDateTime();
    QStringList planted;
    for (int second = -2; second < 60; ++second) {
        planted.append(
            path(QStringLiteral("out.journal-%1-%2.csv")
                     .arg(now.addSecs(second).toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")))
                     .arg(pid)));
        QFile file(planted.back());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(journalHead + "1; 830;999\r\n");
    }
    m_recorder.signal(SIGCONT);
    ASSERT_TRUE(journalHasRows(m_recorder, 5)) << m_recorder.err().toStdString();
    const QString journal = journalOf(m_recorder.err());
    EXPECT_FALSE(planted.contains(journal)) << journal.toStdString();
    EXPECT_TRUE(journal.endsWith(QStringLiteral("-%1_2.csv").arg(pid))) << journal.toStdString();
    m_recorder.signal(SIGKILL);
    EXPECT_EQ(m_recorder.waitForExit(), -1);
    const std::vector<Row> recorded = journalRows(journal);

    Child recovery;
    recovery.start(recorderPath, {"--recover", journal, path(QStringLiteral("recovered.csv"))});
    EXPECT_EQ(recovery.waitForExit(), 0) << recovery.err().toStdString();
    const DataFile data = readDataFile(path(QStringLiteral("recovered.csv")));
    EXPECT_EQ(data.rows, recorded);
    EXPECT_NE(data.rows.front().distance, 999);
    for (const QString& name : planted) {
        EXPECT_EQ(readBytes(name), journalHead + "1; 830;999\r\n") << "left as it was";
    }
}

// A journal that a running recording holds is not recovered: it has no end yet, and the
// recording will save it itself. The message says who holds it.
TEST_F(RecordJournal, RecoverRefusesAJournalStillBeingWritten) {
    Child running;
    startOn(running, {"--output", path(QStringLiteral("out.csv"))});
    ASSERT_TRUE(journalHasRows(running, 3)) << running.err().toStdString();
    const QString journal = journalOf(running.err());
    const QString recovered = path(QStringLiteral("recovered.csv"));

    startRecorder({"--recover", journal, recovered});
    EXPECT_EQ(m_recorder.waitForExit(), 1) << m_recorder.err().toStdString();
    EXPECT_EQ(m_recorder.err().toStdString(),
              QStringLiteral("kiru-record: %1 is still being written by kiru-record (process "
                             "%2); recover it once that recording has ended\n")
                  .arg(journal)
                  .arg(running.pid())
                  .toStdString());
    EXPECT_FALSE(QFileInfo::exists(recovered));

    running.signal(SIGINT);
    EXPECT_EQ(running.waitForExit(), 0) << running.err().toStdString();
    EXPECT_GE(readDataFile(path(QStringLiteral("out.csv"))).rows.size(), 3u);
}

// What a recorder killed during a save left (its temporary file) is cleared away by the next
// save to that folder, also by a final save that renames the journal.
TEST_F(RecordOutput, ASaveClearsTheTemporaryFileOfAnInterruptedOne) {
    const QString leftover = path(QStringLiteral(".kiru-0123456789abcdef.tmp"));
    {
        QFile file(leftover);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Start time:09:05:03:7\r\n");
        ASSERT_TRUE(file.flush()); // before the time is set, which the write would change
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
    }
    startOnSim({"--output", path(QStringLiteral("out.csv")), "--count", "3"});
    EXPECT_EQ(m_recorder.waitForExit(), 0) << m_recorder.err().toStdString();
    EXPECT_EQ(readDataFile(path(QStringLiteral("out.csv"))).rows.size(), 3u);
    EXPECT_FALSE(QFileInfo::exists(leftover));
}

} // namespace
