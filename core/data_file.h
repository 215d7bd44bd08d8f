// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The semicolon-separated data file: start line, end line, header, one row per reading.

#include "file_system.h"
#include "sample_store.h"
#include "time_stamp.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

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

// What the user is shown of a save to path that failed with error: its message (the short
// "Invalid filename", "Access denied", ... kept first), then the path and the true reason
// where the system's code leaves it open: `Invalid filename.` / `Could not save
// "/proc/kiru_data.csv": the folder "/proc" is not a place for files: ...`. Ends with a
// full stop.
std::string describeFailedSave(const std::string& path, const DataFileError& error);

// The bytes of the data file for the readings in the store: CR LF line ends,
// the start line, the end line, the 49-character header, rows "i; time;distance".
std::string formatDataFile(const SampleStore& store, const TimeOfDay& start, const TimeOfDay& end);

// Writes the file at path (taken as UTF-8; on POSIX its bytes as they are, valid UTF-8 or not).
// Throws DataFileError.
//
// The new content replaces an existing file only once it is completely written and flushed to
// the disk: a temporary file in the same folder, readable by the user alone while it fills, takes
// the old file's owner, group and permission bits and is renamed over it, and the folder is
// flushed too. On failure the old file is left as it was and no temporary file remains. Temporary
// files of this user that an interrupted save left in the folder (older than this process) are
// removed.
//
// An existing file is written in place instead, its space claimed first, where it has more than
// one name (a hard link) or where the user may write it but not the folder. A FIFO or a
// character device is written in place, never waiting for a reader that is not there or does not
// read. A symbolic link is followed only where the system would follow it when opening the name:
// not a link of another user in a sticky, world-writable folder such as /tmp ("Access denied").
// Block devices, sockets and folders are never written. On Windows a name that the system takes
// for a device ("NUL", "COM7.csv", "aux.txt", "\\.\COM7") is refused before anything is
// written, with a message that names it (file_system::deviceNameRefusal).
void writeDataFile(const std::string& path, const SampleStore& store, const TimeOfDay& start,
                   const TimeOfDay& end);

// Rows handed to a save one at a time, for content too big to hold (a journal read back). A
// save may read them twice (once to size the file): rewind() starts again at the first row.
// next() may throw DataFileError (a source that cannot be read), which fails the save.
class DataFileRows {
public:
    virtual ~DataFileRows() = default;
    virtual void rewind() = 0;
    // The next row's values; false after the last row.
    virtual bool next(std::int32_t& sensorTimeMs, std::int32_t& distance) = 0;
};

// Which existing file a save may replace, for a writer that keeps one file as its own over
// several saves (kiru-record's output). The default replaces whatever is at the name.
struct SaveClaim {
    file_system::FileIdentity own; // the file an earlier save wrote; unknown before the first
    bool replaceOthers = true;     // false: an existing file (or stream) that is not `own` is
                                   // refused, and a new file is created only where the name
                                   // is still free at the rename
};

// writeDataFile under a claim; returns the identity of the file written (the stream's where
// it was one).
file_system::FileIdentity writeDataFile(const std::string& path, const SampleStore& store,
                                        const TimeOfDay& start, const TimeOfDay& end,
                                        const SaveClaim& claim);
file_system::FileIdentity writeDataFile(const std::string& path, DataFileRows& rows,
                                        const TimeOfDay& start, const TimeOfDay& end,
                                        const SaveClaim& claim = {});

// Makes the finished file `finished` (complete in the data file's layout, in path's folder)
// the data file at path by renaming it there, taking over an existing file's owner, group and
// permission bits; no second copy is written. Like writeDataFile it removes this user's
// temporary files that interrupted saves left in the folder. nullopt, having changed nothing,
// where that cannot be done (a stream, a hard-linked file, another file system, a sticky
// folder): then the caller writes the file the usual way. Throws DataFileError where the claim
// refuses the target or the target cannot be used at all.
std::optional<file_system::FileIdentity>
renameIntoDataFile(const std::string& finished, const std::string& path, const SaveClaim& claim);

// What a save to a name would write to.
enum class DataFileTarget {
    NewFile,      // nothing there yet
    ExistingFile, // a file whose content the save replaces
    Stream,       // a FIFO or a character device, written to
};

// Checks, changing nothing, what writeDataFile(path) needs: the name, its links, the right to
// write the file or to create one in the folder. Throws the DataFileError the save would raise.
// identity, where given, receives what is at the name now.
DataFileTarget checkDataFileTarget(const std::string& path,
                                   file_system::FileIdentity* identity = nullptr);

// Writes `bytes` as the whole file at path with the same care as writeDataFile (a complete
// new file renamed over the old one, in place where it must be, the same refusals). For the
// small files that travel with a data file (its markers). Throws DataFileError.
void writeFileLikeDataFile(const std::string& path, std::string_view bytes);

// The pieces of the same layout, for writers that add rows as they come (the session
// journal): the "Start time:" or "End time:" line, the header line, and one row, each with
// its CR LF.
std::string formatDataFileStampLine(const std::string& label, const TimeOfDay& stamp);
std::string dataFileHeaderLine();
void appendDataFileRow(std::string& out, std::size_t rowNumber, std::int32_t sensorTimeMs,
                       std::int32_t distance);

} // namespace kiru
