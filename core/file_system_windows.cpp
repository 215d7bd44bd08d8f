// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The save's file operations on Windows: wide-character names, system error codes.
#include "file_system.h"
#include "windows_device_name.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include <cstdint>
#include <fcntl.h>
#include <io.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace kiru::file_system {

namespace fs = std::filesystem;

namespace {

// Each loop turn in resolveTarget follows one symbolic link; the turn that would follow one more
// than this fails with ERROR_CANT_RESOLVE_FILENAME, which also stops a loop of links.
constexpr int maxLinkHops = 40;

// WritableFile and FileLock keep their HANDLE in a std::intptr_t, with -1 as "not open"; this
// turns it back.
HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// The number is padded to three digits, so 150 shows as "150" and 7 as "007"; sixteen chars hold
// any int with its sign.
std::string unknownRunTimeError(int code) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d", code);
    return std::string("Unknown Run-Time error : ") + number;
}

// The system's own text for a code, in UTF-8, without its closing full stop and line end.
std::string systemText(int code) {
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its address
    // through the pointer passed in, so buffer must be freed with LocalFree.
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : L"";
    if (buffer != nullptr) {
        LocalFree(buffer);
    }
    // Trims from the end until a character that is none of these remains. For example, a text
    // ending in ". \r\n" loses all four characters.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.' ||
                             text.back() == L' ')) {
        text.pop_back();
    }
    if (text.empty()) {
        return "unknown error";
    }
    // The first call only measures the UTF-8 length; the second fills a string of exactly that
    // size.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                        nullptr, nullptr);
    return utf8;
}

// A failure must never come out as 0, which every caller reads as success; if the system left no
// error code, the caller's fallback stands in.
int lastError(int fallback = ERROR_GEN_FAILURE) {
    const DWORD code = GetLastError();
    return code != 0 ? static_cast<int>(code) : fallback;
}

// Volume serial plus the 64-bit file index: high part 1 and low part 5 give index 0x100000005. Two
// names for one file give equal identities.
FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// A lock on one byte far past any end of file: it keeps no one from reading or writing the
// file itself, only from taking the same lock.
constexpr DWORD lockOffsetHigh = 0x7FFFFFFF;

// LOCKFILE_FAIL_IMMEDIATELY returns false at once when another handle holds the byte, instead of
// waiting. The lock is on one byte at offset 0x7FFFFFFF00000000, since OffsetLow stays 0.
bool lockHandle(HANDLE handle) {
    OVERLAPPED where{};
    where.OffsetHigh = lockOffsetHigh;
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &where) != 0;
}

} // namespace

// Several failures share ERROR_ACCESS_DENIED, so errorMessage cannot tell them apart;
// failureReason looks at the path itself to say which it was.
int codeOf(Failure failure) {
    switch (failure) {
    case Failure::DiskFull:
        return ERROR_DISK_FULL;
    case Failure::NotFound:
        return ERROR_PATH_NOT_FOUND;
    case Failure::IsFolder:
        return ERROR_ACCESS_DENIED;
    case Failure::DeviceError:
        return ERROR_GEN_FAILURE;
    case Failure::Exists:
        return ERROR_FILE_EXISTS;
    case Failure::NotAFile:
        return ERROR_ACCESS_DENIED;
    case Failure::Stalled:
        return ERROR_TIMEOUT;
    case Failure::Refused:
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_GEN_FAILURE;
}

std::string errorMessage(int code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
        return "File not found";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
        return "Invalid filename";
    case ERROR_TOO_MANY_OPEN_FILES:
        return "Too many open files";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_FILE_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_ALREADY_EXISTS:
        return "Access denied";
    case ERROR_INVALID_HANDLE:
        return "Invalid file handle";
    case ERROR_INVALID_DRIVE:
        return "Invalid drive specified";
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
        return "Disk Full";
    default:
        break;
    }
    // The write-protected medium and the other device errors, as the station reports them.
    if (code >= ERROR_WRITE_PROTECT && code <= ERROR_GEN_FAILURE) {
        return unknownRunTimeError(code + 131);
    }
    return "Cannot write the data file: " + systemText(code) + " (system error " +
           std::to_string(code) + ")";
}

namespace {

std::string shown(const fs::path& path) {
    // make_preferred turns forward slashes into backslashes, so the user sees the path as Windows
    // writes it; the UTF-8 bytes are copied into a plain string.
    const std::u8string name = fs::path(path).make_preferred().u8string();
    return "\"" + std::string(name.begin(), name.end()) + "\"";
}

fs::path folderToShow(const fs::path& path) {
    const fs::path folder = path.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

bool isFolder(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

// Returns an empty string when the code has no reason worth adding, so callers must handle that
// case.
std::string failureReason(int code, const fs::path& path) {
    const fs::path folder = folderToShow(path);
    switch (code) {
    case ERROR_FILENAME_EXCED_RANGE: {
        const std::size_t length = path.filename().native().size();
        // MAX_PATH is 260, so a single name may have up to 255 characters; a longer whole path is
        // reported instead when each name fits.
        constexpr std::size_t longest = MAX_PATH - 5;
        if (length > longest) {
            return "the name is too long (" + std::to_string(length) +
                   " characters; a name has at most " + std::to_string(longest) + ")";
        }
        return "the path is too long (" + std::to_string(path.native().size()) + " characters)";
    }
    case ERROR_INVALID_NAME:
        return "Windows allows none of \\ / : * ? \" < > | in a file name";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
        // A missing file and a missing folder are both reported as the folder being wrong, because
        // the save only ever creates the file itself.
        if (!isFolder(folder)) {
            return "the folder " + shown(folder) + " does not exist";
        }
        return "the folder " + shown(folder) + " is not a place for files";
    // The attributes are read again here because a folder and a read-only file both give this
    // code; when neither holds, the folder's rights are the remaining cause.
    case ERROR_ACCESS_DENIED: {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return shown(path) + " is a folder";
        }
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            return "the file is read-only";
        }
        return "no permission to write in the folder " + shown(folder);
    }
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "another program has the file open";
    case ERROR_WRITE_PROTECT:
        return "the disk is write-protected";
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
        return "the disk is full";
    default:
        return {};
    }
}

bool isPermissionDenied(int code) {
    return code == ERROR_ACCESS_DENIED;
}

// An empty name gives an empty path and success, because MultiByteToWideChar reports a length of
// zero for empty input, which would look like invalid UTF-8.
int pathFromUtf8(const std::string& name, fs::path& path) {
    if (name.empty()) {
        path.clear();
        return 0;
    }
    // With MB_ERR_INVALID_CHARS any invalid byte sequence makes the call return 0 instead of
    // putting in a replacement character.
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                                         static_cast<int>(name.size()), nullptr, 0);
    if (size <= 0) {
        return ERROR_INVALID_NAME; // not UTF-8: no name on this system
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()),
                        wide.data(), size);
    path = fs::path(wide);
    // Every component is checked, folders as well as the file name: a 300-character folder name
    // fails here just as a 300-character file name does.
    for (const fs::path& part : path) {
        if (part.native().size() > MAX_PATH - 5) { // 255 characters a name
            return ERROR_FILENAME_EXCED_RANGE;
        }
    }
    return 0;
}

std::string deviceNameRefusal(const std::string& name) {
    return windowsDeviceNameRefusal(name);
}

int resolveTarget(const fs::path& name, Target& target) {
    // Symbolic links are followed to the file they name, so that the rename replaces that
    // file and keeps the link (Windows has no shared sticky folders to guard).
    fs::path path = name;
    for (int hop = 0;; ++hop) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(path, error);
        // A path that does not exist, or cannot be examined, ends the loop too; the CreateFileW
        // below then decides whether it is a new file or an error.
        if (error || !fs::is_symlink(status)) {
            break;
        }
        if (hop == maxLinkHops) {
            return ERROR_CANT_RESOLVE_FILENAME;
        }
        const fs::path link = fs::read_symlink(path, error);
        if (error) {
            return error.value();
        }
        // A relative link is taken from the folder that holds the link, not from the current
        // folder.
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    target = Target{};
    target.path = path;

    // Access 0 reads only metadata, and FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened, so a
    // folder is classified instead of failing.
    const HANDLE handle =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const int code = lastError();
        // ERROR_FILE_NOT_FOUND returns success with a Target whose kind and identity are left at
        // their defaults, meaning a new file; a missing folder (ERROR_PATH_NOT_FOUND) stays an
        // error.
        return code == ERROR_FILE_NOT_FOUND ? 0 : code; // missing: a new file
    }
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
        target.kind = TargetKind::Stream;
    } else {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(handle, &info)) {
            const int code = lastError();
            CloseHandle(handle);
            return code;
        }
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            target.kind = TargetKind::Folder;
        } else {
            target.kind = TargetKind::Regular;
            target.hardLinked = info.nNumberOfLinks > 1;
            // On this system mode holds the file attributes, not permission bits; takeOver does
            // not read it.
            target.mode = info.dwFileAttributes;
            target.identity = identityOf(info);
        }
    }
    CloseHandle(handle);
    return 0;
}

WritableFile::~WritableFile() {
    if (m_handle != -1) {
        CloseHandle(handleOf(m_handle));
    }
}

bool WritableFile::isOpen() const {
    return m_handle != -1;
}

int WritableFile::write(const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // WriteFile takes a DWORD length, so at most 1 GiB goes per call: a 2.5 GiB buffer takes
        // three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handleOf(m_handle), data + done, chunk, &written, nullptr)) {
            return lastError(ERROR_DISK_FULL);
        }
        if (written == 0) {
            return ERROR_DISK_FULL; // a short write
        }
        done += written;
    }
    // m_written grows only once the whole buffer is written, so after a failure it still counts
    // just the earlier calls.
    m_written += size;
    return 0;
}

int WritableFile::reserve(std::uint64_t size) {
    if (m_stream || size == 0) {
        return 0;
    }
    // Only the space set aside changes, not the file's end; a file system that cannot do this is
    // ignored, and only a full disk is passed on.
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFileInformationByHandle(handleOf(m_handle), FileAllocationInfo, &allocation,
                                    sizeof allocation)) {
        const int code = lastError();
        return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL ? code : 0;
    }
    return 0;
}

int WritableFile::truncate(std::uint64_t size) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(size);
    // The end is set where the file pointer is, so the pointer moves there first and stays there,
    // and later writes continue at size.
    if (!SetFilePointerEx(handleOf(m_handle), position, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(handleOf(m_handle))) {
        return lastError();
    }
    return 0;
}

int WritableFile::takeOver(const Target&) {
    return 0; // the file gets the folder's inherited access rights, as any new file there
}

int WritableFile::applyDefaultMode() {
    return 0;
}

int WritableFile::flushToDisk() {
    if (m_stream) {
        return 0;
    }
    return FlushFileBuffers(handleOf(m_handle)) ? 0 : lastError();
}

int WritableFile::identify(FileIdentity& identity) const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handleOf(m_handle), &info)) {
        return lastError();
    }
    identity = identityOf(info);
    return 0;
}

// m_handle is cleared before closing so the destructor never closes the handle a second time, even
// when CloseHandle fails.
int WritableFile::close() {
    const HANDLE handle = handleOf(m_handle);
    m_handle = -1;
    return CloseHandle(handle) ? 0 : lastError();
}

int createTemporaryFile(const fs::path& path, WritableFile& file) {
    // Share mode 0 keeps every other open out while the file is held, and CREATE_NEW fails with
    // ERROR_FILE_EXISTS instead of emptying an existing file. FILE_READ_ATTRIBUTES lets identify
    // read the handle.
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    file.m_handle = reinterpret_cast<std::intptr_t>(handle);
    file.m_stream = false;
    return 0;
}

int openInPlace(const Target& target, WritableFile& file) {
    // FILE_SHARE_READ lets others go on reading but not writing during the save; OPEN_EXISTING
    // never creates a file here.
    const HANDLE handle =
        CreateFileW(target.path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    // A stream or a new target has no identity, so only a regular file that resolveTarget saw is
    // compared.
    if (target.identity.known()) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(handle, &info) || identityOf(info) != target.identity) {
            CloseHandle(handle); // replaced by another file since it was resolved
            return ERROR_ACCESS_DENIED;
        }
    }
    file.m_handle = reinterpret_cast<std::intptr_t>(handle);
    file.m_stream = target.kind == TargetKind::Stream;
    return 0;
}

int checkWritable(const Target& target) {
    // Fails where writing would: a read-only file, one another program holds without sharing.
    const DWORD attributes = GetFileAttributesW(target.path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return ERROR_ACCESS_DENIED;
    }
    // The handle is only opened and closed again; nothing in the file changes.
    const HANDLE handle =
        CreateFileW(target.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    CloseHandle(handle);
    return 0;
}

int replaceFile(const fs::path& from, const fs::path& to) {
    // The temporary file was created hidden, so that Explorer does not show it while it fills.
    SetFileAttributesW(from.c_str(), FILE_ATTRIBUTE_NORMAL);
    // MOVEFILE_REPLACE_EXISTING lets the temporary file take the place of the old one;
    // MOVEFILE_WRITE_THROUGH returns only after the move has reached the disk.
    if (!MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return lastError();
    }
    return 0;
}

int renameToFreeName(const fs::path& from, const fs::path& to) {
    SetFileAttributesW(from.c_str(), FILE_ATTRIBUTE_NORMAL);
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is already taken, which
    // isExists recognises.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        return lastError();
    }
    return 0;
}

bool isExists(int code) {
    return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
}

void removeQuietly(const fs::path& path) {
    DeleteFileW(path.c_str());
}

bool ownedByThisUser(const fs::path&) {
    return true; // the folder's access rights decide who may remove what
}

namespace {

// The serial number of the volume that holds path (a file or a folder, links followed).
bool volumeOf(const fs::path& path, DWORD& volume) {
    // Access 0 and FILE_FLAG_BACKUP_SEMANTICS make this work for a folder as well as a file.
    const HANDLE handle =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    // volume is written even when the query failed, but the false result tells the caller not to
    // use it.
    volume = info.dwVolumeSerialNumber;
    return known;
}

} // namespace

bool onSameFileSystem(const fs::path& existing, const fs::path& name) {
    DWORD first = 0;
    DWORD second = 0;
    if (!volumeOf(existing, first)) {
        return false;
    }
    if (!volumeOf(name, second)) {
        // Read at once, while it still holds volumeOf's failure from CreateFileW. A name that does
        // not exist yet, such as C:\out\new.csv, falls back to C:\out.
        const DWORD code = GetLastError();
        const fs::path folder = name.has_parent_path() ? name.parent_path() : fs::path(L".");
        if ((code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) ||
            !volumeOf(folder, second)) {
            return false;
        }
    }
    return first == second;
}

// The system creates the file, so that an existing one is refused (the C library of MinGW
// takes no "x" in fopen's mode and would empty it), and the stream is made on its handle.
// Others may read and write it meanwhile, as they may a file that fopen opened.
int createNewFile(const fs::path& path, std::FILE*& file) {
    // Cleared first so that on every failure the caller is left with a null stream.
    file = nullptr;
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return static_cast<int>(GetLastError());
    }
    errno = 0;
    const int descriptor =
        _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
    // The descriptor does not yet own the handle, so the handle is closed here, and the empty file
    // just created is removed.
    if (descriptor == -1) {
        const int code = streamError(Failure::Refused);
        CloseHandle(handle);
        DeleteFileW(path.c_str());
        return code;
    }
    errno = 0;
    // From here on the descriptor owns the handle, so only _close may release it.
    file = _fdopen(descriptor, "wb");
    if (file == nullptr) {
        const int code = streamError(Failure::Refused);
        _close(descriptor); // closes the handle too
        DeleteFileW(path.c_str());
        return code;
    }
    return 0;
}

int openForReading(const fs::path& path, std::FILE*& file) {
    errno = 0;
    // _wfopen takes the wide path, so names outside the local code page open too.
    file = _wfopen(path.c_str(), L"rb");
    return file != nullptr ? 0 : streamError(Failure::NotFound);
}

int lockStream(std::FILE* file) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    return handle != INVALID_HANDLE_VALUE && lockHandle(handle) ? 0 : lastError();
}

FileLock::~FileLock() {
    release();
}

int FileLock::tryLock(const fs::path& path) {
    // One FileLock holds at most one lock: a lock it already holds is given up first.
    release();
    // All sharing is allowed, so other programs can still open the file; only the byte lock in
    // lockHandle keeps a second holder out.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    if (!lockHandle(handle)) {
        // The fallback is a code that isBusy recognises, so a lock refused without a system code
        // still counts as busy.
        const int code = lastError(ERROR_LOCK_VIOLATION);
        CloseHandle(handle);
        return code;
    }
    m_handle = reinterpret_cast<std::intptr_t>(handle);
    return 0;
}

void FileLock::release() {
    if (m_handle != -1) {
        CloseHandle(handleOf(m_handle)); // releases the lock
        m_handle = -1;
    }
}

bool isBusy(int code) {
    return code == ERROR_LOCK_VIOLATION || code == ERROR_SHARING_VIOLATION;
}

// The C library reports in errno values of its own, not in system codes: the system's code
// where the library kept it (_doserrno), else the errno value's counterpart.
int syncFileData(std::FILE* file) {
    // Both are cleared so that a value left by an earlier call is not reported as this failure.
    errno = 0;
    _doserrno = 0;
    if (_commit(_fileno(file)) == 0) {
        return 0;
    }
    return _doserrno != 0 ? static_cast<int>(_doserrno) : streamError(Failure::DeviceError);
}

int streamError(Failure fallback) {
    // C library errno values are turned into system codes so that errorMessage and failureReason
    // see one kind of code. An unlisted value gives ERROR_GEN_FAILURE (31), which errorMessage
    // shows as "Unknown Run-Time error : 162".
    switch (errno) {
    case 0:
        return codeOf(fallback);
    case ENOSPC:
        return ERROR_DISK_FULL;
    case EACCES:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOENT:
        return ERROR_PATH_NOT_FOUND;
    case EMFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_GEN_FAILURE;
    }
}

} // namespace kiru::file_system
