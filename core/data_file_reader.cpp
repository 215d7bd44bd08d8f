// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "data_file_reader.h"

#include "core/memory_hint.h"
#include "utf8_path.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace kiru {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view startLabel = "Start time:";
constexpr std::string_view endLabel = "End time:";
constexpr std::string_view columnHeader = "LP       ;      czas w ms        ;      odleglosc";
constexpr std::size_t headerLines = 3;

// Files are read in blocks of this size; a line must fit in one.
constexpr std::size_t blockSize = std::size_t{8} << 20;

// A piece of the file's text as it can be shown in a message: printable ASCII as it is,
// every other byte as \xNN, cut after 40 bytes.
std::string quoted(std::string_view text) {
    constexpr std::size_t shownBytes = 40;
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < shownBytes; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
        } else {
            static constexpr char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    out += text.size() > shownBytes ? "\"..." : "\"";
    return out;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// "hours:minutes:seconds:hundredths", each a run of digits.
bool isStamp(std::string_view text) {
    std::size_t fields = 0;
    std::size_t i = 0;
    while (true) {
        const std::size_t start = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        if (i == start || i - start > 5)
            return false;
        ++fields;
        if (i == text.size())
            return fields == 4;
        if (text[i] != ':' || fields == 4)
            return false;
        ++i;
    }
}

// Parses a signed 32-bit decimal number at p (before end): an optional "-" and 1 to 10
// digits. Returns the position after it, or nullptr when there is no number or it does
// not fit.
const char* parseInt32(const char* p, const char* end, std::int32_t& value) {
    bool negative = false;
    if (p != end && *p == '-') {
        negative = true;
        ++p;
    }
    const char* digits = p;
    std::int64_t magnitude = 0;
    while (p != end && isDigit(*p) && p - digits < 11) {
        magnitude = magnitude * 10 + (*p - '0');
        ++p;
    }
    if (p == digits || p - digits > 10)
        return nullptr;
    const std::int64_t limit = negative ? std::int64_t{2147483648} : std::int64_t{2147483647};
    if (magnitude > limit)
        return nullptr;
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return p;
}

// The fast path reads numbers eight digits at a time. A block of 8 bytes is taken as one
// 64-bit word, the first byte lowest (little-endian machines; others scan byte by byte).
constexpr bool wordDigits = std::endian::native == std::endian::little;
constexpr std::uint64_t eachByte(std::uint8_t byte) {
    return 0x0101010101010101u * byte;
}

std::uint64_t load8(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// How many of the word's bytes, from the first on, are digits (0 to 8). A byte passes when
// its high nibble is 3 before and after adding 6 ('0' to '9'). A carry out of a byte only
// happens for a byte above 0xF9, and only disturbs the bytes after that non-digit.
inline unsigned leadingDigits(std::uint64_t word) {
    const std::uint64_t high = eachByte(0xF0);
    const std::uint64_t threes = eachByte(0x30);
    const std::uint64_t other =
        ((word & high) ^ threes) | (((word + eachByte(0x06)) & high) ^ threes);
    return other == 0 ? 8u : static_cast<unsigned>(std::countr_zero(other)) / 8u;
}

// The value of the first count (1 to 8) digits of the word: they are moved to the top, the
// bytes below become leading zeros, and three multiplications join them pairwise.
inline std::uint64_t digitsValue(std::uint64_t word, unsigned count) {
    word = (word << (8 * (8 - count))) & eachByte(0x0F);
    word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFu;
    word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFu;
    return (word * 10000 + (word >> 32)) & 0xFFFFFFFFu;
}

constexpr std::array<std::uint64_t, 9> powersOfTen = {
    1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000};

// The digits at p, at most 16, with 16 bytes from p readable. Returns the position after
// them (p when there is none), or nullptr for more than 16.
inline const char* wordUnsigned(const char* p, std::uint64_t& value) {
    const std::uint64_t first = load8(p);
    const unsigned count = leadingDigits(first);
    if (count < 8) {
        value = count == 0 ? 0 : digitsValue(first, count);
        return p + count;
    }
    const std::uint64_t second = load8(p + 8);
    const unsigned more = leadingDigits(second);
    if (more == 8)
        return nullptr;
    value = digitsValue(first, 8) * powersOfTen[more] + (more == 0 ? 0 : digitsValue(second, more));
    return p + 8 + more;
}

// The same byte by byte; stops at the first byte that is not a digit, which the caller
// guarantees to come before the buffer's end.
const char* byteUnsigned(const char* p, std::uint64_t& value) {
    const char* start = p;
    std::uint64_t number = 0;
    while (isDigit(*p))
        number = number * 10 + static_cast<std::uint64_t>(*p++ - '0');
    value = number;
    return p - start > 16 ? nullptr : p;
}

// Digits at p, word-wise when 16 bytes are readable before readableEnd.
inline const char* scanUnsigned(const char* p, const char* readableEnd, std::uint64_t& value) {
    if (wordDigits && readableEnd - p >= 16)
        return wordUnsigned(p, value);
    return byteUnsigned(p, value);
}

// A signed 32-bit number for the fast path: an optional "-" and 1 to 10 digits.
inline const char* scanInt32(const char* p, const char* readableEnd, std::int32_t& value) {
    const bool negative = *p == '-';
    p += negative;
    std::uint64_t magnitude = 0;
    const char* end = scanUnsigned(p, readableEnd, magnitude);
    if (end == nullptr || end == p || end - p > 10 ||
        magnitude > 2147483647u + std::uint64_t{negative})
        return nullptr;
    value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                               : static_cast<std::int64_t>(magnitude));
    return end;
}

const char* skipSpaces(const char* p, const char* end) {
    while (p != end && *p == ' ')
        ++p;
    return p;
}

class Parser {
public:
    // Takes the complete lines at the start of the bytes; returns how many bytes they
    // hold (the rest is an unfinished line). padding: how many bytes after them may be
    // read (never used).
    std::size_t feed(const char* data, std::size_t size, std::size_t padding = 0);
    // The bytes after the last line end, then the end of the file.
    void finish(std::string_view rest);
    // The unfinished line filled a whole block.
    [[noreturn]] void lineTooLong(std::string_view start);
    // Rows so far and the bytes they took, for reserving room for the rest.
    void reserveFor(std::uint64_t fileSize, std::uint64_t bytesRead);

    // Rows that were parsed elsewhere by the fast path and follow the rows so far; the
    // header lines must have been taken.
    void appendRows(const std::vector<std::int32_t>& times,
                    const std::vector<std::int32_t>& distances);
    bool headerTaken() const { return m_line >= headerLines && m_emptyFrom == 0; }

    DataFileContent take() { return std::move(m_content); }
    DataFileContent& content() { return m_content; }

private:
    void takeLine(std::string_view line, bool ended);
    void takeHeaderLine(std::string_view line);
    void takeRow(const char* begin, const char* end);
    const char* takeRows(const char* p, const char* end);
    [[noreturn]] void fail(const std::string& reason) const;

    DataFileContent m_content;
    std::size_t m_line = 0;              // lines taken so far; the current one while it is parsed
    std::size_t m_emptyFrom = 0;         // first of the empty lines seen since the last row
    bool m_lineEnded = true;             // whether the current line has a line end
    const char* m_readableEnd = nullptr; // of the bytes being fed
};

void Parser::fail(const std::string& reason) const {
    if (!m_lineEnded)
        throw DataFileReadError(m_line, reason + " (the file ends in this line: it looks cut off)");
    throw DataFileReadError(m_line, reason);
}

void Parser::lineTooLong(std::string_view start) {
    ++m_line;
    if (m_line <= headerLines)
        takeHeaderLine(start.substr(0, 64)); // names the fault when the start is foreign
    fail("the line is longer than " + std::to_string(blockSize >> 20) + " MiB: not a data file");
}

std::size_t Parser::feed(const char* data, std::size_t size, std::size_t padding) {
    const char* const end = data + size;
    m_readableEnd = end + padding;
    const char* p = data;
    while (p != end) {
        if (m_line >= headerLines && m_emptyFrom == 0) {
            p = takeRows(p, end);
            if (p == end)
                break;
        }
        // The slow path, a line at a time: the lines before the rows, empty lines, and
        // rows that the fast path left because they are unusual or wrong.
        const auto* newline = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (newline == nullptr)
            break;
        const char* lineEnd = newline;
        if (lineEnd != p && lineEnd[-1] == '\r')
            --lineEnd;
        takeLine(std::string_view(p, static_cast<std::size_t>(lineEnd - p)), true);
        p = newline + 1;
    }
    return static_cast<std::size_t>(p - data);
}

// The fast path for the rows as the writer writes them, "i; time;distance" and CR LF (or
// LF), with no look at the bytes beyond what a row needs. Every scan stops at a byte that
// is not a digit or a space, and the last line end before end is such a byte, so no scan
// passes it; readableEnd: up to where whole words may be loaded. The first row must carry
// the number expected. Returns where it stopped: end, or the start of a line it leaves to
// the slow path.
const char* takeFastRows(const char* p, const char* end, const char* readableEnd,
                         std::uint64_t expected, std::vector<std::int32_t>& times,
                         std::vector<std::int32_t>& distances) {
    const char* last = end; // just past the last line end
    while (last != p && last[-1] != '\n')
        --last;
    while (p != last) {
        std::uint64_t number = 0;
        const char* q = scanUnsigned(p, readableEnd, number);
        if (q == nullptr || *q != ';' || number != expected)
            return p;
        ++q;
        while (*q == ' ')
            ++q;
        std::int32_t time;
        std::int32_t distance;
        if ((q = scanInt32(q, readableEnd, time)) == nullptr || *q != ';')
            return p;
        ++q;
        while (*q == ' ')
            ++q;
        if ((q = scanInt32(q, readableEnd, distance)) == nullptr)
            return p;
        if (*q == '\r')
            ++q;
        if (*q != '\n')
            return p;
        times.push_back(time);
        distances.push_back(distance);
        ++expected;
        p = q + 1;
    }
    return p;
}

const char* Parser::takeRows(const char* p, const char* end) {
    const std::size_t before = m_content.rowCount();
    p = takeFastRows(p, end, m_readableEnd, before + 1, m_content.sensorTimes, m_content.distances);
    m_line += m_content.rowCount() - before;
    return p;
}

void Parser::finish(std::string_view rest) {
    if (!rest.empty()) {
        if (rest.back() == '\r')
            rest.remove_suffix(1);
        takeLine(rest, false);
        m_content.notes.push_back("line " + std::to_string(m_line) +
                                  ": the last line has no line end; the file may have been "
                                  "cut off after it");
    }
    if (m_line == 0)
        throw DataFileReadError(0, "the file is empty");
    if (m_line < headerLines) {
        const char* missing = m_line == 1 ? "the \"End time:\" line" : "the column header";
        throw DataFileReadError(m_line + 1, std::string("the file ends before ") + missing +
                                                " (it looks cut off)");
    }
    if (m_emptyFrom != 0) {
        m_content.notes.push_back(
            m_emptyFrom == m_line
                ? "line " + std::to_string(m_line) + ": an empty line at the end, ignored"
                : "lines " + std::to_string(m_emptyFrom) + " to " + std::to_string(m_line) +
                      ": empty lines at the end, ignored");
    }
}

void Parser::takeLine(std::string_view line, bool ended) {
    ++m_line;
    m_lineEnded = ended;
    if (m_line <= headerLines) {
        takeHeaderLine(line);
        return;
    }
    if (line.empty()) {
        if (m_emptyFrom == 0)
            m_emptyFrom = m_line;
        return;
    }
    if (m_emptyFrom != 0) {
        const std::size_t row = m_line;
        m_line = m_emptyFrom;
        m_lineEnded = true;
        fail("an empty line among the rows (line " + std::to_string(row) + " holds a row again)");
    }
    takeRow(line.data(), line.data() + line.size());
}

void Parser::takeHeaderLine(std::string_view line) {
    if (m_line == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
        line.remove_prefix(3); // a byte-order mark that an editor added
    switch (m_line) {
    case 1:
    case 2: {
        const std::string_view label = m_line == 1 ? startLabel : endLabel;
        if (line.substr(0, label.size()) != label) {
            fail(std::string("not a data file: the line should begin with \"") +
                 std::string(label) + "\" but is " + quoted(line));
        }
        std::string_view stamp = line.substr(label.size());
        if (m_line == 2) {
            // A session journal leaves its end line blank, as wide as the longest stamp,
            // until the session ends, and pads a shorter stamp with spaces.
            const std::size_t padded = stamp.size();
            while (!stamp.empty() && stamp.back() == ' ')
                stamp.remove_suffix(1);
            if (stamp.empty()) {
                m_content.endTime.clear();
                m_content.notes.push_back(
                    "line 2: the end time is blank: the recording was not ended (a journal "
                    "of a session that was cut off)");
                return;
            }
            if (stamp.size() != padded)
                m_content.notes.push_back("line 2: spaces after the end time, ignored");
        }
        if (!isStamp(stamp)) {
            fail(std::string(m_line == 1 ? "the start" : "the end") + " time " + quoted(stamp) +
                 " is not hours:minutes:seconds:hundredths");
        }
        (m_line == 1 ? m_content.startTime : m_content.endTime) = std::string(stamp);
        return;
    }
    default:
        if (line != columnHeader) {
            fail("not a data file: expected the column header \"" + std::string(columnHeader) +
                 "\" but the line is " + quoted(line));
        }
        return;
    }
}

// One row: "i; time;distance", i counting from 1.
void Parser::takeRow(const char* begin, const char* end) {
    const std::uint64_t expected = m_content.distances.size() + 1;
    const char* p = begin;
    // At most 19 digits are counted, which never overflow 64 bits; a longer number is
    // named as it stands and can never be the one expected.
    constexpr std::ptrdiff_t countedDigits = 19;
    std::uint64_t number = 0;
    while (p != end && isDigit(*p)) {
        if (p - begin < countedDigits)
            number = number * 10 + static_cast<std::uint64_t>(*p - '0');
        ++p;
    }
    if (p == begin) {
        fail("expected a row \"number; sensor time;distance\" but the line is " +
             quoted(std::string_view(begin, static_cast<std::size_t>(end - begin))));
    }
    if (p == end || *p != ';')
        fail("expected \";\" after the row number");
    if (p - begin > countedDigits || number != expected) {
        const std::string_view digits(begin, static_cast<std::size_t>(p - begin));
        fail("row number " + (digits.size() <= 24 ? std::string(digits) : quoted(digits)) +
             " where " + std::to_string(expected) + " was expected");
    }
    std::int32_t time = 0;
    p = parseInt32(skipSpaces(p + 1, end), end, time);
    if (p == nullptr)
        fail("the sensor time is not a whole number of 32 bits");
    if (p == end || *p != ';')
        fail("expected \";\" after the sensor time");
    std::int32_t distance = 0;
    p = parseInt32(skipSpaces(p + 1, end), end, distance);
    if (p == nullptr)
        fail("the distance is not a whole number of 32 bits");
    p = skipSpaces(p, end);
    if (p != end) {
        fail("unexpected text after the distance: " +
             quoted(std::string_view(p, static_cast<std::size_t>(end - p))));
    }
    m_content.sensorTimes.push_back(time);
    m_content.distances.push_back(distance);
}

void Parser::appendRows(const std::vector<std::int32_t>& times,
                        const std::vector<std::int32_t>& distances) {
    m_content.sensorTimes.insert(m_content.sensorTimes.end(), times.begin(), times.end());
    m_content.distances.insert(m_content.distances.end(), distances.begin(), distances.end());
    m_line += distances.size();
}

void Parser::reserveFor(std::uint64_t fileSize, std::uint64_t bytesRead) {
    const std::size_t rows = m_content.distances.size();
    if (rows < 1000 || bytesRead >= fileSize)
        return;
    const double bytesPerRow = static_cast<double>(bytesRead) / static_cast<double>(rows);
    const auto expected =
        static_cast<std::size_t>(static_cast<double>(fileSize) / bytesPerRow * 1.02) + 1024;
    m_content.sensorTimes.reserve(expected);
    m_content.distances.reserve(expected);
}

std::string systemMessage(int code) {
    return std::generic_category().message(code);
}

} // namespace

DataFileReadError::DataFileReadError(std::size_t line, const std::string& reason)
    : std::runtime_error(line == 0 ? reason : "line " + std::to_string(line) + ": " + reason),
      m_line(line), m_reason(reason) {}

DataFileContent parseDataFile(std::string_view bytes) {
    Parser parser;
    const std::size_t taken = parser.feed(bytes.data(), bytes.size());
    parser.finish(bytes.substr(taken));
    return parser.take();
}

namespace {

// Zeroed room after the bytes of a buffer lets the fast path read whole words up to its end.
constexpr std::size_t padding = 16;

std::ifstream openForReading(const fs::path& file) {
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw DataFileReadError(0, "cannot open it: " +
                                       (errno != 0 ? systemMessage(errno) : "access failed"));
    }
    return in;
}

// Reads up to size bytes; fewer only at the end of the file.
std::size_t readSome(std::ifstream& in, char* into, std::size_t size) {
    in.read(into, static_cast<std::streamsize>(size));
    if (in.bad())
        throw DataFileReadError(0, "reading failed: " + systemMessage(errno ? errno : EIO));
    return static_cast<std::size_t>(in.gcount());
}

// Feeds the parser from the stream's position to the end of the file, block by block.
void readToTheEnd(std::ifstream& in, Parser& parser, std::uint64_t fileSize, std::uint64_t position,
                  const ReadProgress& progress) {
    const auto buffer = std::make_unique_for_overwrite<char[]>(blockSize + padding);
    std::size_t kept = 0; // the unfinished line at the buffer's start
    bool reserved = parser.content().rowCount() > 0;
    while (true) {
        const std::size_t got = readSome(in, buffer.get() + kept, blockSize - kept);
        std::memset(buffer.get() + kept + got, 0, padding);
        const std::size_t held = kept + got;
        const std::size_t taken = parser.feed(buffer.get(), held, padding);
        position += taken;
        kept = held - taken;
        if (progress)
            progress(std::min(position, fileSize), fileSize);
        if (got == 0 || in.eof()) {
            parser.finish(std::string_view(buffer.get() + taken, kept));
            return;
        }
        if (kept == blockSize)
            parser.lineTooLong(std::string_view(buffer.get(), kept));
        std::memmove(buffer.get(), buffer.get() + taken, kept);
        if (!reserved) {
            parser.reserveFor(fileSize, position);
            reserved = true;
        }
    }
}

// Room for count values that are about to be written, in large pages where there are.
void reserveLarge(std::vector<std::int32_t>& values, std::size_t count) {
    values.reserve(count);
    memory_hint::preferLargePages(values.data(), values.capacity() * sizeof(std::int32_t));
}

// A stretch of the rows, parsed on a thread of its own: the lines that begin at offsets
// [begin, end) of the file.
struct Piece {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    // Every line of the piece is a row as the writer writes it, numbered on from the first.
    bool clean = false;
    std::uint64_t firstNumber = 0;
    std::uint64_t linesEnd = 0; // just past the last line of the piece; 0 when it has none
    std::vector<std::int32_t> sensorTimes;
    std::vector<std::int32_t> distances;
};

// Beyond its end a piece reads this much for the rest of its last line; a longer line is
// no row the fast path takes.
constexpr std::size_t pieceOverlap = 4096;

// Parses the piece with the fast path alone. Anything unusual leaves it unclean, and the
// caller reads it again line by line, with the reader's exact checks and messages.
void parsePiece(const fs::path& file, Piece& piece, std::vector<char>& buffer) {
    std::ifstream in(file, std::ios::binary);
    // From the byte before the piece, to see whether a line starts at its beginning.
    const std::size_t wanted = static_cast<std::size_t>(piece.end - piece.begin) + 1 + pieceOverlap;
    // The thread's buffer, used again for each of its pieces: fresh memory costs a page
    // fault per page.
    if (buffer.size() < wanted + padding)
        buffer.resize(wanted + padding);
    if (!in.seekg(static_cast<std::streamoff>(piece.begin - 1)))
        return;
    in.read(buffer.data(), static_cast<std::streamsize>(wanted));
    if (in.bad())
        return;
    const auto got = static_cast<std::size_t>(in.gcount());
    std::memset(buffer.data() + got, 0, padding);
    const char* const data = buffer.data();
    const char* const dataEnd = data + got;
    const char* const ownEnd = data + std::min<std::size_t>(got, wanted - pieceOverlap);
    // The first line that starts in the piece.
    const char* p =
        static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(ownEnd - data)));
    if (p == nullptr || p + 1 >= ownEnd) {
        // No line starts here. (Had rows gone missing, as when the file shrank, the next
        // piece's numbers would not go on.)
        piece.clean = true;
        return;
    }
    ++p;
    // The end of the last line that starts in the piece.
    const auto* lastEnd = static_cast<const char*>(
        std::memchr(ownEnd - 1, '\n', static_cast<std::size_t>(dataEnd - (ownEnd - 1))));
    if (lastEnd == nullptr)
        return; // a long or unfinished last line
    const char* const limit = lastEnd + 1;
    std::uint64_t first = 0;
    if (scanUnsigned(p, dataEnd + padding, first) == nullptr)
        return;
    const std::size_t estimate = static_cast<std::size_t>(limit - p) / 16 + 16;
    reserveLarge(piece.sensorTimes, estimate);
    reserveLarge(piece.distances, estimate);
    const char* stop =
        takeFastRows(p, limit, dataEnd + padding, first, piece.sensorTimes, piece.distances);
    piece.firstNumber = first;
    piece.linesEnd = piece.begin - 1 + static_cast<std::uint64_t>(limit - data);
    piece.clean = stop == limit;
}

// Files from this size on are parsed on all cores.
constexpr std::uint64_t parallelFrom = std::uint64_t{1} << 20;
constexpr std::uint64_t pieceSize = std::uint64_t{4} << 20;

unsigned readingThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, 16u);
}

// Parses the rows from offset rowsStart on in pieces on all cores, then joins them in
// order. From the first piece that is not clean on, the parser reads the rest itself.
void readInPieces(const fs::path& file, std::ifstream& in, Parser& parser, std::uint64_t fileSize,
                  std::uint64_t rowsStart, unsigned threads, const ReadProgress& progress) {
    const std::uint64_t rowBytes = fileSize - rowsStart;
    const std::uint64_t count =
        std::max<std::uint64_t>(threads, (rowBytes + pieceSize - 1) / pieceSize);
    std::vector<Piece> pieces(static_cast<std::size_t>(count));
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        pieces[k].begin = rowsStart + rowBytes * k / count;
        pieces[k].end = rowsStart + rowBytes * (k + 1) / count;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> bytesDone{rowsStart};
    std::mutex failureMutex;
    std::exception_ptr failure;
    std::mutex progressMutex;
    auto work = [&] {
        try {
            std::vector<char> buffer;
            for (std::size_t k; (k = next.fetch_add(1)) < pieces.size();) {
                parsePiece(file, pieces[k], buffer);
                const std::uint64_t done = bytesDone.fetch_add(pieces[k].end - pieces[k].begin) +
                                           (pieces[k].end - pieces[k].begin);
                if (progress) {
                    std::lock_guard lock(progressMutex);
                    progress(done, fileSize);
                }
            }
        } catch (...) {
            std::lock_guard lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
            next = pieces.size();
        }
    };
    {
        std::vector<std::jthread> helpers;
        try {
            for (unsigned t = 1; t < threads && t < pieces.size(); ++t)
                helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // No more threads to be had: the ones started and this one do the rest.
        }
        work();
    }
    if (failure)
        std::rethrow_exception(failure);

    // The clean pieces in front, as long as their numbers go on.
    std::uint64_t rows = 0;
    std::size_t joined = 0;
    for (; joined < pieces.size(); ++joined) {
        const Piece& piece = pieces[joined];
        if (!piece.clean || (!piece.distances.empty() && piece.firstNumber != rows + 1))
            break;
        rows += piece.distances.size();
    }
    DataFileContent& content = parser.content();
    reserveLarge(content.sensorTimes, static_cast<std::size_t>(rows));
    reserveLarge(content.distances, static_cast<std::size_t>(rows));
    std::uint64_t resumeAt = rowsStart;
    for (std::size_t k = 0; k < joined; ++k) {
        Piece& piece = pieces[k];
        parser.appendRows(piece.sensorTimes, piece.distances);
        if (piece.linesEnd != 0)
            resumeAt = piece.linesEnd;
        piece = Piece{}; // its memory back at once
        // The pieces were filled on the reading threads, amid their heaps: their pages go
        // back to the system only when asked, and the rows would be held twice meanwhile.
        memory_hint::returnFreedMemory();
    }
    pieces.clear();
    // The rest: what the pieces left, and anything written since the size was taken.
    in.clear();
    if (!in.seekg(static_cast<std::streamoff>(resumeAt)))
        throw DataFileReadError(0, "reading failed: " + systemMessage(errno ? errno : EIO));
    readToTheEnd(in, parser, fileSize, resumeAt, progress);
}

} // namespace

DataFileContent readDataFile(const std::string& path, const ReadProgress& progress) {
    const fs::path file = utf8Path(path);
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (status.type() == fs::file_type::not_found)
        throw DataFileReadError(0, "no such file");
    if (status.type() == fs::file_type::directory)
        throw DataFileReadError(0, "this is a folder, not a data file");
    if (error)
        throw DataFileReadError(0, "cannot read it: " + error.message());
    // Told before the file is opened: opening a FIFO waits for a writer, and a device such as
    // /dev/zero never ends.
    switch (status.type()) {
    case fs::file_type::fifo:
        throw DataFileReadError(0, "this is a named pipe (FIFO), not a regular file");
    case fs::file_type::character:
    case fs::file_type::block:
        throw DataFileReadError(0, "this is a device, not a regular file");
    case fs::file_type::socket:
        throw DataFileReadError(0, "this is a socket, not a regular file");
    case fs::file_type::regular:
        break;
    default:
        throw DataFileReadError(0, "this is not a regular file");
    }
    const std::uint64_t fileSize =
        status.type() == fs::file_type::regular ? fs::file_size(file, error) : 0;

    std::ifstream in = openForReading(file);
    Parser parser;
    const unsigned threads = readingThreads();
    if (fileSize < parallelFrom || threads == 1) {
        readToTheEnd(in, parser, fileSize, 0, progress);
        return parser.take();
    }
    // The three lines before the rows, from the head of the file.
    constexpr std::size_t headSize = 64 << 10;
    const auto head = std::make_unique<char[]>(headSize + padding);
    const std::size_t got = readSome(in, head.get(), headSize);
    std::size_t headerBytes = 0;
    for (std::size_t line = 0; line < headerLines && headerBytes < got; ++line) {
        const auto* newline = static_cast<const char*>(
            std::memchr(head.get() + headerBytes, '\n', got - headerBytes));
        headerBytes = newline == nullptr ? got : static_cast<std::size_t>(newline - head.get()) + 1;
    }
    std::size_t taken = 0;
    if (headerBytes < got) {
        try {
            taken = parser.feed(head.get(), headerBytes, got - headerBytes);
        } catch (const DataFileReadError&) {
            taken = 0; // told again below, by the reading from the start
        }
    }
    if (taken == 0 || !parser.headerTaken()) {
        // Not a data file's head, or an unusual one: read it line by line from the start.
        parser = Parser{};
        in.clear();
        in.seekg(0);
        readToTheEnd(in, parser, fileSize, 0, progress);
        return parser.take();
    }
    readInPieces(file, in, parser, fileSize, taken, threads, progress);
    return parser.take();
}

} // namespace kiru
