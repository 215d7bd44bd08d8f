// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "recorder.h"

#include "console.h"
#include "core/acquisition.h"
#include "core/data_file.h"
#include "core/session_journal.h"
#include "core/time_stamp.h"
#include "core/utf8_path.h"
#include "serial/serial_link.h"
#include "signal_watcher.h"
#include "status_line.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTimer>
#include <exception>
#include <limits>
#include <optional>

namespace kiru {
namespace {

constexpr int interactiveStatusMs = 250;
constexpr int plainStatusMs = 10'000;

// The fields the status line needs from what the tick shows.
class StatusDisplay : public DisplaySink {
public:
    void setRawChunkText(const std::string&) override {}
    void setDistanceText(const std::string& text) override { distanceText = text; }
    void setMillisecondsText(const std::string&) override {}
    void setSecondsText(const std::string&) override {}
    void setMinutesText(const std::string&) override {}
    void setHoursText(const std::string&) override {}
    void setTimeText(const std::string&) override {}

    std::optional<std::string> distanceText;
};

// Nothing is plotted without a window.
class NoChart : public ChartSink {
public:
    void addPoint(double, double) override {}
};

// The output as the system names it: the bytes given on the command line where the text lost
// them.
std::string outputPath(const RecordOptions& options) {
    return options.outputName.isEmpty() ? options.output.toStdString()
                                        : options.outputName.toStdString();
}

QString seconds(qint64 ms) {
    return ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(double(ms) / 1000.0);
}

enum class StopReason { None, Signal, Duration, Count, StoreFull, Error };

} // namespace

OutputCheck checkOutput(const RecordOptions& options) {
    const QString& output = options.output;
    const QFileInfo file(output);
    if (file.isDir()) {
        return {QStringLiteral("%1 is a folder, not a file").arg(output)};
    }
    const QString folder = file.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        return {QStringLiteral("the output folder %1 does not exist").arg(folder)};
    }
    // Everything the final save will need, checked now rather than after hours of recording:
    // the name, its links, the right to write the file or to create one in the folder.
    DataFileTarget target = DataFileTarget::NewFile;
    try {
        target = checkDataFileTarget(outputPath(options));
    } catch (const DataFileError& error) {
        if (!file.exists() && !file.isSymLink()) {
            QTemporaryFile probe(folder + QStringLiteral("/.kiru-record-XXXXXX"));
            if (!probe.open()) {
                return {QStringLiteral("the output folder %1 is not writable").arg(folder)};
            }
        }
        return {QStringLiteral("cannot write %1: %2").arg(output, QString::fromUtf8(error.what()))};
    }
    if (target == DataFileTarget::ExistingFile && !options.overwrite) {
        return {QStringLiteral("%1 already exists; give --overwrite to replace it").arg(output)};
    }
    return {{}, target == DataFileTarget::Stream};
}

struct Recorder::Private {
    Private(const RecordOptions& options, std::FILE* messages, bool interactive,
            std::int32_t storeCapacity)
        : options(options), messages(messages), interactive(interactive), store(storeCapacity),
          acquisition(link, display, chart, store), checkpoints(options.checkpointMs) {}

    RecordOptions options;
    std::FILE* messages;
    bool interactive;

    SerialLink link;
    StatusDisplay display;
    NoChart chart;
    SampleStore store;
    Acquisition acquisition;

    TimeOfDay startStamp;
    QElapsedTimer elapsed;
    CheckpointSchedule checkpoints;
    bool checkpointFailing = false;
    // A FIFO or a device: it keeps nothing, so it is written once, at the end.
    bool outputIsStream = false;
    qint64 rejected = 0;
    std::optional<std::int32_t> sensorTimeMs;
    QString reportedPortError;
    bool statusShown = false;

    // Every reading also goes to the journal beside the output, at most a second behind:
    // a kill or a power cut between checkpoints loses no more than that.
    SessionJournal journal;
    QString journalPath;
    bool wasGone = false;
    qint64 gaps = 0;

    QEventLoop loop;
    StopReason reason = StopReason::None;
    int stopSignal = 0;
    QString errorText;

    void print(const QString& text);
    void showStatus();
    void tick();
    void stop(StopReason why);
    void checkpoint();
    void journalReading();
    void reportJournalError();
    int finish();
    int saveElsewhere();
    RecordStatus status() const;
};

void Recorder::Private::print(const QString& text) {
    if (statusShown) {
        std::fputs("\r\x1b[K", messages);
        statusShown = false;
    }
    writeText(messages, text + QLatin1Char('\n'));
    std::fflush(messages);
}

RecordStatus Recorder::Private::status() const {
    return {elapsed.elapsed(), store.pointCount(), rejected,         display.distanceText,
            sensorTimeMs,      link.deviceGone(),  gaps,             link.droppedBytes()};
}

void Recorder::Private::journalReading() {
    if (!journal.sessionOpen()) {
        journal.beginSession(utf8Path(journalPath.toStdString()), startStamp);
    }
    journal.append(store.sensorTimes().back(), store.distances().back());
}

void Recorder::Private::reportJournalError() {
    if (const auto error = journal.takeError()) {
        print(QStringLiteral("kiru-record: %1; the recording goes on, saved every %2 s")
                  .arg(QString::fromStdString(*error), seconds(options.checkpointMs)));
    }
}

void Recorder::Private::showStatus() {
    reportJournalError();
    const QString error = link.lastError();
    if (error != reportedPortError) {
        reportedPortError = error;
        if (!error.isEmpty()) {
            print(QStringLiteral("kiru-record: port error: %1").arg(error));
        }
    }
    const QString line = formatStatusLine(status());
    if (interactive) {
        writeText(messages, QLatin1Char('\r') + line + QStringLiteral("\x1b[K"));
        std::fflush(messages);
        statusShown = true;
    } else {
        print(line);
    }
}

void Recorder::Private::stop(StopReason why) {
    if (reason == StopReason::None) {
        reason = why;
        loop.quit();
    }
}

void Recorder::Private::tick() {
    if (reason != StopReason::None) {
        return;
    }
    try {
        switch (acquisition.tick()) {
        case TickResult::NoData:
            break;
        case TickResult::Rejected:
            ++rejected;
            break;
        case TickResult::Accepted:
            sensorTimeMs = acquisition.lastReading().sensorTimeMs;
            journalReading();
            break;
        case TickResult::StoreFull:
            stop(StopReason::StoreFull);
            return;
        }
    } catch (const std::exception& error) {
        errorText = QString::fromUtf8(error.what());
        stop(StopReason::Error);
        return;
    }
    const bool gone = link.deviceGone();
    if (gone && !wasGone) {
        ++gaps;
    }
    wasGone = gone;
    if (options.count && store.pointCount() >= *options.count) {
        stop(StopReason::Count);
        return;
    }
    const qint64 now = elapsed.elapsed();
    if (options.durationMs && now >= *options.durationMs) {
        stop(StopReason::Duration);
        return;
    }
    if (!outputIsStream && checkpoints.isDue(now)) {
        checkpoint();
        checkpoints.attempted(elapsed.elapsed());
    }
}

void Recorder::Private::checkpoint() {
    try {
        writeDataFile(outputPath(options), store, startStamp, currentTimeOfDay());
        if (checkpointFailing) {
            print(
                QStringLiteral("kiru-record: checkpoint written to %1 again").arg(options.output));
        }
        checkpointFailing = false;
    } catch (const DataFileError& error) {
        checkpointFailing = true;
        print(QStringLiteral("kiru-record: checkpoint failed, could not write %1: %2; "
                             "trying again in %3 s")
                  .arg(options.output, QString::fromUtf8(error.what()),
                       seconds(options.checkpointMs)));
    }
}

int Recorder::Private::finish() {
    if (interactive) {
        showStatus();
        std::fputc('\n', messages);
        statusShown = false;
    } else {
        showStatus();
    }
    const qint64 readings = store.pointCount();
    switch (reason) {
    case StopReason::Signal:
        print(QStringLiteral("Stopped by %1.").arg(QLatin1String(signalName(stopSignal))));
        break;
    case StopReason::Duration:
        print(QStringLiteral("Duration of %1 s reached.").arg(seconds(*options.durationMs)));
        break;
    case StopReason::Count:
        print(QStringLiteral("Count of %1 readings reached.").arg(*options.count));
        break;
    case StopReason::StoreFull:
        print(QStringLiteral("The memory for readings is full (%1 readings); recording stopped.")
                  .arg(store.capacity()));
        break;
    case StopReason::Error:
        print(QStringLiteral("kiru-record: recording stopped by an error: %1").arg(errorText));
        break;
    case StopReason::None:
        break;
    }

    int exitCode = reason == StopReason::Error ? ExitFailure : ExitOk;
    if (journal.sessionOpen()) {
        journal.endSession(currentTimeOfDay());
    }
    journal.flush(std::chrono::seconds(5));
    reportJournalError();
    try {
        writeDataFile(outputPath(options), store, startStamp, currentTimeOfDay());
        print(QStringLiteral("Saved %1 readings to %2.").arg(readings).arg(options.output));
        QFile::remove(journalPath); // the data file holds every reading now
        return exitCode;
    } catch (const DataFileError& error) {
        print(QStringLiteral("kiru-record: could not save %1: %2")
                  .arg(options.output, QString::fromUtf8(error.what())));
    }
    if (readings > 0 && QFileInfo::exists(journalPath)) {
        print(QStringLiteral("kiru-record: every reading is also kept in %1").arg(journalPath));
    }
    return saveElsewhere();
}

int Recorder::Private::saveElsewhere() {
    // The readings must not be lost: put them where a file can almost always be written,
    // and failing that anywhere else this user may write.
    const qint64 readings = store.pointCount();
    QString temporary = QDir::tempPath();
    if (temporary.isEmpty()) {
        temporary = qEnvironmentVariable("TMPDIR"); // a folder that is not there: say which
    }
    QStringList places;
    for (const QString& place : {temporary, QFileInfo(options.output).absolutePath(),
                                 QDir::homePath(), QDir::currentPath()}) {
        if (!place.isEmpty() && !places.contains(place)) {
            places.append(place);
        }
    }
    for (const QString& place : places) {
        QTemporaryFile fallback(place + QStringLiteral("/kiru-record-XXXXXX.csv"));
        fallback.setAutoRemove(false);
        if (!fallback.open()) {
            print(QStringLiteral("kiru-record: could not create a fallback file in %1: %2")
                      .arg(place, fallback.errorString()));
            continue;
        }
        const QString fallbackPath = fallback.fileName();
        fallback.close();
        try {
            writeDataFile(fallbackPath.toStdString(), store, startStamp, currentTimeOfDay());
            print(QStringLiteral("kiru-record: the %1 readings were saved to %2 instead")
                      .arg(readings)
                      .arg(fallbackPath));
            return ExitSaveFailed;
        } catch (const DataFileError& error) {
            QFile::remove(fallbackPath);
            print(QStringLiteral("kiru-record: could not write the fallback file %1 either: %2")
                      .arg(fallbackPath, QString::fromUtf8(error.what())));
        }
    }
    if (readings > 0 && QFileInfo::exists(journalPath)) {
        print(QStringLiteral("kiru-record: the %1 readings could not be written to %2 nor to a "
                             "new file in %3; only the journal %4 holds them")
                  .arg(readings)
                  .arg(options.output, places.join(QStringLiteral(", ")), journalPath));
        return ExitSaveFailed;
    }
    print(QStringLiteral("kiru-record: ALL %1 READINGS ARE LOST: they could not be written to "
                         "%2 nor to a new file in %3")
              .arg(readings)
              .arg(options.output, places.join(QStringLiteral(", "))));
    return ExitReadingsLost;
}

Recorder::Recorder(const RecordOptions& options, std::FILE* messages, bool interactive,
                   std::int32_t storeCapacity)
    : d(std::make_unique<Private>(options, messages, interactive, storeCapacity)) {}

Recorder::~Recorder() = default;

int Recorder::run() {
    const OutputCheck output = checkOutput(d->options);
    if (!output.problem.isEmpty()) {
        d->print(QStringLiteral("kiru-record: %1").arg(output.problem));
        return ExitFailure;
    }
    d->outputIsStream = output.stream;

    d->link.setSettings(d->options.serial);
    try {
        d->link.open();
    } catch (const SerialError& error) {
        d->print(QStringLiteral("kiru-record: %1").arg(QString::fromUtf8(error.what())));
        return ExitFailure;
    }

    // A setting the device refuses (a pseudo-terminal has no modem lines) is not an error of
    // the recording; only errors that come up later are reported.
    d->reportedPortError = d->link.lastError();

    // The watcher lives only while recording: outside it, a signal ends the program as usual.
    SignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &SignalWatcher::received, &d->loop, [this](int signalNumber) {
        if (d->reason == StopReason::None) {
            d->stopSignal = signalNumber;
        }
        d->stop(StopReason::Signal);
    });

    d->startStamp = currentTimeOfDay();
    d->elapsed.start();
    const QFileInfo outputFile(d->options.output);
    d->journalPath = outputFile.absoluteDir().filePath(
        QStringLiteral("%1.journal-%2.csv")
            .arg(outputFile.completeBaseName(),
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"))));

    const QString port = d->options.serial.device == QLatin1String(simulatedPortName)
                             ? d->options.serial.device
                             : devicePathFor(d->options.serial.device);
    QString limit;
    if (d->options.durationMs) {
        limit += QStringLiteral(" for %1 s").arg(seconds(*d->options.durationMs));
    }
    if (d->options.count) {
        limit += QStringLiteral("%1 up to %2 readings")
                     .arg(d->options.durationMs ? QStringLiteral(" or") : QString())
                     .arg(*d->options.count);
    }
    d->print(
        QStringLiteral("Recording from %1 into %2 every %3 ms%4%5.")
            .arg(port, d->options.output)
            .arg(d->options.periodMs)
            .arg(limit,
                 d->checkpoints.enabled() && !d->outputIsStream
                     ? QStringLiteral(", saving every %1 s").arg(seconds(d->options.checkpointMs))
                     : QString()));

    QTimer tickTimer;
    tickTimer.setTimerType(Qt::PreciseTimer);
    tickTimer.setInterval(d->options.periodMs);
    QObject::connect(&tickTimer, &QTimer::timeout, &d->loop, [this] { d->tick(); });

    QTimer statusTimer;
    statusTimer.setInterval(d->interactive ? interactiveStatusMs : plainStatusMs);
    QObject::connect(&statusTimer, &QTimer::timeout, &d->loop, [this] { d->showStatus(); });

    // The tick checks the duration as well; this timer only makes short runs end on time.
    QTimer durationTimer;
    durationTimer.setSingleShot(true);
    durationTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&durationTimer, &QTimer::timeout, &d->loop,
                     [this] { d->stop(StopReason::Duration); });

    d->print(QStringLiteral("Every reading also goes to %1 within a second; it is removed once "
                            "the final save succeeds.")
                 .arg(d->journalPath));

    tickTimer.start();
    statusTimer.start();
    if (d->options.durationMs && *d->options.durationMs <= std::numeric_limits<int>::max()) {
        durationTimer.start(static_cast<int>(*d->options.durationMs));
    }
    if (d->interactive) {
        d->showStatus();
    }

    d->loop.exec();

    tickTimer.stop();
    statusTimer.stop();
    durationTimer.stop();
    const int exitCode = d->finish();
    d->link.close();
    return exitCode;
}

} // namespace kiru
