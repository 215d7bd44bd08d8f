// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/chart_gestures.h"

#include "ui/graph/chart_context.h"
#include "ui/graph/chart_keys.h"

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kiru {

namespace {

// Each wheel notch is one step, and zoomAt scales the range by 1.25 to the power of minus the
// steps: one notch forward leaves 0.8 of the width, one notch back gives 1.25 times it.
constexpr double kZoomPerStep = 1.25;
// A press and release this close together (in pixels, each way) is a click.
constexpr int kClickSlack = 2;

} // namespace

// The rubber band is a child of the chart and stays hidden until a left drag that zoomsIn accepts;
// `tools` carries the viewModeChanged signal and the context menu.
ChartGestures::ChartGestures(ChartContext& context, ChartTools* tools)
    : m_context(context), m_tools(tools),
      m_rubberBand(new QRubberBand(QRubberBand::Rectangle, context.chart)) {
    m_rubberBand->hide();
}

// The signal goes out only on a real change, so the many setMode calls of one pan or zoom emit it
// once.
void ChartGestures::setMode(ViewMode next) {
    if (next == m_mode)
        return;
    m_mode = next;
    emit m_tools->viewModeChanged(m_mode);
}

// A set m_automatic provider wins; otherwise the bounds of the visible series are united and
// passed to autoRange, so hidden series never widen the view.
ViewRanges ChartGestures::automaticRanges() const {
    if (m_automatic)
        return m_automatic();
    SeriesBounds box;
    for (const ChartSeries& entry : m_context.series) {
        if (entry.plottable->visible())
            box = united(box, entry.plottable->points().bounds());
    }
    return autoRange({box});
}

// Automatic refits both axes on every call, Following slides the X range it had when following
// began, and User leaves the axes as they are.
void ChartGestures::applyRanges() {
    QCustomPlot* chart = m_context.chart;
    if (m_mode == ViewMode::Automatic) {
        const ViewRanges ranges = automaticRanges();
        chart->xAxis->setRange(ranges.x.low, ranges.x.high);
        chart->yAxis->setRange(ranges.y.low, ranges.y.high);
        return;
    }
    if (m_mode != ViewMode::Following)
        return;
    // The newest stretch as wide as the view was, Y fitted to the readings shown in it:
    // the points in front of the readings (a start point at 0) would stretch Y to them.
    double newest = -std::numeric_limits<double>::infinity();
    // The last point of each visible, non-empty series is taken as its newest x.
    for (const ChartSeries& entry : m_context.series) {
        const PointSeries& points = entry.plottable->points();
        if (entry.plottable->visible() && !points.isEmpty())
            newest = std::max(newest, points.at(points.size() - 1).x);
    }
    // With no visible point, newest is still minus infinity and both axes stay as they are.
    if (!std::isfinite(newest))
        return;
    // For example, a follow width of 60 and a newest x of 1000 give an X range of 940 to 1000.
    const double low = newest - m_followWidth;
    chart->xAxis->setRange(low, newest);
    ValueSpan span;
    for (const ChartSeries& entry : m_context.series) {
        if (!entry.plottable->visible())
            continue;
        const PointSeries& points = entry.plottable->points();
        for (const PointRange& range : entry.readingsWithXIn(low, newest))
            span.take(points.ySpan(range.first, range.last));
    }
    if (span.isEmpty())
        return; // no reading in the stretch yet: Y stays as it is
    // Equal low and high would make a range of no height, so it is widened by 1 each way: readings
    // all at 5 give 4 to 6.
    if (span.low == span.high)
        chart->yAxis->setRange(span.low - 1.0, span.high + 1.0);
    else
        chart->yAxis->setRange(span.low, span.high);
}

void ChartGestures::showAll() {
    setMode(ViewMode::Automatic);
    applyRanges(); // at once, not only at the next repaint
    m_context.requestReplot();
}

// The width is taken from the view as it is at that moment, so following keeps the zoom and only
// slides; switching off drops to User only from Following, so Automatic stays Automatic.
void ChartGestures::setFollowing(bool on) {
    if (on) {
        m_followWidth = m_context.chart->xAxis->range().size();
        setMode(ViewMode::Following);
    } else if (m_mode == ViewMode::Following) {
        setMode(ViewMode::User);
    }
    m_context.requestReplot();
}

void ChartGestures::zoomAt(QPointF at, double steps, Qt::Orientations axes) {
    // Over the speed plot only X zooms; Ctrl with the wheel there leaves no axis, and nothing
    // happens.
    if (m_context.inSpeedPlot(at))
        axes &= ~Qt::Orientations(Qt::Vertical);
    if (!axes)
        return;
    const double factor = std::pow(kZoomPerStep, -steps);
    // The coordinate under the pointer stays at its pixel: a range of 0 to 100 with the pointer at
    // 20 and factor 0.8 becomes 4 to 84.
    const auto zoom = [&](QCPAxis* axis, double pixel) {
        const double centre = axis->pixelToCoord(pixel);
        const QCPRange range = axis->range();
        axis->setRange(centre + (range.lower - centre) * factor,
                       centre + (range.upper - centre) * factor);
    };
    if (axes & Qt::Horizontal)
        zoom(m_context.chart->xAxis, at.x());
    if (axes & Qt::Vertical)
        zoom(m_context.chart->yAxis, at.y());
    setMode(ViewMode::User);
    m_context.requestReplot();
}

// The pointer's place at activation lets mouseMove clear the pending flag once it has moved more
// than kClickSlack from it, so only a press made without moving is taken as the activating click.
void ChartGestures::windowActivated() {
    m_activationPending = true;
    m_cursorAtActivation =
        m_context.pointer.value_or(m_context.chart->mapFromGlobal(QCursor::pos()));
}

// A second button pressed during a drag is ignored, and so is the left click that activates the
// window; a right press always starts, since it may open the menu. The ranges at the press are
// kept so pans are worked out from them and a right click can restore them.
void ChartGestures::mousePress(const QMouseEvent& event) {
    if (m_dragButton != Qt::NoButton)
        return;
    if (event.button() != Qt::LeftButton && event.button() != Qt::RightButton)
        return;
    const bool activating = !m_context.chart->isActiveWindow() || m_activationPending;
    m_activationPending = false;
    if (event.button() == Qt::LeftButton && activating)
        return; // the click that activates the window
    m_dragButton = event.button();
    m_dragStart = event.position().toPoint();
    m_dragStartX = m_context.chart->xAxis->range();
    m_dragStartY = m_context.chart->yAxis->range();
    m_modeAtPress = m_mode;
    m_draggedFar = false;
}

// Returns true only while a drag uses the move; the pointer and the activation flag are updated
// either way.
bool ChartGestures::mouseMove(const QMouseEvent& event) {
    const QPoint position = event.position().toPoint();
    m_context.pointer = position;
    const QPoint sinceActivation = position - m_cursorAtActivation;
    if (std::abs(sinceActivation.x()) > kClickSlack || std::abs(sinceActivation.y()) > kClickSlack)
        m_activationPending = false;
    const QPoint moved = position - m_dragStart;
    if (std::abs(moved.x()) > kClickSlack || std::abs(moved.y()) > kClickSlack)
        m_draggedFar = true;
    if (m_dragButton == Qt::RightButton) {
        panTo(position);
    } else if (m_dragButton == Qt::LeftButton) {
        if (zoomsIn(m_dragStart, position)) {
            m_rubberBand->setGeometry(QRect(m_dragStart, position));
            m_rubberBand->show();
        } else {
            m_rubberBand->hide();
        }
    } else {
        return false;
    }
    return true;
}

void ChartGestures::mouseRelease(const QMouseEvent& event) {
    if (event.button() != m_dragButton)
        return;
    const QPoint position = event.position().toPoint();
    const QPoint moved = position - m_dragStart;
    if (std::abs(moved.x()) > kClickSlack || std::abs(moved.y()) > kClickSlack)
        m_draggedFar = true;
    m_dragButton = Qt::NoButton;
    m_rubberBand->hide();
    if (event.button() == Qt::RightButton) {
        // A small right drag within the slack may already have panned the view, so the ranges and
        // the mode at the press are put back before the menu opens.
        if (!m_draggedFar) {
            // A right click: the view goes back to where it was, and the menu opens.
            m_context.chart->xAxis->setRange(m_dragStartX);
            m_context.chart->yAxis->setRange(m_dragStartY);
            setMode(m_modeAtPress);
            m_context.requestReplot();
            m_tools->contextMenu()->popup(m_context.chart->mapToGlobal(position));
            return;
        }
        panTo(position);
    } else if (zoomsIn(m_dragStart, position)) {
        zoomTo(m_dragStart, position);
    } else {
        // A left click, or a drag that zoomsIn rejects, goes back to the automatic view.
        setMode(ViewMode::Automatic);
    }
    m_context.requestReplot();
}

void ChartGestures::wheel(const QWheelEvent& event) {
    // Some platforms turn a Shift+wheel into a horizontal wheel.
    const QPoint angle = event.angleDelta();
    // 120 units of angle delta make one notch; Ctrl zooms Y only and Shift X only, Ctrl winning
    // when both are held.
    const double steps = (angle.y() != 0 ? angle.y() : angle.x()) / 120.0;
    if (steps == 0.0)
        return;
    Qt::Orientations axes = Qt::Horizontal | Qt::Vertical;
    if (event.modifiers() & Qt::ControlModifier)
        axes = Qt::Vertical;
    else if (event.modifiers() & Qt::ShiftModifier)
        axes = Qt::Horizontal;
    zoomAt(event.position(), steps, axes);
}

void ChartGestures::panTo(const QPoint& position) {
    const QRect plot = m_context.plotRect();
    if (plot.width() <= 0 || plot.height() <= 0 || position == m_dragStart)
        return;
    // The offset is taken from the ranges at the press, not added up move by move: a 500 px wide
    // plot showing 100 units, dragged 50 px right, gives dx = -10. Screen y grows downward, so the
    // Y sign is the other way round, and a drag begun over the speed plot moves X only.
    const double dx =
        (m_dragStart.x() - position.x()) * m_dragStartX.size() / static_cast<double>(plot.width());
    const double dy = m_context.inSpeedPlot(m_dragStart)
                          ? 0.0
                          : (position.y() - m_dragStart.y()) * m_dragStartY.size() /
                                static_cast<double>(plot.height());
    setMode(ViewMode::User);
    m_context.chart->xAxis->setRange(m_dragStartX.lower + dx, m_dragStartX.upper + dx);
    m_context.chart->yAxis->setRange(m_dragStartY.lower + dy, m_dragStartY.upper + dy);
    m_context.requestReplot();
}

void ChartGestures::zoomTo(const QPoint& from, const QPoint& to) {
    QCustomPlot* chart = m_context.chart;
    // Screen y grows downward, so the press's y is the top; Y is left as it is when the drag began
    // over the speed plot, and mouseRelease asks for the replot.
    const double left = chart->xAxis->pixelToCoord(from.x());
    const double right = chart->xAxis->pixelToCoord(to.x());
    const double top = chart->yAxis->pixelToCoord(from.y());
    const double bottom = chart->yAxis->pixelToCoord(to.y());
    setMode(ViewMode::User);
    chart->xAxis->setRange(left, right);
    if (!m_context.inSpeedPlot(from))
        chart->yAxis->setRange(bottom, top);
}

// The view keeps its width and is centred on x, e.g. a width of 40 and x = 100 give 80 to 120.
void ChartGestures::centreOn(double x) {
    const double width = m_context.chart->xAxis->range().size();
    setMode(ViewMode::User);
    m_context.chart->xAxis->setRange(x - width / 2, x + width / 2);
    m_context.requestReplot();
}

void ChartGestures::addKeys(ChartKeys& keys) {
    keys.add(Qt::Key_Home, Qt::NoModifier, [this] { showAll(); });
    keys.add(Qt::Key_Escape, Qt::NoModifier, [this] { showAll(); });
    keys.add(Qt::Key_F, Qt::NoModifier, [this] { setFollowing(m_mode != ViewMode::Following); });
}

// Show all is disabled while the view is already automatic, and the follow entry is checked while
// following.
void ChartGestures::addMenuActions(QMenu* menu) {
    addChartAction(menu, QStringLiteral("Show all"), QKeySequence(Qt::Key_Home), [this] {
        showAll();
    })->setEnabled(m_mode != ViewMode::Automatic);
    QAction* follow =
        addChartAction(menu, QStringLiteral("Follow the newest readings"), QKeySequence(Qt::Key_F),
                       [this] { setFollowing(m_mode != ViewMode::Following); });
    follow->setCheckable(true);
    follow->setChecked(m_mode == ViewMode::Following);
}

} // namespace kiru
