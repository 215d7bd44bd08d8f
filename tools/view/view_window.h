// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The viewer's window: the chart with one series per data file, in distinct colours and
// named in a legend, the X axis as the reading's number or the sensor time.

#include "tools/view/recording_series.h"

#include <QMainWindow>
#include <QStringList>
#include <memory>

class QCustomPlot;

namespace kiru {
class ChartTools;
}

namespace Ui {
class ViewWindow;
}

namespace kiru {

class ViewWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ViewWindow(QWidget* parent = nullptr);
    ~ViewWindow() override;

    // Reads the files in the background, one after the other, adding each as a series as
    // soon as it is read. A file that is not a data file is reported (problems(), a message
    // box) and the others are still shown. finishedLoading() follows the last one.
    void openFiles(const QStringList& paths);
    bool isLoading() const;
    // One line per file that could not be shown: "FILE: line 7: reason".
    QStringList problems() const;

    // Adds content as a new series called name.
    void addRecording(const QString& name, DataFileContent content);

    void setXAxis(XAxis axis);
    XAxis xAxis() const;
    // Back to the automatic range over every series.
    void showAll();

    int seriesCount() const;
    const PointSeries& seriesPoints(int index) const;
    QString seriesName(int index) const;
    QColor seriesColor(int index) const;
    QCustomPlot* chart() const;
    // The chart's gestures, readout, follow mode, export and statistics.
    ChartTools& tools() const;

signals:
    void finishedLoading();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Ui::ViewWindow> m_ui;
    std::unique_ptr<Private> d;
};

} // namespace kiru
