// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The session journal: every stored reading of a session, also appended to a file of its
// own in the data file's layout, so that a crash, a kill or a power cut loses at most the
// last flush interval. The file's "End time" line is left blank until the session ends;
// a journal whose "End time" line is complete ended cleanly.
//
// Appending only copies the reading into a buffer: a writer thread formats and writes the
// rows, flushing them to the disk at least once per interval and whenever asked. A failing
// disk never reaches the caller: the writer keeps the rows not yet on the disk and tries again
// at every interval, going on from the last row the disk holds, so that the journal resumes
// as soon as the disk takes it again, without a hole and without a row twice (see health()).

#include "core/data_file.h"
#include "core/time_stamp.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace kiru {

class SessionJournal {
public:
    static constexpr std::chrono::milliseconds defaultFlushInterval{1000};

    explicit SessionJournal(std::chrono::milliseconds flushInterval = defaultFlushInterval);
    // Writes what is buffered and leaves an open session's journal as it is (not ended).
    ~SessionJournal();

    SessionJournal(const SessionJournal&) = delete;
    SessionJournal& operator=(const SessionJournal&) = delete;

    // A new journal file at path (in an existing folder), with programStart in its "Start time"
    // line (as a manual save of this program writes it). Ends an open session first (without
    // an end stamp: call endSession for that). The file is created exclusively: where the name
    // is taken (another process's journal, a file of the user), the writer takes the first
    // free one of "<stem>_2<extension>", "<stem>_3<extension>", ... (see createdPath). While
    // the session is open the file is locked (file_system::lockStream), so that no other
    // process offers it back or removes it.
    void beginSession(const std::filesystem::path& path, const TimeOfDay& programStart);
    // Buffers one stored reading of the open session; never waits for the disk.
    void append(std::int32_t sensorTimeMs, std::int32_t distance);
    // Buffers the readings of one tick at once (parallel spans of equal length).
    void append(std::span<const std::int32_t> sensorTimesMs,
                std::span<const std::int32_t> distances);
    // Writes the rest, completes the "End time" line and closes the file.
    void endSession(const TimeOfDay& end);
    // Writes the rest and closes the file with its "End time" line left blank: readings not
    // saved elsewhere, which the recovery offers back.
    void closeSession();
    // Ends the open session without keeping its journal: the writer closes the file it created
    // for the latest session (open, or ended but not yet all on the disk) and removes it,
    // dropping what it had not yet written. Waits (up to timeout) until done; true when it is.
    // For a disk that needs the journal's room for the same readings.
    bool discardSession(std::chrono::milliseconds timeout);
    bool sessionOpen() const { return m_sessionOpen; }

    // Asks the writer to write and flush what is buffered now; does not wait.
    void requestFlush();
    // Asks as requestFlush does and waits until it is done or the timeout passed; true when
    // everything appended before the call is on the disk (or was dropped by a failure).
    bool flush(std::chrono::milliseconds timeout);

    // Readings of all sessions that reached the disk.
    std::uint64_t flushedRows() const;
    // The file the writer created for the latest session, once it has (after a flush); empty
    // when it could not create one. Only this file is this journal's to remove.
    std::filesystem::path createdPath() const;
    // The first disk failure not yet taken, as a message for the user; taken once. A failure
    // after the journal resumed is a new one.
    std::optional<std::string> takeError();

    // Whether the journal is on the disk, as the status lines tell it.
    struct Health {
        bool failing = false;          // the last attempt to write failed; retried every interval
        std::string failure;           // why, while failing
        std::uint64_t waitingRows = 0; // rows appended but not on the disk yet (all files)
        std::uint64_t resumptions = 0; // times it was written again after failing
    };
    Health health() const;

    // Where rows waiting for the disk were kept at the end (see keepWaitingRows).
    struct Kept {
        std::filesystem::path path; // empty where nothing could be written
        std::uint64_t rows = 0;     // the file's rows (waiting ones included)
        std::uint64_t waitingRows = 0;
        std::string failure;    // where nothing could be written: why
        bool inJournal = false; // path is the journal itself (else a data file in the fallback)
    };
    // For a program about to end with rows that the disk did not take: writes each journal
    // file's waiting rows where it can, first to the journal itself (the disk may have room
    // again), else into a complete data file in fallbackFolder (the rows on the disk and the
    // waiting ones, ended with end) whose partial journal is then removed. Waits up to
    // timeout; one entry per file that had rows waiting.
    std::vector<Kept> keepWaitingRows(const std::filesystem::path& fallbackFolder,
                                      const TimeOfDay& end, std::chrono::milliseconds timeout);

private:
    enum class Kind : std::uint8_t { Row, Begin, End, Close, Discard, Keep };
    struct Entry {
        Kind kind;
        std::int32_t first;  // Row: sensor time; End, Keep: packed stamp
        std::int32_t second; // Row: distance
    };
    struct Begin {
        std::filesystem::path path;
        TimeOfDay programStart;
    };
    struct Row {
        std::int32_t sensorTimeMs;
        std::int32_t distance;
    };
    // One journal file on the writer's side: what the disk holds of it and what still waits.
    struct JournalFile {
        std::filesystem::path asked; // the name asked for; path is the one created
        std::filesystem::path path;
        std::FILE* file = nullptr;
        bool created = false;         // the file at path is this writer's
        std::string head;             // its three lines, "End time" blank
        std::uint64_t diskBytes = 0;  // synced to the disk
        std::uint64_t diskRows = 0;   // rows within diskBytes
        std::vector<Row> waiting;     // appended, not on the disk yet
        bool ending = false;          // no more rows come; closed once all are on the disk
        std::optional<TimeOfDay> end; // the "End time" it ends with
        bool endOnDisk = false;
    };

    void run();
    void process(std::vector<Entry>& entries, std::deque<Begin>& begins);

    // Writer side only.
    void finishCurrent(const std::optional<TimeOfDay>& end);
    // Brings file to the disk (creating it first where needed); false where the disk refused,
    // the reason in failure.
    bool bringToDisk(JournalFile& file, std::string& failure);
    bool create(JournalFile& file, std::string& failure);
    // Writes every file that waits; closes the ended ones that are all on the disk.
    void catchUp();
    void closeFile(JournalFile& file);
    void removeLatest();
    void keep(const TimeOfDay& end);
    Kept copyToFallback(JournalFile& file, const TimeOfDay& end);

    std::chrono::milliseconds m_flushInterval;
    bool m_sessionOpen = false; // caller side

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<Entry> m_entries;
    std::deque<Begin> m_begins;
    bool m_stopping = false;
    std::uint64_t m_requested = 0; // flush tickets
    std::uint64_t m_completed = 0;
    std::uint64_t m_flushedRows = 0;
    std::optional<std::string> m_error;
    std::filesystem::path m_createdPath;
    Health m_health;
    std::filesystem::path m_fallbackFolder; // of the latest keepWaitingRows
    std::vector<Kept> m_kept;

    // Writer thread state.
    std::unique_ptr<JournalFile> m_current;
    std::vector<std::unique_ptr<JournalFile>> m_backlog; // ended, not yet all on the disk
    bool m_failing = false;
    std::string m_text;

    std::thread m_writer;
};

} // namespace kiru
