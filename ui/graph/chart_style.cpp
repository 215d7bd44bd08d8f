// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/chart_style.h"

#include "ui/graph/series_plottable.h"

#include <qcustomplot.h>

namespace kiru {

namespace {

void makeBare(QCPAxis* axis) {
    axis->setSubTicks(false);
    axis->setTickLength(0, 4);
    axis->setLabel(QString());
}

} // namespace

void applyChartStyle(QCustomPlot* chart, ChartAxes axes) {
    chart->legend->setVisible(false);
    // The legend bottom right: the note takes the top right corner, the statistics the top
    // left.
    chart->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignRight);
    // One paint buffer instead of two: nothing draws on the overlay layer (the zoom
    // rectangle is a rubber band widget), and every full-size buffer costs a clear and a
    // blend at each repaint.
    if (QCPLayer* overlay = chart->layer(QStringLiteral("overlay")))
        overlay->setMode(QCPLayer::lmLogical);
    if (axes == ChartAxes::Bare) {
        makeBare(chart->xAxis);
        makeBare(chart->yAxis);
    }
    // Axes and grid first, the series over them; the axis lines stand off the plot area
    // by its inner margin, so that nothing of the data lies under them.
    chart->moveLayer(chart->layer(QStringLiteral("axes")), chart->layer(QStringLiteral("main")),
                     QCustomPlot::limBelow);
    chart->xAxis->setOffset(kPlotInnerMargin + 1);
    chart->yAxis->setOffset(kPlotInnerMargin + 1);
    chart->setNoAntialiasingOnDrag(false);
    chart->setAntialiasedElements(QCP::aeNone);
}

} // namespace kiru
