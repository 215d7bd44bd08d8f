// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The station put together: the measurement, and the three windows that show it, created
// in a fixed order: main, graph, help.

#include <QString>
#include <memory>

class QWidget;

namespace kiru {

class GraphWindow;
class HelpWindow;
class MainWindow;
class MeasurementController;

class Station {
public:
    // Sets the application icon, then creates the measurement (which takes the start stamp,
    // its store empty), the main window that shows it, the graph window and the help window,
    // the last two hidden.
    // Closing the main window ends the event loop, whatever else is open.
    Station();
    // The windows go first (the main window refers to the other two), then the measurement,
    // which ends its journal and releases the serial port.
    ~Station();

    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Shows the main window only.
    void show();

    // The main window, parent of the start-up questions.
    QWidget* mainWindow() const;
    // Every stored reading is journaled into folder from now on.
    void journalSessionsInto(const QString& folder);

    // "Unsaved measurements…": the journals not saved, to save, view or discard.
    void showUnsavedSessions();

private:
    QString m_sessionFolder;
    std::unique_ptr<MeasurementController> m_measurement;
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<GraphWindow> m_graph;
    std::unique_ptr<HelpWindow> m_help;
};

} // namespace kiru
