// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The spectrum of the view: the key S and an item of the context menu open the spectrum
// window (spectrum_window.h) on the readings in view of the first series that has any: of
// their own distances, the rows of the data file behind the series (setRows), not of the
// values the chart plots, which may be smoothed.
// The window belongs to the chart's window and is reused; a second S starts over on the
// readings in view then.

#include <QPointer>

class QMenu;

namespace kiru {

class ChartKeys;
struct ChartContext;
class SpectrumWindow;

class ChartSpectrum {
public:
    explicit ChartSpectrum(const ChartContext& context);

    // The spectrum of the readings in view now, in its window.
    void open();
    // The window; none before the first open().
    SpectrumWindow* window() const;

    void addKeys(ChartKeys& keys);
    // "Spectrum of the view"
    void addMenuActions(QMenu* menu);

private:
    const ChartContext& m_context;
    QPointer<SpectrumWindow> m_window;
};

} // namespace kiru
