// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Opening the system's list of devices from the help window. On Windows this starts the
// command interpreter with the Device Manager; elsewhere the program shows its own list of
// present serial ports, which holds what the user goes there to read.

#include "port_list_dialog.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QProcess;
class QWidget;

namespace kiru {

// Starts programs without waiting for them.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // Starts the program with the arguments, detached: it inherits the environment and the
    // current folder and outlives this object. Throws std::runtime_error naming the program
    // and the reason when it cannot be started.
    virtual void startDetached(const QString& program, const QStringList& arguments) = 0;
};

// The launcher of the operating system.
class SystemProcessLauncher : public ProcessLauncher {
public:
    void startDetached(const QString& program, const QStringList& arguments) override;
};

struct LaunchCommand {
    QString program;
    QStringList arguments;
};

// "cmd.exe" "/k" "devmgmt.msc": a console that opens the Device Manager and stays open.
LaunchCommand deviceManagerCommand();

class DeviceManagerOpener {
public:
    virtual ~DeviceManagerOpener() = default;
    // Opens the device list; parent is the window asking. Throws when it cannot be opened.
    virtual void open(QWidget* parent) = 0;
};

// Starts the Device Manager through the command interpreter; every call starts one more.
class CommandInterpreterOpener : public DeviceManagerOpener {
public:
    explicit CommandInterpreterOpener(std::unique_ptr<ProcessLauncher> launcher);
    void open(QWidget* parent) override;

private:
    std::unique_ptr<ProcessLauncher> m_launcher;
};

// Shows the program's own serial port list: one dialog, refreshed and raised on every call.
class PortListOpener : public DeviceManagerOpener {
public:
    using PortSource = std::function<QList<PortDescription>()>;
    // The dialog is made on the first call, as a child of that call's parent.
    explicit PortListOpener(PortSource ports = presentPorts);
    void open(QWidget* parent) override;

private:
    PortSource m_ports;
    QPointer<SerialPortListDialog> m_dialog;
};

// Platform code (device_manager_unix.cpp, device_manager_win.cpp):

// The opener for the system the program runs on: the Device Manager on Windows, the
// program's own port list elsewhere.
std::unique_ptr<DeviceManagerOpener> makeDeviceManagerOpener();

// What a detached start needs on this system; on Windows a console program started from a
// GUI program gets a console window of its own.
void prepareDetachedStart(QProcess& process);

} // namespace kiru
