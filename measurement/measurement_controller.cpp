// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "measurement_controller.h"

#include "core/data_file.h"
#include "core/journal/session_journal.h"
#include "core/utf8_path.h"
#include "journal_name.h"
#include "serial/serial_link.h"

#include <QDir>
#include <QLocale>
#include <QStringList>
#include <cstdio>
#include <utility>

namespace kiru {

MeasurementController::MeasurementController(std::int32_t capacity, QObject* parent)
    : MeasurementController(std::make_unique<SerialLink>(), nullptr, capacity, parent) {}

MeasurementController::MeasurementController(SerialSource& source, DisplaySink& display,
                                             MeasurementChart& graph, std::int32_t capacity,
                                             QObject* parent)
    : MeasurementController(nullptr, &source, capacity, parent) {
    m_display.target = &display;
    m_chart.target = &graph;
}

MeasurementController::MeasurementController(std::unique_ptr<SerialLink> link, SerialSource* source,
                                             std::int32_t capacity, QObject* parent)
    : QObject(parent), m_ownLink(std::move(link)), m_store(std::make_unique<SampleStore>(capacity)),
      m_acquisition(source ? *source : *m_ownLink, m_display, m_chart, *m_store),
      m_acquisitionTimer(this), m_programStart(currentTimeOfDay()) {
    m_acquisitionTimer.setObjectName(QStringLiteral("acquisitionTimer"));
    m_acquisitionTimer.setTimerType(Qt::PreciseTimer);
    m_acquisitionTimer.setInterval(defaultPeriodMs);
    connect(&m_acquisitionTimer, &QTimer::timeout, this, [this] {
        if (m_guard) {
            m_guard([this] { tick(); });
        } else {
            tick();
        }
    });
}

MeasurementController::~MeasurementController() {
    // The program ends. Readings saved to a data file end their session cleanly; readings
    // not saved stay in an open journal (every one on the disk first), offered at the next
    // start: closing the panel asks nothing and loses nothing.
    if (m_store->pointCount() == m_savedCount) {
        endJournalSession();
    }
    flushJournal(5000);
    // Readings the disk did not take are written where they can be before they go.
    if (const QString kept = keepReadingsOnlyInMemory(); !kept.isEmpty()) {
        std::fprintf(stderr, "%s\n", kept.toLocal8Bit().constData());
    }
}

void MeasurementController::ForwardedDisplay::setRawChunkText(const std::string& text) {
    if (target)
        target->setRawChunkText(text);
}

void MeasurementController::ForwardedDisplay::setDistanceText(const std::string& text) {
    if (target)
        target->setDistanceText(text);
}

void MeasurementController::ForwardedDisplay::setMillisecondsText(const std::string& text) {
    if (target)
        target->setMillisecondsText(text);
}

void MeasurementController::ForwardedDisplay::setSecondsText(const std::string& text) {
    if (target)
        target->setSecondsText(text);
}

void MeasurementController::ForwardedDisplay::setMinutesText(const std::string& text) {
    if (target)
        target->setMinutesText(text);
}

void MeasurementController::ForwardedDisplay::setHoursText(const std::string& text) {
    if (target)
        target->setHoursText(text);
}

void MeasurementController::ForwardedDisplay::setTimeText(const std::string& text) {
    if (target)
        target->setTimeText(text);
}

void MeasurementController::ForwardedChart::addPoint(double x, double y) {
    if (target)
        target->addPoint(x, y);
}

void MeasurementController::ForwardedChart::restartMeasurement() {
    if (target)
        target->restartMeasurement();
}

void MeasurementController::ForwardedChart::clearGraph(int yScale) {
    if (target)
        target->clearGraph(yScale);
}

void MeasurementController::run() {
    if (!m_acquisitionTimer.isActive()) {
        m_acquisitionTimer.start();
        m_sinceReading.start();
    }
}

void MeasurementController::start() {
    leaveJournalSession();
    m_savedCount = 0;
    m_sessionStart = QDateTime::currentDateTime();
    m_acquisition.resetOnStart();
    m_chart.restartMeasurement();
    m_rejected = 0;
    m_acquisitionTimer.start();
    m_sinceReading.start();
}

void MeasurementController::stop() {
    m_acquisitionTimer.stop();
    m_sinceReading.invalidate();
    if (m_journal) {
        m_journal->requestFlush();
    }
}

void MeasurementController::clear(int yScale) {
    leaveJournalSession();
    m_savedCount = 0;
    m_sessionStart = QDateTime::currentDateTime();
    m_acquisition.resetOnClear();
    m_chart.clearGraph(yScale);
}

void MeasurementController::reconnect(const std::optional<SerialSettings>& settings) {
    if (!m_ownLink) {
        return;
    }
    if (settings) {
        m_ownLink->close();
        m_ownLink->setSettings(*settings);
    }
    m_ownLink->open(); // a failure leaves the timer as it was
    run();
}

void MeasurementController::save(const std::string& output) {
    const TimeOfDay end = currentTimeOfDay();
    bool journalFreed = false;
    try {
        // On a disk too full for the data file beside the session's journal of the same
        // readings, the journal gives up its room and the save is tried once more.
        saveUsingJournalRoom([&] { writeDataFile(output, *m_store, m_programStart, end); },
                             [&] { return journalFreed = freeJournalRoomFor(output); });
    } catch (const DataFileError& error) {
        // The box names the path and why; the next ask proposes the same path, to try again.
        if (!journalFreed) {
            throw DataFileError(describeFailedSave(output, error), error.systemCode());
        }
        const bool journalBack = restoreJournal();
        throw DataFileError(
            describeFailedSave(output, error) +
                "\nThe data file does not fit on the disk even with the room of the session "
                "journal given to it. " +
                (journalBack ? "Nothing is lost: every reading is still in memory, and the session "
                               "journal is written again. Free some room on the disk or save to "
                               "another one."
                             : "Every reading is still in memory, but the session journal could "
                               "not be written again: save to another disk before closing the "
                               "panel."),
            error.systemCode());
    }
    markSaved();
}

// The markers go to NAME.markers.csv beside the data file, written as safely; a save without
// markers removes that of an earlier recording there. A stream (a pipe, a device) has none.
void MeasurementController::saveMarkersBeside(const std::string& output,
                                              const std::vector<Marker>& markers) {
    const std::string markerFile = markerFileNameFor(output);
    try {
        if (checkDataFileTarget(output) != DataFileTarget::Stream)
            writeMarkerFile(markerFile, markers);
    } catch (const DataFileError& error) {
        throw DataFileError("The readings are saved, but their markers could not be written to " +
                                markerFile + ": " + error.what(),
                            error.systemCode());
    }
}

void MeasurementController::enableJournal(const QString& folder, const TimeOfDay& programStart) {
    endJournalSession();
    if (folder.isEmpty()) {
        m_journal.reset(); // writes what it holds first
        return;
    }
    m_journal = std::make_unique<SessionJournal>();
    QDir().mkpath(folder); // a failure shows when the first journal cannot be created
    m_journalFolder = folder;
    m_programStart = programStart;
}

std::optional<QString> MeasurementController::takeJournalError() {
    if (!m_journal) {
        return std::nullopt;
    }
    if (auto error = m_journal->takeError()) {
        return QString::fromStdString(*error);
    }
    return std::nullopt;
}

QString MeasurementController::journalPath() const {
    if (m_journalPath.isEmpty() || !m_journal) {
        return m_journalPath;
    }
    const std::filesystem::path created = m_journal->createdPath();
    return created.empty() ? m_journalPath : QString::fromStdString(utf8Name(created));
}

bool MeasurementController::flushJournal(int timeoutMs) {
    return !m_journal || m_journal->flush(std::chrono::milliseconds(timeoutMs));
}

bool MeasurementController::freeJournalRoomFor(const std::string& output) {
    if (!m_journal || !m_journal->sessionOpen()) {
        return false;
    }
    m_journal->flush(std::chrono::seconds(5)); // the file is created by now
    const std::filesystem::path created = m_journal->createdPath();
    if (!journalRoomServes(created, output)) {
        return false;
    }
    m_journal->discardSession(std::chrono::seconds(5));
    m_freedJournal = created;
    m_journalPath.clear();
    m_sessionStart = QDateTime::currentDateTime();
    return true;
}

bool MeasurementController::restoreJournal() {
    if (!m_journal || m_freedJournal.empty()) {
        return false;
    }
    const std::filesystem::path path = std::exchange(m_freedJournal, {});
    m_journalPath = QString::fromStdString(utf8Name(path));
    m_sessionStart = QDateTime();
    const std::uint64_t before = m_journal->flushedRows();
    m_journal->beginSession(path, m_programStart);
    const auto times = m_store->sensorTimes().subspan(m_journalFirst);
    const auto distances = m_store->distances().subspan(m_journalFirst);
    m_journal->append(times, distances);
    return m_journal->flush(std::chrono::seconds(60)) && !m_journal->createdPath().empty() &&
           m_journal->flushedRows() - before == times.size();
}

void MeasurementController::journalMarkers(const std::vector<Marker>& markers) {
    const QString journal = journalPath();
    if (journal.isEmpty())
        return;
    // The journal's rows start at the store's reading m_journalFirst.
    std::vector<Marker> rows;
    for (Marker marker : markers) {
        if (marker.reading > m_journalFirst) {
            marker.reading -= m_journalFirst;
            rows.push_back(std::move(marker));
        }
    }
    writeMarkerFile(utf8Name(journalMarkerFileFor(utf8Path(journal.toStdString()))), rows);
}

qint64 MeasurementController::msSinceLastReading() const {
    return isRunning() && m_sinceReading.isValid() ? m_sinceReading.elapsed() : -1;
}

void MeasurementController::endJournalSession() {
    if (m_journal && m_journal->sessionOpen()) {
        m_journal->endSession(currentTimeOfDay());
    }
    m_journalPath.clear();
}

void MeasurementController::leaveJournalSession() {
    const qint64 unsaved = m_store->pointCount() - m_savedCount;
    if (!m_journal || !m_journal->sessionOpen() || unsaved <= 0) {
        endJournalSession();
        return;
    }
    // The commands stay immediate: the writer closes the file, its "End time" left blank.
    m_leftUnsaved.push_back({journalPath(), unsaved});
    m_journal->closeSession();
    m_journalPath.clear();
}

qint64 MeasurementController::unsavedEarlierReadings() {
    const bool failing = m_journal && m_journal->health().failing;
    qint64 readings = 0;
    std::erase_if(m_leftUnsaved, [&](LeftSession& left) {
        const std::filesystem::path path = utf8Path(left.path.toStdString());
        std::error_code error;
        if (!std::filesystem::exists(path, error)) {
            return !failing; // discarded, unless it still waits for the disk
        }
        return journalEndedCleanly(path); // saved from "Unsaved measurements…"
    });
    for (const LeftSession& left : m_leftUnsaved) {
        readings += left.readings;
    }
    return readings;
}

MeasurementController::JournalState MeasurementController::journalState() const {
    JournalState state;
    if (!m_journal) {
        return state;
    }
    const SessionJournal::Health health = m_journal->health();
    state.failing = health.failing;
    state.failure = QString::fromStdString(health.failure);
    state.waitingReadings = static_cast<qint64>(health.waitingRows);
    state.resumed = !health.failing && health.resumptions > 0;
    return state;
}

QString MeasurementController::keepReadingsOnlyInMemory() {
    if (!m_journal) {
        return {};
    }
    const QLocale locale;
    QStringList said;
    for (const SessionJournal::Kept& kept :
         m_journal->keepWaitingRows(utf8Path(QDir::tempPath().toStdString()), currentTimeOfDay(),
                                    std::chrono::seconds(60))) {
        const QString readings =
            kept.rows == 1 ? QStringLiteral("1 reading")
                           : QStringLiteral("%1 readings")
                                 .arg(locale.toString(static_cast<qulonglong>(kept.rows)));
        const QString verb = kept.rows == 1 ? QStringLiteral("is") : QStringLiteral("are");
        if (kept.path.empty()) {
            said << QStringLiteral("%1 of a measurement not saved could not be kept anywhere "
                                   "(%2); the %3 that only memory held are lost.")
                        .arg(readings, QString::fromStdString(kept.failure),
                             locale.toString(static_cast<qulonglong>(kept.waitingRows)));
        } else if (kept.inJournal) {
            said << QStringLiteral("%1 not saved %2 kept in the session journal %3, offered at "
                                   "the next start.")
                        .arg(readings, verb, QString::fromStdString(utf8Name(kept.path)));
        } else {
            said << QStringLiteral("%1 not saved %2 kept in the data file %3.")
                        .arg(readings, verb, QString::fromStdString(utf8Name(kept.path)));
        }
    }
    return said.join(QLatin1Char('\n'));
}

void MeasurementController::journalReadings(std::int32_t count) {
    if (!m_journal || count <= 0) {
        return;
    }
    if (!m_journal->sessionOpen()) {
        // Named by the session's start; a second session within the same second gets a
        // number. Nothing here touches the disk: the writer creates the file.
        const QDateTime start =
            m_sessionStart.isValid() ? m_sessionStart : QDateTime::currentDateTime();
        const QString base = journalFileName({}, start);
        m_journalNameClash = base == m_lastJournalBase ? m_journalNameClash + 1 : 1;
        m_lastJournalBase = base;
        const QString name =
            m_journalNameClash == 1
                ? base
                : journalFileName({}, start, QStringLiteral("_%1").arg(m_journalNameClash));
        m_journalPath = QDir(m_journalFolder).filePath(name);
        m_sessionStart = QDateTime();
        m_journalFirst = m_store->sensorTimes().size() - static_cast<std::size_t>(count);
        m_journal->beginSession(utf8Path(m_journalPath.toStdString()), m_programStart);
    }
    const auto times = m_store->sensorTimes();
    const auto distances = m_store->distances();
    const std::size_t first = times.size() - static_cast<std::size_t>(count);
    m_journal->append(times.subspan(first), distances.subspan(first));
}

void MeasurementController::setPeriodMs(int ms) {
    // On a running timer this restarts the period from now.
    m_acquisitionTimer.setInterval(ms);
}

void MeasurementController::setKeepEveryFrame(bool keep) {
    m_acquisition.setFrameMode(keep ? FrameMode::EveryFrame : FrameMode::OnePerPeriod);
}

bool MeasurementController::keepsEveryFrame() const {
    return m_acquisition.frameMode() == FrameMode::EveryFrame;
}

void MeasurementController::setSmoothingLevel(int level) {
    m_store->setSmoothingLevel(static_cast<std::uint16_t>(level));
}

void MeasurementController::tick() {
    const TickResult result = m_acquisition.tick();
    const TickCounts& counts = m_acquisition.lastTickCounts();
    m_rejected += counts.rejected;
    journalReadings(counts.stored);
    switch (result) {
    case TickResult::NoData:
    case TickResult::Rejected:
        break;
    case TickResult::Accepted:
        m_sinceReading.start();
        break;
    case TickResult::StoreFull:
        m_acquisitionTimer.stop();
        if (m_journal) {
            m_journal->requestFlush();
        }
        emit storeFull();
        break;
    }
}

} // namespace kiru
