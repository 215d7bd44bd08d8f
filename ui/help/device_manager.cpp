// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "device_manager.h"

#include "ui/error/error_report.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QWidget>
#include <stdexcept>

namespace kiru {

void SystemProcessLauncher::startDetached(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    prepareDetachedStart(process);
    if (!process.startDetached()) {
        throw std::runtime_error(QStringLiteral("Cannot start %1: %2")
                                     .arg(program, process.errorString())
                                     .toStdString());
    }
}

LaunchCommand deviceManagerCommand() {
    return {QStringLiteral("cmd.exe"), {QStringLiteral("/k"), QStringLiteral("devmgmt.msc")}};
}

CommandInterpreterOpener::CommandInterpreterOpener(std::unique_ptr<ProcessLauncher> launcher,
                                                   DeviceManagerCheck check)
    : m_launcher(std::move(launcher)), m_check(std::move(check)) {}

void CommandInterpreterOpener::open(QWidget* /*parent*/) {
    if (m_check) {
        if (const QString problem = m_check(); !problem.isEmpty()) {
            throw std::runtime_error(QStringLiteral("The Device Manager cannot be opened: %1")
                                         .arg(problem)
                                         .toStdString());
        }
    }
    const LaunchCommand command = deviceManagerCommand();
    m_launcher->startDetached(command.program, command.arguments);
}

QString findCommandFile(const QString& name, const QString& currentFolder,
                        const QStringList& searchPath) {
    QStringList folders{currentFolder};
    folders << searchPath;
    for (const QString& folder : folders) {
        if (folder.isEmpty()) {
            continue;
        }
        const QFileInfo file(QDir(folder).filePath(name));
        if (file.isFile()) {
            return file.filePath();
        }
    }
    return QString();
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

} // namespace kiru
