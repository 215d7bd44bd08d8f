// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Where the simulator's bytes go: the controlling end of a pseudo-terminal it creates, or
// an existing device. POSIX only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kiru {

using StopRequested = std::function<bool()>;

enum class WriteStatus { Written, ReaderGone, Stopped, Failed };

class ByteOutput {
public:
    // A new pseudo-terminal in raw mode; nobody holds its device end yet.
    static std::unique_ptr<ByteOutput> createPseudoTerminal(std::string& error);
    // An existing device (a tty is put into raw mode).
    static std::unique_ptr<ByteOutput> openDevice(const std::string& path, std::string& error);

    ~ByteOutput();
    ByteOutput(const ByteOutput&) = delete;
    ByteOutput& operator=(const ByteOutput&) = delete;

    // The path a reader opens.
    const std::string& path() const { return m_path; }
    // True while some program holds the device end open (always true for a device).
    bool readerPresent() const;
    // Waits until a reader is present; false when stopped first.
    bool waitForReader(const StopRequested& stop) const;
    // Writes every byte, waiting while the reader's queue is full.
    WriteStatus write(std::string_view bytes, const StopRequested& stop);

private:
    ByteOutput(int fd, std::string path, bool pseudoTerminal);

    int m_fd;
    std::string m_path;
    bool m_pseudoTerminal;
};

// Points a symbolic link at a target while it lives; an existing link at that path is
// replaced, anything else there is an error.
class SymbolicLink {
public:
    static std::unique_ptr<SymbolicLink> create(const std::string& linkPath,
                                                const std::string& target, std::string& error);
    // Removes the link when it still points at the target.
    ~SymbolicLink();
    SymbolicLink(const SymbolicLink&) = delete;
    SymbolicLink& operator=(const SymbolicLink&) = delete;

private:
    SymbolicLink(std::string linkPath, std::string target);

    std::string m_linkPath;
    std::string m_target;
};

} // namespace kiru
