// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "signal_watcher.h"

#include <QMetaObject>
#include <csignal>
#include <mutex>
#include <stdexcept>
#include <windows.h>

namespace kiru {
namespace {

// The system calls the handler on a thread of its own.
std::mutex watcherMutex;
SignalWatcher* currentWatcher = nullptr; // guarded by watcherMutex
HANDLE watcherGone = nullptr;            // set when the watcher is destroyed

// How long a close event may hold the process; the system ends it after about 5 s anyway.
constexpr DWORD closeWaitMs = 10'000;

int stopRequestFor(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        return SIGINT;
    case CTRL_BREAK_EVENT:
        return SIGBREAK;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        return SIGTERM;
    default:
        return 0;
    }
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    const int request = stopRequestFor(event);
    if (request == 0) {
        return FALSE;
    }
    HANDLE gone = nullptr;
    {
        const std::lock_guard lock(watcherMutex);
        if (currentWatcher == nullptr) {
            return FALSE; // the default handler ends the process
        }
        SignalWatcher* watcher = currentWatcher;
        QMetaObject::invokeMethod(
            watcher, [watcher, request] { emit watcher->received(request); }, Qt::QueuedConnection);
        gone = watcherGone;
    }
    if (request == SIGTERM) {
        // Returning lets the system end the process at once: wait for the final save.
        WaitForSingleObject(gone, closeWaitMs);
    }
    return TRUE;
}

} // namespace

struct SignalWatcher::Private {};

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {
    const std::lock_guard lock(watcherMutex);
    if (currentWatcher != nullptr) {
        throw std::logic_error("only one SignalWatcher may exist at a time");
    }
    if (watcherGone == nullptr) {
        // Manual reset: every waiting close event is released. Kept for the process's life,
        // since a handler thread may still hold it after the watcher is gone.
        watcherGone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    // A program started in a new process group (as "start /b" starts one) inherits the
    // ignoring of Ctrl+C, and the recording could then only be ended by closing the console:
    // Ctrl+C is taken again. The handler answers it (and Ctrl+Break) itself and returns TRUE,
    // so neither the recorder nor the console that started it is ended by the system.
    SetConsoleCtrlHandler(nullptr, FALSE);
    if (watcherGone == nullptr || !SetConsoleCtrlHandler(onConsoleEvent, TRUE)) {
        throw std::runtime_error("cannot install the console control handler");
    }
    ResetEvent(watcherGone);
    currentWatcher = this;
}

SignalWatcher::~SignalWatcher() {
    const std::lock_guard lock(watcherMutex);
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    currentWatcher = nullptr;
    SetEvent(watcherGone);
}

const char* signalName(int signalNumber) {
    switch (signalNumber) {
    case SIGINT:
        return "Ctrl+C";
    case SIGBREAK:
        return "Ctrl+Break";
    case SIGTERM:
        return "closing the console";
    default:
        return "a console event";
    }
}

} // namespace kiru
