// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "data_file.h"

#include "file_system.h"
#include "utf8_path.h"

#include <array>
#include <bit>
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

namespace kiru {

namespace fs = std::filesystem;
namespace files = file_system;

std::string dataFileErrorMessage(int systemCode) {
    return files::errorMessage(systemCode);
}

std::string describeFailedSave(const std::string& path, const DataFileError& error) {
    const auto sentence = [](std::string text) {
        return text.empty() || text.back() == '.' ? text : text + '.';
    };
    fs::path shown = utf8Path(path);
    shown.make_preferred();
    std::string text = sentence(error.what()) + "\nCould not save \"" + utf8Name(shown) + "\"";
    // The reason only for the system's own codes: a refusal of the save's own says why.
    const std::string reason = error.what() == files::errorMessage(error.systemCode())
                                   ? files::failureReason(error.systemCode(), utf8Path(path))
                                   : std::string();
    return sentence(reason.empty() ? text : text + ": " + reason);
}

namespace {

// Rows are formatted into one block and written when it is full.
constexpr std::size_t blockSize = std::size_t{256} << 10; // stays in the CPU's cache
// A row is at most "2147483647; -2147483648;-2147483648" and CR LF (37 bytes); the fast
// number formatting may write 3 bytes beyond. Every buffer has this much room past blockSize.
constexpr std::size_t maxLineLength = 64;
constexpr std::size_t bufferSize = blockSize + maxLineLength;

// When this process started, less a margin for file systems (and runtimes) that keep file
// times in whole seconds: a temporary file older than that was left by a save that never
// finished.
const fs::file_time_type processStart = fs::file_time_type::clock::now() - std::chrono::seconds(2);

[[noreturn]] void fail(int systemCode) {
    throw DataFileError(dataFileErrorMessage(systemCode), systemCode);
}

[[noreturn]] void fail(files::Failure failure) {
    fail(files::codeOf(failure));
}

void check(int systemCode) {
    if (systemCode != 0) {
        fail(systemCode);
    }
}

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

// The rows of a save, read in one pass each time pass() is called (a save may need two: one
// to size the file, one to write it).
struct StoreRows {
    const SampleStore& store;
    template <typename Visit> void pass(Visit&& visit) const {
        const auto times = store.sensorTimes();
        const auto distances = store.distances();
        for (std::size_t i = 0; i < times.size(); ++i) {
            visit(times[i], distances[i]);
        }
    }
};

struct StreamedRows {
    DataFileRows& rows;
    template <typename Visit> void pass(Visit&& visit) const {
        rows.rewind();
        std::int32_t sensorTimeMs = 0;
        std::int32_t distance = 0;
        while (rows.next(sensorTimeMs, distance)) {
            visit(sensorTimeMs, distance);
        }
    }
};

// The bytes of the file: start line, end line, header, one row per reading. They
// are formatted into out's blocks: out.block() is the block to fill (blockSize +
// maxLineLength bytes), out.commit(size) hands its first size bytes over.
template <typename Output, typename Rows>
void writeContent(Output& out, const Rows& rows, const TimeOfDay& start, const TimeOfDay& end) {
    char* begin = out.block();
    char* p = begin;
    p = appendStampLine(p, "Start time:", start);
    p = appendStampLine(p, "End time:", end);
    p = appendText(p, "LP       ;      czas w ms        ;      odleglosc");
    p = appendLineEnd(p);

    char* flushMark = begin + blockSize;
    std::uint32_t number = 0;
    rows.pass([&](std::int32_t sensorTimeMs, std::int32_t distance) {
        p = appendUnsigned(p, ++number);
        p[0] = ';';
        p[1] = ' ';
        p = appendSigned(p + 2, sensorTimeMs);
        *p++ = ';';
        p = appendSigned(p, distance);
        p = appendLineEnd(p);
        if (p >= flushMark) {
            out.commit(static_cast<std::size_t>(p - begin));
            begin = p = out.block();
            flushMark = begin + blockSize;
        }
    });
    out.commit(static_cast<std::size_t>(p - begin));
}

// Bytes handed over whole, written with the same care as the rows (writeFileLikeDataFile);
// the stamps are no part of them.
struct WholeBytes {
    std::string_view bytes;
};

// Writes each block as it is full.
class FileBlocks {
public:
    explicit FileBlocks(files::WritableFile& file)
        : m_file(file), m_buffer(std::make_unique_for_overwrite<char[]>(bufferSize)) {}
    char* block() { return m_buffer.get(); }
    void commit(std::size_t size) { check(m_file.write(m_buffer.get(), size)); }

private:
    files::WritableFile& m_file;
    std::unique_ptr<char[]> m_buffer;
};

template <typename Rows>
void writeContentToFile(files::WritableFile& file, const Rows& store, const TimeOfDay& start,
                        const TimeOfDay& end) {
    FileBlocks blocks(file);
    writeContent(blocks, store, start, end);
}

void writeContentToFile(files::WritableFile& file, const WholeBytes& content, const TimeOfDay&,
                        const TimeOfDay&) {
    check(file.write(content.bytes.data(), content.bytes.size()));
}

// The size of the file's bytes, without keeping them.
template <typename Rows>
std::uint64_t contentSize(const Rows& store, const TimeOfDay& start, const TimeOfDay& end) {
    struct Counter {
        std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
        std::uint64_t size = 0;
        char* block() { return buffer.get(); }
        void commit(std::size_t count) { size += count; }
    } counter;
    writeContent(counter, store, start, end);
    return counter.size;
}

std::uint64_t contentSize(const WholeBytes& content, const TimeOfDay&, const TimeOfDay&) {
    return content.bytes.size();
}

constexpr std::string_view temporaryPrefix = ".kiru-";
constexpr std::string_view temporarySuffix = ".tmp";
constexpr std::size_t temporaryDigits = 16;

bool isTemporaryName(const std::string& name) {
    if (name.size() != temporaryPrefix.size() + temporaryDigits + temporarySuffix.size() ||
        !name.starts_with(temporaryPrefix) || !name.ends_with(temporarySuffix)) {
        return false;
    }
    const auto digits = std::string_view(name).substr(temporaryPrefix.size(), temporaryDigits);
    return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

fs::path inFolder(const fs::path& folder, const std::string& name) {
    return folder.empty() ? fs::path(name) : folder / name;
}

// Temporary files that a save which never finished (a crash, a power cut) left in folder:
// this user's, and older than this process, so that no running save loses its own.
void removeStaleTemporaryFiles(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder,
                                   fs::directory_options::skip_permission_denied, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path& path = entries->path();
        if (!isTemporaryName(utf8Name(path.filename()))) {
            continue;
        }
        std::error_code ignored;
        if (!fs::is_regular_file(fs::symlink_status(path, ignored))) {
            continue;
        }
        const auto modified = fs::last_write_time(path, ignored);
        if (!ignored && modified < processStart && files::ownedByThisUser(path)) {
            files::removeQuietly(path);
        }
    }
}

// A new, empty file with a name of its own in folder, only the user may read.
fs::path createTemporaryIn(const fs::path& folder, files::WritableFile& file) {
    // Names need not be unpredictable, only unlikely to be taken: the exclusive creation
    // settles every clash.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    std::mt19937_64 random(static_cast<std::uint64_t>(now) ^
                           reinterpret_cast<std::uintptr_t>(&file));
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, ".kiru-%016llx.tmp",
                      static_cast<unsigned long long>(random()));
        fs::path candidate = inFolder(folder, name);
        const int code = files::createTemporaryFile(candidate, file);
        if (code == 0) {
            return candidate;
        }
        if (code != files::codeOf(files::Failure::Exists)) {
            fail(code);
        }
    }
    fail(files::Failure::Exists);
}

// Removes the temporary file unless the rename took it away.
class TemporaryFileGuard {
public:
    explicit TemporaryFileGuard(fs::path path) : m_path(std::move(path)) {}
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;
    ~TemporaryFileGuard() {
        if (!m_path.empty()) {
            files::removeQuietly(m_path);
        }
    }
    void release() { m_path.clear(); }

private:
    fs::path m_path;
};

[[noreturn]] void failTaken() {
    throw DataFileError("another file has taken its name since the last save; it is left as it "
                        "is",
                        files::codeOf(files::Failure::Exists));
}

// Refuses a target that the claim does not let this save replace.
void checkClaim(const files::Target& target, const SaveClaim& claim) {
    if (claim.replaceOthers || target.kind == files::TargetKind::Missing) {
        return;
    }
    // Where the system names no identity (a Windows device), the name is all there is.
    if (target.identity.known() && target.identity != claim.own) {
        failTaken();
    }
}

// Renames the finished file to the target's name: over the target where it is there (the
// claim allowed that), only to a free name where nothing was there.
int moveInto(const fs::path& from, const files::Target& target, const SaveClaim& claim) {
    if (target.kind != files::TargetKind::Missing || claim.replaceOthers) {
        return files::replaceFile(from, target.path);
    }
    const int code = files::renameToFreeName(from, target.path);
    if (files::isExists(code)) {
        failTaken(); // another program created it meanwhile
    }
    return code;
}

// Writes into the existing file or stream. A regular file first claims the space the new
// content needs, so that a full disk leaves the old content as it was.
template <typename Rows>
void writeInPlace(const files::Target& target, const Rows& store, const TimeOfDay& start,
                  const TimeOfDay& end) {
    files::WritableFile file;
    check(files::openInPlace(target, file));
    if (target.kind == files::TargetKind::Regular) {
        const std::uint64_t size = contentSize(store, start, end);
        check(file.reserve(size));
        writeContentToFile(file, store, start, end);
        check(file.truncate(size));
        check(file.flushToDisk());
    } else {
        writeContentToFile(file, store, start, end);
    }
    check(file.close());
}

// Writes a complete new file beside the target and renames it over the target. Returns
// false, having changed nothing, where the folder takes no new file or no rename but the
// existing file may be written: the caller then writes it in place.
template <typename Rows>
bool replaceAtomically(const files::Target& target, const Rows& store, const TimeOfDay& start,
                       const TimeOfDay& end, const SaveClaim& claim, files::FileIdentity& written) {
    const bool exists = target.kind == files::TargetKind::Regular;
    files::WritableFile file;
    fs::path temporaryPath;
    try {
        temporaryPath = createTemporaryIn(target.path.parent_path(), file);
    } catch (const DataFileError& error) {
        if (exists && files::isPermissionDenied(error.systemCode())) {
            return false;
        }
        throw;
    }
    TemporaryFileGuard guard(temporaryPath);
    writeContentToFile(file, store, start, end);
    check(exists ? file.takeOver(target) : file.applyDefaultMode());
    check(file.flushToDisk());
    check(file.identify(written));
    check(file.close());
    const int code = moveInto(temporaryPath, target, claim);
    if (code != 0) {
        // A sticky folder lets only the file's owner replace it.
        if (exists && files::isPermissionDenied(code)) {
            return false;
        }
        fail(code);
    }
    guard.release();
    return true;
}

files::Target resolve(const std::string& path) {
    if (path.empty()) {
        fail(files::Failure::NotFound);
    }
    // Before anything is created: written to, such a name keeps nothing.
    if (const std::string refusal = files::deviceNameRefusal(path); !refusal.empty()) {
        throw DataFileError(refusal, files::codeOf(files::Failure::NotAFile));
    }
    fs::path name;
    check(files::pathFromUtf8(path, name));
    files::Target target;
    check(files::resolveTarget(name, target));
    switch (target.kind) {
    case files::TargetKind::Folder:
        fail(files::Failure::IsFolder);
    case files::TargetKind::Other:
        fail(files::Failure::NotAFile);
    default:
        return target;
    }
}

template <typename Rows>
files::FileIdentity save(const std::string& path, const Rows& rows, const TimeOfDay& start,
                         const TimeOfDay& end, const SaveClaim& claim) {
    const files::Target target = resolve(path);
    checkClaim(target, claim);
    if (target.kind == files::TargetKind::Stream) {
        writeInPlace(target, rows, start, end);
        return target.identity;
    }
    removeStaleTemporaryFiles(target.path.parent_path());
    if (target.kind == files::TargetKind::Regular) {
        // The folder may take the new file, but the user must have the right to the old one.
        check(files::checkWritable(target));
        if (target.hardLinked) {
            writeInPlace(target, rows, start, end); // its other names see the new content
            return target.identity;
        }
    }
    files::FileIdentity written;
    if (!replaceAtomically(target, rows, start, end, claim, written)) {
        writeInPlace(target, rows, start, end);
        return target.identity;
    }
    return written;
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
    writeContent(out, StoreRows{store}, start, end);
    return std::move(out.text);
}

void writeDataFile(const std::string& path, const SampleStore& store, const TimeOfDay& start,
                   const TimeOfDay& end) {
    save(path, StoreRows{store}, start, end, SaveClaim{});
}

file_system::FileIdentity writeDataFile(const std::string& path, const SampleStore& store,
                                        const TimeOfDay& start, const TimeOfDay& end,
                                        const SaveClaim& claim) {
    return save(path, StoreRows{store}, start, end, claim);
}

file_system::FileIdentity writeDataFile(const std::string& path, DataFileRows& rows,
                                        const TimeOfDay& start, const TimeOfDay& end,
                                        const SaveClaim& claim) {
    return save(path, StreamedRows{rows}, start, end, claim);
}

std::optional<file_system::FileIdentity>
renameIntoDataFile(const std::string& finished, const std::string& path, const SaveClaim& claim) {
    const files::Target target = resolve(path);
    checkClaim(target, claim);
    if (target.kind == files::TargetKind::Stream || target.hardLinked) {
        return std::nullopt; // written to, never replaced
    }
    // A save by renaming clears away what interrupted saves left, as every other save does.
    removeStaleTemporaryFiles(target.path.parent_path());
    fs::path from;
    check(files::pathFromUtf8(finished, from));
    files::Target source;
    check(files::resolveTarget(from, source));
    if (source.kind != files::TargetKind::Regular) {
        return std::nullopt;
    }
    if (target.kind == files::TargetKind::Regular) {
        check(files::checkWritable(target));
        files::WritableFile file;
        check(files::openInPlace(source, file));
        check(file.takeOver(target));
        check(file.close());
    }
    const int code = moveInto(source.path, target, claim);
    if (code != 0) {
        // Another file system, or a sticky folder where only the owner may replace the file:
        // the caller writes the file as any save does.
        return std::nullopt;
    }
    return source.identity;
}

void writeFileLikeDataFile(const std::string& path, std::string_view bytes) {
    save(path, WholeBytes{bytes}, TimeOfDay{}, TimeOfDay{}, SaveClaim{});
}

DataFileTarget checkDataFileTarget(const std::string& path, file_system::FileIdentity* identity) {
    const files::Target target = resolve(path);
    if (identity != nullptr) {
        *identity = target.identity;
    }
    switch (target.kind) {
    case files::TargetKind::Stream:
        return DataFileTarget::Stream;
    case files::TargetKind::Regular:
        check(files::checkWritable(target));
        return DataFileTarget::ExistingFile;
    default: {
        files::WritableFile file;
        const fs::path probe = createTemporaryIn(target.path.parent_path(), file);
        file.close();
        files::removeQuietly(probe);
        return DataFileTarget::NewFile;
    }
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
