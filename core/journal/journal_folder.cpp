// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "journal_folder.h"

#include "core/data_file.h"
#include "core/file_system.h"
#include "core/marker_file.h"
#include "journal_format.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <system_error>

namespace kiru {

namespace fs = std::filesystem;
namespace files = file_system;
using namespace journal_format;

// Each %0Nd field sets only a minimum width, so a value with more digits widens the stamp; the
// 96-byte buffer leaves room for six such int values instead of truncating them.
std::string journalFileName(std::string_view before, const JournalStart& start,
                            std::string_view after) {
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d_%02d-%02d-%02d", start.year, start.month,
                  start.day, start.hour, start.minute, start.second);
    std::string name(before);
    name += stamp;
    name += after;
    name += ".csv";
    return name;
}

std::optional<JournalStart> journalStartOfName(std::string_view name) {
    // "yyyy-MM-dd_HH-mm-ss": the digits and the separators at their places.
    constexpr std::string_view shape = "0000-00-00_00-00-00";
    // Only the first 19 bytes are checked, so a suffix such as "_2.csv" after the stamp is
    // allowed.
    if (name.size() < shape.size()) {
        return std::nullopt;
    }
    // The shape check runs first, so from_chars below only ever sees digits and cannot fail.
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const char c = name[i];
        const bool digit = c >= '0' && c <= '9';
        if (shape[i] == '0' ? !digit : c != shape[i]) {
            return std::nullopt;
        }
    }
    const auto number = [&](std::size_t at, std::size_t length) {
        int value = 0;
        std::from_chars(name.data() + at, name.data() + at + length, value);
        return value;
    };
    JournalStart start{number(0, 4),  number(5, 2),  number(8, 2),
                       number(11, 2), number(14, 2), number(17, 2)};
    constexpr int daysIn[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Month 2 allows day 29 only in a leap year: a year divisible by 100 but not by 400 gets 28.
    const bool leap = (start.year % 4 == 0 && start.year % 100 != 0) || start.year % 400 == 0;
    if (start.month < 1 || start.month > 12 || start.day < 1 ||
        start.day > daysIn[start.month - 1] - (start.month == 2 && !leap ? 1 : 0) ||
        start.hour > 23 || start.minute > 59 || start.second > 59) {
        return std::nullopt;
    }
    return start;
}

bool saveUsingJournalRoom(const std::function<void()>& save,
                          const std::function<bool()>& freeJournalRoom) {
    // Returns false when the first save succeeds without touching the journal.
    try {
        save();
        return false;
    } catch (const DataFileError& error) {
        // Any other data-file error, or a journal whose room could not be freed, leaves with the
        // original exception.
        if (dataFileErrorMessage(error.systemCode()) != "Disk Full" || !freeJournalRoom()) {
            throw;
        }
    }
    // This retry is outside the try, so a second failure goes to the caller.
    save();
    return true;
}

bool journalRoomServes(const fs::path& journal, const std::string& output) {
    fs::path outputPath;
    std::error_code error;
    // The error_code overload keeps a missing or unreadable journal from throwing; that case just
    // gives false.
    return !journal.empty() && fs::is_regular_file(journal, error) &&
           files::pathFromUtf8(output, outputPath) == 0 &&
           files::onSameFileSystem(journal, outputPath);
}

bool journalInUse(const fs::path& path) {
    files::FileLock lock;
    return files::isBusy(lock.tryLock(path));
}

// At most 256 bytes are read; a shorter or missing file leaves a shorter or empty head for
// parseHead to judge.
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
    // Reading a file shorter than 256 bytes sets eof and fail, which would block the seekp and
    // write below.
    file.clear();
    std::string_view text = head;
    if (!file || !parseHead(text)) {
        return false;
    }
    // The end line is the second line, so it starts just after the first CRLF.
    const std::size_t offset = head.find("\r\n") + 2;
    const std::string line = endLineText(end);
    // Only a blank end line, with its label, empty stamp and CRLF, is overwritten; anything else
    // is left alone.
    if (head.compare(offset, endLabel.size() + stampWidth + 2,
                     endLineText(std::nullopt) + "\r\n") != 0) {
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
    // The first directory error ends the listing, giving the journals found up to then.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".csv" && it->is_regular_file(error)) {
            journals.push_back(it->path());
        }
    }
    // Descending by name: since the names begin with the start stamp, newer files come first, and
    // "<start>_2.csv" comes before "<start>.csv" because '_' sorts after '.'.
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
        // full stays true once set, so after the first journal over the limit every older ended
        // journal is removed. For example, with keepCount 2 and three ended journals, the oldest
        // is removed.
        full = full || kept >= keepCount || bytes + size > keepBytes;
        if (!full) {
            ++kept;
            bytes += size;
            continue;
        }
        fs::remove(journal, error);
        fs::remove(journalMarkerFileFor(journal), error); // its markers, where it had any
    }
}

} // namespace kiru
