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
// disk stops the journal of that session (the error is kept for the caller to show once),
// never the caller.

#include "time_stamp.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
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

    // A new journal file at path (in an existing folder), created exclusively, with programStart in its "Start time"
    // line (as a manual save of this program writes it). Ends an open session first (without
    // an end stamp: call endSession for that).
    void beginSession(const std::filesystem::path& path, const TimeOfDay& programStart);
    // Buffers one stored reading of the open session; never waits for the disk.
    void append(std::int32_t sensorTimeMs, std::int32_t distance);
    // Buffers the readings of one tick at once (parallel spans of equal length).
    void append(std::span<const std::int32_t> sensorTimesMs,
                std::span<const std::int32_t> distances);
    // Writes the rest, completes the "End time" line and closes the file.
    void endSession(const TimeOfDay& end);
    bool sessionOpen() const { return m_sessionOpen; }

    // Asks the writer to write and flush what is buffered now; does not wait.
    void requestFlush();
    // Asks as requestFlush does and waits until it is done or the timeout passed; true when
    // everything appended before the call is on the disk (or was dropped by a failure).
    bool flush(std::chrono::milliseconds timeout);

    // Readings of all sessions that reached the disk.
    std::uint64_t flushedRows() const;
    // The first disk failure not yet taken, as a message for the user; taken once.
    std::optional<std::string> takeError();

private:
    enum class Kind : std::uint8_t { Row, Begin, End };
    struct Entry {
        Kind kind;
        std::int32_t first;  // Row: sensor time; End: packed stamp
        std::int32_t second; // Row: distance
    };
    struct Begin {
        std::filesystem::path path;
        TimeOfDay programStart;
    };

    void run();
    void process(std::vector<Entry>& entries, std::deque<Begin>& begins);

    // Writer side only.
    void openFile(const Begin& begin);
    void writeBuffered();
    void closeFile(const std::optional<TimeOfDay>& end);
    void failWith(int systemCode);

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

    // Writer thread state.
    std::FILE* m_file = nullptr;
    std::filesystem::path m_path;
    long m_endLineOffset = 0;
    std::size_t m_rowCount = 0;
    std::uint64_t m_unflushedRows = 0;
    bool m_failed = false;
    std::string m_text;

    std::thread m_writer;
};

// What a journal file holds.
struct JournalContent {
    TimeOfDay programStart;
    std::optional<TimeOfDay> end; // set when the session ended cleanly
    std::vector<std::int32_t> sensorTimes;
    std::vector<std::int32_t> distances;
};

// Reads a journal; a torn last row (a write cut by a power loss) is left out. nullopt when the
// file cannot be read or does not start with the data file's three lines.
std::optional<JournalContent> readJournal(const std::filesystem::path& path);

// True when the journal's "End time" line is complete; reads only the head of the file.
bool journalEndedCleanly(const std::filesystem::path& path);

// Completes the blank "End time" line of a journal (after its readings were saved
// elsewhere); false when the file could not be changed.
bool markJournalEnded(const std::filesystem::path& path, const TimeOfDay& end);

// The journals in folder (its "*.csv" files), newest first: their names are their start times.
std::vector<std::filesystem::path> listJournals(const std::filesystem::path& folder);

// Removes cleanly ended journals beyond the newest keepCount, and older ones while all of them
// together take more than keepBytes. A journal that did not end cleanly is never removed here.
void pruneJournals(const std::filesystem::path& folder, std::size_t keepCount,
                   std::uintmax_t keepBytes);

} // namespace kiru
