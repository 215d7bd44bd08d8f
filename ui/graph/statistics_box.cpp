// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/statistics_box.h"

#include "ui/graph/chart_context.h"
#include "ui/graph/chart_speed.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <qcustomplot.h>

#include <algorithm>

namespace kiru {

namespace {

// Keeps a label over the chart that lists, for each visible series, figures of the readings whose
// x lies in the axis range, and lets the user drag it to another corner. statistics() walks the
// context's series over the range in view, once with the readings' own values and once with the
// plotted ones, and text() lays both out side by side. update() writes that text into the label
// and places it by the chosen corner, or hides it. While a drag holds m_grip, update() leaves the
// label where the mouse put it; the release picks the nearest corner and calls the moved callback.
constexpr int kStatisticsMargin = 6;

// The box in a corner of the plot, below the note when it shares a corner.
QPoint statisticsPlace(Qt::Corner corner, QRect plot, QSize box, QRect note) {
    // right() is the last pixel column, so right() + 1 is the edge; with a plot from 0 to 399 and
    // a box 120 wide, a right corner gives x = 400 - 6 - 120 = 274, leaving 6 pixels on either
    // side.
    const bool leftSide = corner == Qt::TopLeftCorner || corner == Qt::BottomLeftCorner;
    const bool top = corner == Qt::TopLeftCorner || corner == Qt::TopRightCorner;
    QPoint place(leftSide ? plot.left() + kStatisticsMargin
                          : plot.right() + 1 - kStatisticsMargin - box.width(),
                 top ? plot.top() + kStatisticsMargin
                     : plot.bottom() + 1 - kStatisticsMargin - box.height());
    // Only the y changes: below the note for a top corner, above it for a bottom corner. An
    // invalid note, as paint() passes, keeps the corner place.
    if (note.isValid() && QRect(place, box).intersects(note))
        place.setY(top ? note.bottom() + 1 + kStatisticsMargin
                       : note.top() - kStatisticsMargin - box.height());
    return place;
}

} // namespace

StatisticsBox::StatisticsBox(const ChartContext& context, std::function<void()> moved)
    : m_context(context), m_moved(std::move(moved)),
      // Translucent, so that the curve shows through; it takes the mouse to be dragged.
      m_label(chartOverlayLabel(
          context.chart, QStringLiteral("statisticsBox"),
          QStringLiteral("QLabel { background: rgba(255,255,255,150); border: 1px solid #888;"
                         " padding: 3px 6px; font-family: monospace; font-size: 11px; }"))) {
    // Set explicitly so that the label gets the presses the event filter below turns into a drag.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_label->setCursor(Qt::OpenHandCursor);
    m_label->setToolTip(QStringLiteral("Drag to another corner"));
    m_label->installEventFilter(this);
}

QRect StatisticsBox::rect() const {
    // A hidden box gives an empty rect rather than its last geometry.
    return m_label->isHidden() ? QRect() : m_label->geometry();
}

std::vector<SeriesStatistics> StatisticsBox::statisticsInView() const {
    return statistics(false);
}

// Of the readings' own values; with `plotted`, of the values the series plots instead
// (none where they are the readings' own).
std::vector<SeriesStatistics> StatisticsBox::statistics(bool plotted) const {
    const QCPRange x = m_context.chart->xAxis->range();
    std::vector<SeriesStatistics> all;
    for (const ChartSeries& entry : m_context.series) {
        const PointSeries* own = entry.own();
        // An empty entry keeps the result index for index with m_context.series, which text()
        // relies on when it reads both passes by the same index.
        if (plotted && own == nullptr) {
            all.emplace_back();
            continue;
        }
        const PointSeries& points = own != nullptr && !plotted ? *own : entry.plottable->points();
        // The step figures are refreshed from the plotted points' sensor times only when the
        // series has them; otherwise statisticsOf gets no steps.
        if (entry.timeAt)
            entry.steps.update(entry.plottable->points(), entry.timeAt);
        // The own values lie point for point with the plotted ones: the same ranges.
        all.push_back(statisticsOf(points, entry.readingsWithXIn(x.lower, x.upper), entry.timeAt,
                                   entry.timeAt ? &entry.steps : nullptr));
    }
    return all;
}

QString StatisticsBox::text() const {
    const std::vector<SeriesStatistics> all = statistics(false);
    const std::vector<SeriesStatistics> plotted = statistics(true);
    const std::vector<ChartSeries>& series = m_context.series;
    QStringList lines;
    // Hidden series are skipped but keep their index, so the default name "series s+1" and the
    // speed summary still match the series.
    for (std::size_t s = 0; s < all.size(); ++s) {
        if (!series[s].plottable->visible())
            continue;
        const SeriesStatistics& st = all[s];
        // The name line appears only when the chart has more than one series, hidden ones counted.
        if (all.size() > 1)
            lines << (series[s].name.isEmpty() ? QStringLiteral("series %1").arg(s + 1)
                                               : series[s].name);
        lines << QStringLiteral("readings in view  %1").arg(st.count);
        // With no readings in view the count line is all that is shown for the series.
        if (st.count == 0)
            continue;
        if (series[s].own() != nullptr) {
            // The readings' figures, the plotted values' beside them in a column of their
            // own (the box is in a fixed-width font).
            const SeriesStatistics& other = plotted[s];
            // leftJustified pads to 9 and 10 characters so the plotted column lines up. A longer
            // value is not cut; it pushes the rest of its row right.
            const auto row = [](const QString& name, const QString& own, const QString& drawn) {
                return name.leftJustified(9) + QLatin1Char(' ') + own.leftJustified(10) +
                       QLatin1Char(' ') + drawn;
            };
            lines << row(QString(), QStringLiteral("readings"), series[s].plottedName);
            lines << row(QStringLiteral("min"), chartNumberText(st.minimum, 2),
                         chartNumberText(other.minimum, 2));
            lines << row(QStringLiteral("max"), chartNumberText(st.maximum, 2),
                         chartNumberText(other.maximum, 2));
            lines << row(QStringLiteral("mean"), QString::number(st.mean, 'f', 2),
                         QString::number(other.mean, 'f', 2));
            lines << row(QStringLiteral("std dev"), QString::number(st.standardDeviation, 'f', 2),
                         QString::number(other.standardDeviation, 'f', 2));
        } else {
            lines << QStringLiteral("min %1   max %2")
                         .arg(chartNumberText(st.minimum, 2), chartNumberText(st.maximum, 2));
            lines << QStringLiteral("mean %1   std dev %2")
                         .arg(QString::number(st.mean, 'f', 2),
                              QString::number(st.standardDeviation, 'f', 2));
        }
        // The speed summary is asked for by the same series index as the statistics.
        if (m_context.speedShown()) {
            const ChartSpeed::Summary speed = m_context.speed->summaryInView(s);
            if (speed.count == 0)
                lines << QStringLiteral("speed  -");
            else
                lines << QStringLiteral("speed  min %1   max %2   mean %3 per s")
                             .arg(chartNumberText(speed.minimum, 2),
                                  chartNumberText(speed.maximum, 2),
                                  QString::number(speed.mean, 'f', 2));
        }
        // Without sensor times, nothing about time, step or gaps is shown.
        if (!st.hasTimes)
            continue;
        lines << QStringLiteral("sensor time %1 .. %2  (span %3)")
                     .arg(chartClockText(st.firstTime), chartClockText(st.lastTime),
                          chartClockText(st.lastTime - st.firstTime));
        // With no positive median step the gap line is left out. The text states the threshold as
        // three times the step: a median of 10 ms reads "gaps > 30 ms".
        if (st.medianStep > 0.0) {
            QString gaps =
                QStringLiteral("median step %1 ms, gaps > %2 ms: %3")
                    .arg(chartNumberText(st.medianStep, 1), chartNumberText(3.0 * st.medianStep, 1))
                    .arg(st.gaps.count);
            if (st.gaps.count > 0)
                gaps += QStringLiteral(" (largest %1 ms)").arg(chartNumberText(st.gaps.largest, 1));
            lines << gaps;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

void StatisticsBox::update(QRect note) {
    if (m_shown) {
        m_label->setText(text());
        m_label->adjustSize();
        // While the box is held, the text is refreshed but its position stays the mouse's.
        if (!m_grip)
            m_label->move(statisticsPlace(m_corner, m_context.plotRect(), m_label->size(), note));
    }
    m_label->setVisible(m_shown);
}

void StatisticsBox::paint(QPainter& painter) const {
    if (!m_shown)
        return;
    // paint() places the box at its corner without regard to a note or to where a drag left it.
    const QWidget::RenderFlags flags = QWidget::DrawChildren; // keeps the box translucent
    m_label->render(&painter, statisticsPlace(m_corner, m_context.plotRect(), m_label->size(), {}),
                    QRegion(), flags);
}

void StatisticsBox::addMenuActions(QMenu* menu, std::function<void()> toggle) {
    QAction* statistics =
        addChartAction(menu, QStringLiteral("Statistics of the view"), {}, std::move(toggle));
    statistics->setCheckable(true);
    statistics->setChecked(m_shown);
}

bool StatisticsBox::eventFilter(QObject* watched, QEvent* event) {
    // Only the label's own events take part in the drag; everything else passes through.
    if (watched != m_label)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The press point inside the label, so that the spot held stays under the cursor while
        // moving.
        m_grip = mouse->position().toPoint();
        m_label->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_grip)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Pointer at (200,150) in the chart and grip (10,5) give a top-left of (190,145). max(0,
        // …) keeps clamp's upper bound from falling below 0 when the label is larger than the
        // chart.
        const QPoint topLeft =
            m_context.chart->mapFromGlobal(mouse->globalPosition().toPoint()) - *m_grip;
        const QSize room = m_context.chart->size() - m_label->size();
        m_label->move(std::clamp(topLeft.x(), 0, std::max(0, room.width())),
                      std::clamp(topLeft.y(), 0, std::max(0, room.height())));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A release without a press on the label, or of another button, is not consumed.
        if (!m_grip || mouse->button() != Qt::LeftButton)
            return false;
        m_grip.reset();
        m_label->setCursor(Qt::OpenHandCursor);
        // The corner nearest to where the box was dropped.
        const QPoint centre = m_label->geometry().center();
        const QPoint middle = m_context.plotRect().center();
        const bool leftSide = centre.x() < middle.x();
        const bool top = centre.y() < middle.y();
        m_corner = top ? (leftSide ? Qt::TopLeftCorner : Qt::TopRightCorner)
                       : (leftSide ? Qt::BottomLeftCorner : Qt::BottomRightCorner);
        // m_grip is already cleared here, so an update() that follows places the box at the new
        // corner.
        m_moved();
        return true;
    }
    default:
        return false;
    }
}

} // namespace kiru
