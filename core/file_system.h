// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The core's file operations, one implementation per system: file_system_posix.cpp and
// file_system_windows.cpp (the build picks one). A save writes through WritableFile, the
// session journal through a C stream of its own. Every operation reports a system error
// code (errno on POSIX, the system error code on Windows); 0 is success.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace kiru::file_system {

// The codes a save raises itself, for failures the system does not name.
enum class Failure {
    DiskFull,    // a write stored less than asked
    NotFound,    // an empty name
    IsFolder,    // the target is a folder
    DeviceError, // a failure without a code
    Exists,      // no free temporary name
    NotAFile,    // a block device, a socket: never written
    Stalled,     // a pipe or device took no data for a long time
    Refused,     // the system refused without saying why
};
int codeOf(Failure failure);

// The user's text for a code ("Disk Full", "Access denied", ...).
std::string errorMessage(int code);

// Why a save to path failed with code, in words that name the place: "the name is too long
// (300 characters; a name here has at most 255)", "the folder \"/proc\" takes no files", "no
// permission to write in the folder \"/srv/data\"", "the disk is full". Looks at the path
// as it is now to tell the cases apart. Empty where the code's message says all there is.
std::string failureReason(int code, const std::filesystem::path& path);

// A refusal for lack of permission (where a folder takes no new file, say).
bool isPermissionDenied(int code);

// The path for a name given as UTF-8 (on POSIX: its bytes, whatever they are).
int pathFromUtf8(const std::string& name, std::filesystem::path& path);

// Where the system takes a name (UTF-8) for a device although it reads like a file's name, the
// user's text that refuses it, without a closing full stop; empty for a file's name. On
// Windows: "NUL", "COM7.csv", "aux.txt", "\\.\COM7" (windows_device_name.h). On POSIX always
// empty: there these are ordinary names, and a device is only reached by its path (/dev/...).
std::string deviceNameRefusal(const std::string& name);

// What tells one file from another whatever its name: device and file number (on POSIX st_dev
// and st_ino; on Windows the volume's serial number and the file index). Zero where unknown.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool known() const { return device != 0 || file != 0; }
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

enum class TargetKind {
    Missing, // nothing there yet
    Regular, // a file whose content a save replaces
    Stream,  // a FIFO or a character device: written to, never replaced
    Folder,
    Other, // a block device, a socket, ...
};

// What a name finally leads to.
struct Target {
    std::filesystem::path path; // after the symbolic links that may be followed
    TargetKind kind = TargetKind::Missing;
    bool hardLinked = false; // a regular file with more than one name
    FileIdentity identity;   // of what is there (nothing for Missing)
    // Taken over by the replacing file where the system has them.
    std::uint32_t mode = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
};

// Follows symbolic links the way opening the name would, but refuses (as "permission
// denied") a link the system would refuse to follow for this process: one in a sticky,
// world-writable folder owned by neither this user nor the folder's owner. A FIFO or regular
// file of such a third user in such a folder is refused the same way: someone else put it
// there to receive what is written.
int resolveTarget(const std::filesystem::path& name, Target& target);

// A file open for writing. Closed quietly when destroyed unless close() was called.
class WritableFile {
public:
    WritableFile() = default;
    ~WritableFile();
    WritableFile(const WritableFile&) = delete;
    WritableFile& operator=(const WritableFile&) = delete;

    bool isOpen() const;
    // All of data, or an error: a write that stores less is "disk full". A stream that takes
    // nothing for a long time fails as Failure::Stalled instead of blocking for ever.
    int write(const char* data, std::size_t size);
    // Claims the space for size bytes up front where the file system can, so that a disk too
    // small fails before anything is overwritten. 0 where it cannot be done.
    int reserve(std::uint64_t size);
    int truncate(std::uint64_t size);
    // The replacing file takes the old one's owner and group (where this process may set
    // them) and then its permission bits.
    int takeOver(const Target& old);
    // A new file: the permission bits a newly created file gets by default.
    int applyDefaultMode();
    int flushToDisk();
    // The open file's identity.
    int identify(FileIdentity& identity) const;
    int close();

private:
    friend int createTemporaryFile(const std::filesystem::path&, WritableFile&);
    friend int openInPlace(const Target&, WritableFile&);

    std::intptr_t m_handle = -1;
    bool m_stream = false;
    std::uint64_t m_written = 0;
    std::uint64_t m_writeBackStart = 0;
};

// Creates path, which must not exist, readable and writable by this user alone.
int createTemporaryFile(const std::filesystem::path& path, WritableFile& file);
// Opens an existing regular file or stream for writing, without truncating it and without
// following a link or opening another file put in its place since it was resolved; a stream
// without blocking.
int openInPlace(const Target& target, WritableFile& file);
// Whether the existing regular file may be written, without changing it.
int checkWritable(const Target& target);
// Renames from over to at once, then makes the change of the folder reach the disk.
int replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);
// Renames from to the name to, which must still be free when the rename happens (a file that
// appeared there meanwhile is not replaced: "exists"), then flushes the folder.
int renameToFreeName(const std::filesystem::path& from, const std::filesystem::path& to);
// Whether the code says that a name is taken.
bool isExists(int code);
void removeQuietly(const std::filesystem::path& path);
// Whether a leftover file belongs to this user (whose leftovers a save may clear away).
bool ownedByThisUser(const std::filesystem::path& path);
// Whether the file `existing` and the file a save to `name` writes (name itself where it
// exists, links followed; else the folder it goes to) lie on one file system, so that the room
// the one frees serves the other. False where either cannot be told.
bool onSameFileSystem(const std::filesystem::path& existing, const std::filesystem::path& name);

// The session journal's stream.

// Creates path, which must not exist yet, as a stream for binary writing; file stays null on
// failure.
int createNewFile(const std::filesystem::path& path, std::FILE*& file);
// Opens an existing file as a stream for binary reading; file stays null on failure.
int openForReading(const std::filesystem::path& path, std::FILE*& file);

// Takes an exclusive advisory lock on the stream's file, held until the stream is closed, so
// that other processes see the file in use (see FileLock::tryLock).
int lockStream(std::FILE* file);

// A lock taken on a file by name, held while this object lives: a journal that another process
// is writing is left alone, and one being recovered is not recovered twice at once.
class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens path for reading and takes its exclusive lock without waiting: 0 when held now,
    // a code for which isBusy() is true when another stream or process holds it.
    int tryLock(const std::filesystem::path& path);
    bool held() const { return m_handle != -1; }
    void release();

private:
    std::intptr_t m_handle = -1;
};
bool isBusy(int code);

// Makes the stream's data (once flushed) reach the disk, so that a power loss keeps it. The
// data alone: the file's times need not be on the disk to read the rows back.
int syncFileData(std::FILE* file);
// The code of the failed C library call just made on a stream, from errno, which the caller
// sets to 0 before the call; the fallback's code when the library named no error.
int streamError(Failure fallback);

} // namespace kiru::file_system
