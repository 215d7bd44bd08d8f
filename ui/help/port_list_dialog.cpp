// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "port_list_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kiru {

QStringList portRow(const PortDescription& port) {
    return {port.name, port.description, port.manufacturer, vendorProductText(port),
            port.serialNumber};
}

SerialPortListDialog::SerialPortListDialog(QWidget* parent)
    : QDialog(parent), m_table(new QTableWidget(this)),
      m_emptyNote(new QLabel(tr("No serial ports found."), this)) {
    m_emptyNote->setObjectName(QStringLiteral("emptyNote"));
    setObjectName(QStringLiteral("serialPortListDialog"));
    setWindowTitle(tr("Serial ports"));
    resize(720, 300);

    auto* intro = new QLabel(tr("Serial ports present on this computer. Choose the port of the "
                                "sensor's USB-to-serial bridge in the port settings."),
                             this);
    intro->setWordWrap(true);

    m_table->setObjectName(QStringLiteral("portTable"));
    m_table->setColumnCount(5);
    m_table->setHorizontalHeaderLabels(
        {tr("Port"), tr("Description"), tr("Manufacturer"), tr("VID:PID"), tr("Serial number")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* refresh = buttons->addButton(tr("Refresh"), QDialogButtonBox::ActionRole);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    connect(refresh, &QPushButton::clicked, this, &SerialPortListDialog::refreshRequested);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_table);
    layout->addWidget(m_emptyNote);
    layout->addWidget(buttons);
}

void SerialPortListDialog::setPorts(const QList<PortDescription>& ports) {
    m_table->setRowCount(static_cast<int>(ports.size()));
    for (int row = 0; row < ports.size(); ++row) {
        const QStringList cells = portRow(ports[row]);
        for (int column = 0; column < cells.size(); ++column) {
            m_table->setItem(row, column, new QTableWidgetItem(cells[column]));
        }
    }
    m_table->resizeColumnsToContents();
    m_emptyNote->setVisible(ports.isEmpty());
}

} // namespace kiru
