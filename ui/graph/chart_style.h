// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The look of the program's charts, the station's and kiru-view's alike: axes and grid
// under the series, the axis lines standing off the plot area by its inner margin, no
// antialiasing, the legend hidden until the owner shows it, in the bottom right corner.

class QCustomPlot;

namespace kiru {

enum class ChartAxes {
    Bare,    // the station's: no labels, no sub-ticks, ticks only outside, 4 pixels long
    Labelled // kiru-view's: the owner names them; the ticks as they come
};

void applyChartStyle(QCustomPlot* chart, ChartAxes axes);

} // namespace kiru
