// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The save's file operations on POSIX systems.
#include "file_system.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiru::file_system {

namespace fs = std::filesystem;

namespace {

// The longest a pipe or device may take no data before the save gives up on it.
constexpr int stallLimitMs = 10'000;
// Linux: start the write-back every so many bytes, so the final flush has little left.
constexpr std::uint64_t writeBackStep = std::uint64_t{8} << 20;
constexpr int maxLinkHops = 40;

int openNoInterrupt(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The mask new files get their permission bits through, read without changing it where the
// system tells it (Linux), else by setting and restoring it.
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

TargetKind kindOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return TargetKind::Regular;
    }
    if (S_ISFIFO(mode) || S_ISCHR(mode)) {
        return TargetKind::Stream;
    }
    if (S_ISDIR(mode)) {
        return TargetKind::Folder;
    }
    return TargetKind::Other;
}

// The kernel's rule for links in shared folders, which its protection of FIFOs and regular
// files there follows too: in a sticky, world-writable folder an entry is used only when this
// user or the folder's owner owns it.
bool mayUse(const struct stat& entry, const struct stat& folder) {
    const bool sharedFolder = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !sharedFolder || entry.st_uid == ::geteuid() || entry.st_uid == folder.st_uid;
}

FileIdentity identityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

fs::path folderOf(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// Makes a change of the folder's entries reach the disk.
int syncFolder(const fs::path& folder) {
    const int fd = openNoInterrupt(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return 0; // a folder that cannot be opened cannot be flushed
    }
    const int result = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return result;
}

} // namespace

int codeOf(Failure failure) {
    switch (failure) {
    case Failure::DiskFull:
        return ENOSPC;
    case Failure::NotFound:
        return ENOENT;
    case Failure::IsFolder:
        return EISDIR;
    case Failure::DeviceError:
        return EIO;
    case Failure::Exists:
        return EEXIST;
    case Failure::NotAFile:
        return EACCES;
    case Failure::Stalled:
        return ETIMEDOUT;
    case Failure::Refused:
        return EACCES;
    }
    return EIO;
}

std::string errorMessage(int code) {
    switch (code) {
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
    case ENXIO:
        return "Cannot write the data file: no program is reading from it (system error " +
               std::to_string(code) + ")";
    case ETIMEDOUT:
        return "Cannot write the data file: the reader took no data for " +
               std::to_string(stallLimitMs / 1000) + " seconds";
    default:
        break;
    }
    return "Cannot write the data file: " + std::system_category().message(code) +
           " (system error " + std::to_string(code) + ")";
}

namespace {

std::string quoted(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

// The folder a name goes to, or "." for a bare name.
fs::path folderToShow(const fs::path& path) {
    const fs::path folder = path.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

} // namespace

std::string failureReason(int code, const fs::path& path) {
    const fs::path folder = folderToShow(path);
    struct stat info {};
    switch (code) {
    case ENAMETOOLONG: {
        const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
        const std::size_t length = path.filename().string().size();
        if (longest > 0 && length > static_cast<std::size_t>(longest)) {
            return "the name is too long (" + std::to_string(length) +
                   " bytes; a name in this folder has at most " + std::to_string(longest) + ")";
        }
        return "the path is too long (" + std::to_string(path.string().size()) + " bytes)";
    }
    case ENOENT:
        if (::stat(folder.c_str(), &info) != 0) {
            return "the folder " + quoted(folder) + " does not exist";
        }
        return "the folder " + quoted(folder) +
               " is not a place for files: the system makes no new file there";
    case ENOTDIR:
        return "a part of the path is a file, not a folder";
    case EISDIR:
        return quoted(path) + " is a folder";
    case EACCES:
    case EPERM:
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(path.c_str(), W_OK) != 0) {
            return "no permission to write the file";
        }
        if (::stat(folder.c_str(), &info) == 0 && ::access(folder.c_str(), W_OK | X_OK) != 0) {
            return "no permission to write in the folder " + quoted(folder);
        }
        return {};
    case EROFS:
        return "the folder " + quoted(folder) + " is on a read-only disk";
    case ENOSPC:
        return "the disk is full";
#ifdef EDQUOT
    case EDQUOT:
        return "the disk quota of this user is used up";
#endif
    default:
        return {};
    }
}

bool isPermissionDenied(int code) {
    return code == EACCES || code == EPERM;
}

int pathFromUtf8(const std::string& name, fs::path& path) {
    path = fs::path(name); // the bytes as they are: a name need not be valid UTF-8
    return 0;
}

std::string deviceNameRefusal(const std::string&) {
    return {}; // "NUL" or "com7.csv" is a file like any other here
}

int resolveTarget(const fs::path& name, Target& target) {
    fs::path path = name;
    for (int hop = 0;; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                return errno;
            }
            target = Target{};
            target.path = path;
            return 0;
        }
        if (!S_ISLNK(info.st_mode)) {
            if (S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode)) {
                struct stat folderInfo {};
                if (::stat(folderOf(path).c_str(), &folderInfo) == 0 && !mayUse(info, folderInfo)) {
                    return EACCES; // planted by a third user in a shared folder
                }
            }
            target.path = path;
            target.kind = kindOf(info.st_mode);
            target.hardLinked = S_ISREG(info.st_mode) && info.st_nlink > 1;
            target.mode = info.st_mode & 07777;
            target.owner = info.st_uid;
            target.group = info.st_gid;
            target.identity = identityOf(info);
            return 0;
        }
        if (hop == maxLinkHops) {
            return ELOOP;
        }
        const fs::path folder = folderOf(path);
        struct stat folderInfo {};
        if (::stat(folder.c_str(), &folderInfo) != 0) {
            return errno;
        }
        if (!mayUse(info, folderInfo)) {
            return EACCES;
        }
        std::vector<char> text(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
        if (length < 0) {
            return errno;
        }
        if (static_cast<std::size_t>(length) >= text.size()) {
            return ENAMETOOLONG; // changed while it was read
        }
        const fs::path link(std::string(text.data(), static_cast<std::size_t>(length)));
        path = link.is_absolute() ? link : folder / link;
    }
}

WritableFile::~WritableFile() {
    if (m_handle >= 0) {
        ::close(static_cast<int>(m_handle));
    }
}

bool WritableFile::isOpen() const {
    return m_handle >= 0;
}

int WritableFile::write(const char* data, std::size_t size) {
    const int fd = static_cast<int>(m_handle);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = ::write(fd, data + done, size - done);
        if (count > 0) {
            done += static_cast<std::size_t>(count);
            continue;
        }
        if (count == 0) {
            return ENOSPC; // a short write
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A stream opened without blocking: wait for room, but not for ever.
            pollfd ready{fd, POLLOUT, 0};
            int result;
            do {
                result = ::poll(&ready, 1, stallLimitMs);
            } while (result < 0 && errno == EINTR);
            if (result < 0) {
                return errno;
            }
            if (result == 0) {
                return ETIMEDOUT;
            }
            continue;
        }
        return errno;
    }
    m_written += size;
#ifdef __linux__
    if (!m_stream && m_written - m_writeBackStart >= writeBackStep) {
        ::sync_file_range(fd, static_cast<off_t>(m_writeBackStart),
                          static_cast<off_t>(m_written - m_writeBackStart), SYNC_FILE_RANGE_WRITE);
        m_writeBackStart = m_written;
    }
#endif
    return 0;
}

int WritableFile::reserve(std::uint64_t size) {
    if (size == 0) {
        return 0;
    }
    const int result = ::posix_fallocate(static_cast<int>(m_handle), 0, static_cast<off_t>(size));
    // File systems without the feature say so; only a lack of space matters.
    return result == ENOSPC || result == EDQUOT || result == EFBIG ? result : 0;
}

int WritableFile::truncate(std::uint64_t size) {
    return ::ftruncate(static_cast<int>(m_handle), static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int WritableFile::takeOver(const Target& old) {
    const int fd = static_cast<int>(m_handle);
    struct stat own {};
    if (::fstat(fd, &own) != 0) {
        return errno;
    }
    if (own.st_uid != old.owner || own.st_gid != old.group) {
        // Only a privileged process may give a file away; any owner may pass it to one of
        // their groups. What cannot be kept is left as a new file would have it.
        if (::fchown(fd, old.owner, old.group) != 0) {
            [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.group);
        }
    }
    // Last, once the content is in: until now only this user could read it.
    return ::fchmod(fd, static_cast<mode_t>(old.mode & 0777)) == 0 ? 0 : errno;
}

int WritableFile::applyDefaultMode() {
    const mode_t mode = static_cast<mode_t>(0666 & ~currentUmask());
    return ::fchmod(static_cast<int>(m_handle), mode) == 0 ? 0 : errno;
}

int WritableFile::flushToDisk() {
    if (m_stream) {
        return 0; // a pipe or a device keeps nothing to make durable
    }
    return ::fsync(static_cast<int>(m_handle)) == 0 ? 0 : errno;
}

int WritableFile::identify(FileIdentity& identity) const {
    struct stat info {};
    if (::fstat(static_cast<int>(m_handle), &info) != 0) {
        return errno;
    }
    identity = identityOf(info);
    return 0;
}

int WritableFile::close() {
    const int fd = static_cast<int>(m_handle);
    m_handle = -1;
    // A close interrupted by a signal has still released the descriptor on Linux.
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

int createTemporaryFile(const fs::path& path, WritableFile& file) {
    const int fd =
        openNoInterrupt(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return errno;
    }
    file.m_handle = fd;
    file.m_stream = false;
    return 0;
}

int openInPlace(const Target& target, WritableFile& file) {
    const bool stream = target.kind == TargetKind::Stream;
    int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
    if (stream) {
        flags |= O_NONBLOCK; // a FIFO without a reader fails at once instead of waiting
    }
    const int fd = openNoInterrupt(target.path.c_str(), flags);
    if (fd < 0) {
        return errno;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || kindOf(info.st_mode) != target.kind ||
        (target.identity.known() && identityOf(info) != target.identity)) {
        ::close(fd); // replaced by something else since it was resolved
        return EACCES;
    }
    file.m_handle = fd;
    file.m_stream = stream;
    return 0;
}

int checkWritable(const Target& target) {
    const int fd = openNoInterrupt(target.path.c_str(),
                                   O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return errno;
    }
    ::close(fd);
    return 0;
}

int replaceFile(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    // The rename lives in the folder: without this, a power cut may bring back the old file.
    return syncFolder(folderOf(to));
}

int renameToFreeName(const fs::path& from, const fs::path& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return syncFolder(folderOf(to));
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
#endif
    // A second name made exclusively, then the first one removed: the same on any system.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    ::unlink(from.c_str());
    return syncFolder(folderOf(to));
}

bool isExists(int code) {
    return code == EEXIST;
}

void removeQuietly(const fs::path& path) {
    ::unlink(path.c_str());
}

bool ownedByThisUser(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && info.st_uid == ::geteuid();
}

bool onSameFileSystem(const fs::path& existing, const fs::path& name) {
    struct stat first {};
    struct stat second {};
    if (::stat(existing.c_str(), &first) != 0) {
        return false;
    }
    if (::stat(name.c_str(), &second) != 0 &&
        (errno != ENOENT || ::stat(folderOf(name).c_str(), &second) != 0)) {
        return false;
    }
    return first.st_dev == second.st_dev;
}

int createNewFile(const fs::path& path, std::FILE*& file) {
    errno = 0;
    file = std::fopen(path.c_str(), "wbx");
    return file != nullptr ? 0 : streamError(Failure::Refused);
}

int openForReading(const fs::path& path, std::FILE*& file) {
    errno = 0;
    file = std::fopen(path.c_str(), "rb");
    return file != nullptr ? 0 : streamError(Failure::NotFound);
}

int lockStream(std::FILE* file) {
    return ::flock(::fileno(file), LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

FileLock::~FileLock() {
    release();
}

int FileLock::tryLock(const fs::path& path) {
    release();
    const int fd = openNoInterrupt(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return errno;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        return code;
    }
    m_handle = fd;
    return 0;
}

void FileLock::release() {
    if (m_handle != -1) {
        ::close(static_cast<int>(m_handle)); // releases the lock
        m_handle = -1;
    }
}

bool isBusy(int code) {
    return code == EWOULDBLOCK || code == EAGAIN;
}

int syncFileData(std::FILE* file) {
    return ::fdatasync(::fileno(file)) == 0 ? 0 : errno;
}

int streamError(Failure fallback) {
    return errno != 0 ? errno : codeOf(fallback);
}

} // namespace kiru::file_system
