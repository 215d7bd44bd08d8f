// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Pseudo-terminals standing in for serial devices in the tests.

#include <string>
#include <string_view>
#include <termios.h>

namespace kiru::test {

// A pseudo-terminal in raw mode. The test writes at the controlling end; the device end,
// path(), is what the link opens. Nobody holds the device end at first.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& path() const { return m_path; }
    void write(std::string_view bytes);
    // The device vanishes: every holder of the device end sees a hang-up.
    void closeController();

private:
    int m_controller = -1;
    std::string m_path;
};

// A second handle on a device end that never reads: it sees the device's receive queue and
// settings without taking bytes away.
class DeviceProbe {
public:
    explicit DeviceProbe(const std::string& path);
    ~DeviceProbe();
    DeviceProbe(const DeviceProbe&) = delete;
    DeviceProbe& operator=(const DeviceProbe&) = delete;

    bool isValid() const { return m_fd >= 0; }
    int waitingBytes() const;
    bool exclusive() const; // the tty refuses further opens by unprivileged programs
    termios settings() const;

private:
    int m_fd = -1;
};

// Points `linkPath` at `target`, replacing an existing link in one step.
void pointLink(const std::string& linkPath, const std::string& target);

} // namespace kiru::test
