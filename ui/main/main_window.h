// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The control panel: reading fields, buttons, sliders and menu for every command. Shows the
// measurement (link, timer, store, journal: measurement/) and sends it the commands; asks for
// the data file's name.

#include "core/time_stamp.h"
#include "ui/file_dialog/save_file_dialog.h"

#include <QMainWindow>
#include <QTimer>
#include <memory>

namespace Ui {
class MainWindow;
}

namespace kiru {

class FieldDisplay;
class GraphCommands;
class GraphWindow;
class HelpWindow;
class MeasurementController;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The panel of measurement, which must outlive it; the data file's name is asked from
    // askFileName.
    MainWindow(MeasurementController& measurement, SaveFileNameProvider askFileName,
               QWidget* parent = nullptr);
    // With a measurement of its own (which takes the start stamp; its store starts empty).
    explicit MainWindow(QWidget* parent = nullptr);
    // As above, with the data file's name asked from askFileName instead of the save dialog.
    explicit MainWindow(SaveFileNameProvider askFileName, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The graph window receives the readings and the series resets; the help window is
    // shown by its menu item. Either may be null.
    void attachWindows(GraphWindow* graph, HelpWindow* help);

    const TimeOfDay& startStamp() const;

    // Journals every stored reading into folder (one file per session), so that a crash
    // loses at most a second of them. An empty folder stops journaling.
    void setSessionFolder(const QString& folder);

signals:
    // The menu item "Unsaved measurements…" was chosen.
    void unsavedMeasurementsRequested();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    MainWindow(std::unique_ptr<MeasurementController> own, MeasurementController* measurement,
               SaveFileNameProvider askFileName, QWidget* parent);
    void applyFieldLook();
    void connectCommands();
    void placeAtScreenCentre();

    void setUpPortAndStart();
    void saveData();
    void toggleMeasurement();
    void showGraph();
    void clearGraph();
    void showPortHelp();
    void toggleRawChunkField();
    void setRecordingPeriod(int ms);
    void setYScaleValue(int value);
    void setSmoothingLevel(int level);
    void reportStoreFull();
    // The panel's tooltip and the distance field's colour tell which port is open, whether
    // readings arrive, how full the store is and when the device is gone; a journal failure
    // is shown once.
    void showLiveState();

    std::unique_ptr<Ui::MainWindow> m_ui;
    std::unique_ptr<MeasurementController> m_ownMeasurement;
    MeasurementController* m_measurement;
    std::unique_ptr<FieldDisplay> m_display;
    std::unique_ptr<GraphCommands> m_graph;
    HelpWindow* m_help = nullptr;
    SaveFileNameProvider m_askFileName;
    bool m_placed = false;
    QTimer* m_liveStateTimer = nullptr;
    bool m_distanceMuted = false;
    bool m_journalErrorShown = false;
    QColor m_distanceTextColour;
};

} // namespace kiru
