// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The amplitude spectrum of the readings in view of a chart (see amplitude_spectrum.h for
// how it is made): a window of its own with its own zoom (a left drag right and down zooms
// to the rectangle, the wheel around the cursor, Home, Esc or a double click shows all), the
// readout of the frequency nearest to the cursor, the highest peak named, and Ctrl+C (or its
// context menu) copying the points in view as tab-separated text.
//
// The readings are copied from the chart's series on the GUI thread in slices, between
// which the event loop runs (the station's acquisition goes on); the spectrum is computed
// on a worker thread of low priority. Both show their progress and can be cancelled.

#include "ui/graph/model/amplitude_spectrum.h"
#include "ui/graph/model/reading_difference.h"
#include "ui/graph/model/series_statistics.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCustomPlot;

namespace kiru {

class SeriesPlottable;

// The readings a spectrum is made of: those of one chart series in view.
struct SpectrumReadings {
    QString seriesName; // named in the window when not empty
    QPointer<SeriesPlottable> series;
    std::vector<PointRange> ranges;                         // the readings in view, in their order
    SensorTimeAt timeAt;                                    // sensor time (ms) of a point
    std::function<double(std::size_t point)> readingNumber; // as the chart's readout names it
    // The rows of the data file behind the readings and the row of a point: the spectrum is
    // of the readings' own distances, not of the plotted values (which may be smoothed).
    // Without rows, or for a point whose row is not there, the plotted value.
    std::function<ReadingRows()> rows;
    std::function<std::size_t(std::size_t point)> rowOf;
};

class SpectrumWindow : public QWidget {
    Q_OBJECT
public:
    explicit SpectrumWindow(QWidget* parent = nullptr);
    ~SpectrumWindow() override;

    // Shows the window and starts on the spectrum of these readings; one under way is
    // cancelled.
    void showSpectrumOf(SpectrumReadings readings);
    bool isComputing() const;
    // Stops the spectrum under way; the window says so.
    void cancel();

    // The spectrum shown (none while computing, after a cancel or a refusal).
    bool hasSpectrum() const;
    const AmplitudeSpectrum& spectrum() const; // its points are the chart's, below
    const PointSeries& spectrumPoints() const;
    // The points in view as Ctrl+C copies them.
    QString pointsText() const;
    void copyPoints() const;
    void showAll();
    // The bin the readout shows (none while the cursor has not been over the chart).
    std::optional<std::size_t> readoutBin() const;

    QCustomPlot* chart() const;

signals:
    // The spectrum under way ended: shown, refused (the message in the window) or cancelled.
    void computationEnded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kiru
