// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "unsaved_sessions_dialog.h"

#include "core/utf8_path.h"
#include "ui/error/error_report.h"
#include "ui_unsaved_sessions_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

namespace kiru {

namespace {

QString durationText(const JournalSummary& summary) {
    const qint64 ms = summary.readings > 1 ? static_cast<qint64>(summary.lastSensorTimeMs) -
                                                 summary.firstSensorTimeMs
                                           : 0;
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QTableWidgetItem* cell(const QString& text, Qt::Alignment alignment = Qt::AlignLeft) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    return item;
}

} // namespace

JournalViewer kiruViewLauncher() {
    return [](const QString& journal) {
        const QString folder = QCoreApplication::applicationDirPath();
        QString program;
        // Installed side by side, or this build's tree (app/ beside tools/view/).
        for (const QString& candidate : {folder + QStringLiteral("/kiru-view"),
                                         folder + QStringLiteral("/../tools/view/kiru-view")}) {
            if (QFileInfo(candidate).isExecutable()) {
                program = candidate;
                break;
            }
        }
        if (program.isEmpty()) {
            program = QStandardPaths::findExecutable(QStringLiteral("kiru-view"));
        }
        return !program.isEmpty() && QProcess::startDetached(program, {journal});
    };
}

UnsavedSessionsDialog::UnsavedSessionsDialog(QString folder, SaveFileNameProvider askFileName,
                                             DiscardConfirmation confirmDiscard, JournalViewer view,
                                             QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::UnsavedSessionsDialog>()),
      m_folder(std::move(folder)), m_askFileName(std::move(askFileName)),
      m_confirmDiscard(std::move(confirmDiscard)), m_view(std::move(view)) {
    m_ui->setupUi(this);
    connect(m_ui->saveButton, &QPushButton::clicked, this,
            guarded([this](bool) { saveSelected(); }));
    connect(m_ui->openButton, &QPushButton::clicked, this,
            guarded([this](bool) { openSelected(); }));
    connect(m_ui->discardButton, &QPushButton::clicked, this,
            guarded([this](bool) { discardSelected(); }));
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->sessionTable, &QTableWidget::itemSelectionChanged, this,
            [this] { updateButtons(); });
}

UnsavedSessionsDialog::~UnsavedSessionsDialog() = default;

void UnsavedSessionsDialog::reload() {
    m_sessions = findUnsavedSessions(m_folder, this);
    QTableWidget* table = m_ui->sessionTable;
    table->setRowCount(static_cast<int>(m_sessions.size()));
    const QLocale locale;
    for (int row = 0; row < static_cast<int>(m_sessions.size()); ++row) {
        const UnsavedSession& session = m_sessions[static_cast<std::size_t>(row)];
        table->setItem(row, 0, cell(locale.toString(session.started, QLocale::ShortFormat)));
        table->setItem(row, 1,
                       cell(locale.toString(static_cast<qulonglong>(session.summary.readings)),
                            Qt::AlignRight));
        table->setItem(row, 2, cell(durationText(session.summary), Qt::AlignRight));
        table->setItem(
            row, 3,
            cell(locale.formattedDataSize(static_cast<qint64>(session.summary.sizeBytes)),
                 Qt::AlignRight));
    }
    table->resizeColumnsToContents();
    if (!m_sessions.empty()) {
        table->selectRow(0);
    }
    updateButtons();
}

const UnsavedSession* UnsavedSessionsDialog::selected() const {
    const int row = m_ui->sessionTable->currentRow();
    if (row < 0 || row >= static_cast<int>(m_sessions.size()) ||
        !m_ui->sessionTable->selectionModel()->hasSelection()) {
        return nullptr;
    }
    return &m_sessions[static_cast<std::size_t>(row)];
}

void UnsavedSessionsDialog::updateButtons() {
    const bool any = selected() != nullptr;
    m_ui->saveButton->setEnabled(any);
    m_ui->openButton->setEnabled(any);
    m_ui->discardButton->setEnabled(any);
}

void UnsavedSessionsDialog::saveSelected() {
    if (const UnsavedSession* session = selected();
        session && saveUnsavedSession(*session, this, m_askFileName)) {
        reload();
    }
}

void UnsavedSessionsDialog::openSelected() {
    if (const UnsavedSession* session = selected()) {
        const QString journal = QString::fromStdString(utf8Name(session->journal));
        if (!m_view(journal)) {
            QMessageBox::warning(this, windowTitle(),
                                 QStringLiteral("kiru-view could not be started. The "
                                                "measurement's journal is %1")
                                     .arg(QDir::toNativeSeparators(journal)));
        }
    }
}

void UnsavedSessionsDialog::discardSelected() {
    if (const UnsavedSession* session = selected();
        session && discardUnsavedSession(*session, this, m_confirmDiscard)) {
        reload();
    }
}

} // namespace kiru
