// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Markers with a note: key M puts one on the reading nearest the pointer (or, where the owner
// allows it, on the newest reading while the pointer is not over the chart) and opens a small
// note field beside it (Enter keeps, Esc cancels). Each marker is a labelled flag at its
// reading; the "Markers" menu jumps to, moves, edits and removes them. Each series has a list
// of its own (a recording's markers), kept as core's MarkerList.

#include "core/marker_file.h"
#include "ui/graph/chart_tools.h"

#include <QPoint>
#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QMenu;
class QObject;
class QPainter;
class QWidget;

namespace kiru {

class ChartKeys;
class FlagLabels;
class SeriesPlottable;
struct ChartContext;

class ChartMarkers {
public:
    // `changed(series)` follows every change the user makes to a series' markers;
    // `centreOn(x)` shows the stretch around x (the menu's jump).
    using ReadoutAt = std::function<std::optional<ChartTools::Readout>(QPointF)>;
    // `readoutAt` finds the reading nearest to a point (the readout's rule).
    ChartMarkers(ChartContext& context, QObject* owner, ReadoutAt readoutAt,
                 std::function<void(std::size_t)> changed, std::function<void(double)> centreOn);
    ~ChartMarkers();

    void addKeys(ChartKeys& keys);
    void addMenuActions(QMenu* menu);

    // While on, M with the pointer off the chart marks the newest reading of the first series.
    void setMarkNewestWhenAway(bool on) { m_markNewestWhenAway = on; }
    // M: a new marker where the pointer is (or at the newest reading), its note asked for.
    void markAtPointer();
    void editNote(std::size_t series, std::size_t index);

    const MarkerList& markers(std::size_t series) const;
    void setMarkers(std::size_t series, std::vector<Marker> markers);
    // Forgets the lists of a series that is gone (the later ones move up).
    void removeSeries(std::size_t series);
    bool isNoteFieldOpen() const;

    // The flags after a replot, and into a picture.
    void update();
    void paint(QPainter& painter) const;
    // The flags on the screen, their labels drawn from the pictures kept in `labels`.
    void paint(QPainter& painter, FlagLabels* labels) const;

private:
    struct Pending {
        std::size_t series = 0;
        Marker marker;
        std::optional<std::size_t> editing; // an existing marker's index; none for a new one
    };
    MarkerList& listOf(std::size_t series);
    std::optional<double> xOf(std::size_t series, std::uint64_t reading) const;
    std::optional<Marker> markerAt(QPoint at, std::size_t& series) const;
    std::optional<Marker> newestReading() const;
    void openNoteField(Pending pending);
    void closeNoteField(bool keep);
    void moveTo(std::size_t series, std::size_t index, QPoint at);

    ChartContext& m_context;
    ReadoutAt m_readoutAt;
    std::function<void(std::size_t)> m_changed;
    std::function<void(double)> m_centreOn;
    std::vector<MarkerList> m_lists;
    bool m_markNewestWhenAway = false;
    std::optional<Pending> m_pending;
    QWidget* m_flags;
    QLineEdit* m_noteField;
    std::optional<QPoint> m_menuAt; // where the context menu was opened
};

} // namespace kiru
