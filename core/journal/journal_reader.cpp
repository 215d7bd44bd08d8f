// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "journal_reader.h"

#include "core/data_file.h"
#include "core/file_system.h"
#include "core/utf8_path.h"
#include "journal_format.h"

#include <charconv>
#include <string_view>
#include <system_error>
#include <utility>

namespace kiru {

namespace fs = std::filesystem;
namespace files = file_system;
using namespace journal_format;

namespace {

constexpr std::size_t readBlockSize = std::size_t{1} << 20;
// Longer than any row: a line that grows past this is damage, dropped as it is read.
constexpr std::size_t longestLine = 4096;
// The shortest row, "1; 0;0" with its CR LF: what a row lost in damaged bytes took at least.
constexpr std::uint64_t shortestRow = 8;

// A row exactly as the writer formats it: its number and values, or nullopt.
struct ParsedRow {
    std::uint64_t number;
    std::int32_t sensorTimeMs;
    std::int32_t distance;
};

std::optional<ParsedRow> parseRow(std::string_view line, std::string& expected) {
    const std::size_t semicolon = line.find(';');
    if (semicolon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t second = line.find(';', semicolon + 1);
    if (second == std::string_view::npos || semicolon + 2 > second) {
        return std::nullopt;
    }
    ParsedRow row{};
    const char* begin = line.data();
    if (std::from_chars(begin, begin + semicolon, row.number).ec != std::errc() ||
        std::from_chars(begin + semicolon + 2, begin + second, row.sensorTimeMs).ec !=
            std::errc() ||
        std::from_chars(begin + second + 1, begin + line.size(), row.distance).ec != std::errc() ||
        row.number == 0 || row.number > 0xFFFFFFFFu) {
        return std::nullopt;
    }
    expected.clear();
    appendDataFileRow(expected, row.number, row.sensorTimeMs, row.distance);
    if (std::string_view(expected).substr(0, expected.size() - 2) != line) {
        return std::nullopt;
    }
    return row;
}

} // namespace

JournalReadCancelled::JournalReadCancelled()
    : DataFileError("cancelled", files::codeOf(files::Failure::Refused)) {}

JournalReader::~JournalReader() {
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
}

bool JournalReader::open(const fs::path& path) {
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
    std::error_code error;
    // Never a FIFO or a device, whose read could wait for ever.
    if (!fs::is_regular_file(path, error) || files::openForReading(path, m_file) != 0) {
        return false;
    }
    m_size = fs::file_size(path, error);
    std::string head(256, '\0');
    head.resize(std::fread(head.data(), 1, head.size(), m_file));
    std::string_view text = head;
    const auto parsed = parseHead(text);
    if (!parsed) {
        std::fclose(m_file);
        m_file = nullptr;
        return false;
    }
    m_programStart = parsed->programStart;
    m_end = parsed->end;
    m_rowsOffset = static_cast<long>(head.size() - text.size());
    rewind();
    return true;
}

void JournalReader::rewind() {
    m_buffer.clear();
    m_position = 0;
    m_consumed = static_cast<std::uintmax_t>(m_rowsOffset);
    m_atEnd = false;
    m_inLongLine = false;
    m_lastNumber = 0;
    m_inSync = true;
    m_skippedSinceRow = 0;
    m_unreadable = 0;
    m_rowsRead = 0;
    if (m_file != nullptr && std::fseek(m_file, m_rowsOffset, SEEK_SET) != 0) {
        m_atEnd = true;
    }
}

bool JournalReader::fill() {
    if (m_atEnd || m_file == nullptr) {
        return false;
    }
    if (m_progress && !m_progress(m_consumed, m_size)) {
        throw JournalReadCancelled();
    }
    m_buffer.erase(0, m_position);
    m_position = 0;
    const std::size_t kept = m_buffer.size();
    m_buffer.resize(kept + readBlockSize);
    errno = 0;
    const std::size_t count = std::fread(m_buffer.data() + kept, 1, readBlockSize, m_file);
    m_buffer.resize(kept + count);
    m_consumed += count;
    if (count < readBlockSize) {
        if (std::ferror(m_file)) {
            const int code = files::streamError(files::Failure::DeviceError);
            throw DataFileError(dataFileErrorMessage(code), code);
        }
        m_atEnd = true;
    }
    return count > 0;
}

// The next CR LF ended line; complete is false for a line that is only part of a damaged
// longer one (or a torn last line), whose bytes are left out.
bool JournalReader::nextLine(std::string_view& line, bool& complete) {
    for (;;) {
        const std::size_t end = m_buffer.find("\r\n", m_position);
        if (end != std::string::npos) {
            line = std::string_view(m_buffer).substr(m_position, end - m_position);
            m_position = end + 2;
            complete = !std::exchange(m_inLongLine, false);
            return true;
        }
        const std::size_t waiting = m_buffer.size() - m_position;
        if (waiting > longestLine) {
            // Damage without a line end: count it and keep only a possible CR.
            const std::size_t dropped = waiting - 1;
            m_unreadable += dropped;
            m_skippedSinceRow += dropped;
            m_inSync = false;
            m_position += dropped;
            m_inLongLine = true;
        }
        if (!fill()) {
            const std::size_t rest = m_buffer.size() - m_position;
            m_unreadable += rest; // a torn last row
            m_position = m_buffer.size();
            return false;
        }
    }
}

bool JournalReader::next(std::int32_t& sensorTimeMs, std::int32_t& distance) {
    std::string_view line;
    bool complete = true;
    while (nextLine(line, complete)) {
        const std::optional<ParsedRow> row =
            complete ? parseRow(line, m_expected) : std::optional<ParsedRow>();
        // In step, a row must carry the next number. After damage, the rows lost in it took
        // at least shortestRow bytes each: a number further ahead than that is damage too.
        const bool fits =
            row && (row->number == m_lastNumber + 1 ||
                    (!m_inSync && row->number > m_lastNumber &&
                     row->number - m_lastNumber - 1 <= m_skippedSinceRow / shortestRow + 1));
        if (!fits) {
            m_unreadable += line.size() + 2;
            m_skippedSinceRow += line.size() + 2;
            m_inSync = false;
            continue;
        }
        m_lastNumber = row->number;
        ++m_rowsRead;
        m_inSync = true;
        m_skippedSinceRow = 0;
        sensorTimeMs = row->sensorTimeMs;
        distance = row->distance;
        return true;
    }
    if (m_progress && !m_progress(m_size, m_size)) {
        throw JournalReadCancelled();
    }
    return false;
}

std::optional<JournalContent> readJournal(const fs::path& path) {
    JournalReader reader;
    if (!reader.open(path)) {
        return std::nullopt;
    }
    JournalContent journal{reader.programStart(), reader.end(), {}, {}, 0};
    std::int32_t time = 0;
    std::int32_t distance = 0;
    try {
        while (reader.next(time, distance)) {
            journal.sensorTimes.push_back(time);
            journal.distances.push_back(distance);
        }
    } catch (const DataFileError&) {
        return std::nullopt;
    }
    journal.unreadableBytes = reader.unreadableBytes();
    return journal;
}

std::optional<JournalSummary> summarizeJournal(const fs::path& path,
                                               const JournalProgress& progress) {
    JournalReader reader;
    if (!reader.open(path)) {
        return std::nullopt;
    }
    reader.setProgress(progress);
    JournalSummary summary;
    summary.programStart = reader.programStart();
    summary.end = reader.end();
    summary.sizeBytes = reader.size();
    std::int32_t time = 0;
    std::int32_t distance = 0;
    while (reader.next(time, distance)) {
        if (summary.readings++ == 0) {
            summary.firstSensorTimeMs = time;
        }
        summary.lastSensorTimeMs = time;
    }
    summary.unreadableBytes = reader.unreadableBytes();
    return summary;
}

JournalSaved saveJournalAsDataFile(const fs::path& journal, const std::string& output,
                                   const TimeOfDay& end, const JournalProgress& progress,
                                   const SaveClaim& claim) {
    JournalReader reader;
    if (!reader.open(journal)) {
        throw DataFileError(shownName(journal) + " is not a journal of readings",
                            files::codeOf(files::Failure::Refused));
    }
    // Two passes where the save sizes the file first: the progress runs over both.
    reader.setProgress(progress);
    writeDataFile(output, reader, reader.programStart(), end, claim);
    // The last pass has just ended: its counts are those of the file written.
    return {reader.rowsRead(), reader.unreadableBytes()};
}
} // namespace kiru
