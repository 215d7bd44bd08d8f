// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "data_file.h"

#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

// The platform-specific pieces: opening by a wide path on Windows, flushing a file to the
// disk (_commit on Windows, fsync on POSIX, plus Linux's sync_file_range hint to start the
// write-back early), and where the system error code comes from (_doserrno or errno).
#ifdef _WIN32
#include <io.h>
#include <stdlib.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kiru {

namespace fs = std::filesystem;

// Failure handling: the message for the system's error code.
std::string dataFileErrorMessage(int systemCode) {
    auto runtimeError = [](int code) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", code);
        return std::string("Unknown Run-Time error : ") + number;
    };
#ifdef _WIN32
    switch (systemCode) {
    case 2: // ERROR_FILE_NOT_FOUND
        return "File not found";
    case 3:   // ERROR_PATH_NOT_FOUND
    case 123: // ERROR_INVALID_NAME
    case 206: // ERROR_FILENAME_EXCED_RANGE
        return "Invalid filename";
    case 4: // ERROR_TOO_MANY_OPEN_FILES
        return "Too many open files";
    case 5:   // ERROR_ACCESS_DENIED
    case 32:  // ERROR_SHARING_VIOLATION
    case 80:  // ERROR_FILE_EXISTS
    case 145: // ERROR_DIR_NOT_EMPTY
    case 183: // ERROR_ALREADY_EXISTS
        return "Access denied";
    case 6: // ERROR_INVALID_HANDLE
        return "Invalid file handle";
    case 15: // ERROR_INVALID_DRIVE
        return "Invalid drive specified";
    case 39:  // ERROR_HANDLE_DISK_FULL
    case 112: // ERROR_DISK_FULL
        return "Disk Full";
    default:
        break;
    }
    if (systemCode >= 19 && systemCode <= 31) {
        return runtimeError(systemCode + 131);
    }
#else
    switch (systemCode) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return "Disk Full";
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
        return "Invalid filename";
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
        return "Access denied";
    case EMFILE:
    case ENFILE:
        return "Too many open files";
    case EBADF:
        return "Invalid file handle";
    case EROFS:
        return runtimeError(150); // write-protected medium, system code 19
    case EIO:
        return runtimeError(162); // general device failure, system code 31
    default:
        break;
    }
#endif
    return "Cannot write the data file: " + std::system_category().message(systemCode) +
           " (system error " + std::to_string(systemCode) + ")";
}

namespace {

#ifdef _WIN32
constexpr int diskFullCode = 112;   // ERROR_DISK_FULL
constexpr int notFoundCode = 3;     // ERROR_PATH_NOT_FOUND
constexpr int isFolderCode = 5;     // ERROR_ACCESS_DENIED
constexpr int deviceErrorCode = 31; // ERROR_GEN_FAILURE
constexpr int existsCode = 80;      // ERROR_FILE_EXISTS
#else
constexpr int diskFullCode = ENOSPC;
constexpr int notFoundCode = ENOENT;
constexpr int isFolderCode = EISDIR;
constexpr int deviceErrorCode = EIO;
constexpr int existsCode = EEXIST;
#endif

// Rows are formatted into one block and written when it is full.
constexpr std::size_t blockSize = std::size_t{256} << 10; // stays in the CPU's cache
// A row is at most "2147483647; -2147483648;-2147483648" and CR LF (37 bytes); the fast
// number formatting may write 3 bytes beyond. Every buffer has this much room past blockSize.
constexpr std::size_t maxLineLength = 64;
constexpr std::size_t bufferSize = blockSize + maxLineLength;

[[noreturn]] void fail(int systemCode) {
    throw DataFileError(dataFileErrorMessage(systemCode), systemCode);
}

void clearSystemError() {
    errno = 0;
#ifdef _WIN32
    _set_doserrno(0);
#endif
}

// The code of the failure just seen, or fallback when the system named none.
int lastSystemError(int fallback) {
#ifdef _WIN32
    unsigned long code = 0;
    if (_get_doserrno(&code) == 0 && code != 0) {
        return static_cast<int>(code);
    }
    return errno == ENOSPC ? diskFullCode : fallback;
#else
    return errno != 0 ? errno : fallback;
#endif
}

std::FILE* openFile(const fs::path& path, const char* mode) {
    clearSystemError();
#ifdef _WIN32
    wchar_t wideMode[8] = {};
    for (std::size_t i = 0; i + 1 < std::size(wideMode) && mode[i] != 0; ++i) {
        wideMode[i] = static_cast<wchar_t>(mode[i]);
    }
    return _wfopen(path.c_str(), wideMode);
#else
    return std::fopen(path.c_str(), mode);
#endif
}

bool flushToDisk(std::FILE* file) {
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

// A hint only: on Linux, start writing the given range to the disk now, without waiting, so
// that the disk works while the next rows are formatted and the final flush has little left.
void startWriteBack([[maybe_unused]] std::FILE* file, [[maybe_unused]] std::uint64_t offset,
                    [[maybe_unused]] std::uint64_t size) {
#ifdef __linux__
    sync_file_range(fileno(file), static_cast<off_t>(offset), static_cast<off_t>(size),
                    SYNC_FILE_RANGE_WRITE);
#endif
}

// An open output file. The standard library buffers nothing: the rows are written in
// large blocks of our own. The destructor closes a file that was not finished.
class OutputFile {
public:
    // toDisk: a regular file that finish() flushes to the disk.
    OutputFile(std::FILE* file, bool toDisk) : m_file(file), m_toDisk(toDisk) {
        std::setvbuf(m_file, nullptr, _IONBF, 0);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() {
        if (m_file != nullptr) {
            std::fclose(m_file);
        }
    }

    void write(const char* data, std::size_t size) {
        clearSystemError();
        if (size != 0 && std::fwrite(data, 1, size, m_file) != size) {
            fail(lastSystemError(diskFullCode)); // a short write is "Disk Full"
        }
        m_written += size;
        if (m_toDisk && m_written - m_writeBackStart >= writeBackStep) {
            startWriteBack(m_file, m_writeBackStart, m_written - m_writeBackStart);
            m_writeBackStart = m_written;
        }
    }

    // Flushes (and, for a regular file, makes it reach the disk), then closes.
    void finish() {
        clearSystemError();
        if (std::fflush(m_file) != 0) {
            fail(lastSystemError(diskFullCode));
        }
        clearSystemError();
        if (m_toDisk && !flushToDisk(m_file)) {
            fail(lastSystemError(deviceErrorCode));
        }
        std::FILE* file = std::exchange(m_file, nullptr);
        clearSystemError();
        if (std::fclose(file) != 0) {
            fail(lastSystemError(deviceErrorCode));
        }
    }

private:
    static constexpr std::uint64_t writeBackStep = std::uint64_t{8} << 20;

    std::FILE* m_file;
    bool m_toDisk;
    std::uint64_t m_written = 0;
    std::uint64_t m_writeBackStart = 0;
};

char* appendText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

template <typename Integer> char* appendNumber(char* out, Integer value) {
    return std::to_chars(out, out + 24, value).ptr;
}

char* appendLineEnd(char* out) {
    out[0] = '\r';
    out[1] = '\n';
    return out + 2;
}

// Two-digit text: one "0" in front of a value below 10.
char* appendTwoDigit(char* out, std::uint16_t value) {
    if (value < 10) {
        *out++ = '0';
    }
    return appendNumber(out, value);
}

// "Start time:09:05:03:7": two digits at least for hours, minutes and seconds, the hundredths from
// their low 8 bits, unpadded.
char* appendStampLine(char* out, std::string_view label, const TimeOfDay& stamp) {
    out = appendText(out, label);
    out = appendTwoDigit(out, stamp.hours);
    *out++ = ':';
    out = appendTwoDigit(out, stamp.minutes);
    *out++ = ':';
    out = appendTwoDigit(out, stamp.seconds);
    *out++ = ':';
    out = appendNumber(out, static_cast<unsigned>(stamp.hundredths & 0xFFu));
    return appendLineEnd(out);
}

// Decimal text of a 32-bit value, fast: four digits at a time from a table of the 10,000
// four-digit groups, each copied with one 4-byte store. Writes up to 3 bytes beyond the
// text's end, which the callers' buffers leave room for.
struct DigitGroups {
    // The four digits of v (with leading zeros) in memory order on a little-endian machine.
    std::array<std::uint32_t, 10000> text;
    // How many of them are leading zeros when v stands alone (0 gives "0": 3).
    std::array<std::uint8_t, 10000> leadingZeros;
};

constexpr DigitGroups makeDigitGroups() {
    DigitGroups groups{};
    for (std::uint32_t v = 0; v < 10000; ++v) {
        const std::uint32_t digits[4] = {v / 1000, v / 100 % 10, v / 10 % 10, v % 10};
        std::uint32_t text = 0;
        for (int k = 0; k < 4; ++k) {
            text |= (digits[k] + '0') << (8 * k);
        }
        groups.text[v] = text;
        groups.leadingZeros[v] = static_cast<std::uint8_t>(v >= 1000  ? 0
                                                           : v >= 100 ? 1
                                                           : v >= 10  ? 2
                                                                      : 3);
    }
    return groups;
}

constexpr DigitGroups digitGroups = makeDigitGroups();

// v < 10000, without leading zeros.
char* appendGroup(char* out, std::uint32_t v) {
    const unsigned zeros = digitGroups.leadingZeros[v];
    const std::uint32_t text = digitGroups.text[v] >> (8 * zeros);
    std::memcpy(out, &text, 4);
    return out + 4 - zeros;
}

// v < 10000, all four digits.
char* appendFullGroup(char* out, std::uint32_t v) {
    std::memcpy(out, &digitGroups.text[v], 4);
    return out + 4;
}

inline char* appendUnsigned(char* out, std::uint32_t v) {
    if constexpr (std::endian::native != std::endian::little) {
        return std::to_chars(out, out + 16, v).ptr;
    }
    if (v < 10'000) {
        return appendGroup(out, v);
    }
    if (v < 100'000'000) {
        const std::uint32_t high = v / 10'000;
        out = appendGroup(out, high);
        return appendFullGroup(out, v - high * 10'000);
    }
    const std::uint32_t top = v / 100'000'000; // 1 .. 42
    const std::uint32_t rest = v - top * 100'000'000;
    const std::uint32_t middle = rest / 10'000;
    out = appendGroup(out, top);
    out = appendFullGroup(out, middle);
    return appendFullGroup(out, rest - middle * 10'000);
}

inline char* appendSigned(char* out, std::int32_t value) {
    auto magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0u - magnitude;
    }
    return appendUnsigned(out, magnitude);
}

// The bytes of the file: start line, end line, header, one row per reading. They
// are formatted into out's blocks: out.block() is the block to fill (blockSize +
// maxLineLength bytes), out.commit(size) hands its first size bytes over.
template <typename Output>
void writeContent(Output& out, const SampleStore& store, const TimeOfDay& start,
                  const TimeOfDay& end) {
    char* begin = out.block();
    char* p = begin;
    p = appendStampLine(p, "Start time:", start);
    p = appendStampLine(p, "End time:", end);
    p = appendText(p, "LP       ;      czas w ms        ;      odleglosc");
    p = appendLineEnd(p);

    const auto times = store.sensorTimes();
    const auto distances = store.distances();
    char* flushMark = begin + blockSize;
    for (std::size_t i = 0; i < times.size(); ++i) {
        p = appendUnsigned(p, static_cast<std::uint32_t>(i + 1));
        p[0] = ';';
        p[1] = ' ';
        p = appendSigned(p + 2, times[i]);
        *p++ = ';';
        p = appendSigned(p, distances[i]);
        p = appendLineEnd(p);
        if (p >= flushMark) {
            out.commit(static_cast<std::size_t>(p - begin));
            begin = p = out.block();
            flushMark = begin + blockSize;
        }
    }
    out.commit(static_cast<std::size_t>(p - begin));
}

// Writes each block as it is full.
class FileBlocks {
public:
    explicit FileBlocks(OutputFile& file)
        : m_file(file), m_buffer(std::make_unique_for_overwrite<char[]>(bufferSize)) {}
    char* block() { return m_buffer.get(); }
    void commit(std::size_t size) { m_file.write(m_buffer.get(), size); }

private:
    OutputFile& m_file;
    std::unique_ptr<char[]> m_buffer;
};

void writeContentToFile(OutputFile& file, const SampleStore& store, const TimeOfDay& start,
                        const TimeOfDay& end) {
    FileBlocks blocks(file);
    writeContent(blocks, store, start, end);
}

// Follows symbolic links to the file they finally name (which need not exist yet). A loop
// is left to the later operations, which fail on it.
fs::path followLinks(fs::path path) {
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error)) || error) {
            return path;
        }
        fs::path link = fs::read_symlink(path, error);
        if (error) {
            return path;
        }
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return path;
}

// A new, empty file with a name of its own in folder, opened exclusively.
std::pair<fs::path, std::FILE*> createTemporaryFile(const fs::path& folder) {
    // Names need not be unpredictable, only unlikely to be taken: the exclusive open settles
    // every clash.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    std::mt19937_64 random(static_cast<std::uint64_t>(now) ^
                           reinterpret_cast<std::uintptr_t>(&folder));
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, ".kiru-%016llx.tmp",
                      static_cast<unsigned long long>(random()));
        fs::path candidate = folder.empty() ? fs::path(name) : folder / name;
        if (std::FILE* file = openFile(candidate, "wbx")) {
            return {std::move(candidate), file};
        }
        const int code = lastSystemError(deviceErrorCode);
        if (code != existsCode) {
            fail(code);
        }
    }
    fail(existsCode);
}

// Removes the temporary file unless the rename took it away.
class TemporaryFileGuard {
public:
    explicit TemporaryFileGuard(fs::path path) : m_path(std::move(path)) {}
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;
    ~TemporaryFileGuard() {
        if (!m_path.empty()) {
            std::error_code ignored;
            fs::remove(m_path, ignored);
        }
    }
    void release() { m_path.clear(); }

private:
    fs::path m_path;
};

void writeInPlace(const fs::path& target, const SampleStore& store, const TimeOfDay& start,
                  const TimeOfDay& end) {
    std::FILE* file = openFile(target, "wb");
    if (file == nullptr) {
        fail(lastSystemError(deviceErrorCode));
    }
    OutputFile out(file, false); // a device or a pipe: nothing to make durable
    writeContentToFile(out, store, start, end);
    out.finish();
}

void replaceAtomically(const fs::path& target, const fs::file_status& targetStatus,
                       const SampleStore& store, const TimeOfDay& start, const TimeOfDay& end) {
    const bool exists = fs::is_regular_file(targetStatus);
    if (exists) {
        // Writable? Opening to append changes nothing, and fails where truncating would
        // (no write permission, a file another program holds without sharing).
        std::FILE* probe = openFile(target, "ab");
        if (probe == nullptr) {
            fail(lastSystemError(deviceErrorCode));
        }
        std::fclose(probe);
    }
    auto [temporaryPath, file] = createTemporaryFile(target.parent_path());
    TemporaryFileGuard guard(temporaryPath);
    {
        OutputFile out(file, true);
        writeContentToFile(out, store, start, end);
        out.finish();
    }
    std::error_code error;
    if (exists) {
        fs::permissions(temporaryPath, targetStatus.permissions(), fs::perm_options::replace,
                        error);
        if (error) {
            fail(error.value());
        }
    }
    fs::rename(temporaryPath, target, error);
    if (error) {
        fail(error.value());
    }
    guard.release();
}

} // namespace

std::string formatDataFile(const SampleStore& store, const TimeOfDay& start, const TimeOfDay& end) {
    struct StringOutput {
        std::string text;
        std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
        char* block() { return buffer.get(); }
        void commit(std::size_t size) { text.append(buffer.get(), size); }
    } out;
    out.text.reserve(256 + store.storedCount() * 24);
    writeContent(out, store, start, end);
    return std::move(out.text);
}

void writeDataFile(const std::string& path, const SampleStore& store, const TimeOfDay& start,
                   const TimeOfDay& end) {
    if (path.empty()) {
        fail(notFoundCode);
    }
    // The path is taken as UTF-8 (on POSIX its bytes are used unchanged).
    const fs::path target = followLinks(fs::path(std::u8string(path.begin(), path.end())));
    std::error_code error;
    const fs::file_status status = fs::status(target, error);
    switch (status.type()) {
    case fs::file_type::not_found:
    case fs::file_type::regular:
        replaceAtomically(target, status, store, start, end);
        return;
    case fs::file_type::directory:
        fail(isFolderCode);
    case fs::file_type::none:
    case fs::file_type::unknown:
        fail(error ? error.value() : deviceErrorCode);
    default:
        // A device, a pipe or a socket: there is nothing to replace, it is written to.
        writeInPlace(target, store, start, end);
        return;
    }
}

std::string formatDataFileStampLine(const std::string& label, const TimeOfDay& stamp) {
    char line[maxLineLength + 32];
    char* end = appendStampLine(line, label.substr(0, 32), stamp);
    return std::string(line, end);
}

std::string dataFileHeaderLine() {
    return "LP       ;      czas w ms        ;      odleglosc\r\n";
}

void appendDataFileRow(std::string& out, std::size_t rowNumber, std::int32_t sensorTimeMs,
                       std::int32_t distance) {
    char row[maxLineLength];
    char* p = appendUnsigned(row, static_cast<std::uint32_t>(rowNumber));
    p[0] = ';';
    p[1] = ' ';
    p = appendSigned(p + 2, sensorTimeMs);
    *p++ = ';';
    p = appendSigned(p, distance);
    p = appendLineEnd(p);
    out.append(row, p);
}

} // namespace kiru
