// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "tests/support/pty_pair.h"

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kiru::test {

PtyPair::PtyPair() {
    int device = -1;
    std::array<char, 256> name{};
    if (::openpty(&m_controller, &device, name.data(), nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    termios raw{};
    ::tcgetattr(device, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(device, TCSANOW, &raw);
    ::close(device);
    // A child process (the program under test) must not inherit the controlling end: it would
    // keep the device alive after closeController.
    ::fcntl(m_controller, F_SETFD, FD_CLOEXEC);
    m_path = name.data();
}

PtyPair::~PtyPair() {
    closeController();
}

void PtyPair::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_controller, bytes.data(), bytes.size());
        if (written <= 0) {
            throw std::runtime_error("write to the pseudo-terminal failed");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void PtyPair::closeController() {
    if (m_controller >= 0) {
        ::close(m_controller);
        m_controller = -1;
    }
}

DeviceProbe::DeviceProbe(const std::string& path)
    : m_fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}

DeviceProbe::~DeviceProbe() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

int DeviceProbe::waitingBytes() const {
    int count = -1;
    ::ioctl(m_fd, FIONREAD, &count);
    return count;
}

bool DeviceProbe::exclusive() const {
    int value = 0;
    ::ioctl(m_fd, TIOCGEXCL, &value);
    return value != 0;
}

termios DeviceProbe::settings() const {
    termios result{};
    ::tcgetattr(m_fd, &result);
    return result;
}

void pointLink(const std::string& linkPath, const std::string& target) {
    const std::string temporary = linkPath + ".new";
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0 ||
        std::rename(temporary.c_str(), linkPath.c_str()) != 0) {
        throw std::runtime_error("cannot point " + linkPath + " at " + target);
    }
}

} // namespace kiru::test
