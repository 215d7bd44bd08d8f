// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Turns the requests to stop the program into a Qt signal on the event loop.
// POSIX (signal_watcher_unix.cpp): SIGINT, SIGTERM and SIGHUP; the handler only writes the
// signal number into a pipe.
// Windows (signal_watcher_win.cpp): the console's Ctrl+C, Ctrl+Break and close events
// (closing the console window, logging off, shutting down), reported as SIGINT, SIGBREAK
// and SIGTERM. For a close event the system ends the process as soon as the handler
// returns, so the handler waits until the watcher is destroyed, that is until the recording
// has been saved (the system allows a few seconds for that).
// Everything else happens on the loop.

#include <QObject>
#include <memory>

namespace kiru {

class SignalWatcher : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; only one watcher may exist at a time. POSIX: SIGHUP is left
    // alone when it is ignored on entry (as under nohup); SIGPIPE is ignored while the
    // watcher lives, so a closed stderr cannot end a recording without its final save.
    explicit SignalWatcher(QObject* parent = nullptr);
    // Restores the previous handlers.
    ~SignalWatcher() override;

    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

signals:
    void received(int signalNumber);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// How the stop request is named in messages: "SIGINT", "SIGTERM", "SIGHUP" on POSIX,
// "Ctrl+C", "Ctrl+Break", "closing the console" on Windows.
const char* signalName(int signalNumber);

} // namespace kiru
