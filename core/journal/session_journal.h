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
#include <deque>
#include <filesystem>
#include <functional>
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

// What a journal file holds.
struct JournalContent {
    TimeOfDay programStart;
    std::optional<TimeOfDay> end; // set when the session ended cleanly
    std::vector<std::int32_t> sensorTimes;
    std::vector<std::int32_t> distances;
    std::uint64_t unreadableBytes = 0; // of damaged rows, and of a torn last row
};

// Reads a journal into memory (see JournalReader). nullopt when the file cannot be read or
// does not start with the data file's three lines.
std::optional<JournalContent> readJournal(const std::filesystem::path& path);

// Told how far a long read is: bytes done and the file's size; false asks to stop.
using JournalProgress = std::function<bool(std::uintmax_t done, std::uintmax_t total)>;

// A stop asked for through JournalProgress.
class JournalReadCancelled : public DataFileError {
public:
    JournalReadCancelled();
};

// Reads a journal's rows one at a time, in blocks of a fixed size whatever the file's size.
// The head is read first, so that a file that is not a journal is refused before anything
// else of it is read. A row is taken when it is exactly what the writer formats for its
// number; after a damaged row, the next row that parses with a number that the damaged bytes
// can account for is taken and the rows go on from there (rows lost in the damage are left
// out, the following ones renumbered by the save). A torn last row is left out. Bytes left
// out are counted.
class JournalReader : public DataFileRows {
public:
    JournalReader() = default;
    ~JournalReader() override;
    JournalReader(const JournalReader&) = delete;
    JournalReader& operator=(const JournalReader&) = delete;

    // Opens path and reads its head: false when it cannot be read or is not a journal.
    bool open(const std::filesystem::path& path);
    const TimeOfDay& programStart() const { return m_programStart; }
    const std::optional<TimeOfDay>& end() const { return m_end; }
    std::uintmax_t size() const { return m_size; }
    void setProgress(JournalProgress progress) { m_progress = std::move(progress); }

    // From the first row again.
    void rewind() override;
    // Throws DataFileError where the file cannot be read on, JournalReadCancelled where the
    // progress asked to stop.
    bool next(std::int32_t& sensorTimeMs, std::int32_t& distance) override;
    // Since the last rewind (or open): bytes left out.
    std::uint64_t unreadableBytes() const { return m_unreadable; }
    // Since the last rewind (or open): rows taken.
    std::uint64_t rowsRead() const { return m_rowsRead; }

private:
    bool nextLine(std::string_view& line, bool& complete);
    bool fill();

    std::FILE* m_file = nullptr;
    TimeOfDay m_programStart;
    std::optional<TimeOfDay> m_end;
    std::uintmax_t m_size = 0;
    long m_rowsOffset = 0;
    JournalProgress m_progress;

    std::string m_buffer;
    std::size_t m_position = 0;
    std::uintmax_t m_consumed = 0; // bytes of the file read into the buffer
    bool m_atEnd = false;
    bool m_inLongLine = false;
    std::uint64_t m_lastNumber = 0;
    bool m_inSync = true;
    std::uint64_t m_skippedSinceRow = 0;
    std::uint64_t m_unreadable = 0;
    std::uint64_t m_rowsRead = 0;
    std::string m_expected;
};

// What the recovery question tells of a journal, from one pass over it.
struct JournalSummary {
    TimeOfDay programStart;
    std::optional<TimeOfDay> end;
    std::uint64_t readings = 0;
    std::uint64_t unreadableBytes = 0;
    std::int32_t firstSensorTimeMs = 0; // of the first and last readings, where there are any
    std::int32_t lastSensorTimeMs = 0;
    std::uintmax_t sizeBytes = 0;
};

// Reads the journal through once without keeping its rows; nullopt when it is not a journal.
// Throws JournalReadCancelled where progress asked to stop, DataFileError where it cannot be
// read on.
std::optional<JournalSummary> summarizeJournal(const std::filesystem::path& path,
                                               const JournalProgress& progress = {});

// Writes the journal's readings as a data file at output (a save's rules: see writeDataFile),
// with the journal's "Start time" and the given end stamp, without holding them in memory.
// Returns the number of readings written and the bytes left out; throws DataFileError
// (JournalReadCancelled where progress asked to stop), or where the journal is not one.
struct JournalSaved {
    std::uint64_t readings = 0;
    std::uint64_t unreadableBytes = 0;
};
JournalSaved saveJournalAsDataFile(const std::filesystem::path& journal, const std::string& output,
                                   const TimeOfDay& end, const JournalProgress& progress = {},
                                   const SaveClaim& claim = {});

// A save of readings that a journal of this process holds as well, on a disk that may lack
// the room for both: runs save(); where it fails for lack of space ("Disk Full") and
// freeJournalRoom() frees the journal's room (see journalRoomServes), runs save() once more.
// The failure that ends it is thrown on. True where the journal's room was taken.
bool saveUsingJournalRoom(const std::function<void()>& save,
                          const std::function<bool()>& freeJournalRoom);

// Whether removing the journal gives a save to output room: it is there, on the file system
// the output goes to (output taken as UTF-8, as writeDataFile takes it).
bool journalRoomServes(const std::filesystem::path& journal, const std::string& output);

// Whether another process holds the journal's lock: a running session's journal.
bool journalInUse(const std::filesystem::path& path);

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
