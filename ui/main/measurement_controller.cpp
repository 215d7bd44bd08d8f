// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "measurement_controller.h"

#include "core/session_journal.h"
#include "core/utf8_path.h"
#include "graph_commands.h"
#include "ui/error/error_report.h"

#include <QDir>

namespace kiru {

MeasurementController::MeasurementController(SerialSource& source, DisplaySink& display,
                                             GraphCommands& graph, std::int32_t capacity,
                                             QObject* parent)
    : QObject(parent), m_graph(graph), m_store(std::make_unique<SampleStore>(capacity)),
      m_acquisition(source, display, graph, *m_store), m_acquisitionTimer(this) {
    m_acquisitionTimer.setObjectName(QStringLiteral("acquisitionTimer"));
    m_acquisitionTimer.setTimerType(Qt::PreciseTimer);
    m_acquisitionTimer.setInterval(defaultPeriodMs);
    connect(&m_acquisitionTimer, &QTimer::timeout, this, guarded([this](auto&&...) { tick(); }));
}

MeasurementController::~MeasurementController() {
    // The program ends: the session ends cleanly, every reading on the disk first.
    endJournalSession();
    flushJournal(5000);
}

void MeasurementController::run() {
    if (!m_acquisitionTimer.isActive()) {
        m_acquisitionTimer.start();
        m_sinceReading.start();
    }
}

void MeasurementController::start() {
    endJournalSession();
    m_sessionStart = QDateTime::currentDateTime();
    m_acquisition.resetOnStart();
    m_graph.restartMeasurement();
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
    endJournalSession();
    m_sessionStart = QDateTime::currentDateTime();
    m_acquisition.resetOnClear();
    m_graph.clearGraph(yScale);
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

bool MeasurementController::flushJournal(int timeoutMs) {
    return !m_journal || m_journal->flush(std::chrono::milliseconds(timeoutMs));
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

void MeasurementController::journalReading() {
    if (!m_journal) {
        return;
    }
    if (!m_journal->sessionOpen()) {
        // Named by the session's start; a second session within the same second gets a
        // number. Nothing here touches the disk: the writer creates the file.
        const QDateTime start =
            m_sessionStart.isValid() ? m_sessionStart : QDateTime::currentDateTime();
        const QString base = start.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
        m_journalNameClash = base == m_lastJournalBase ? m_journalNameClash + 1 : 1;
        m_lastJournalBase = base;
        const QString name = m_journalNameClash == 1
                                 ? base
                                 : QStringLiteral("%1_%2").arg(base).arg(m_journalNameClash);
        m_journalPath = QDir(m_journalFolder).filePath(name + QStringLiteral(".csv"));
        m_sessionStart = QDateTime();
        m_journal->beginSession(utf8Path(m_journalPath.toStdString()), m_programStart);
    }
    const auto times = m_store->sensorTimes();
    const auto distances = m_store->distances();
    m_journal->append(times.back(), distances.back());
}

void MeasurementController::setPeriodMs(int ms) {
    // On a running timer this restarts the period from now.
    m_acquisitionTimer.setInterval(ms);
}

void MeasurementController::setSmoothingLevel(int level) {
    m_store->setSmoothingLevel(static_cast<std::uint16_t>(level));
}

void MeasurementController::tick() {
    switch (m_acquisition.tick()) {
    case TickResult::NoData:
        break;
    case TickResult::Rejected:
        ++m_rejected;
        break;
    case TickResult::Accepted:
        m_sinceReading.start();
        journalReading();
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
