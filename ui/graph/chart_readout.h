// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The readout: number, value and sensor time of the reading nearest to the pointer, in a
// box beside a ring around the reading, while the pointer is over the plot.

#include "ui/graph/chart_tools.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

class QLabel;
class QPainter;

namespace kiru {

struct ChartContext;

class ChartReadout {
public:
    using Readout = ChartTools::Readout;

    explicit ChartReadout(const ChartContext& context);

    // How the readout names the reading's number and its value.
    void setAxisNames(const QString& xName, const QString& yName, bool xIsTime);

    std::optional<Readout> readoutAt(QPointF at) const;
    const std::optional<Readout>& shown() const { return m_shown; }
    QString text(const Readout& readout) const;

    // The readout of where the pointer is now, its box kept off `avoid` (the note).
    void update(QRect avoid);
    // Forgets the readout shown (its series may be another one now).
    void forget() {
        m_shown.reset();
        m_pictured.reset();
    }
    // The ring and the box where the window shows them (or showed them last, before the
    // pointer left the chart), in the chart's present layout, the box inside the plot.
    void paint(QPainter& painter) const;

private:
    Readout readoutOf(std::size_t series, std::size_t point) const;
    QPoint pixelOf(const Readout& readout) const;
    // The plot the readout is read off: the distance plot or the speed plot.
    QRect plotOf(const Readout& readout) const;

    const ChartContext& m_context;
    QString m_xName = QStringLiteral("reading");
    QString m_yName = QStringLiteral("distance");
    bool m_xIsTime = false;
    std::optional<Readout> m_shown;
    std::optional<Readout> m_pictured; // the one a picture takes in
    QLabel* m_label;
    QLabel* m_mark;
};

} // namespace kiru
