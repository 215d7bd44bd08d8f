// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Turns SIGINT, SIGTERM and SIGHUP into a Qt signal on the event loop. The handler only
// writes the signal number into a pipe; everything else happens on the loop.

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace kiru {

class SignalWatcher : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; only one watcher may exist at a time. SIGHUP is left alone
    // when it is ignored on entry (as under nohup). SIGPIPE is ignored while the watcher
    // lives, so a closed stderr cannot end a recording without its final save.
    explicit SignalWatcher(QObject* parent = nullptr);
    // Restores the previous handlers.
    ~SignalWatcher() override;

    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

signals:
    void received(int signalNumber);

private:
    void drain();

    struct Private;
    std::unique_ptr<Private> d;
};

// "SIGINT", "SIGTERM", ... for the signals the watcher handles.
const char* signalName(int signalNumber);

} // namespace kiru
