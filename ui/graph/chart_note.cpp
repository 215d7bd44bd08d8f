// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/chart_note.h"

#include "ui/graph/chart_context.h"

#include <QLabel>
#include <QPushButton>
#include <qcustomplot.h>

#include <algorithm>

namespace kiru {

// Returns empty unless X is the sensor time. For each visible series it counts the run starts that
// come after the first shown reading. It names the reading that opens the first such run, and
// gives the count when there is more than one.
QString sensorClockNote(const ChartContext& context) {
    if (!context.xIsTime)
        return {};
    QStringList lines;
    for (const ChartSeries& series : context.series) {
        if (!series.plottable->visible())
            continue;
        // A run that starts after a reading: the reading's x is below the one before it.
        const std::vector<std::size_t>& starts = series.plottable->points().runStarts();
        // The run starts must be in ascending order for this search. Because the search takes the
        // first start strictly above readingsFrom(), a run that begins at the first shown reading
        // itself is not counted. For example, starts {0, 40, 90} with readingsFrom() 0 give two
        // runs, the first at index 40.
        const auto first = std::upper_bound(starts.begin(), starts.end(), series.readingsFrom());
        const auto times = static_cast<std::size_t>(starts.end() - first);
        if (times == 0)
            continue;
        // Without a readingNumber function the index counts from one, so index 40 is reported as
        // reading 41.
        const double number =
            series.readingNumber ? series.readingNumber(*first) : static_cast<double>(*first + 1);
        QString line = times == 1
                           ? QStringLiteral("the sensor's clock went back at reading %1")
                                 .arg(chartNumberText(number, 2))
                           : QStringLiteral("the sensor's clock went back %1 times, first at "
                                            "reading %2")
                                 .arg(times)
                                 .arg(chartNumberText(number, 2));
        line += QStringLiteral(": the line breaks there");
        // The series name is added only when several series could be confused, so a single series
        // keeps the short note.
        if (context.series.size() > 1 && !series.name.isEmpty())
            line = series.name + QStringLiteral(": ") + line;
        lines << line;
    }
    // Gives one line per series whose clock went back, or an empty string when none did. update()
    // takes the empty string as the sign to hide the label.
    return lines.join(QLatin1Char('\n'));
}

// The button is a child of the chart and stays hidden until update() shows it. Its click is
// connected with `owner` as the context object, so Qt drops the connection once `owner` is
// destroyed.
ChartNote::ChartNote(const ChartContext& context, QObject* owner, std::function<void()> showAll)
    : m_context(context), m_button(new QPushButton(context.chart)) {
    m_button->setObjectName(QStringLiteral("zoomNote"));
    m_button->setFlat(true);
    m_button->setCursor(Qt::PointingHandCursor);
    // The button never takes keyboard focus, even when clicked.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setStyleSheet(QStringLiteral(
        "QPushButton { color: #555; background: rgba(255,255,255,200); border: 1px solid #ccc;"
        " border-radius: 3px; padding: 1px 6px; font-size: 11px; }"));
    m_button->hide();
    QObject::connect(m_button, &QPushButton::clicked, owner,
                     [showAll = std::move(showAll)] { showAll(); });
    m_clockNote = chartOverlayLabel(
        context.chart, QStringLiteral("clockNote"),
        QStringLiteral("QLabel { color: #8a4b00; background: rgba(255,255,255,200);"
                       " border: 1px solid #e0b070; border-radius: 3px; padding: 1px 6px;"
                       " font-size: 11px; }"));
}

// The button shows for every mode except Automatic, 4 px inside the plot's top right corner. The
// clock note goes 3 px below the button, or 4 px below the plot's top when the button is hidden.
void ChartNote::update(ChartTools::ViewMode mode) {
    const bool shown = mode != ChartTools::ViewMode::Automatic;
    if (shown) {
        const QRect plot = m_context.plotRect();
        m_button->setText(mode == ChartTools::ViewMode::Following
                              ? QStringLiteral("following the newest — click to show all")
                              : QStringLiteral("zoomed — click to show all"));
        // The width depends on the new text, so the size must be adjusted before the move that
        // right-aligns the button.
        m_button->adjustSize();
        m_button->move(plot.right() - m_button->width() - 4, plot.top() + 4);
    }
    m_button->setVisible(shown);

    const QString clock = sensorClockNote(m_context);
    if (clock.isEmpty()) {
        m_clockNote->hide();
        return;
    }
    // The label is resized only when its text changes, so an unchanged note keeps its size across
    // updates.
    if (clock != m_clockNote->text()) {
        m_clockNote->setText(clock);
        m_clockNote->adjustSize();
    }
    const QRect plot = m_context.plotRect();
    // Example: with the button's bottom at y 30, the clock note's top is at 33.
    const int top = shown ? m_button->geometry().bottom() + 3 : plot.top() + 4;
    m_clockNote->move(plot.right() - m_clockNote->width() - 4, top);
    m_clockNote->show();
}

bool ChartNote::isShown() const {
    // This reports only the button; the clock note can be visible while this returns false.
    return !m_button->isHidden();
}

QRect ChartNote::rect() const {
    // A null QRect united with another rectangle gives that other rectangle, so one visible note
    // alone sets the result.
    QRect notes = m_button->isHidden() ? QRect() : m_button->geometry();
    if (!m_clockNote->isHidden())
        notes = notes.united(m_clockNote->geometry());
    return notes;
}

QString ChartNote::clockNoteText() const {
    // A hidden label still holds its last text, so that text is reported only while the label is
    // visible.
    return m_clockNote->isHidden() ? QString() : m_clockNote->text();
}

} // namespace kiru
