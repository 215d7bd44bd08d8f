// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "data_file_reader.h"

#include "utf8_path.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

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

    DataFileContent take() { return std::move(m_content); }
    const DataFileContent& content() const { return m_content; }

private:
    void takeLine(std::string_view line, bool ended);
    void takeHeaderLine(std::string_view line);
    void takeRow(const char* begin, const char* end);
    const char* takeRows(const char* p, const char* end);
    [[noreturn]] void fail(const std::string& reason) const;

    DataFileContent m_content;
    std::size_t m_line = 0;       // lines taken so far; the current one while it is parsed
    std::size_t m_emptyFrom = 0;  // first of the empty lines seen since the last row
    bool m_lineEnded = true;      // whether the current line has a line end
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
    fail("the line is longer than " + std::to_string(blockSize >> 20) +
         " MiB: not a data file");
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
// passes it. Returns where it stopped: end, or the start of a line it leaves to the slow
// path.
const char* Parser::takeRows(const char* p, const char* end) {
    const char* last = end; // just past the last line end
    while (last != p && last[-1] != '\n')
        --last;
    std::vector<std::int32_t>& times = m_content.sensorTimes;
    std::vector<std::int32_t>& distances = m_content.distances;
    std::uint64_t expected = distances.size() + 1;
    while (p != last) {
        std::uint64_t number = 0;
        const char* q = scanUnsigned(p, m_readableEnd, number);
        if (q == nullptr || *q != ';' || number != expected)
            return p;
        ++q;
        while (*q == ' ')
            ++q;
        std::int32_t time;
        std::int32_t distance;
        if ((q = scanInt32(q, m_readableEnd, time)) == nullptr || *q != ';')
            return p;
        ++q;
        while (*q == ' ')
            ++q;
        if ((q = scanInt32(q, m_readableEnd, distance)) == nullptr)
            return p;
        if (*q == '\r')
            ++q;
        if (*q != '\n')
            return p;
        times.push_back(time);
        distances.push_back(distance);
        ++expected;
        ++m_line;
        p = q + 1;
    }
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
        m_content.notes.push_back(m_emptyFrom == m_line
                                      ? "line " + std::to_string(m_line) +
                                            ": an empty line at the end, ignored"
                                      : "lines " + std::to_string(m_emptyFrom) + " to " +
                                            std::to_string(m_line) +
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
        const std::string_view stamp = line.substr(label.size());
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
    std::uint64_t number = 0;
    while (p != end && isDigit(*p) && p - begin < 20) {
        number = number * 10 + static_cast<std::uint64_t>(*p - '0');
        ++p;
    }
    if (p == begin) {
        fail("expected a row \"number; sensor time;distance\" but the line is " +
             quoted(std::string_view(begin, static_cast<std::size_t>(end - begin))));
    }
    if (p == end || *p != ';')
        fail("expected \";\" after the row number");
    if (number != expected) {
        fail("row number " + std::to_string(number) + " where " + std::to_string(expected) +
             " was expected");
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

void Parser::reserveFor(std::uint64_t fileSize, std::uint64_t bytesRead) {
    const std::size_t rows = m_content.distances.size();
    if (rows < 1000 || bytesRead >= fileSize)
        return;
    const double bytesPerRow = static_cast<double>(bytesRead) / static_cast<double>(rows);
    const auto expected = static_cast<std::size_t>(static_cast<double>(fileSize) / bytesPerRow *
                                                   1.02) + 1024;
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

DataFileContent readDataFile(const std::string& path, const RowsRead& rowsRead) {
    const fs::path file = utf8Path(path);
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (status.type() == fs::file_type::not_found)
        throw DataFileReadError(0, "no such file");
    if (status.type() == fs::file_type::directory)
        throw DataFileReadError(0, "this is a folder, not a data file");
    if (error)
        throw DataFileReadError(0, "cannot read it: " + error.message());
    const std::uint64_t fileSize =
        status.type() == fs::file_type::regular ? fs::file_size(file, error) : 0;

    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw DataFileReadError(0, "cannot open it: " +
                                       (errno != 0 ? systemMessage(errno) : "access failed"));
    }
    // Zeroed room after the block lets the fast path read whole words up to its end.
    constexpr std::size_t padding = 16;
    const auto buffer = std::make_unique<char[]>(blockSize + padding);
    Parser parser;
    std::size_t kept = 0;       // the unfinished line at the buffer's start
    std::uint64_t consumed = 0; // bytes of whole lines taken
    bool reserved = false;
    std::size_t handedOver = 0; // rows given to rowsRead
    auto handOver = [&] {
        const DataFileContent& content = parser.content();
        const std::size_t rows = content.rowCount();
        if (rowsRead && rows > handedOver) {
            rowsRead(std::span(content.sensorTimes).subspan(handedOver, rows - handedOver),
                     std::span(content.distances).subspan(handedOver, rows - handedOver));
        }
        handedOver = rows;
    };
    while (true) {
        in.read(buffer.get() + kept, static_cast<std::streamsize>(blockSize - kept));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (in.bad())
            throw DataFileReadError(0, "reading failed: " + systemMessage(errno ? errno : EIO));
        const std::size_t held = kept + got;
        const std::size_t taken = parser.feed(buffer.get(), held, blockSize + padding - held);
        consumed += taken;
        kept = held - taken;
        if (got == 0 || in.eof()) {
            parser.finish(std::string_view(buffer.get() + taken, kept));
            handOver();
            break;
        }
        handOver();
        if (kept == blockSize)
            parser.lineTooLong(std::string_view(buffer.get(), kept));
        std::memmove(buffer.get(), buffer.get() + taken, kept);
        if (!reserved) {
            parser.reserveFor(fileSize, consumed);
            reserved = true;
        }
    }
    return parser.take();
}

} // namespace kiru
