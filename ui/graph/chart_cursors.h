// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The chart as a measuring instrument: two cursors, A and B, each a vertical line with its
// letter on a reading of one series, and the difference box with what they measure
// (readings A and B, ΔN, Δdistance, Δt, mean speed, and min, max, mean and standard
// deviation of the readings from A to B), worked out from the rows of the data file.
//
//   keys   A / B put the cursor on the reading nearest the pointer; Left / Right move the
//          cursor placed last by one reading (Shift: ten); Delete removes both;
//   mouse  a cursor's line is dragged along its series, from reading to reading.
//
// Both cursors belong to one series: the one chosen for them (the legend of kiru-view),
// else the one whose reading is nearest the pointer when a cursor is put down; a cursor put
// on another series takes the other one along, to that series' reading nearest its place.
// A cursor stays on its reading through zoom, pan, follow mode and new readings; it goes
// when its series is cleared (Start, Clear GRAPH, closing the window) or removed.

#include "ui/graph/chart_speed.h"
#include "ui/graph/chart_tools.h"
#include "ui/graph/model/reading_difference.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QPainter;
class QWidget;

namespace kiru {

class ChartKeys;
struct ChartContext;

class ChartCursors : public QObject {
public:
    using Cursor = ChartTools::Cursor;

    // `changed` is called when the cursors or the box changed in a way the other overlays
    // must hear of (the box's place).
    ChartCursors(ChartContext& context, std::function<void()> changed);
    ~ChartCursors() override;

    // Puts the cursor on the reading nearest to the pixel `at` of the chart; false when
    // there is none (no reading, or no series with rows).
    bool placeAt(Cursor cursor, QPointF at);
    // Puts the cursor on a point of a series (a reading of it, with rows).
    bool place(Cursor cursor, std::size_t series, std::size_t point);
    void removeAll();
    // Moves the cursor placed last by `readings`, within its series' readings.
    void step(int readings);

    bool isSet(Cursor cursor) const { return m_cursors[index(cursor)].has_value(); }
    bool anySet() const { return isSet(Cursor::A) || isSet(Cursor::B); }
    bool bothSet() const { return isSet(Cursor::A) && isSet(Cursor::B); }
    std::optional<std::size_t> point(Cursor cursor) const;
    // The series the cursors are on; none while no cursor is set.
    std::optional<std::size_t> series() const;

    // The series chosen for the cursors (none: the one nearest the pointer); set cursors
    // move to the readings of a newly chosen series nearest their places.
    void chooseSeries(std::optional<std::size_t> series);
    std::optional<std::size_t> chosenSeries() const { return m_chosen; }
    // The points of a series were made anew from the same rows (another X axis, a file read
    // again): the cursors stay on their rows, where those are still there.
    void seriesRefilled(std::size_t series);
    // A series is gone; the later ones move up by one.
    void seriesRemoved(std::size_t series);

    // What A and B measure; none unless both are set.
    std::optional<ReadingDifference> difference() const;
    // The rows of the cursors' series (empty while no cursor is set).
    ReadingRows rows() const;
    // The box's text as shown.
    QString boxText() const;
    // The difference box as tab-separated text (names, values); empty unless both are set.
    QString differenceTable() const;
    // The rows from A to B as the data file has them, tab-separated; empty unless both are
    // set.
    QString readingsTable() const;

    bool isBoxShown() const;
    Qt::Corner boxCorner() const { return m_corner; }
    void setBoxCorner(Qt::Corner corner) { m_corner = corner; }
    QRect boxRect() const;
    // The cursors' lines where their readings are now and the box in its corner, away from
    // the rectangles given (the note, the statistics box); drops cursors whose reading is
    // gone.
    void update(const std::vector<QRect>& avoid);
    // The lines and, with the overlays, the box, where the window shows them.
    void paint(QPainter& painter, bool overlays) const;

    // A, B, Left, Right (Shift too) and Delete.
    void addKeys(ChartKeys& keys);
    // Putting the cursors where the menu was opened (`at`), removing them.
    void addMenuActions(QMenu* menu, std::optional<QPoint> at);

protected:
    // Dragging a cursor's line or the box.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Placed {
        std::size_t series;
        std::size_t point;
        std::uint64_t generation; // of the series' points when it was placed
    };
    static std::size_t index(Cursor cursor) { return cursor == Cursor::A ? 0 : 1; }
    bool hasRows(std::size_t series) const;
    bool isReading(const Placed& placed) const;
    // The reading of `series` nearest to x (in the axis' units), by x alone.
    std::optional<std::size_t> nearestByX(std::size_t series, double x) const;
    void moveAllTo(std::size_t series);
    void changed();
    void placeLine(Cursor cursor);
    void updateBox(const std::vector<QRect>& avoid);

    ChartContext& m_context;
    std::function<void()> m_changed;
    std::array<std::optional<Placed>, 2> m_cursors;
    Cursor m_last = Cursor::A;
    std::optional<std::size_t> m_chosen;
    std::array<QWidget*, 2> m_lines;
    std::optional<Cursor> m_dragged;
    QLabel* m_box;
    Qt::Corner m_corner = Qt::TopRightCorner;
    std::optional<QPoint> m_boxGrip;
    // While the speed plot is shown: the speeds at A and B and of the readings A to B.
    struct SpeedFigures {
        double atA = 0.0;
        double atB = 0.0;
        ChartSpeed::Summary between;
    };
    std::optional<SpeedFigures> speedFigures() const;

    // The difference last worked out, kept until the cursors move: the statistics of A to
    // B read every row between them.
    struct Cached {
        std::size_t series, a, b;
        ReadingDifference difference;
    };
    mutable std::optional<Cached> m_cached;
};

} // namespace kiru
