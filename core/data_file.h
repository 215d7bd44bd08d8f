// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The semicolon-separated data file: start line, end line, header, one row per reading.

#include "sample_store.h"
#include "time_stamp.h"

#include <stdexcept>
#include <string>

namespace kiru {

// A failed save. The message is the text shown to the user ("Disk Full", "Access denied", ...).
class DataFileError : public std::runtime_error {
public:
    DataFileError(const std::string& message, int systemCode)
        : std::runtime_error(message), m_systemCode(systemCode) {}
    int systemCode() const { return m_systemCode; }

private:
    int m_systemCode;
};

// The message for a system error code of a failed file operation (errno on POSIX, the
// system error code on Windows), as the user is shown it.
std::string dataFileErrorMessage(int systemCode);

// The bytes of the data file for the readings in the store: CR LF line ends,
// the start line, the end line, the 49-character header, rows "i; time;distance".
std::string formatDataFile(const SampleStore& store, const TimeOfDay& start, const TimeOfDay& end);

// Writes the file at path (taken as UTF-8; on POSIX its bytes as they are). The new content
// replaces an existing file only once it is completely written and flushed to the disk (a
// temporary file in the same folder is renamed over it); on failure the old file is left as it was
// and no temporary file remains. A symbolic link is followed; an existing file keeps its permission
// bits; a target that is not a regular file (a device, a FIFO) is written in place. Throws
// DataFileError.
void writeDataFile(const std::string& path, const SampleStore& store, const TimeOfDay& start,
                   const TimeOfDay& end);

// The pieces of the same layout, for writers that add rows as they come (the session
// journal): the "Start time:" or "End time:" line, the header line, and one row, each with
// its CR LF.
std::string formatDataFileStampLine(const std::string& label, const TimeOfDay& stamp);
std::string dataFileHeaderLine();
void appendDataFileRow(std::string& out, std::size_t rowNumber, std::int32_t sensorTimeMs,
                       std::int32_t distance);

} // namespace kiru
