// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The list of present serial ports that the help window opens where no Device Manager exists.

#include "serial/port_list.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QTableWidget;
class QLabel;

namespace kiru {

// The table's cells for one port: name, description, manufacturer, VID:PID, serial number.
QStringList portRow(const PortDescription& port);

class SerialPortListDialog : public QDialog {
    Q_OBJECT
public:
    explicit SerialPortListDialog(QWidget* parent = nullptr);

    // Replaces the listed ports.
    void setPorts(const QList<PortDescription>& ports);

    const QTableWidget* table() const { return m_table; }

signals:
    void refreshRequested();

private:
    QTableWidget* m_table;
    QLabel* m_emptyNote;
};

} // namespace kiru
