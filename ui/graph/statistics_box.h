// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The statistics of the readings in view (count, min, max, mean, standard deviation,
// sensor time span, median step and jumps of the sensor clock), in a translucent box in a
// corner of the plot that can be dragged to another corner.

#include "ui/graph/model/series_statistics.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QPainter;

namespace kiru {

struct ChartContext;

class StatisticsBox : public QObject {
public:
    // `moved` is called once the box has been dropped in another corner.
    StatisticsBox(const ChartContext& context, std::function<void()> moved);

    // Of the readings in view (their own values where the series plots others).
    std::vector<SeriesStatistics> statisticsInView() const;
    QString text() const;

    void setShown(bool shown) { m_shown = shown; }
    bool isShown() const { return m_shown; }
    Qt::Corner corner() const { return m_corner; }
    // Where the box is; empty while it is hidden.
    QRect rect() const;
    void setCorner(Qt::Corner corner) { m_corner = corner; }

    // Fills and places the box (below `note` where they share a corner), or hides it.
    void update(QRect note);
    // The box where the window shows it, in the chart's present layout.
    void paint(QPainter& painter) const;
    // "Statistics of the view"; `toggle` shows or hides the box.
    void addMenuActions(QMenu* menu, std::function<void()> toggle);

protected:
    // Dragging the box.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<SeriesStatistics> statistics(bool plotted) const;

    const ChartContext& m_context;
    std::function<void()> m_moved;
    bool m_shown = false;
    Qt::Corner m_corner = Qt::TopLeftCorner;
    std::optional<QPoint> m_grip; // where the box is held while dragged
    QLabel* m_label;
};

} // namespace kiru
