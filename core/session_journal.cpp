// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "session_journal.h"

#include "data_file.h"
#include "file_system.h"
#include "utf8_path.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string_view>
#include <utility>

namespace kiru {

namespace fs = std::filesystem;
namespace files = file_system;

namespace {

const std::string startLabel = "Start time:";
const std::string endLabel = "End time:";
// Room for the longest stamp, "23:59:59:99"; the blank line is completed in place.
constexpr std::size_t stampWidth = 11;
// Rows are written once this much text has been formatted, and at every flush.
constexpr std::size_t writeThreshold = std::size_t{64} << 10;

std::int32_t packStamp(const TimeOfDay& stamp) {
    return ((stamp.hours * 60 + stamp.minutes) * 60 + stamp.seconds) * 100 + stamp.hundredths;
}

TimeOfDay unpackStamp(std::int32_t packed) {
    TimeOfDay stamp;
    stamp.hundredths = static_cast<std::uint16_t>(packed % 100);
    packed /= 100;
    stamp.seconds = static_cast<std::uint16_t>(packed % 60);
    packed /= 60;
    stamp.minutes = static_cast<std::uint16_t>(packed % 60);
    stamp.hours = static_cast<std::uint16_t>(packed / 60);
    return stamp;
}

// "End time:" and the stamp, padded with spaces to the blank line's width, without CR LF.
std::string endLineText(const std::optional<TimeOfDay>& end) {
    std::string text = endLabel;
    if (end) {
        std::string line = formatDataFileStampLine(endLabel, *end);
        text = line.substr(0, line.size() - 2);
    }
    text.resize(endLabel.size() + stampWidth, ' ');
    return text;
}

// "HH:MM:SS:h" (hours, minutes, seconds two digits at least; hundredths as they are).
std::optional<TimeOfDay> parseStamp(std::string_view text) {
    std::uint16_t parts[4] = {};
    for (int i = 0; i < 4; ++i) {
        const auto [next, error] = std::from_chars(text.data(), text.data() + text.size(), parts[i]);
        if (error != std::errc() || next == text.data()) {
            return std::nullopt;
        }
        text.remove_prefix(static_cast<std::size_t>(next - text.data()));
        if (i < 3) {
            if (text.empty() || text.front() != ':') {
                return std::nullopt;
            }
            text.remove_prefix(1);
        }
    }
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    if (!text.empty() || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) {
        return std::nullopt;
    }
    return TimeOfDay{parts[0], parts[1], parts[2], parts[3]};
}

// The next CR LF ended line of text, or nullopt when none is complete.
std::optional<std::string_view> takeLine(std::string_view& text) {
    const std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 2);
    return line;
}

struct JournalHead {
    TimeOfDay programStart;
    std::optional<TimeOfDay> end;
};

std::optional<JournalHead> parseHead(std::string_view& text) {
    const auto startLine = takeLine(text);
    const auto endLine = takeLine(text);
    const auto header = takeLine(text);
    if (!startLine || !endLine || !header || !startLine->starts_with(startLabel) ||
        !endLine->starts_with(endLabel) ||
        std::string(*header) + "\r\n" != dataFileHeaderLine()) {
        return std::nullopt;
    }
    const auto start = parseStamp(startLine->substr(startLabel.size()));
    if (!start) {
        return std::nullopt;
    }
    return JournalHead{*start, parseStamp(endLine->substr(endLabel.size()))};
}

} // namespace

SessionJournal::SessionJournal(std::chrono::milliseconds flushInterval)
    : m_flushInterval(flushInterval) {
    m_entries.reserve(4096);
    m_writer = std::thread([this] { run(); });
}

SessionJournal::~SessionJournal() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_writer.join();
}

void SessionJournal::beginSession(const fs::path& path, const TimeOfDay& programStart) {
    {
        std::lock_guard lock(m_mutex);
        m_begins.push_back({path, programStart});
        m_entries.push_back({Kind::Begin, 0, 0});
    }
    m_sessionOpen = true;
}

void SessionJournal::append(std::int32_t sensorTimeMs, std::int32_t distance) {
    std::lock_guard lock(m_mutex);
    m_entries.push_back({Kind::Row, sensorTimeMs, distance});
}

void SessionJournal::endSession(const TimeOfDay& end) {
    if (!m_sessionOpen) {
        return;
    }
    m_sessionOpen = false;
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back({Kind::End, packStamp(end), 0});
        ++m_requested;
    }
    m_wake.notify_one();
}

void SessionJournal::requestFlush() {
    {
        std::lock_guard lock(m_mutex);
        ++m_requested;
    }
    m_wake.notify_one();
}

bool SessionJournal::flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    const std::uint64_t ticket = ++m_requested;
    m_wake.notify_one();
    return m_done.wait_for(lock, timeout, [&] { return m_completed >= ticket; });
}

std::uint64_t SessionJournal::flushedRows() const {
    std::lock_guard lock(m_mutex);
    return m_flushedRows;
}

std::optional<std::string> SessionJournal::takeError() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_error, std::nullopt);
}

void SessionJournal::run() {
    std::vector<Entry> entries;
    entries.reserve(4096);
    std::deque<Begin> begins;
    auto due = std::chrono::steady_clock::now() + m_flushInterval;
    for (;;) {
        std::uint64_t ticket = 0;
        bool stopping = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait_until(lock, due, [&] { return m_stopping || m_requested > m_completed; });
            // Swapping keeps the appending side's buffer warm and the lock short.
            entries.swap(m_entries);
            begins.swap(m_begins);
            ticket = m_requested;
            stopping = m_stopping;
        }
        process(entries, begins);
        entries.clear();
        begins.clear();
        if (m_file != nullptr) {
            writeBuffered();
            if (!m_failed && m_unflushedRows > 0) {
                if (const int code = files::syncFileData(m_file); code != 0) {
                    failWith(code);
                }
            }
        }
        {
            std::lock_guard lock(m_mutex);
            if (!m_failed) {
                m_flushedRows += m_unflushedRows;
            }
            m_completed = ticket;
        }
        m_unflushedRows = 0;
        m_done.notify_all();
        if (stopping) {
            closeFile(std::nullopt);
            return;
        }
        due = std::chrono::steady_clock::now() + m_flushInterval;
    }
}

void SessionJournal::process(std::vector<Entry>& entries, std::deque<Begin>& begins) {
    for (const Entry& entry : entries) {
        switch (entry.kind) {
        case Kind::Row:
            if (m_file != nullptr && !m_failed) {
                appendDataFileRow(m_text, ++m_rowCount, entry.first, entry.second);
                ++m_unflushedRows;
                if (m_text.size() >= writeThreshold) {
                    writeBuffered();
                }
            }
            break;
        case Kind::Begin:
            closeFile(std::nullopt);
            openFile(begins.front());
            begins.pop_front();
            break;
        case Kind::End:
            closeFile(unpackStamp(entry.first));
            break;
        }
    }
}

void SessionJournal::openFile(const Begin& begin) {
    m_path = begin.path;
    m_rowCount = 0;
    m_failed = false;
    m_text.clear();
    if (const int code = files::createNewFile(m_path, m_file); code != 0) {
        failWith(code);
        return;
    }
    std::setvbuf(m_file, nullptr, _IONBF, 0); // the rows are written in blocks of our own
    m_text = formatDataFileStampLine(startLabel, begin.programStart);
    m_endLineOffset = static_cast<long>(m_text.size());
    m_text += endLineText(std::nullopt) + "\r\n" + dataFileHeaderLine();
    writeBuffered();
}

void SessionJournal::writeBuffered() {
    if (m_file == nullptr || m_failed) {
        m_text.clear();
        return;
    }
    errno = 0;
    if (!m_text.empty() && std::fwrite(m_text.data(), 1, m_text.size(), m_file) != m_text.size()) {
        failWith(files::streamError(files::Failure::DiskFull));
    }
    m_text.clear();
}

void SessionJournal::closeFile(const std::optional<TimeOfDay>& end) {
    if (m_file == nullptr) {
        return;
    }
    writeBuffered();
    if (end && !m_failed) {
        const std::string line = endLineText(end);
        errno = 0;
        if (std::fseek(m_file, m_endLineOffset, SEEK_SET) != 0 ||
            std::fwrite(line.data(), 1, line.size(), m_file) != line.size()) {
            failWith(files::streamError(files::Failure::DiskFull));
        }
    }
    if (!m_failed) {
        if (const int code = files::syncFileData(m_file); code != 0) {
            failWith(code);
        }
    }
    std::fclose(m_file);
    m_file = nullptr;
    if (!m_failed) {
        std::lock_guard lock(m_mutex);
        m_flushedRows += m_unflushedRows;
    }
    m_unflushedRows = 0;
}

void SessionJournal::failWith(int systemCode) {
    if (m_failed) {
        return;
    }
    m_failed = true;
    m_text.clear();
    std::lock_guard lock(m_mutex);
    if (!m_error) {
        m_error = "Could not write the session journal " + utf8Name(m_path) + ": " +
                  dataFileErrorMessage(systemCode);
    }
}

std::optional<JournalContent> readJournal(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string content{std::istreambuf_iterator<char>(in),
                              std::istreambuf_iterator<char>()};
    std::string_view text = content;
    const auto head = parseHead(text);
    if (!head) {
        return std::nullopt;
    }
    JournalContent journal{head->programStart, head->end, {}, {}};
    std::string expected;
    while (const auto line = takeLine(text)) {
        // A row must be exactly what the writer formats for its number; anything else ends
        // the readable part (a torn write, a file changed by hand).
        std::int32_t values[2] = {};
        const std::size_t semicolon = line->find(';');
        const std::size_t second = line->find(';', semicolon + 1);
        if (semicolon == std::string_view::npos || second == std::string_view::npos ||
            semicolon + 2 > second) {
            break;
        }
        const char* timeBegin = line->data() + semicolon + 2;
        const char* distanceBegin = line->data() + second + 1;
        if (std::from_chars(timeBegin, line->data() + second, values[0]).ec != std::errc() ||
            std::from_chars(distanceBegin, line->data() + line->size(), values[1]).ec !=
                std::errc()) {
            break;
        }
        expected.clear();
        appendDataFileRow(expected, journal.sensorTimes.size() + 1, values[0], values[1]);
        if (std::string_view(expected).substr(0, expected.size() - 2) != *line) {
            break;
        }
        journal.sensorTimes.push_back(values[0]);
        journal.distances.push_back(values[1]);
    }
    return journal;
}

bool journalEndedCleanly(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(256, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    std::string_view text = head;
    const auto parsed = parseHead(text);
    return parsed && parsed->end.has_value();
}

bool markJournalEnded(const fs::path& path, const TimeOfDay& end) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    std::string head(256, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(file.gcount()));
    file.clear();
    std::string_view text = head;
    if (!file || !parseHead(text)) {
        return false;
    }
    const std::size_t offset = head.find("\r\n") + 2;
    const std::string line = endLineText(end);
    if (head.compare(offset, endLabel.size() + stampWidth + 2, endLineText(std::nullopt) + "\r\n") !=
        0) {
        return journalEndedCleanly(path); // already complete, or not ours to change
    }
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(line.data(), static_cast<std::streamsize>(line.size()));
    file.flush();
    return static_cast<bool>(file);
}

std::vector<fs::path> listJournals(const fs::path& folder) {
    std::vector<fs::path> journals;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".csv" && it->is_regular_file(error)) {
            journals.push_back(it->path());
        }
    }
    std::sort(journals.begin(), journals.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() > b.filename(); });
    return journals;
}

void pruneJournals(const fs::path& folder, std::size_t keepCount, std::uintmax_t keepBytes) {
    std::size_t kept = 0;
    std::uintmax_t bytes = 0;
    bool full = false;
    for (const fs::path& journal : listJournals(folder)) {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(journal, error);
        if (!journalEndedCleanly(journal)) {
            continue; // still to be offered back
        }
        full = full || kept >= keepCount || bytes + size > keepBytes;
        if (!full) {
            ++kept;
            bytes += size;
            continue;
        }
        fs::remove(journal, error);
    }
}

} // namespace kiru
