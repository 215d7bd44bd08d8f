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

// Why the Device Manager cannot be opened on this system; empty when it can.
using DeviceManagerCheck = std::function<QString()>;

// Starts the Device Manager through the command interpreter; every call starts one more.
// The console the interpreter opens would be the only place to tell why the Device Manager
// did not come (and a system that gives it none shows nothing at all), so the check runs
// first: a failed one is thrown, as "The Device Manager cannot be opened: <why>", and
// nothing is started.
class CommandInterpreterOpener : public DeviceManagerOpener {
public:
    explicit CommandInterpreterOpener(std::unique_ptr<ProcessLauncher> launcher,
                                      DeviceManagerCheck check = {});
    void open(QWidget* parent) override;

private:
    std::unique_ptr<ProcessLauncher> m_launcher;
    DeviceManagerCheck m_check;
};

// The file `name` where the command interpreter looks for a command: the current folder,
// then each folder of the search path in turn. Empty when none holds it.
QString findCommandFile(const QString& name, const QString& currentFolder,
                        const QStringList& searchPath);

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

// What the Device Manager needs on Windows: devmgmt.msc where the command interpreter finds
// it, and a program that opens .msc files. Empty when both are there (and elsewhere).
QString deviceManagerProblem();

// What a detached start needs on this system; on Windows a console program started from a
// GUI program gets a console window of its own.
void prepareDetachedStart(QProcess& process);

} // namespace kiru
