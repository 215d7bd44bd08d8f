// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Reading a journal back: whole, row by row (resynchronising after damage), as a summary for
// the recovery question, or straight into a data file.

#include "core/data_file.h"
#include "core/time_stamp.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiru {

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

} // namespace kiru
