// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// A disk that is full past a given size, for the tests of what a failed write leaves (POSIX:
// the file size limit stands in for the disk). Header only, so that the core's tests, which
// link no test helper library, use it too.

#include <csignal>
#include <sys/resource.h>

namespace kiru::test {

// While it lives, a write past `bytes` in any file fails (EFBIG) as on a full disk, instead
// of ending the process with SIGXFSZ.
class FullDisk {
public:
    explicit FullDisk(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_saved;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

} // namespace kiru::test
