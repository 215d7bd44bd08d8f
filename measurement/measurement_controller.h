// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The running measurement: the serial link, the acquisition timer, the sample store and the
// tick, the session journal, with the rules of Start, Stop, Clear GRAPH, reconnecting and
// saving. Knows nothing of windows, buttons and captions: the windows show what it holds and
// send it commands, and it runs as well without them (kiru-record's way, the tests').

#include "core/acquisition.h"
#include "core/marker_file.h"
#include "core/sample_store.h"
#include "core/time_stamp.h"
#include "measurement_chart.h"
#include "serial/serial_settings.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiru {

class SerialLink;
class SessionJournal;

class MeasurementController : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultPeriodMs = 330;

    // The station's measurement: reads a serial link of its own; shows and plots nothing
    // until a display and a chart are attached. The program's start stamp is taken now.
    explicit MeasurementController(std::int32_t capacity = SampleStore::defaultCapacity,
                                   QObject* parent = nullptr);
    // A measurement of another source, shown in display and plotted in graph.
    MeasurementController(SerialSource& source, DisplaySink& display, MeasurementChart& graph,
                          std::int32_t capacity = SampleStore::defaultCapacity,
                          QObject* parent = nullptr);
    ~MeasurementController() override;

    // The link read by the station's measurement; null for another source.
    SerialLink* link() { return m_ownLink.get(); }
    const SerialLink* link() const { return m_ownLink.get(); }
    // Where the tick's texts and points go from now on; null for nowhere.
    void setDisplay(DisplaySink* display) { m_display.target = display; }
    void setChart(MeasurementChart* chart) { m_chart.target = chart; }

    // The stamp of the program's start: the "Start time" of every data file and journal.
    const TimeOfDay& programStart() const { return m_programStart; }

    // Runs each tick inside guard (the windows' error report), so that an exception of a tick
    // reaches the user as every other; without one a tick runs bare.
    using HandlerGuard = std::function<void(const std::function<void()>&)>;
    void setHandlerGuard(HandlerGuard guard) { m_guard = std::move(guard); }

    bool isRunning() const { return m_acquisitionTimer.isActive(); }
    // Lets the ticks run (or go on running) without resetting anything.
    void run();
    // A new measurement from slot 1: resets the store counters, restarts the series, runs.
    void start();
    void stop();
    // Empties the store and the graph; a running measurement goes on into them.
    void clear(int yScale);
    // The port set up anew: closed and given settings where there are any, opened (a
    // failure throws SerialError and leaves the measurement as it was), and the ticks run.
    void reconnect(const std::optional<SerialSettings>& settings);

    // Writes every stored reading to the data file output (UTF-8) with the program's start
    // and the time of saving. On a disk too full for it beside the session's journal of the
    // same readings, the journal gives up its room and the save is tried once more. Throws
    // DataFileError naming the path and why (and, where the journal's room did not suffice,
    // whether the journal is written again); the readings stay in the store either way.
    void save(const std::string& output);
    // The markers go to NAME.markers.csv beside a saved data file, written as safely; a save
    // without markers removes that of an earlier recording there. A stream (a pipe, a
    // device) has none. Throws DataFileError.
    static void saveMarkersBeside(const std::string& output, const std::vector<Marker>& markers);

    void setPeriodMs(int ms);
    void setSmoothingLevel(int level);
    // Off (the default): one reading per tick, the period is the recording period. On: every
    // plausible frame that arrives is stored, in order.
    void setKeepEveryFrame(bool keep);
    bool keepsEveryFrame() const;

    const SampleStore& store() const { return *m_store; }
    int periodMs() const { return m_acquisitionTimer.interval(); }

    // From now on every stored reading is also journaled: one file per session (from the
    // first reading after a Start or Clear GRAPH) in folder, named by the session's start,
    // with programStart in its "Start time" line. Ends the current session at destruction.
    // An empty folder ends the journal.
    void enableJournal(const QString& folder, const TimeOfDay& programStart);
    // As above, with the program's start stamp.
    void enableJournal(const QString& folder) { enableJournal(folder, m_programStart); }
    // The journal's disk failure not yet shown, once.
    std::optional<QString> takeJournalError();
    // The journal of the current session, empty before its first reading: the file created
    // for it once the journal has (a name taken by another station's journal gets a number).
    QString journalPath() const;
    // Waits (up to timeout) until every reading stored so far is in the journal; for exit.
    bool flushJournal(int timeoutMs);
    // A save to output failed for lack of room: closes the session's journal and removes its
    // file, so that its room takes the data file of the same readings (all in the store).
    // False, changing nothing, where there is no journal file or it lies on another disk than
    // the output. Readings stored after this go to a journal of their own.
    bool freeJournalRoomFor(const std::string& output);
    // The save failed all the same: the journal freed is written again, with the same
    // readings. True when they are all on the disk.
    bool restoreJournal();
    // Keeps the markers of the session's readings (numbered as the store's rows) beside its
    // journal, so that recovery brings them back; nothing before the first reading is
    // journaled. Throws DataFileError.
    void journalMarkers(const std::vector<Marker>& markers);
    // Every reading stored so far is in a data file now. Readings not saved when the program
    // ends, or when Start or Clear GRAPH begins a new session, leave their journal "not saved",
    // so that "Unsaved measurements…" lists it and the next start offers it.
    void markSaved() {
        m_savedCount = m_store->pointCount();
        m_freedJournal.clear();
    }
    // Readings of the sessions that Start or Clear GRAPH ended in this run without a save,
    // whose journals still wait for a save or a discard.
    qint64 unsavedEarlierReadings();

    // How the journal fares: failing (with the reason and the readings waiting in memory),
    // or written again after a failure.
    struct JournalState {
        bool failing = false;
        QString failure;
        qint64 waitingReadings = 0;
        bool resumed = false; // failed before in this run, written again since
    };
    JournalState journalState() const;

    // For a program about to end: the readings the disk did not take are written where they
    // can be (their journal, else a data file in the temporary folder). What became of them,
    // for the user; empty where nothing was held only in memory.
    QString keepReadingsOnlyInMemory();

    // Frames that failed the plausibility test or were dropped incomplete since the last
    // Start.
    qint64 rejectedCount() const { return m_rejected; }
    // Milliseconds since the last stored reading, or since the measurement began running
    // when none came yet; -1 while stopped.
    qint64 msSinceLastReading() const;

signals:
    // A plausible reading found no free slot; the measurement has been stopped.
    void storeFull();

private:
    // The tick's texts and points go through these, to a window or nowhere.
    struct ForwardedDisplay : DisplaySink {
        DisplaySink* target = nullptr;
        void setRawChunkText(const std::string& text) override;
        void setDistanceText(const std::string& text) override;
        void setMillisecondsText(const std::string& text) override;
        void setSecondsText(const std::string& text) override;
        void setMinutesText(const std::string& text) override;
        void setHoursText(const std::string& text) override;
        void setTimeText(const std::string& text) override;
    };
    struct ForwardedChart : MeasurementChart {
        MeasurementChart* target = nullptr;
        void addPoint(double x, double y) override;
        void restartMeasurement() override;
        void clearGraph(int yScale) override;
    };

    MeasurementController(std::unique_ptr<SerialLink> link, SerialSource* source,
                          std::int32_t capacity, QObject* parent);
    void tick();
    // Journals the readings the last tick stored.
    void journalReadings(std::int32_t count);
    void endJournalSession();
    // Start and Clear GRAPH: a session with readings not saved keeps its journal "not saved".
    void leaveJournalSession();

    std::unique_ptr<SerialLink> m_ownLink;
    ForwardedDisplay m_display;
    ForwardedChart m_chart;
    HandlerGuard m_guard;
    std::unique_ptr<SampleStore> m_store;
    Acquisition m_acquisition;
    QTimer m_acquisitionTimer;

    std::unique_ptr<SessionJournal> m_journal;
    QString m_journalFolder;
    TimeOfDay m_programStart;
    QDateTime m_sessionStart; // of the session still to be opened
    QString m_journalPath;
    std::size_t m_journalFirst = 0; // the store's index of the session's first journaled reading
    std::filesystem::path m_freedJournal; // removed for a save's room, until it succeeds
    QString m_lastJournalBase;
    int m_journalNameClash = 0;
    std::int32_t m_savedCount = 0; // readings of this session in the last data file
    struct LeftSession {
        QString path; // its journal
        qint64 readings = 0;
    };
    std::vector<LeftSession> m_leftUnsaved;

    qint64 m_rejected = 0;
    QElapsedTimer m_sinceReading;
};

} // namespace kiru
