// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "signal_watcher.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace kiru {
namespace {

int writeEnd = -1; // read by the handler only

extern "C" void onSignal(int signalNumber) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a stop request; losing this one does no harm.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = savedErrno;
}

constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};

} // namespace

struct SignalWatcher::Private {
    int pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
    struct sigaction previous[std::size(handledSignals)] = {};
    bool installed[std::size(handledSignals)] = {};
    struct sigaction previousPipe = {};
};

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {
    if (writeEnd != -1) {
        throw std::logic_error("only one SignalWatcher may exist at a time");
    }
    if (::pipe2(d->pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("cannot create the signal pipe");
    }
    writeEnd = d->pipe[1];
    d->notifier = std::make_unique<QSocketNotifier>(d->pipe[0], QSocketNotifier::Read);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char bytes[16];
        ssize_t count = 0;
        while ((count = ::read(d->pipe[0], bytes, sizeof bytes)) > 0) {
            for (ssize_t i = 0; i < count; ++i) {
                emit received(bytes[i]);
            }
        }
    });

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(handledSignals); ++i) {
        struct sigaction current = {};
        sigaction(handledSignals[i], nullptr, &current);
        if (handledSignals[i] == SIGHUP && current.sa_handler == SIG_IGN) {
            continue;
        }
        d->installed[i] = sigaction(handledSignals[i], &action, &d->previous[i]) == 0;
    }
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &d->previousPipe);
}

SignalWatcher::~SignalWatcher() {
    for (std::size_t i = 0; i < std::size(handledSignals); ++i) {
        if (d->installed[i]) {
            sigaction(handledSignals[i], &d->previous[i], nullptr);
        }
    }
    sigaction(SIGPIPE, &d->previousPipe, nullptr);
    d->notifier.reset();
    writeEnd = -1;
    ::close(d->pipe[0]);
    ::close(d->pipe[1]);
}

const char* signalName(int signalNumber) {
    switch (signalNumber) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

} // namespace kiru
