// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "unsaved_sessions_dialog.h"

#include "core/utf8_path.h"
#include "sibling_program.h"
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
        const QString name = QStringLiteral("kiru-view");
        // This build's tree: app/ beside tools/view/.
        const SiblingProgram sibling = findSiblingProgram(name, {QStringLiteral("../tools/view")});
        QString program = sibling.path;
        if (program.isEmpty()) {
            program = QStandardPaths::findExecutable(name);
        }
        if (program.isEmpty()) {
            return QStringLiteral("%1 is missing").arg(QDir::toNativeSeparators(sibling.expected));
        }
        QProcess process;
        process.setProgram(program);
        process.setArguments({QDir::toNativeSeparators(journal)});
        if (!process.startDetached()) {
            return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(program),
                                                process.errorString());
        }
        return QString();
    };
}

QString viewerFailureText(const QString& reason, const QString& journal) {
    // A path is one word: the box may wrap the lines around it, never the path itself.
    const auto unbroken = [](const QString& text) {
        return QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(text.toHtmlEscaped());
    };
    return QStringLiteral("<p>kiru-view could not be started:</p>") + unbroken(reason + u'.') +
           QStringLiteral("<p>The measurement's journal is</p>") +
           unbroken(QDir::toNativeSeparators(journal));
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
        if (const QString reason = m_view(journal); !reason.isEmpty()) {
            QMessageBox box(QMessageBox::Warning, windowTitle(), viewerFailureText(reason, journal),
                            QMessageBox::Ok, this);
            box.setObjectName(QStringLiteral("viewerFailureBox"));
            box.setTextFormat(Qt::RichText);
            box.exec();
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
