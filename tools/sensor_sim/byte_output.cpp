// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "byte_output.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kiru {

namespace {

// How long each wait lasts between checks of the reader and of the stop request.
constexpr int pollIntervalMs = 10;

// Reads errno, so it must run before any other call that could change it.
std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// When the descriptor is not a terminal, tcgetattr fails and nothing is changed. A failing
// tcsetattr is not reported.
void makeRaw(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(fd, TCSANOW, &settings);
    }
}

} // namespace

ByteOutput::ByteOutput(int fd, std::string path, bool pseudoTerminal)
    : m_fd(fd), m_path(std::move(path)), m_pseudoTerminal(pseudoTerminal) {}

ByteOutput::~ByteOutput() {
    ::close(m_fd);
}

std::unique_ptr<ByteOutput> ByteOutput::createPseudoTerminal(std::string& error) {
    int controller = -1;
    int device = -1;
    // openpty writes the device end's path here, and that becomes the path readers open.
    std::array<char, 256> name{};
    if (::openpty(&controller, &device, name.data(), nullptr, nullptr) != 0) {
        error = systemError("cannot create a pseudo-terminal");
        return nullptr;
    }
    // Raw mode belongs to the terminal, so a reader that opens it later finds the bytes
    // unchanged: no line editing, no CR/LF translation, no echo.
    makeRaw(device);
    ::close(device);
    ::fcntl(controller, F_SETFL, ::fcntl(controller, F_GETFL) | O_NONBLOCK);
    ::fcntl(controller, F_SETFD, FD_CLOEXEC);
    // The device end was closed above, so the controller reports a hang-up until some reader opens
    // that path. Non-blocking mode lets write() return EAGAIN instead of stalling when the
    // reader's queue is full. The object owns the controller descriptor and closes it when
    // destroyed.
    return std::unique_ptr<ByteOutput>(new ByteOutput(controller, name.data(), true));
}

std::unique_ptr<ByteOutput> ByteOutput::openDevice(const std::string& path, std::string& error) {
    // O_NOCTTY keeps a terminal device from becoming this process's controlling terminal.
    // O_NONBLOCK lets write() report a full queue instead of blocking.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = systemError("cannot open " + path);
        return nullptr;
    }
    // Only terminals have line settings; any other path is written as it is.
    if (::isatty(fd)) {
        makeRaw(fd);
    }
    return std::unique_ptr<ByteOutput>(new ByteOutput(fd, path, false));
}

bool ByteOutput::readerPresent() const {
    // A device opened by path is taken to be read at all times.
    if (!m_pseudoTerminal) {
        return true;
    }
    // The controlling end reports a hang-up while nobody holds the device end open.
    pollfd entry{m_fd, POLLOUT, 0};
    // A failing poll also counts as no reader.
    return ::poll(&entry, 1, 0) >= 0 && (entry.revents & POLLHUP) == 0;
}

bool ByteOutput::waitForReader(const StopRequested& stop) const {
    // Polls every 10 ms and asks stop before each wait, so a stop request is answered within about
    // one interval.
    while (!readerPresent()) {
        if (stop()) {
            return false;
        }
        ::poll(nullptr, 0, pollIntervalMs);
    }
    return true;
}

WriteStatus ByteOutput::write(std::string_view bytes, const StopRequested& stop) {
    while (!bytes.empty()) {
        // A write may take only part of the bytes; the rest goes out on the next pass.
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        // A write interrupted by a signal before any byte went out is retried at once.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // The queue is full. Between waits of up to 10 ms for room, a stop request or a vanished
        // reader ends the write, and the unwritten bytes stay unsent.
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (stop()) {
                return WriteStatus::Stopped;
            }
            if (!readerPresent()) {
                return WriteStatus::ReaderGone;
            }
            pollfd entry{m_fd, POLLOUT, 0};
            ::poll(&entry, 1, pollIntervalMs);
            continue;
        }
        // On a pseudo-terminal, EIO means the device end was closed. Any other error ends with
        // Failed.
        return m_pseudoTerminal && errno == EIO ? WriteStatus::ReaderGone : WriteStatus::Failed;
    }
    return WriteStatus::Written;
}

SymbolicLink::SymbolicLink(std::string linkPath, std::string target)
    : m_linkPath(std::move(linkPath)), m_target(std::move(target)) {}

std::unique_ptr<SymbolicLink> SymbolicLink::create(const std::string& linkPath,
                                                   const std::string& target, std::string& error) {
    struct stat existing {};
    // lstat looks at the path itself, not at what a link points to. An existing link, even a
    // dangling one, may therefore be replaced, and a missing path is fine.
    if (::lstat(linkPath.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
        error = linkPath + " exists and is not a symbolic link";
        return nullptr;
    }
    // Made under a temporary name and renamed, so a reader never finds the path missing.
    const std::string temporary = linkPath + ".new" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    // The process id in the temporary name keeps two simulators from sharing it. The unlink before
    // it clears a leftover of the same name.
    if (::symlink(target.c_str(), temporary.c_str()) != 0) {
        error = systemError("cannot create the link " + linkPath);
        return nullptr;
    }
    // rename replaces an existing link at linkPath in one step. On failure the temporary link is
    // removed so nothing is left behind.
    if (::rename(temporary.c_str(), linkPath.c_str()) != 0) {
        error = systemError("cannot create the link " + linkPath);
        ::unlink(temporary.c_str());
        return nullptr;
    }
    return std::unique_ptr<SymbolicLink>(new SymbolicLink(linkPath, target));
}

SymbolicLink::~SymbolicLink() {
    std::array<char, 4096> target{};
    // readlink adds no terminating NUL, so only the returned length is compared.
    const ssize_t length = ::readlink(m_linkPath.c_str(), target.data(), target.size() - 1);
    // A link that has since been pointed elsewhere is left in place. A failing readlink, as when
    // the link is gone, leaves nothing to do.
    if (length >= 0 &&
        std::string_view(target.data(), static_cast<std::size_t>(length)) == m_target) {
        ::unlink(m_linkPath.c_str());
    }
}

} // namespace kiru
