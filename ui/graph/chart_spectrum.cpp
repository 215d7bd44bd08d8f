// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/chart_spectrum.h"

#include "ui/graph/chart_context.h"
#include "ui/graph/chart_keys.h"
#include "ui/graph/spectrum_window.h"

#include <qcustomplot.h>

namespace kiru {

ChartSpectrum::ChartSpectrum(const ChartContext& context) : m_context(context) {}

// Takes the first series, in the context's order, that has readings inside the current X range. If
// no series has any, the window is still opened, on an empty SpectrumReadings.
void ChartSpectrum::open() {
    const QCPRange x = m_context.chart->xAxis->range();
    SpectrumReadings readings;
    for (const ChartSeries& series : m_context.series) {
        // The ranges of reading points whose x lies in the view. A series with no such range is
        // passed over for the next.
        std::vector<PointRange> ranges = series.readingsWithXIn(x.lower, x.upper);
        if (ranges.empty())
            continue;
        readings.seriesName = series.name;
        readings.series = series.plottable;
        readings.ranges = std::move(ranges);
        readings.timeAt = series.timeAt;
        readings.readingNumber = series.readingNumber;
        readings.rows = series.rows;
        readings.rowOf = series.rowOfPoint;
        break;
    }
    // m_window is a QPointer, so it reads null again once the window has been destroyed; the next
    // open() then makes a new one.
    if (!m_window) {
        // A window of its own, closed and destroyed with the chart's window.
        m_window = new SpectrumWindow(m_context.chart->window());
        m_window->setObjectName(QStringLiteral("spectrumWindow"));
    }
    // The readings are moved in, so this open() keeps nothing of them.
    m_window->showSpectrumOf(std::move(readings));
}

SpectrumWindow* ChartSpectrum::window() const {
    return m_window;
}

void ChartSpectrum::addKeys(ChartKeys& keys) {
    keys.add(Qt::Key_S, Qt::NoModifier, [this] { open(); });
}

void ChartSpectrum::addMenuActions(QMenu* menu) {
    addChartAction(menu, QStringLiteral("Spectrum of the view..."), QKeySequence(Qt::Key_S),
                   [this] { open(); });
}

} // namespace kiru
