// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "station.h"

#include "measurement/measurement_controller.h"
#include "resources/kiru_resources.h"
#include "session_recovery.h"
#include "ui/error/error_report.h"
#include "ui/graph/graph_window.h"
#include "ui/help/help_window.h"
#include "ui/main/main_window.h"
#include "unsaved_sessions_dialog.h"

#include <QApplication>

namespace kiru {

Station::Station() {
    QApplication::setWindowIcon(applicationIcon());
    m_measurement = std::make_unique<MeasurementController>();
    m_main = std::make_unique<MainWindow>(*m_measurement, makeSaveFileDialogProvider());
    m_graph = std::make_unique<GraphWindow>();
    m_help = std::make_unique<HelpWindow>();
    // Only the main window keeps the program alive: closing it ends the event loop even
    // while the graph or help window is open.
    m_graph->setAttribute(Qt::WA_QuitOnClose, false);
    m_help->setAttribute(Qt::WA_QuitOnClose, false);
    m_main->attachWindows(m_graph.get(), m_help.get());
    QObject::connect(m_main.get(), &MainWindow::unsavedMeasurementsRequested, m_main.get(),
                     guarded([this] { showUnsavedSessions(); }));
}

void Station::showUnsavedSessions() {
    UnsavedSessionsDialog dialog(m_sessionFolder, makeSaveFileDialogProvider(),
                                 discardConfirmationBox(), kiruViewLauncher(), m_main.get());
    dialog.setObjectName(QStringLiteral("unsavedSessionsDialog"));
    dialog.reload();
    dialog.exec();
}

Station::~Station() {
    m_main.reset();
    m_graph.reset();
    m_help.reset();
    m_measurement.reset();
}

void Station::show() {
    m_main->show();
}

QWidget* Station::mainWindow() const {
    return m_main.get();
}

void Station::journalSessionsInto(const QString& folder) {
    m_sessionFolder = folder;
    m_measurement->enableJournal(folder);
}

} // namespace kiru
