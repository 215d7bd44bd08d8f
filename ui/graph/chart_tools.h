// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The tools of a chart with one or more point series, attached to any QCustomPlot:
//
//   gestures  left drag right-and-down zooms to the rectangle, any other left drag or a
//             left click restores the automatic range, a right drag pans, a right click
//             without a drag opens the context menu;
//   wheel     zooms around the cursor (Ctrl: Y only, Shift: X only);
//   readout   index, value and sensor time of the point nearest to the cursor;
//   note      "zoomed — click to show all" in a corner while the view is not automatic;
//   keys      Home/Esc automatic range, F follow mode, Ctrl+S save image, Ctrl+C copy;
//   follow    X keeps the newest stretch as wide as the view was, Y fits what is shown;
//   export    PNG, SVG or PDF file, or the clipboard, at the chart's size or another;
//   statistics of the points in view (count, min, max, mean, standard deviation, sensor
//             time span, median step and jumps of the sensor clock).
//
// The owner keeps drawing and adding points as before; the tools set the axis ranges at
// each replot (beforeReplot) and ask for replots themselves.

#include "ui/graph/model/auto_range.h"
#include "ui/graph/model/series_statistics.h"

#include <QObject>
#include <QPointF>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCustomPlot;
class QMenu;

namespace kiru {

class SeriesPlottable;

class ChartTools : public QObject {
    Q_OBJECT
public:
    enum class ViewMode {
        Automatic, // the owner's automatic range, at every replot
        User,      // where the user zoomed or panned it; new points leave it alone
        Following, // the newest points, as many as the view was wide
    };

    struct Readout {
        std::size_t series = 0; // in the order the series were added
        std::size_t point = 0;
        double x = 0.0;
        double y = 0.0;
        double time = 0.0; // sensor time in ms; NaN when the point has none
    };

    // Takes over the chart's mouse, wheel and key handling.
    explicit ChartTools(QCustomPlot* chart);
    ~ChartTools() override;

    // A series the readout, follow mode and statistics look at; `name` heads its lines
    // when there are several, `timeAt` gives the sensor time of a point (may be empty).
    void addSeries(SeriesPlottable* series, const QString& name = {}, SensorTimeAt timeAt = {});
    void setSensorTimes(std::size_t series, SensorTimeAt timeAt);
    // Forgets a series (before its plottable is removed from the chart); the later ones
    // move up by one.
    void removeSeries(SeriesPlottable* series);
    // The ranges of ViewMode::Automatic; without one, the bounds of the visible series.
    void setAutomaticRange(std::function<ViewRanges()> automatic);
    // How the readout and the statistics name x and y ("index"/"distance" by default);
    // with xIsTime set, x is shown as a clock time and the readout counts points instead.
    void setAxisNames(const QString& xName, const QString& yName, bool xIsTime = false);

    ViewMode viewMode() const;
    // Back to the automatic range (Home, Esc, a left click, the note).
    void showAll();
    void setFollowing(bool on);
    // steps > 0 zooms in around the device-independent pixel `at`, by 1.25 per step.
    void zoomAt(QPointF at, double steps, Qt::Orientations axes);

    // The point nearest to a position on the chart, over all series.
    std::optional<Readout> readoutAt(QPointF at) const;
    // The readout shown now (none while the cursor is off the plot).
    std::optional<Readout> readout() const;
    QString readoutText(const Readout& readout) const;

    // Statistics of the points in view, one per series.
    std::vector<SeriesStatistics> statisticsInView() const;
    QString statisticsText() const;
    void setStatisticsShown(bool shown);
    bool isStatisticsShown() const;
    bool isNoteShown() const;

    // Writes the chart as PNG, SVG or PDF (by the file's suffix) at `size` (the chart's
    // own when empty); returns an empty string or what went wrong.
    QString saveImage(const QString& path, QSize size = {}) const;
    void copyImage(QSize size = {}) const;
    // Asks for a file name and saves there.
    void saveImageInteractively(QSize size = {});

    // The context menu (rebuilt each time it opens); owned by the tools.
    QMenu* contextMenu();

signals:
    void viewModeChanged(kiru::ChartTools::ViewMode mode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kiru
