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

// The message for a system error code of a failed file operation.
std::string dataFileErrorMessage(int systemCode);

// Writes the file at path. The new content replaces an existing file only once it is
// completely written and flushed; on failure the old file is left as it was. Throws
// DataFileError.
void writeDataFile(const std::string& path, const SampleStore& store, const TimeOfDay& start,
                   const TimeOfDay& end);

} // namespace kiru
