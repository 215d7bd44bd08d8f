// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/chart_readout.h"

#include "ui/graph/chart_context.h"
#include "ui/graph/chart_speed.h"

#include <QLabel>
#include <QPainter>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kiru {

namespace {

// Where the readout's box goes beside the point `at`: up and to the right, else turned
// inwards near the edges of the plot, always wholly inside it and never over `avoid` (the
// note); where no place beside the point will do, the nearest place inside the plot, below
// the note if need be.
QPoint readoutPlace(QPoint at, QSize box, QRect plot, QRect avoid) {
    // The box keeps 12 px clear of the point horizontally, 8 px above it and 12 px below it.
    // Example: at (100, 100) with an 80 x 30 box, the candidates start at x 112 or 8 and y 62 or
    // 112. They are tried right-above first, then left-above, right-below and left-below.
    const int left = at.x() - box.width() - 12;
    const int right = at.x() + 12;
    const int above = at.y() - box.height() - 8;
    const int below = at.y() + 12;
    const QPoint candidates[] = {{right, above}, {left, above}, {right, below}, {left, below}};
    for (const QPoint& place : candidates) {
        const QRect rect(place, box);
        // An empty `avoid`, as paint() passes, intersects nothing, so there the first candidate
        // lying wholly inside the plot wins.
        if (plot.contains(rect) && !rect.intersects(avoid))
            return place;
    }
    // Clamps a top-left corner so the box fits in the plot. QRect::right() is left + width - 1,
    // hence the + 1: a plot from x 0 to 499 with an 80 px box allows x up to 420. When the box is
    // larger than the plot, the max pins it to the plot's left or top edge.
    const auto inside = [&](QPoint place) {
        return QPoint(std::clamp(place.x(), plot.left(),
                                 std::max(plot.left(), plot.right() + 1 - box.width())),
                      std::clamp(place.y(), plot.top(),
                                 std::max(plot.top(), plot.bottom() + 1 - box.height())));
    };
    // Second pass: the same candidates pulled inside the plot, taking the first one that misses
    // the note.
    for (const QPoint& place : candidates) {
        const QPoint moved = inside(place);
        if (!QRect(moved, box).intersects(avoid))
            return moved;
    }
    // Last resort: 5 px below the note, then clamped into the plot.
    return inside({right, avoid.bottom() + 5});
}

} // namespace

ChartReadout::ChartReadout(const ChartContext& context)
    : m_context(context),
      m_label(chartOverlayLabel(
          context.chart, QStringLiteral("readout"),
          QStringLiteral("QLabel { background: rgba(255,255,230,230); border: 1px solid #888;"
                         " padding: 2px 4px; font-size: 11px; }"))),
      m_mark(chartOverlayLabel(context.chart, QStringLiteral("readoutMark"),
                               QStringLiteral("QLabel { background: transparent; border: 2px "
                                              "solid #d00; border-radius: 4px; }"))) {
    // At 9 x 9, moving the ring by (4, 4) from the reading's pixel puts the reading on its centre
    // pixel.
    m_mark->setFixedSize(9, 9);
}

// These names are only stored here. text() reads them, so they show from the next update on.
void ChartReadout::setAxisNames(const QString& xName, const QString& yName, bool xIsTime) {
    m_xName = xName;
    m_yName = yName;
    m_xIsTime = xIsTime;
}

// The value starts as the plotted y. When the series has its own points covering this index, the
// value comes from those points instead, and the plotted y is also shown. Without timeAt the time
// is NaN, and without a shown speed plot the speed is NaN; text() leaves out both.
ChartReadout::Readout ChartReadout::readoutOf(std::size_t s, std::size_t point) const {
    const ChartSeries& entry = m_context.series[s];
    const SeriesPoint& p = entry.plottable->points().at(point);
    const double time =
        entry.timeAt ? entry.timeAt(point) : std::numeric_limits<double>::quiet_NaN();
    const double number =
        entry.readingNumber ? entry.readingNumber(point) : static_cast<double>(point + 1);
    Readout readout{s, point, number, p.x, p.y, p.y, false, time};
    if (const PointSeries* own = entry.own(); own != nullptr && point < own->size()) {
        readout.value = own->at(point).y;
        readout.plottedShown = true;
    }
    readout.speed = m_context.speedShown() ? m_context.speed->speedAt(s, point)
                                           : std::numeric_limits<double>::quiet_NaN();
    return readout;
}

// The speed plot is tried first. Otherwise each visible series gives its nearest point from
// readingsFrom() on, and the closest of these wins. The result is empty when no visible series has
// a candidate.
std::optional<ChartReadout::Readout> ChartReadout::readoutAt(QPointF at) const {
    // Over the speed plot: the reading whose speed point is nearest.
    if (m_context.speedShown()) {
        if (const auto reading = m_context.speed->readingAt(at)) {
            Readout readout = readoutOf(reading->first, reading->second);
            readout.onSpeedPlot = true;
            return readout;
        }
    }
    const auto [x, y, xUnit, yUnit] = m_context.positionAt(at);
    std::optional<Readout> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t s = 0; s < m_context.series.size(); ++s) {
        const ChartSeries& entry = m_context.series[s];
        if (!entry.plottable->visible())
            continue;
        const PointSeries& points = entry.plottable->points();
        const std::optional<std::size_t> nearest =
            nearestPoint(points, x, y, xUnit, yUnit, entry.readingsFrom());
        if (!nearest)
            continue;
        const SeriesPoint& p = points.at(*nearest);
        // Offsets are measured in axis units per pixel scale, so X and Y weigh alike. Squared
        // distances order the same as distances, so no square root is needed. Example: dx 2 and dy
        // 1 give 5. With the strict comparison below, an equal distance keeps the earlier series.
        const double dx = (p.x - x) / xUnit;
        const double dy = (p.y - y) / yUnit;
        const double distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = readoutOf(s, *nearest);
        }
    }
    return best;
}

// A name line is added only when there are several series. With X as time the number is labelled
// "reading", because the X value is then a time and not a reading number.
QString ChartReadout::text(const Readout& readout) const {
    QString text;
    const std::vector<ChartSeries>& series = m_context.series;
    if (series.size() > 1 && !series[readout.series].name.isEmpty())
        text += series[readout.series].name + QStringLiteral("\n");
    text += QStringLiteral("%1 %2").arg(m_xIsTime ? QStringLiteral("reading") : m_xName,
                                        chartNumberText(readout.reading, 2));
    text += QStringLiteral("   %1 %2").arg(m_yName, chartNumberText(readout.value, 2));
    if (readout.plottedShown)
        text += QStringLiteral("   %1 %2")
                    .arg(series[readout.series].plottedName, chartNumberText(readout.y, 2));
    if (!std::isnan(readout.time))
        text += QStringLiteral("   time %1").arg(chartClockText(readout.time));
    if (m_context.speedShown())
        text += QStringLiteral("   speed %1 per s").arg(chartNumberText(readout.speed, 2));
    return text;
}

// X always comes from the main chart's X axis. On the speed plot, Y comes from the speed plot's
// left axis, and a NaN speed is placed at the middle of that axis' range.
QPoint ChartReadout::pixelOf(const Readout& readout) const {
    const QCPAxis* yAxis = m_context.chart->yAxis;
    double y = readout.y;
    if (readout.onSpeedPlot && m_context.speedShown() && m_context.speed->axisRect()) {
        yAxis = m_context.speed->axisRect()->axis(QCPAxis::atLeft);
        y = std::isnan(readout.speed) ? yAxis->range().center() : readout.speed;
    }
    return {static_cast<int>(std::lround(m_context.chart->xAxis->coordToPixel(readout.x))),
            static_cast<int>(std::lround(yAxis->coordToPixel(y)))};
}

QRect ChartReadout::plotOf(const Readout& readout) const {
    return readout.onSpeedPlot && m_context.speedShown() ? m_context.speed->plotRect()
                                                         : m_context.plotRect();
}

// The readout is cleared first, so a pointer off both plots or no pointer hides the box. The
// pointer counts as over a plot up to kPlotInnerMargin outside its edges.
void ChartReadout::update(QRect avoid) {
    m_shown.reset();
    const std::optional<QPoint>& pointer = m_context.pointer;
    const auto inside = [&](QRect plot) {
        return plot
            .adjusted(-kPlotInnerMargin, -kPlotInnerMargin, kPlotInnerMargin, kPlotInnerMargin)
            .contains(*pointer);
    };
    if (pointer && (inside(m_context.plotRect()) ||
                    (m_context.speedShown() && inside(m_context.speed->plotRect()))))
        m_shown = readoutAt(*pointer);
    // A picture asked for after the pointer left the chart (for the save dialog, the
    // context menu) takes the readout the window showed last.
    if (pointer)
        m_pictured = m_shown;
    if (!m_shown) {
        m_label->hide();
        m_mark->hide();
        return;
    }
    // The ring is placed first, and the box is then put beside the same pixel.
    const QPoint at = pixelOf(*m_shown);
    m_mark->move(at - QPoint(4, 4));
    m_mark->show();
    m_label->setText(text(*m_shown));
    m_label->adjustSize();
    m_label->move(readoutPlace(at, m_label->size(), plotOf(*m_shown), avoid));
    m_label->show();
    // Raised so that the box is drawn over the ring and the other overlay labels.
    m_label->raise();
}

void ChartReadout::paint(QPainter& painter) const {
    if (!m_pictured)
        return;
    const QWidget::RenderFlags flags = QWidget::DrawChildren; // keeps the box translucent
    const QPoint at = pixelOf(*m_pictured);
    // This draws the label widgets even while they are hidden, at a place computed with no area to
    // avoid.
    m_mark->render(&painter, at - QPoint(4, 4), QRegion(), flags);
    // The box keeps the text and size it was last shown with, hidden or not.
    m_label->render(&painter, readoutPlace(at, m_label->size(), plotOf(*m_pictured), {}), QRegion(),
                    flags);
}

} // namespace kiru
