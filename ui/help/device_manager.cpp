// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "device_manager.h"

#include "ui/error/error_report.h"

#include <QProcess>
#include <QWidget>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace kiru {

void SystemProcessLauncher::startDetached(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
#ifdef Q_OS_WIN
    // A console program started from a GUI program gets a console window of its own.
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NEW_CONSOLE; });
#endif
    if (!process.startDetached()) {
        throw std::runtime_error(QStringLiteral("Cannot start %1: %2")
                                     .arg(program, process.errorString())
                                     .toStdString());
    }
}

LaunchCommand deviceManagerCommand() {
    return {QStringLiteral("cmd.exe"), {QStringLiteral("/k"), QStringLiteral("devmgmt.msc")}};
}

CommandInterpreterOpener::CommandInterpreterOpener(std::unique_ptr<ProcessLauncher> launcher)
    : m_launcher(std::move(launcher)) {}

void CommandInterpreterOpener::open(QWidget* /*parent*/) {
    const LaunchCommand command = deviceManagerCommand();
    m_launcher->startDetached(command.program, command.arguments);
}

PortListOpener::PortListOpener(PortSource ports) : m_ports(std::move(ports)) {}

void PortListOpener::open(QWidget* parent) {
    if (m_dialog.isNull()) {
        m_dialog = new SerialPortListDialog(parent);
        QObject::connect(
            m_dialog, &SerialPortListDialog::refreshRequested, m_dialog,
            guarded([dialog = m_dialog.data(), ports = m_ports] { dialog->setPorts(ports()); }));
    }
    m_dialog->setPorts(m_ports());
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

std::unique_ptr<DeviceManagerOpener> makeDeviceManagerOpener() {
#ifdef Q_OS_WIN
    return std::make_unique<CommandInterpreterOpener>(std::make_unique<SystemProcessLauncher>());
#else
    return std::make_unique<PortListOpener>();
#endif
}

} // namespace kiru
