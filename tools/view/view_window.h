// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The viewer's window: the chart with one series per data file, in distinct colours and
// named in a legend, the X axis as the reading's number or the sensor time. Files come from
// the command line, File > Open, the recent files or a drop; a click on a file's name in the
// legend hides or shows its series, its context menu reloads or removes it.

#include "tools/view/recording_series.h"

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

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
    // Reads one file on the loader's thread: loadRecording, or a stand-in in the tests.
    using ReadRecording = std::function<LoadedRecording(const std::string& path, XAxis axis)>;

    explicit ViewWindow(QWidget* parent = nullptr, ReadRecording read = {});
    // Never waits for a file being read: the reading goes on without the window and its
    // result is dropped.
    ~ViewWindow() override;

    // Reads the files in the background, one after the other, adding each as a series as
    // soon as it is read. A file that is not a data file, or not a regular file at all (a
    // FIFO, a device), is reported (problems(), a message box) and the others are still
    // shown. finishedLoading() follows the last one.
    void openFiles(const QStringList& paths);
    // Reads every shown file again, in the background; each series keeps its colour, its
    // place and whether it is shown, and the view stays where it is. A file that cannot be
    // read any more is reported and keeps the series it had.
    void reloadFiles();
    bool isLoading() const;
    // One line per file that could not be shown: "FILE: line 7: reason".
    QStringList problems() const;

    // Adds content as a new series called name.
    void addRecording(const QString& name, DataFileContent content);

    // While the view is zoomed or moved, the other axis shows the same readings.
    void setXAxis(XAxis axis);
    XAxis xAxis() const;
    // Back to the automatic range over every series.
    void showAll();

    int seriesCount() const;
    const PointSeries& seriesPoints(int index) const;
    QString seriesName(int index) const;
    QColor seriesColor(int index) const;
    // The path the series was read from (empty when it was added as content).
    QString seriesPath(int index) const;
    bool isSeriesShown(int index) const;
    void setSeriesShown(int index, bool shown);
    void removeSeries(int index);
    QCustomPlot* chart() const;
    // The chart's gestures, readout, follow mode, export and statistics.
    ChartTools& tools() const;

signals:
    void finishedLoading();

protected:
    // The legend's clicks and context menu, before the chart's own gestures see them.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Ui::ViewWindow> m_ui;
    std::unique_ptr<Private> d;
};

} // namespace kiru
