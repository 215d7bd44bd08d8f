// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Reading a data file back: the start and end time, then the sensor time and distance of
// every row, with the line and the reason when the bytes are not a data file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kiru {

struct DataFileContent {
    std::string startTime; // as written: "09:05:03:7"
    std::string endTime;
    std::vector<std::int32_t> sensorTimes; // row i at index i - 1
    std::vector<std::int32_t> distances;
    // What was accepted although the writer never produces it (a missing last line end,
    // empty lines at the end), one sentence each, naming the line.
    std::vector<std::string> notes;

    std::size_t rowCount() const { return distances.size(); }
};

// Bytes that are not a data file, or a file that cannot be read. what() is the whole
// message, "line 7: ..." when a line is at fault.
class DataFileReadError : public std::runtime_error {
public:
    DataFileReadError(std::size_t line, const std::string& reason);
    // The 1-based line at fault; 0 when the fault is not in one line (empty, unreadable).
    std::size_t line() const { return m_line; }
    const std::string& reason() const { return m_reason; }

private:
    std::size_t m_line;
    std::string m_reason;
};

// Parses the bytes of a data file. Lines end with CR LF or LF. Throws DataFileReadError.
DataFileContent parseDataFile(std::string_view bytes);

// Told how far the reading has come: bytes done of the file's size. Called from the
// reading threads, one at a time but not always the same thread.
using ReadProgress = std::function<void(std::uint64_t bytesDone, std::uint64_t bytesTotal)>;

// Reads and parses the file at path (UTF-8; on POSIX its bytes as they are). A large file
// is read in pieces split at line ends and parsed on all processor cores; the result,
// and the line and reason of a fault, are those of parseDataFile. Throws DataFileReadError.
DataFileContent readDataFile(const std::string& path, const ReadProgress& progress = {});

} // namespace kiru
