// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The chart's view and the gestures that move it: a left drag right-and-down zooms to the
// rectangle, any other left drag or a left click goes back to the automatic range, a right
// drag pans, a right click without a drag opens the context menu; the wheel zooms around
// the cursor (Ctrl: Y only, Shift: X only). Holds the view mode and sets the axis ranges of
// the automatic and the following view at each replot.

#include "ui/graph/chart_tools.h"

#include <QPoint>
#include <qcustomplot.h>

class QMouseEvent;
class QRubberBand;
class QWheelEvent;

namespace kiru {

class ChartKeys;
struct ChartContext;

class ChartGestures {
public:
    using ViewMode = ChartTools::ViewMode;

    // `tools` hears of mode changes (viewModeChanged) and gives the context menu.
    ChartGestures(ChartContext& context, ChartTools* tools);

    void setAutomaticRange(std::function<ViewRanges()> automatic) {
        m_automatic = std::move(automatic);
    }
    ViewMode mode() const { return m_mode; }
    void showAll();
    void setFollowing(bool on);
    void zoomAt(QPointF at, double steps, Qt::Orientations axes);
    // Shows the stretch of the same width around x (a user view).
    void centreOn(double x);
    // The ranges of the automatic and the following view (before each replot).
    void applyRanges();

    void windowActivated();
    void mousePress(const QMouseEvent& event);
    // Returns whether the move is part of a drag (else the readout follows the pointer).
    bool mouseMove(const QMouseEvent& event);
    void mouseRelease(const QMouseEvent& event);
    void wheel(const QWheelEvent& event);

    // Home, Esc and F.
    void addKeys(ChartKeys& keys);
    // "Show all" and "Follow the newest readings".
    void addMenuActions(QMenu* menu);

private:
    void setMode(ViewMode next);
    ViewRanges automaticRanges() const;
    void panTo(const QPoint& position);
    void zoomTo(const QPoint& from, const QPoint& to);
    static bool zoomsIn(const QPoint& from, const QPoint& to) {
        return to.x() > from.x() && to.y() > from.y();
    }

    ChartContext& m_context;
    ChartTools* m_tools;
    std::function<ViewRanges()> m_automatic;
    ViewMode m_mode = ViewMode::Automatic;
    double m_followWidth = 0.0;

    Qt::MouseButton m_dragButton = Qt::NoButton;
    QPoint m_dragStart;
    QCPRange m_dragStartX;
    QCPRange m_dragStartY;
    ViewMode m_modeAtPress = ViewMode::Automatic;
    bool m_draggedFar = false;
    // A left click that activates the chart's window is no gesture: its press comes while
    // the window is inactive or, where the window system activates the window first, as
    // the first press after the activation with the pointer still where it was then.
    bool m_activationPending = false;
    QPoint m_cursorAtActivation;
    QRubberBand* m_rubberBand;
};

} // namespace kiru
