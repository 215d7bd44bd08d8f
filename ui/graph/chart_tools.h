// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The tools of a chart with one or more point series, attached to any QCustomPlot:
//
//   gestures  left drag right-and-down zooms to the rectangle, any other left drag or a
//             left click restores the automatic range, a right drag pans, a right click
//             without a drag opens the context menu;
//   wheel     zooms around the cursor (Ctrl: Y only, Shift: X only);
//   readout   number, value and sensor time of the reading nearest to the cursor;
//   note      "zoomed — click to show all" in a corner while the view is not automatic;
//   keys      Home/Esc automatic range, F follow mode, Ctrl+S save image, Ctrl+C copy,
//             T sensor time on the X axis (where the owner offers it),
//             also while another window of the program has the keyboard focus, as long
//             as the pointer is over the chart;
//   follow    X keeps the newest stretch as wide as the view was, Y fits the readings in it;
//   export    PNG, SVG or PDF file, or the clipboard, at the chart's size or another,
//             looking like the window (at a chosen size, laid out as 1200 x 800 and
//             scaled), the axes named, with or without the statistics and the readout;
//   spectrum  S or the context menu: the amplitude spectrum of the readings in view of the
//             first series that has any, in a window of its own (spectrum_window.h);
//   markers   M puts a marker with a short note on the reading nearest the pointer (or on the
//             newest reading, where the owner allows it, while the pointer is off the chart);
//             labelled flags, listed in the context menu's "Markers", one list per series;
//   statistics of the readings in view (count, min, max, mean, standard deviation, sensor
//             time span, median step and jumps of the sensor clock), in a translucent box
//             that can be dragged to another corner of the plot;
//   cursors   A and B on readings (keys A and B at the pointer, Left/Right, Shift+Left/Right,
//             Delete, a drag of a line) and the difference box of what they measure;
//   text      Ctrl+Shift+C copies the difference box (or without cursors the statistics)
//             as tab-separated text; "Copy readings A–B" the rows between the cursors;
//   save      the readings in view or from A to B as a data file, renumbered from 1;
//   speed     V or the context menu: the speed of each series (distance per second of
//             sensor time) in a plot under the distance plot, on the same X axis.
//
// Only readings count: points the owner puts in front of the readings of a series (see
// setReadings) are drawn, but neither read out nor counted.
//
// The owner keeps drawing and adding points as before; the tools set the axis ranges at
// each replot (beforeReplot) and ask for replots themselves. The owner asks for its replots
// through requestReplot too: the chart replots only while it can be seen, and once when it
// is shown again after changes made while it was hidden or minimised.
//
// ChartTools is the façade of small parts that share a ChartContext (the chart, the series,
// the pointer): ChartGestures (view mode, drags, wheel, follow), ChartNote, ChartReadout,
// StatisticsBox, ChartPicture, ChartSpectrum, ChartSpeed and ChartTimeAxis. The parts add
// their keys to one ChartKeys table and their entries to the context menu (contextMenu());
// ChartTools hands them the chart's events and places the overlays after each replot. The
// chart's look is applyChartStyle (chart_style.h).

#include "core/marker_file.h"
#include "core/time_stamp.h"
#include "ui/graph/model/auto_range.h"
#include "ui/graph/model/reading_difference.h"
#include "ui/graph/model/series_statistics.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QCustomPlot;
class QMenu;

namespace kiru {

class SeriesPlottable;
class SpectrumWindow;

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
        double reading = 0.0; // the reading's number (1 for the first; see setReadings)
        double x = 0.0;
        double y = 0.0;            // as plotted
        double value = 0.0;        // the reading's own value: y, unless the series plots another
        bool plottedShown = false; // y is another value than the reading's, named beside it
        double time = 0.0;         // sensor time in ms; NaN when the point has none
        // While the speed plot is shown: the speed at the reading (distance per second; NaN
        // for none), and whether the pointer is over the speed plot (the readout's ring is
        // on the speed curve then).
        double speed = 0.0;
        bool onSpeedPlot = false;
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
    // The readings of a series are its points from firstReading() on; the points before
    // them are drawn but neither read out nor counted. readingNumber gives the number a
    // point is known by (the row of the data file). Without this, every point is a
    // reading and point i is reading i + 1.
    void setReadings(std::size_t series, std::function<std::size_t()> firstReading,
                     std::function<double(std::size_t point)> readingNumber);
    // The rows of the data file behind a series' readings: their own values, which the
    // cursors measure and the saves write, whatever the chart draws (a smoothed value).
    // rowOf gives the row (index into rows) of a reading point; without it, the point's own
    // index. A series without rows takes no cursors.
    void setRows(std::size_t series, std::function<ReadingRows()> rows,
                 std::function<std::size_t(std::size_t point)> rowOf = {});
    // The points of a series were made anew from the same rows (another X axis, the file
    // read again): the cursors stay on their rows where these are still there.
    void seriesRefilled(std::size_t series);
    // Where a series may plot other values than its readings' own (a running average):
    // ownValues gives the readings' own values point for point, or none while the plotted
    // values are theirs. Then the readout gives the reading's own value and the plotted
    // one beside it, named plottedName ("smoothed"), and the statistics are of the
    // readings, those of the plotted values in a second column.
    void setOwnValues(std::size_t series, std::function<const PointSeries*()> ownValues,
                      const QString& plottedName);
    // The ranges of ViewMode::Automatic; without one, the bounds of the visible series.
    void setAutomaticRange(std::function<ViewRanges()> automatic);
    // How the readout names the reading's number and its value ("reading"/"distance" by
    // default); with xIsTime set, x is a time and the readout says "reading" whatever
    // xName is.
    // Pictures of a chart whose axes have no titles of their own (the live chart's) name the
    // axes the same way ("sensor time [s]" when x is a time).
    // On a time axis each series' line breaks where its x goes back (the sensor's clock
    // restarted or jumped back) and a note on the chart says at which reading.
    void setAxisNames(const QString& xName, const QString& yName, bool xIsTime = false);
    // Where the owner can show X as the sensor time (the station's chart): key T and the
    // context menu's "Sensor time on the X axis" call setTime(!isTime()). The owner refills
    // its series (seriesRefilled) and names the axes (setAxisNames).
    void setSensorTimeSwitch(std::function<bool()> isTime, std::function<void(bool)> setTime);
    // The note on the chart where a shown series' sensor clock went back; empty without one.
    QString sensorClockNote() const;

    // A replot because what the chart shows may have changed: made while the chart can be
    // seen (shown, its window not minimised), else once when it is shown again.
    void requestReplot();
    // How the replots are made (the station's window paces them to the frame rate); a
    // queued replot without one.
    void setReplot(std::function<void()> replot);
    bool isChartSeen() const;
    // Whether points with x from `low` to `high` (a new reading with the line to it) change
    // what the chart shows: always while the view takes in everything or follows the
    // newest readings; in a view of the user's own only where they reach into its X range.
    bool showsX(double low, double high) const;

    ViewMode viewMode() const;
    // Back to the automatic range (Home, Esc, a left click, the note).
    void showAll();
    void setFollowing(bool on);
    // steps > 0 zooms in around the device-independent pixel `at`, by 1.25 per step.
    void zoomAt(QPointF at, double steps, Qt::Orientations axes);

    // The reading nearest to a position on the chart, over all series.
    std::optional<Readout> readoutAt(QPointF at) const;
    // The readout shown now (none while the cursor is off the plot).
    std::optional<Readout> readout() const;
    QString readoutText(const Readout& readout) const;

    // Statistics of the readings in view, one per series.
    std::vector<SeriesStatistics> statisticsInView() const;
    QString statisticsText() const;
    void setStatisticsShown(bool shown);
    bool isStatisticsShown() const;
    bool isNoteShown() const;
    // The corner of the plot the statistics box sits in; dragging the box chooses the
    // corner nearest to where it is dropped.
    Qt::Corner statisticsCorner() const;
    void setStatisticsCorner(Qt::Corner corner);

    // The chart as a picture of `size` pixels (the chart's own when empty): at the chart's
    // own size as the window shows it; at a chosen size the chart laid out as 1200 x 800
    // (widened to the picture's shape) and scaled to fit (2400 x 1600 shows it at 200 %:
    // fonts, ticks and lines twice as large), whatever the window's size. Axes that the
    // chart leaves bare are named in it. With includeOverlays the statistics box and the
    // readout (the one shown last, if the pointer has left the chart) are in it.
    QImage picture(QSize size = {}, bool includeOverlays = false) const;
    // Writes the picture as PNG, SVG or PDF (by the file's suffix); a PDF page is the
    // picture's size at 96 dots per inch. Returns an empty string or what went wrong (on
    // Windows also a name the system takes for a device, "NUL.png", refused before drawing).
    QString saveImage(const QString& path, QSize size = {}, bool includeOverlays = false) const;
    void copyImage(QSize size = {}, bool includeOverlays = false) const;
    // Asks for a file name and saves there, with or without the overlays as set below.
    void saveImageInteractively(QSize size = {});
    // Whether the pictures of the context menu, Ctrl+C and Ctrl+S take in the statistics
    // box and the readout (off at first).
    void setPicturesIncludeOverlays(bool on);
    bool picturesIncludeOverlays() const;

    // The cursors A and B, each on a reading of one series (see chart_cursors.h).
    enum class Cursor { A, B };
    // On the reading nearest to the pixel `at` (keys A and B at the pointer).
    bool placeCursorAt(Cursor cursor, QPointF at);
    bool placeCursor(Cursor cursor, std::size_t series, std::size_t point);
    // Moves the cursor placed last by `readings` (Left/Right: 1, with Shift: 10).
    void moveCursor(int readings);
    void removeCursors();
    std::optional<std::size_t> cursorPoint(Cursor cursor) const;
    std::optional<std::size_t> cursorSeries() const;
    // The series the cursors belong to (kiru-view's legend); none: the one nearest the
    // pointer when a cursor is put down.
    void chooseCursorSeries(std::optional<std::size_t> series);
    std::optional<std::size_t> chosenCursorSeries() const;
    // What A and B measure, of the readings' own values; none unless both are set.
    std::optional<ReadingDifference> cursorDifference() const;
    // The difference box's text; empty while no cursor is set.
    QString differenceText() const;
    bool isDifferenceShown() const;
    Qt::Corner differenceCorner() const;
    void setDifferenceCorner(Qt::Corner corner);

    // What Ctrl+Shift+C copies: the difference box with both cursors set, else the
    // statistics of the view, as tab-separated text (a line of names, a line of values
    // per series; "." as the decimal point, no thousands separators).
    QString copyText() const;
    void copyAsText() const;
    // The rows from A to B as the data file has them (row, sensor time, distance),
    // tab-separated; empty unless both cursors are set.
    QString readingsBetweenCursorsText() const;
    void copyReadingsBetweenCursors() const;

    // Rows [first, last] (indices into the series' rows) of a series.
    struct RowSpan {
        std::size_t series = 0;
        std::size_t first = 0;
        std::size_t last = 0;
    };
    // The readings the X axis shows, of the series the cursors are on, else the chosen
    // one, else the first one shown; none when there is no reading in view.
    std::optional<RowSpan> readingsInView() const;
    std::optional<RowSpan> readingsBetweenCursors() const;
    // The Start and End lines of a saved file for a series; without them, the time of the
    // save in both.
    void setSaveStamps(std::function<std::pair<TimeOfDay, TimeOfDay>(std::size_t series)> stamps);
    // Writes the rows as a data file in the station's layout, renumbered from 1; an empty
    // string, or the message. Tells readingsSaved.
    QString saveReadings(const QString& path, const RowSpan& rows);
    // "Save readings in view..." and "Save readings A–B...": ask for the name, save, and
    // tell of a failure in a message box.
    void saveReadingsInViewInteractively();
    void saveReadingsBetweenCursorsInteractively();
    // The speed plot under the distance plot (key V), off at first; see chart_speed.h.
    void setSpeedShown(bool shown);
    bool isSpeedShown() const;
    // The readings a series' speed spans: the smoothing level while the chart smooths
    // (the speed is then that over the last `window` readings); 1 when not set.
    void setSpeedWindow(std::size_t series, std::function<std::size_t()> window);
    // The speed at a reading point; NaN where there is none or while the plot is hidden.
    double speedAt(std::size_t series, std::size_t point) const;
    // The speed plot's area; empty while hidden.
    QRect speedPlotRect() const;
    // Opens the spectrum of the readings in view (key S) and returns its window, which
    // belongs to the chart's window.
    SpectrumWindow* openSpectrum();
    // The markers of a series (a recording's), in the order of their readings.
    const MarkerList& markers(std::size_t series) const;
    // Replaces them (a recording opened, a measurement started); no markersChanged.
    void setMarkers(std::size_t series, std::vector<Marker> markers);
    // While on, M with the pointer off the chart marks the newest reading (the station's
    // chart while measuring); off at first.
    void setMarkNewestWhenAway(bool on);
    // What M does: a marker at the pointer (or the newest reading), its note asked for in
    // a field on the chart ("markerNote": Enter keeps, Esc cancels).
    void markAtPointer();
    bool isMarkerNoteOpen() const;

    // The context menu (rebuilt each time it opens); owned by the tools.
    QMenu* contextMenu();

signals:
    void viewModeChanged(kiru::ChartTools::ViewMode mode);
    // A data file was written at path with the rows [firstRow, lastRow] of a series (its
    // row 1 is firstRow): where what belongs to those rows is saved beside it (markers).
    void readingsSaved(const QString& path, std::size_t series, std::size_t firstRow,
                       std::size_t lastRow);
    // The user added, moved, edited or removed a marker of the series.
    void markersChanged(std::size_t series);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kiru
