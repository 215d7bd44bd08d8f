// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "recorder.h"

#include "console.h"
#include "core/acquisition.h"
#include "core/data_file.h"
#include "core/file_system.h"
#include "core/journal/session_journal.h"
#include "core/time_stamp.h"
#include "core/utf8_path.h"
#include "file_holder.h"
#include "measurement/journal_name.h"
#include "serial/serial_link.h"
#include "signal_watcher.h"
#include "status_line.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <optional>
#include <thread>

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

// A path as the system writes it: with backslashes on Windows.
QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString seconds(qint64 ms) {
    return ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(double(ms) / 1000.0);
}

enum class StopReason { None, Signal, Duration, Count, StoreFull, Error };

// The longest file name most file systems take, in bytes (UTF-16 units on Windows).
constexpr qsizetype longestFileName = 255;

// The time of saving with two-digit hundredths: its "End time" line then has exactly the
// width of the journal's blank one, so that the finished journal is the data file byte for
// byte. Waits for at most a tenth of a second.
TimeOfDay fullWidthEndStamp() {
    for (;;) {
        const TimeOfDay now = currentTimeOfDay();
        if (now.hundredths >= 10) {
            return now;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * (10 - now.hundredths)));
    }
}

} // namespace

OutputCheck checkOutput(const RecordOptions& options) {
    const QString& output = options.output;
    // Asked before the folder is looked at: "\\.\COM7" has none.
    if (const std::string refusal = file_system::deviceNameRefusal(outputPath(options));
        !refusal.empty()) {
        OutputCheck check(QString::fromStdString(refusal));
        check.badName = true;
        return check;
    }
    const QFileInfo file(output);
    if (file.isDir()) {
        return {QStringLiteral("%1 is a folder, not a file").arg(shown(output))};
    }
    const QString folder = file.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        return {QStringLiteral("the output folder %1 does not exist").arg(shown(folder))};
    }
    // Everything the final save will need, checked now rather than after hours of recording:
    // the name, its links, the right to write the file or to create one in the folder.
    DataFileTarget target = DataFileTarget::NewFile;
    file_system::FileIdentity identity;
    try {
        target = checkDataFileTarget(outputPath(options), &identity);
    } catch (const DataFileError& error) {
        if (!file.exists() && !file.isSymLink()) {
            QTemporaryFile probe(folder + QStringLiteral("/.kiru-record-XXXXXX"));
            if (!probe.open()) {
                return {QStringLiteral("the output folder %1 is not writable").arg(shown(folder))};
            }
        }
        return {QStringLiteral("cannot write %1: %2")
                    .arg(shown(output), QString::fromUtf8(error.what()))};
    }
    if (target == DataFileTarget::ExistingFile && !options.overwrite) {
        return {
            QStringLiteral("%1 already exists; give --overwrite to replace it").arg(shown(output))};
    }
    OutputCheck check{{}, target == DataFileTarget::Stream};
    if (check.stream) {
        check.identity = identity; // the stream given is the one written to at the end
    }
    return check;
}

struct Recorder::Private {
    Private(const RecordOptions& options, std::FILE* messages, bool interactive,
            std::int32_t storeCapacity)
        : options(options), messages(messages), interactive(interactive), store(storeCapacity),
          acquisition(link, display, chart, store), checkpoints(options.checkpointMs) {
        acquisition.setFrameMode(options.onePerPeriod ? FrameMode::OnePerPeriod
                                                      : FrameMode::EveryFrame);
    }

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
    InPlaceLine statusLine; // on a terminal or console

    // Every reading also goes to the journal beside the output, at most a second behind:
    // a kill or a power cut between checkpoints loses no more than that.
    SessionJournal journal;
    QString journalPath;
    bool journalBesideOutput = false;     // then the finished journal becomes the output
    qint64 journaled = 0;                 // readings handed to the journal
    std::uint64_t journalResumptions = 0; // seen and said
    // The file the saves wrote: a different one at the output's name later is not ours.
    SaveClaim claim;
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
    void journalReadings();
    void reportJournalError();
    int finish();
    bool finishJournalAsOutput(qint64 readings);
    void removeOwnJournal();
    bool beginJournal();
    int saveElsewhere();
    int recover();
    RecordStatus status() const;
};

void Recorder::Private::print(const QString& text) {
    writeText(messages, statusLine.clear() + text + QLatin1Char('\n'));
    std::fflush(messages);
}

RecordStatus Recorder::Private::status() const {
    RecordStatus status{elapsed.elapsed(), store.pointCount(), rejected, display.distanceText,
                        sensorTimeMs,      link.deviceGone(),  gaps};
    const SessionJournal::Health health = journal.health();
    if (health.failing) {
        status.journalWaiting = health.waitingRows;
    }
    return status;
}

// Hands every reading stored since the last call to the journal, however many one tick gave.
void Recorder::Private::journalReadings() {
    const auto times = store.sensorTimes();
    const auto distances = store.distances();
    const auto first = static_cast<std::size_t>(journaled);
    if (first >= times.size()) {
        return;
    }
    if (!journal.sessionOpen()) {
        beginJournal();
    }
    journal.append(times.subspan(first), distances.subspan(first));
    journaled = static_cast<qint64>(times.size());
}

// Opens the journal's session and waits until its file is there, so that the name announced
// is the one the readings go to: where the name is taken (a file planted there), the journal
// is "<name>_2.csv". False where no file could be made; the error is reported.
bool Recorder::Private::beginJournal() {
    journal.beginSession(utf8Path(journalPath.toStdString()), startStamp);
    journal.flush(std::chrono::seconds(5));
    const std::filesystem::path created = journal.createdPath();
    if (created.empty()) {
        reportJournalError();
        return false;
    }
    journalPath = QString::fromStdString(utf8Name(created));
    return true;
}

void Recorder::Private::removeOwnJournal() {
    const std::filesystem::path created = journal.createdPath();
    // A journal still waiting for the disk is closed and removed by its writer, so that its
    // room is free at once.
    journal.discardSession(std::chrono::seconds(5));
    if (!created.empty()) {
        std::error_code ignored;
        std::filesystem::remove(created, ignored);
    }
}

void Recorder::Private::reportJournalError() {
    if (const auto error = journal.takeError()) {
        print(QStringLiteral("kiru-record: %1; the recording goes on, saved every %2 s, and the "
                             "journal is written again as soon as the disk takes it")
                  .arg(QString::fromStdString(*error), seconds(options.checkpointMs)));
    }
    if (const SessionJournal::Health health = journal.health();
        health.resumptions != journalResumptions && !health.failing) {
        journalResumptions = health.resumptions;
        print(QStringLiteral("kiru-record: the journal %1 is written again; it holds every "
                             "reading")
                  .arg(journalPath));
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
    if (interactive) {
        const QString line = formatStatusLine(status(), consoleColumns(messages));
        writeText(messages, statusLine.show(line));
        std::fflush(messages);
    } else {
        print(formatStatusLine(status()));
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
        const TickResult result =
            acquisition.tick(options.count ? static_cast<std::int32_t>(std::min<qint64>(
                                                 *options.count - store.pointCount(),
                                                 std::numeric_limits<std::int32_t>::max()))
                                           : std::numeric_limits<std::int32_t>::max());
        rejected += acquisition.lastTickCounts().rejected;
        journalReadings();
        reportJournalError(); // a failure and a resumption are said at once
        switch (result) {
        case TickResult::NoData:
        case TickResult::Rejected:
            break;
        case TickResult::Accepted:
            sensorTimeMs = acquisition.lastReading().sensorTimeMs;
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
        claim.own =
            writeDataFile(outputPath(options), store, startStamp, currentTimeOfDay(), claim);
        if (checkpointFailing) {
            print(QStringLiteral("kiru-record: checkpoint written to %1 again")
                      .arg(shown(options.output)));
        }
        checkpointFailing = false;
    } catch (const DataFileError& error) {
        checkpointFailing = true;
        print(QStringLiteral("kiru-record: checkpoint failed, could not write %1: %2; "
                             "trying again in %3 s")
                  .arg(shown(options.output), QString::fromUtf8(error.what()),
                       seconds(options.checkpointMs)));
    }
}

int Recorder::Private::finish() {
    showStatus();
    writeText(messages, statusLine.keep()); // the last status stays on the screen
    std::fflush(messages);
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

    const int exitCode = reason == StopReason::Error ? ExitFailure : ExitOk;
    if (!outputIsStream && journalBesideOutput && readings > 0) {
        try {
            if (finishJournalAsOutput(readings)) {
                print(QStringLiteral("Saved %1 readings to %2.")
                          .arg(readings)
                          .arg(shown(options.output)));
                return exitCode;
            }
        } catch (const DataFileError& error) {
            // Refused: the name is someone else's now. The journal keeps every reading until
            // they are saved elsewhere.
            print(QStringLiteral("kiru-record: could not save %1: %2")
                      .arg(shown(options.output), QString::fromUtf8(error.what())));
            return saveElsewhere();
        }
    }
    if (journal.sessionOpen()) {
        journal.endSession(currentTimeOfDay());
    }
    journal.flush(std::chrono::seconds(5));
    reportJournalError();
    try {
        saveUsingJournalRoom(
            [&] {
                claim.own = writeDataFile(outputPath(options), store, startStamp,
                                          currentTimeOfDay(), claim);
            },
            [&] {
                // Every reading of the journal is in memory and about to be written: its room
                // is what the data file needs, where both lie on one disk.
                if (!journalRoomServes(journal.createdPath(), outputPath(options))) {
                    return false;
                }
                print(QStringLiteral("kiru-record: the disk is full; removing the journal %1 to "
                                     "make room for the data file")
                          .arg(shown(journalPath)));
                removeOwnJournal();
                return true;
            });
        // A pipe or a device keeps nothing: it was sent the readings, it does not hold them.
        print((outputIsStream ? QStringLiteral("Sent %1 readings to %2.")
                              : QStringLiteral("Saved %1 readings to %2."))
                  .arg(readings)
                  .arg(shown(options.output)));
        removeOwnJournal(); // the data file holds every reading now
        return exitCode;
    } catch (const DataFileError& error) {
        print(QStringLiteral("kiru-record: could not save %1: %2")
                  .arg(shown(options.output), QString::fromUtf8(error.what())));
    }
    return saveElsewhere();
}

// The final save without a second copy: the journal, already in the data file's layout, gets
// its "End time" and is renamed over the output. False where that cannot be done (the journal
// failed or misses readings, the output is a stream or hard-linked, another file system): the
// caller then writes the file as a checkpoint does. Throws DataFileError where the output's
// name is refused.
bool Recorder::Private::finishJournalAsOutput(qint64 readings) {
    if (!journal.sessionOpen()) {
        return false;
    }
    journal.endSession(fullWidthEndStamp());
    journal.flush(std::chrono::seconds(5));
    reportJournalError();
    const std::filesystem::path created = journal.createdPath();
    const SessionJournal::Health health = journal.health();
    if (health.failing || health.waitingRows > 0 || created.empty() ||
        created != utf8Path(journalPath.toStdString()) ||
        journal.flushedRows() != static_cast<std::uint64_t>(readings)) {
        return false;
    }
    const auto written = renameIntoDataFile(created.string(), outputPath(options), claim);
    if (!written) {
        return false;
    }
    claim.own = *written;
    return true;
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
                      .arg(shown(place), fallback.errorString()));
            continue;
        }
        const QString fallbackPath = fallback.fileName();
        fallback.close();
        try {
            writeDataFile(fallbackPath.toStdString(), store, startStamp, currentTimeOfDay());
            print(QStringLiteral("kiru-record: the %1 readings were saved to %2 instead")
                      .arg(readings)
                      .arg(shown(fallbackPath)));
            // The fallback holds what the journal holds: the journal is not left behind.
            if (journal.sessionOpen()) {
                journal.endSession(currentTimeOfDay());
            }
            journal.flush(std::chrono::seconds(5));
            removeOwnJournal();
            return ExitSaveFailed;
        } catch (const DataFileError& error) {
            QFile::remove(fallbackPath);
            print(QStringLiteral("kiru-record: could not write the fallback file %1 either: %2")
                      .arg(shown(fallbackPath), QString::fromUtf8(error.what())));
        }
    }
    QStringList shownPlaces;
    for (const QString& place : places) {
        shownPlaces.append(shown(place));
    }
    if (readings > 0 && QFileInfo::exists(journalPath)) {
        print(QStringLiteral("kiru-record: the %1 readings could not be written to %2 nor to a "
                             "new file in %3; only the journal %4 holds them")
                  .arg(readings)
                  .arg(shown(options.output), shownPlaces.join(QStringLiteral(", ")),
                       shown(journalPath)));
        return ExitSaveFailed;
    }
    print(QStringLiteral("kiru-record: ALL %1 READINGS ARE LOST: they could not be written to "
                         "%2 nor to a new file in %3")
              .arg(readings)
              .arg(shown(options.output), shownPlaces.join(QStringLiteral(", "))));
    return ExitReadingsLost;
}

int Recorder::Private::recover() {
    const QString& journalName = options.recoverJournal;
    const std::filesystem::path journalFile = utf8Path(journalName.toStdString());
    JournalReader probe;
    std::error_code error;
    if (!std::filesystem::is_regular_file(journalFile, error) || !probe.open(journalFile)) {
        print(QStringLiteral("kiru-record: %1 is not a journal: it should begin with the lines "
                             "\"Start time:\", \"End time:\" and the column header")
                  .arg(shown(journalName)));
        return ExitFailure;
    }
    // A journal still being written (a running recording or station holds its lock) is not
    // taken: its end is not there yet. Held while it is read, so that no one else takes it
    // meanwhile.
    file_system::FileLock lock;
    if (const int code = lock.tryLock(journalFile); code != 0) {
        if (!file_system::isBusy(code)) {
            print(QStringLiteral("kiru-record: cannot read %1: %2")
                      .arg(shown(journalName),
                           QString::fromStdString(file_system::errorMessage(code))));
            return ExitFailure;
        }
        const QString holder = fileHolder(journalName);
        print(QStringLiteral("kiru-record: %1 is still being written by %2; recover it once "
                             "that recording has ended")
                  .arg(shown(journalName),
                       holder.isEmpty() ? QStringLiteral("another program") : holder));
        return ExitFailure;
    }
    const OutputCheck output = checkOutput(options);
    if (!output.problem.isEmpty()) {
        print(QStringLiteral("kiru-record: %1").arg(output.problem));
        return output.badName ? ExitUsage : ExitFailure;
    }
    // A journal that ended cleanly keeps its own time of saving; an interrupted one gets now.
    const TimeOfDay end = probe.end() ? *probe.end() : currentTimeOfDay();
    SaveClaim recoveryClaim;
    recoveryClaim.own = output.identity;
    recoveryClaim.replaceOthers = options.overwrite;
    int shownPercent = -1;
    const JournalProgress progress = [&](std::uintmax_t done, std::uintmax_t total) {
        const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
        if (interactive && percent != shownPercent) {
            shownPercent = percent;
            const QString line =
                QStringLiteral("Reading %1: %2 %").arg(shown(journalName)).arg(percent);
            writeText(messages, statusLine.show(fitToColumns(line, consoleColumns(messages))));
            std::fflush(messages);
        }
        return true;
    };
    try {
        const JournalSaved saved =
            saveJournalAsDataFile(journalFile, outputPath(options), end, progress, recoveryClaim);
        print(QStringLiteral("Recovered %1 readings from %2 into %3.")
                  .arg(saved.readings)
                  .arg(shown(journalName), shown(options.output)));
        if (saved.unreadableBytes > 0) {
            print(QStringLiteral("kiru-record: %1 bytes of %2 could not be read (damaged or cut "
                                 "off rows); the readings around them are kept")
                      .arg(saved.unreadableBytes)
                      .arg(shown(journalName)));
        }
        return ExitOk;
    } catch (const DataFileError& failure) {
        print(
            QStringLiteral("kiru-record: could not save %1: %2; the journal %3 is left as it is")
                .arg(shown(options.output), QString::fromUtf8(failure.what()), shown(journalName)));
        return ExitSaveFailed;
    }
}

Recorder::Recorder(const RecordOptions& options, std::FILE* messages, bool interactive,
                   std::int32_t storeCapacity)
    : d(std::make_unique<Private>(options, messages, interactive, storeCapacity)) {}

Recorder::~Recorder() = default;

int Recorder::run() {
    if (!d->options.recoverJournal.isEmpty()) {
        return d->recover();
    }
    const OutputCheck output = checkOutput(d->options);
    if (!output.problem.isEmpty()) {
        d->print(QStringLiteral("kiru-record: %1").arg(output.problem));
        return output.badName ? ExitUsage : ExitFailure;
    }
    d->outputIsStream = output.stream;
    d->claim.own = output.identity;
    d->claim.replaceOthers = d->options.overwrite;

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
    // The journal goes beside a regular output, named so that no other process's journal
    // has its name (the process id), and nowhere near a device or a pipe.
    const QFileInfo outputFile(d->options.output);
    const QDateTime started = QDateTime::currentDateTime();
    const QString process = QStringLiteral("-%1").arg(QCoreApplication::applicationPid());
    const QString besideName = journalFileName(
        outputFile.completeBaseName() + QStringLiteral(".journal-"), started, process);
    const bool nameFits = besideName.toUtf8().size() <= longestFileName;
    d->journalBesideOutput = !d->outputIsStream && nameFits;
    if (d->journalBesideOutput) {
        d->journalPath = outputFile.absoluteDir().filePath(besideName);
    } else {
        d->journalPath = QDir(QDir::tempPath())
                             .filePath(journalFileName(QStringLiteral("kiru-record.journal-"),
                                                       started, process));
        d->print(QStringLiteral("kiru-record: %1; the journal goes to the temporary folder")
                     .arg(d->outputIsStream
                              ? QStringLiteral("the output is not a regular file")
                              : QStringLiteral("the output's name is too long for a journal "
                                               "beside it")));
    }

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
            .arg(shown(port), shown(d->options.output))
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

    // The file is made now, so that the name said is the one the readings go to.
    if (d->beginJournal()) {
        d->print(d->journalBesideOutput
                     ? QStringLiteral("Every reading also goes to %1 within a second; at the end "
                                      "it becomes %2.")
                           .arg(shown(d->journalPath), shown(d->options.output))
                     : QStringLiteral("Every reading also goes to %1 within a second; it is "
                                      "removed once the final save succeeds.")
                           .arg(shown(d->journalPath)));
    }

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
