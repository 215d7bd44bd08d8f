// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "journal_writer.h"

#include "core/data_file.h"
#include "core/file_system.h"
#include "core/utf8_path.h"
#include "journal_format.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string_view>
#include <system_error>
#include <utility>

namespace kiru {

namespace fs = std::filesystem;
namespace files = file_system;
using namespace journal_format;

namespace {

// Rows are written once this much text has been formatted, and at every flush.
constexpr std::size_t writeThreshold = std::size_t{64} << 10;

// Packs a stamp into hundredths since midnight, so that an End or Keep entry can carry it in its
// int32 field. For example, 01:02:03:04 gives ((1*60+2)*60+3)*100+4 = 372304.
std::int32_t packStamp(const TimeOfDay& stamp) {
    return ((stamp.hours * 60 + stamp.minutes) * 60 + stamp.seconds) * 100 + stamp.hundredths;
}

// This is the inverse of packStamp. For example, 372304 gives hundredths 4, then 3723 gives
// seconds 3, then 62 gives minutes 2 and hours 1.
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

// Why a journal could not be written, as the user can act on it: the part of the path that
// is a file where a folder should be, a folder that is not there, else the system's words.
std::string failureReason(int systemCode, const fs::path& path) {
    std::error_code error;
    fs::path missing;
    // Walks up from the file's folder. It stops at the first folder that exists and keeps in
    // missing the topmost one that does not. For example, for /a/b/c.txt with no /a, missing ends
    // as /a.
    for (fs::path folder = path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        const fs::file_status status = fs::status(folder, error);
        if (fs::exists(status)) {
            if (!fs::is_directory(status)) {
                return shownName(folder) + " is a file, not a folder";
            }
            break;
        }
        missing = folder;
        // A root is its own parent, so without this check the walk would never end.
        if (folder == folder.parent_path()) {
            break;
        }
    }
    if (!missing.empty()) {
        return "the folder " + shownName(missing) + " does not exist";
    }
    // Trailing periods and line ends are cut from the system's message so it can be followed by
    // the data file's own wording.
    std::string text = std::system_category().message(systemCode);
    while (!text.empty() && (text.back() == '.' || text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text + " (" + dataFileErrorMessage(systemCode) + ")";
}

// The name for the attempt-th try of a taken name: "<stem>_<attempt><extension>".
fs::path numbered(const fs::path& path, int attempt) {
    // Attempt 1 is the asked name itself. For example, "run.txt" at attempt 3 becomes "run_3.txt"
    // in the same folder.
    if (attempt == 1) {
        return path;
    }
    fs::path name = path.stem();
    name += "_" + std::to_string(attempt);
    name += path.extension();
    return path.parent_path() / name;
}

// This bounds the names tried, both by create and by copyToFallback.
constexpr int maxNameAttempts = 1000;

} // namespace

SessionJournal::SessionJournal(std::chrono::milliseconds flushInterval)
    : m_flushInterval(flushInterval) {
    m_entries.reserve(4096);
    // The writer thread is started last, once the members it reads are set up. The destructor must
    // join it.
    m_writer = std::thread([this] { run(); });
}

SessionJournal::~SessionJournal() {
    {
        std::lock_guard lock(m_mutex);
        // This is set under the mutex so that the writer's wait predicate sees it. The join then
        // waits for a last pass that still processes what was queued.
        m_stopping = true;
    }
    m_wake.notify_one();
    m_writer.join();
}

void SessionJournal::beginSession(const fs::path& path, const TimeOfDay& programStart) {
    {
        std::lock_guard lock(m_mutex);
        m_createdPath.clear(); // until the writer has created this session's file
        // A Begin entry carries no data. Its path and start stamp wait in m_begins, and process
        // matches them to Begin entries in order.
        m_begins.push_back({path, programStart});
        m_entries.push_back({Kind::Begin, 0, 0});
    }
    m_sessionOpen = true;
}

void SessionJournal::append(std::int32_t sensorTimeMs, std::int32_t distance) {
    std::lock_guard lock(m_mutex);
    // Rows are only queued, with no wake. They wait for the flush interval or for the next
    // request.
    m_entries.push_back({Kind::Row, sensorTimeMs, distance});
}

void SessionJournal::append(std::span<const std::int32_t> sensorTimesMs,
                            std::span<const std::int32_t> distances) {
    // When the spans differ in length, only the shorter length is taken, and the extra values are
    // dropped.
    const std::size_t count = std::min(sensorTimesMs.size(), distances.size());
    if (count == 0) {
        return;
    }
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < count; ++i) {
        m_entries.push_back({Kind::Row, sensorTimesMs[i], distances[i]});
    }
}

void SessionJournal::endSession(const TimeOfDay& end) {
    // Without an open session nothing is queued, so a second call adds no second End.
    if (!m_sessionOpen) {
        return;
    }
    m_sessionOpen = false;
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back({Kind::End, packStamp(end), 0});
        // Raising m_requested wakes the writer now rather than at the end of the interval. The
        // caller does not wait for it.
        ++m_requested;
    }
    m_wake.notify_one();
}

void SessionJournal::closeSession() {
    if (!m_sessionOpen) {
        return;
    }
    m_sessionOpen = false;
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back({Kind::Close, 0, 0});
        ++m_requested;
    }
    m_wake.notify_one();
}

bool SessionJournal::discardSession(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // This is queued even when no session is open. removeLatest then decides what is removed.
    m_entries.push_back({Kind::Discard, 0, 0});
    m_sessionOpen = false;
    const std::uint64_t ticket = ++m_requested;
    m_wake.notify_one();
    // False means the timeout ran out first. The discard still happens when the writer reaches it.
    return m_done.wait_for(lock, timeout, [&] { return m_completed >= ticket; });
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
    // The ticket is satisfied once a pass that took this request has finished catchUp. True does
    // not mean the disk took every row; health tells that.
    const std::uint64_t ticket = ++m_requested;
    m_wake.notify_one();
    return m_done.wait_for(lock, timeout, [&] { return m_completed >= ticket; });
}

std::uint64_t SessionJournal::flushedRows() const {
    std::lock_guard lock(m_mutex);
    return m_flushedRows;
}

fs::path SessionJournal::createdPath() const {
    std::lock_guard lock(m_mutex);
    return m_createdPath;
}

std::optional<std::string> SessionJournal::takeError() {
    std::lock_guard lock(m_mutex);
    // Clearing the message means each message is handed out once.
    return std::exchange(m_error, std::nullopt);
}

SessionJournal::Health SessionJournal::health() const {
    std::lock_guard lock(m_mutex);
    return m_health;
}

std::vector<SessionJournal::Kept>
SessionJournal::keepWaitingRows(const fs::path& fallbackFolder, const TimeOfDay& end,
                                std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    m_fallbackFolder = fallbackFolder;
    // This is cleared so that a timeout returns an empty list unless the writer has already filled
    // it.
    m_kept.clear();
    m_entries.push_back({Kind::Keep, packStamp(end), 0});
    const std::uint64_t ticket = ++m_requested;
    m_wake.notify_one();
    m_done.wait_for(lock, timeout, [&] { return m_completed >= ticket; });
    return m_kept;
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
            // The thread wakes at the flush interval, on any request or on stop. All requests
            // counted up to the swap below are covered by this pass.
            m_wake.wait_until(lock, due, [&] { return m_stopping || m_requested > m_completed; });
            // Swapping keeps the appending side's buffer warm and the lock short.
            entries.swap(m_entries);
            // Begins are swapped in the same lock as the entries, so every Begin entry taken has
            // its path in the deque.
            begins.swap(m_begins);
            ticket = m_requested;
            stopping = m_stopping;
        }
        process(entries, begins);
        entries.clear();
        begins.clear();
        // This runs on every pass, timed ones included, so files that failed to write are tried
        // again.
        catchUp();
        {
            std::lock_guard lock(m_mutex);
            // This is set only after catchUp, so a waiter woken by m_done sees that pass's
            // results.
            m_completed = ticket;
        }
        m_done.notify_all();
        if (stopping) {
            // What the disk did not take by now is lost with the program (see keepWaitingRows).
            for (auto& file : m_backlog) {
                closeFile(*file);
            }
            m_backlog.clear();
            if (m_current) {
                closeFile(*m_current);
                m_current.reset();
            }
            return;
        }
        // The interval counts from the end of a pass, not from its start.
        due = std::chrono::steady_clock::now() + m_flushInterval;
    }
}

void SessionJournal::process(std::vector<Entry>& entries, std::deque<Begin>& begins) {
    for (const Entry& entry : entries) {
        switch (entry.kind) {
        case Kind::Row:
            // Rows that come with no current session, before any Begin or after an End or Close,
            // are dropped.
            if (m_current) {
                m_current->waiting.push_back({entry.first, entry.second});
            }
            break;
        case Kind::Begin: {
            // A Begin while a session is still current finishes that session with its end line
            // left blank.
            finishCurrent(std::nullopt);
            const Begin& begin = begins.front();
            m_current = std::make_unique<JournalFile>();
            m_current->asked = begin.path;
            m_current->path = begin.path;
            // Nothing is created yet. The head waits with the session's rows, and bringToDisk
            // creates the file on its first write.
            m_current->head = formatDataFileStampLine(startLabel, begin.programStart) +
                              endLineText(std::nullopt) + "\r\n" + dataFileHeaderLine();
            begins.pop_front();
            {
                std::lock_guard lock(m_mutex);
                m_createdPath.clear();
            }
            break;
        }
        case Kind::End:
            finishCurrent(unpackStamp(entry.first));
            break;
        case Kind::Close:
            finishCurrent(std::nullopt);
            break;
        case Kind::Discard:
            removeLatest();
            break;
        case Kind::Keep:
            keep(unpackStamp(entry.first));
            break;
        }
    }
}

void SessionJournal::finishCurrent(const std::optional<TimeOfDay>& end) {
    if (!m_current) {
        return;
    }
    // The file stays in the backlog until catchUp has written all of it, and is closed then. An
    // empty end leaves the end line blank.
    m_current->ending = true;
    m_current->end = end;
    m_backlog.push_back(std::move(m_current));
}

bool SessionJournal::create(JournalFile& file, std::string& failure) {
    // Only a name that is taken leads to the next one. Any other error, or a taken 1000th name,
    // stops the loop, and the message then names the asked path.
    for (int attempt = 1;; ++attempt) {
        file.path = numbered(file.asked, attempt);
        const int code = files::createNewFile(file.path, file.file);
        if (code == 0) {
            break;
        }
        if (!files::isExists(code) || attempt == maxNameAttempts) {
            file.path = file.asked;
            failure = "Could not write the session journal " + shownName(file.asked) + ": " +
                      failureReason(code, file.asked);
            return false;
        }
    }
    file.created = true;
    // Held until the file is closed; a file system without locks only loses that guard.
    files::lockStream(file.file);
    // This is unbuffered so that each fwrite goes straight to the file. That keeps diskBytes and
    // the position from fseek in step with what was written.
    std::setvbuf(file.file, nullptr, _IONBF, 0); // the rows are written in blocks of our own
    // The path is published only for the newest session, so a backlog file created late does not
    // replace it.
    const JournalFile* latest =
        m_current ? m_current.get() : (m_backlog.empty() ? nullptr : m_backlog.back().get());
    if (latest == &file) {
        std::lock_guard lock(m_mutex);
        m_createdPath = file.path;
    }
    return true;
}

bool SessionJournal::bringToDisk(JournalFile& file, std::string& failure) {
    if (file.file == nullptr && !create(file, failure)) {
        return false;
    }
    // diskBytes is set only after a sync, so it is either 0 or at least the head's size.
    const bool headOnDisk = file.diskBytes >= file.head.size();
    const bool endDue = file.ending && file.end && !file.endOnDisk;
    // Nothing waits, so the file is already complete.
    if (headOnDisk && file.waiting.empty() && !endDue) {
        return true;
    }
    const auto fail = [&](int code) {
        failure = "Could not write the session journal " + shownName(file.path) + ": " +
                  failureReason(code, file.path);
        m_text.clear();
        return false;
    };
    // From the last byte the disk is known to hold: what a failed attempt left behind it is a
    // part of the very same text, written over now.
    std::clearerr(file.file);
    errno = 0;
    if (std::fseek(file.file, static_cast<long>(file.diskBytes), SEEK_SET) != 0) {
        return fail(files::streamError(files::Failure::DeviceError));
    }
    // On failure, diskBytes, diskRows and waiting are left unchanged, so the next attempt rewrites
    // the same text from the same place.
    std::uint64_t offset = file.diskBytes;
    m_text.clear();
    if (!headOnDisk) {
        m_text = file.head; // nothing of the file is on the disk yet
        offset = 0;
    }
    const auto writeText = [&] {
        errno = 0;
        if (!m_text.empty() &&
            std::fwrite(m_text.data(), 1, m_text.size(), file.file) != m_text.size()) {
            return false;
        }
        offset += m_text.size();
        m_text.clear();
        return true;
    };
    for (std::size_t i = 0; i < file.waiting.size(); ++i) {
        // Numbers go on from the rows on the disk. For example, with diskRows 100 and 3 waiting
        // rows, they are numbered 101 to 103.
        appendDataFileRow(m_text, file.diskRows + i + 1, file.waiting[i].sensorTimeMs,
                          file.waiting[i].distance);
        // Text is written each time 64 KiB has built up, which bounds the memory a long backlog
        // takes.
        if (m_text.size() >= writeThreshold && !writeText()) {
            return fail(files::streamError(files::Failure::DiskFull));
        }
    }
    if (!writeText()) {
        return fail(files::streamError(files::Failure::DiskFull));
    }
    if (endDue) {
        const std::string line = endLineText(file.end);
        // The end line starts right after the first line's CR LF. Its fixed width means the rows
        // behind it are not touched.
        const long endLineOffset = static_cast<long>(file.head.find("\r\n") + 2);
        errno = 0;
        if (std::fseek(file.file, endLineOffset, SEEK_SET) != 0 ||
            std::fwrite(line.data(), 1, line.size(), file.file) != line.size()) {
            return fail(files::streamError(files::Failure::DiskFull));
        }
    }
    // The bytes count as on the disk only once they are synced.
    if (const int code = files::syncFileData(file.file); code != 0) {
        return fail(code);
    }
    const std::uint64_t rows = file.waiting.size();
    file.diskBytes = offset;
    file.diskRows += rows;
    // A vector grown during a long failure releases its memory. A small one keeps its capacity for
    // the next rows.
    if (file.waiting.capacity() > 65536) {
        std::vector<Row>().swap(file.waiting); // a long failure's backlog is given back
    } else {
        file.waiting.clear();
    }
    file.endOnDisk = file.endOnDisk || endDue;
    std::lock_guard lock(m_mutex);
    m_flushedRows += rows;
    return true;
}

void SessionJournal::catchUp() {
    bool failed = false;
    bool wrote = false;
    std::string failure;
    // Backlog files that are fully written are closed and dropped. The current file stays open for
    // more rows.
    for (auto it = m_backlog.begin(); it != m_backlog.end();) {
        const bool waited = !(*it)->waiting.empty();
        if (bringToDisk(**it, failure)) {
            wrote = wrote || waited;
            closeFile(**it);
            it = m_backlog.erase(it);
            continue;
        }
        failed = true;
        ++it;
    }
    if (m_current) {
        const bool waited = !m_current->waiting.empty();
        if (bringToDisk(*m_current, failure)) {
            wrote = wrote || waited;
        } else {
            failed = true;
        }
    }
    std::uint64_t waiting = m_current ? m_current->waiting.size() : 0;
    for (const auto& file : m_backlog) {
        waiting += file->waiting.size();
    }
    std::lock_guard lock(m_mutex);
    // The message is set only on a change from working to failing, and only when the previous
    // message has been taken.
    if (failed && !m_failing && !m_error) {
        m_error = failure; // a new failure: said once
    }
    // A resumption is counted only when a pass that follows a failing one both succeeds and writes
    // rows that were waiting.
    if (!failed && m_failing && wrote) {
        ++m_health.resumptions;
    }
    m_failing = failed;
    m_health.failing = failed;
    m_health.failure = failed ? failure : std::string();
    m_health.waitingRows = waiting;
}

void SessionJournal::closeFile(JournalFile& file) {
    if (file.file != nullptr) {
        std::fclose(file.file);
        file.file = nullptr;
    }
}

void SessionJournal::removeLatest() {
    const fs::path created = [this] {
        std::lock_guard lock(m_mutex);
        return m_createdPath;
    }();
    std::unique_ptr<JournalFile> latest;
    // The target is the current session if there is one. Otherwise it is the newest backlog file,
    // but only if it is the published creation and is still open.
    if (m_current) {
        latest = std::move(m_current);
    } else if (!m_backlog.empty() && !created.empty() && m_backlog.back()->path == created &&
               m_backlog.back()->file != nullptr) {
        latest = std::move(m_backlog.back());
        m_backlog.pop_back();
    }
    if (!latest) {
        return; // closed already: its name is the caller's to remove
    }
    // Closed first: the system frees a file's room only once no one has it open.
    const bool ours = latest->file != nullptr;
    closeFile(*latest);
    if (ours) {
        std::error_code ignored;
        fs::remove(latest->path, ignored);
    }
    std::lock_guard lock(m_mutex);
    m_createdPath.clear();
}

void SessionJournal::keep(const TimeOfDay& end) {
    std::vector<Kept> kept;
    const auto keepFile = [&](JournalFile& file) {
        // A file whose rows are all on the disk is left out of the report.
        if (file.waiting.empty()) {
            return false; // all on the disk
        }
        Kept entry;
        entry.waitingRows = file.waiting.size();
        entry.rows = file.diskRows + file.waiting.size();
        std::string failure;
        // When the journal takes the rows in place, the file stays where it is and is closed by
        // catchUp.
        if (bringToDisk(file, failure)) {
            entry.path = file.path;
            entry.inJournal = true;
            kept.push_back(entry);
            return false;
        }
        // Only when the journal itself cannot be written are its rows copied to the fallback
        // folder. True removes the file from the writer, so later passes do not write it again.
        Kept copied = copyToFallback(file, end);
        copied.waitingRows = entry.waitingRows;
        copied.rows = entry.rows;
        if (copied.path.empty()) {
            copied.failure = failure + "; " + copied.failure;
        }
        kept.push_back(copied);
        return !copied.path.empty();
    };
    for (auto it = m_backlog.begin(); it != m_backlog.end();) {
        if (keepFile(**it)) {
            it = m_backlog.erase(it);
        } else {
            ++it;
        }
    }
    if (m_current && keepFile(*m_current)) {
        m_current.reset();
    }
    std::lock_guard lock(m_mutex);
    m_kept = std::move(kept);
}

SessionJournal::Kept SessionJournal::copyToFallback(JournalFile& file, const TimeOfDay& end) {
    Kept kept;
    const fs::path folder = [this] {
        std::lock_guard lock(m_mutex);
        return m_fallbackFolder;
    }();
    // Closed first: a locked file cannot be read through another handle everywhere.
    closeFile(file);
    std::FILE* copy = nullptr;
    fs::path path;
    int code = 0;
    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt) {
        path = numbered(folder / file.asked.filename(), attempt);
        code = files::createNewFile(path, copy);
        if (code == 0 || !files::isExists(code)) {
            break;
        }
    }
    // A null copy means either an error other than a taken name or 1000 taken names. code holds
    // the last error.
    if (copy == nullptr) {
        kept.failure = "could not create " + shownName(path) + ": " + failureReason(code, path);
        return kept;
    }
    bool good = true;
    errno = 0;
    std::string text;
    // The bytes already synced are copied as they are, in 64 KiB blocks. Otherwise the copy starts
    // with the head.
    if (file.diskBytes >= file.head.size()) {
        // The rows the disk holds, as they are there.
        std::FILE* original = nullptr;
        good = files::openForReading(file.path, original) == 0;
        std::uint64_t left = file.diskBytes;
        std::string block(std::size_t{1} << 16, '\0');
        while (good && left > 0) {
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>(left, static_cast<std::uint64_t>(block.size())));
            good = std::fread(block.data(), 1, want, original) == want &&
                   std::fwrite(block.data(), 1, want, copy) == want;
            left -= want;
        }
        if (original != nullptr) {
            std::fclose(original);
        }
    } else {
        text = file.head;
    }
    for (std::size_t i = 0; good && i < file.waiting.size(); ++i) {
        appendDataFileRow(text, file.diskRows + i + 1, file.waiting[i].sensorTimeMs,
                          file.waiting[i].distance);
        // Text is written at the threshold and after the last row.
        if (text.size() >= writeThreshold || i + 1 == file.waiting.size()) {
            good = std::fwrite(text.data(), 1, text.size(), copy) == text.size();
            text.clear();
        }
    }
    // This writes the head when no row followed it.
    if (good && !text.empty()) {
        good = std::fwrite(text.data(), 1, text.size(), copy) == text.size();
    }
    // The copy always gets the given end stamp in place of the blank line.
    const std::string line = endLineText(end);
    const long endLineOffset = static_cast<long>(file.head.find("\r\n") + 2);
    good = good && std::fseek(copy, endLineOffset, SEEK_SET) == 0 &&
           std::fwrite(line.data(), 1, line.size(), copy) == line.size() &&
           std::fflush(copy) == 0 && files::syncFileData(copy) == 0;
    // The code is taken before fclose, which could change errno.
    const int failure = good ? 0 : files::streamError(files::Failure::DiskFull);
    good = std::fclose(copy) == 0 && good;
    if (!good) {
        std::error_code ignored;
        // A partial copy is removed, so only a complete copy is ever reported.
        fs::remove(path, ignored);
        kept.failure =
            "could not write " + shownName(path) + ": " +
            failureReason(failure != 0 ? failure : files::codeOf(files::Failure::DiskFull), path);
        return kept;
    }
    // Every row is in the copy now: the partial journal would only offer them twice.
    if (file.created) {
        std::error_code ignored;
        fs::remove(file.path, ignored);
    }
    // Clearing the waiting rows makes a later pass find nothing left to write for this file.
    file.waiting.clear();
    kept.path = path;
    return kept;
}

} // namespace kiru
