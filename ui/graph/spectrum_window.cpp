// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/spectrum_window.h"

#include "ui/file_dialog/on_top_windows.h"
#include "ui/graph/chart_style.h"
#include "ui/graph/series_plottable.h"
#include "ui_spectrum_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <qcustomplot.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

namespace kiru {

namespace {

// Readings copied from the chart's series per turn of the event loop: a few milliseconds.
constexpr std::size_t kReadingsPerSlice = 200000;
// Of the progress bar (0 to 1000): copying the readings, then the computation.
constexpr int kCopyShare = 200;
constexpr int kProgressIntervalMs = 50;

// One spectrum under way, shared by the window and its worker thread.
struct SpectrumJob {
    std::vector<double> times;
    std::vector<double> values;
    std::atomic<bool> cancelled{false};
    std::atomic<int> progress{0}; // of 1000
    std::optional<AmplitudeSpectrum> result;
    QString error;
};

QString count(std::size_t n) {
    return QLocale().toString(static_cast<qulonglong>(n));
}

QString number(double value, int significant = 4) {
    return QString::number(value, 'g', significant);
}

QString readingText(double number) {
    return std::isnan(number) ? QStringLiteral("?")
                              : QLocale().toString(static_cast<qlonglong>(std::llround(number)));
}

} // namespace

struct SpectrumWindow::Private {
    explicit Private(SpectrumWindow* window);

    void start(SpectrumReadings readings);
    void copySlice();
    void startComputing();
    void finish(const std::shared_ptr<SpectrumJob>& job);
    void stop(const QString& message);
    void showProgress(bool shown);
    void describe();
    void updateReadout(QPointF position);
    std::size_t pointOfInput(std::size_t index) const;
    std::pair<std::size_t, std::size_t> binsInView() const;

    SpectrumWindow* window;
    Ui::SpectrumWindow ui;
    QCustomPlot* chart;
    SeriesPlottable* plot;
    QCPItemTracer* readoutMarker;
    QCPItemTracer* peakMarker;
    QCPItemText* peakText;
    QMenu* menu;

    SpectrumReadings readings;
    std::uint64_t readingsGeneration = 0;
    std::size_t inputCount = 0;
    // Copying: the range and the point in it next to copy.
    std::size_t copyRange = 0;
    std::size_t copyPoint = 0;
    // Where each range starts in the input.
    std::vector<std::size_t> rangeInputStarts;

    std::shared_ptr<SpectrumJob> job;
    QPointer<QThread> thread;
    QTimer progressTimer;
    bool computing = false;
    bool placed = false; // clear of the on-top panel, once

    bool shown = false;         // a spectrum is on the chart
    AmplitudeSpectrum spectrum; // its points moved to the chart
    std::optional<std::size_t> readout;
};

SpectrumWindow::Private::Private(SpectrumWindow* w) : window(w) {
    ui.setupUi(window);
    chart = new QCustomPlot(ui.chartArea);
    chart->setObjectName(QStringLiteral("spectrumChart"));
    ui.chartLayout->addWidget(chart);
    applyChartStyle(chart, ChartAxes::Labelled);
    chart->setInteractions(QCP::iRangeZoom);
    chart->setSelectionRectMode(QCP::srmZoom);
    chart->xAxis->setLabel(QStringLiteral("frequency (Hz)"));
    chart->yAxis->setLabel(QStringLiteral("amplitude"));
    for (QCPAxis* axis : {chart->xAxis, chart->yAxis}) {
        axis->setSubTicks(false);
        axis->setTickLength(0, 4);
    }
    plot = new SeriesPlottable(chart->xAxis, chart->yAxis, QColor(Qt::blue));

    peakMarker = new QCPItemTracer(chart);
    peakMarker->setStyle(QCPItemTracer::tsCircle);
    peakMarker->setSize(9);
    peakMarker->setPen(QPen(QColor(200, 0, 0), 1.5));
    peakMarker->setVisible(false);
    peakText = new QCPItemText(chart);
    peakText->position->setParentAnchor(peakMarker->position);
    peakText->position->setType(QCPItemPosition::ptAbsolute);
    peakText->position->setCoords(0, -8);
    peakText->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    peakText->setColor(QColor(200, 0, 0));
    peakText->setClipToAxisRect(false);
    peakText->setVisible(false);
    readoutMarker = new QCPItemTracer(chart);
    readoutMarker->setStyle(QCPItemTracer::tsCrosshair);
    readoutMarker->setPen(QPen(QColor(0, 0, 0, 90)));
    readoutMarker->setVisible(false);

    progressTimer.setInterval(kProgressIntervalMs);
    QObject::connect(&progressTimer, &QTimer::timeout, window, [this] {
        if (job)
            ui.progressBar->setValue(job->progress.load());
    });
    QObject::connect(ui.cancelButton, &QPushButton::clicked, window, [this] { window->cancel(); });
    QObject::connect(chart, &QCustomPlot::mouseMove, window,
                     [this](QMouseEvent* event) { updateReadout(event->position()); });
    QObject::connect(chart, &QCustomPlot::mouseDoubleClick, window,
                     [this](QMouseEvent*) { window->showAll(); });

    menu = new QMenu(window);
    QAction* copy = menu->addAction(QStringLiteral("Copy points"));
    copy->setShortcut(QKeySequence::Copy);
    QObject::connect(copy, &QAction::triggered, window, [this] { window->copyPoints(); });
    QAction* all = menu->addAction(QStringLiteral("Show all"));
    all->setShortcut(QKeySequence(Qt::Key_Home));
    QObject::connect(all, &QAction::triggered, window, [this] { window->showAll(); });
    chart->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(chart, &QWidget::customContextMenuRequested, window,
                     [this](const QPoint& at) { menu->popup(chart->mapToGlobal(at)); });
    auto* copyKey = new QShortcut(QKeySequence::Copy, window);
    QObject::connect(copyKey, &QShortcut::activated, window, [this] { window->copyPoints(); });
    for (const auto key : {Qt::Key_Home, Qt::Key_Escape}) {
        auto* shortcut = new QShortcut(QKeySequence(key), window);
        QObject::connect(shortcut, &QShortcut::activated, window, [this] { window->showAll(); });
    }
    showProgress(false);
}

void SpectrumWindow::Private::showProgress(bool on) {
    ui.progressRow->setVisible(on);
    if (on) {
        ui.progressBar->setValue(0);
        progressTimer.start();
    } else {
        progressTimer.stop();
    }
}

void SpectrumWindow::Private::start(SpectrumReadings newReadings) {
    if (job)
        job->cancelled = true;
    readings = std::move(newReadings);
    job = std::make_shared<SpectrumJob>();
    computing = true;
    shown = false;
    readout.reset();
    plot->points().clear();
    peakMarker->setVisible(false);
    peakText->setVisible(false);
    readoutMarker->setVisible(false);
    ui.peakLabel->clear();
    ui.readoutLabel->clear();
    chart->replot();

    inputCount = 0;
    rangeInputStarts.clear();
    for (const PointRange& range : readings.ranges) {
        rangeInputStarts.push_back(inputCount);
        inputCount += range.size();
    }
    const QString of = readings.seriesName.isEmpty()
                           ? QString()
                           : QStringLiteral(" of %1").arg(readings.seriesName);
    ui.summaryLabel->setText(
        QStringLiteral("Reading the %1 readings in view%2…").arg(count(inputCount), of));
    ui.progressLabel->setText(QStringLiteral("Reading the readings…"));
    showProgress(true);
    if (!readings.series || inputCount == 0) {
        stop(QStringLiteral("No readings in view: no spectrum."));
        return;
    }
    if (!readings.timeAt) {
        stop(QStringLiteral("The readings in view have no sensor times: no spectrum."));
        return;
    }
    readingsGeneration = readings.series->points().generation();
    try {
        job->times.reserve(inputCount);
        job->values.reserve(inputCount);
    } catch (const std::bad_alloc&) {
        stop(QStringLiteral("Not enough memory for the spectrum of %1 readings.")
                 .arg(count(inputCount)));
        return;
    }
    copyRange = 0;
    copyPoint = readings.ranges.empty() ? 0 : readings.ranges.front().first;
    QTimer::singleShot(0, window, [this, current = job] {
        if (current == job)
            copySlice();
    });
}

// Copies the next slice of readings; the event loop runs between two slices.
void SpectrumWindow::Private::copySlice() {
    if (!computing || job->cancelled)
        return;
    if (!readings.series || readings.series->points().generation() != readingsGeneration) {
        stop(QStringLiteral("The chart was cleared while its readings were read: no spectrum."));
        return;
    }
    const PointSeries& points = readings.series->points();
    // Read anew each slice: the store behind them may have grown meanwhile.
    const std::span<const std::int32_t> distances =
        readings.rows ? readings.rows().distances : std::span<const std::int32_t>();
    const auto valueOf = [&](std::size_t point) {
        const std::size_t row =
            readings.rows ? (readings.rowOf ? readings.rowOf(point) : point) : distances.size();
        return row < distances.size() ? static_cast<double>(distances[row]) : points.at(point).y;
    };
    std::size_t budget = kReadingsPerSlice;
    while (budget > 0 && copyRange < readings.ranges.size()) {
        const PointRange& range = readings.ranges[copyRange];
        const std::size_t last = std::min({range.last, copyPoint + budget, points.size()});
        for (std::size_t i = copyPoint; i < last; ++i) {
            job->times.push_back(readings.timeAt(i));
            job->values.push_back(valueOf(i));
        }
        budget -= last - copyPoint;
        copyPoint = last;
        if (copyPoint >= range.last || copyPoint >= points.size()) {
            ++copyRange;
            if (copyRange < readings.ranges.size())
                copyPoint = readings.ranges[copyRange].first;
        }
    }
    job->progress = inputCount == 0 ? kCopyShare
                                    : static_cast<int>(kCopyShare * job->times.size() / inputCount);
    if (copyRange < readings.ranges.size()) {
        QTimer::singleShot(0, window, [this, current = job] {
            if (current == job)
                copySlice();
        });
        return;
    }
    startComputing();
}

void SpectrumWindow::Private::startComputing() {
    ui.progressLabel->setText(QStringLiteral("Computing the spectrum…"));
    std::shared_ptr<SpectrumJob> current = job;
    QThread* worker = QThread::create([current] {
        try {
            current->result = computeAmplitudeSpectrum(
                current->times, current->values, [&current](double fraction) {
                    current->progress =
                        kCopyShare + static_cast<int>((1000 - kCopyShare) * fraction);
                    return !current->cancelled.load();
                });
        } catch (const SpectrumError& error) {
            current->error = QString::fromUtf8(error.what());
        } catch (const std::bad_alloc&) {
            current->error = QStringLiteral("Not enough memory for the spectrum of %1 readings.")
                                 .arg(count(current->times.size()));
        }
        current->times = {};
        current->values = {};
    });
    QObject::connect(worker, &QThread::finished, window, [this, current] { finish(current); });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    thread = worker;
    // Below the GUI thread, which runs the acquisition.
    worker->start(QThread::LowPriority);
}

void SpectrumWindow::Private::finish(const std::shared_ptr<SpectrumJob>& done) {
    if (done != job || !computing)
        return; // cancelled, or replaced by a newer one
    if (done->cancelled) {
        stop(QStringLiteral("Cancelled: no spectrum."));
        return;
    }
    if (!done->result) {
        stop(done->error.isEmpty() ? QStringLiteral("No spectrum.") : done->error);
        return;
    }
    spectrum = std::move(*done->result);
    plot->points() = std::move(spectrum.points);
    spectrum.points = PointSeries();
    job.reset();
    computing = false;
    shown = true;
    showProgress(false);
    describe();
    window->showAll();
    emit window->computationEnded();
}

void SpectrumWindow::Private::stop(const QString& message) {
    if (job)
        job->cancelled = true;
    job.reset();
    computing = false;
    showProgress(false);
    ui.summaryLabel->setText(message);
    emit window->computationEnded();
}

std::size_t SpectrumWindow::Private::pointOfInput(std::size_t index) const {
    const auto after = std::upper_bound(rangeInputStarts.begin(), rangeInputStarts.end(), index);
    const std::size_t range = static_cast<std::size_t>(after - rangeInputStarts.begin()) - 1;
    return readings.ranges[range].first + (index - rangeInputStarts[range]);
}

void SpectrumWindow::Private::describe() {
    const std::size_t used = spectrum.last - spectrum.first;
    const auto numberOf = [this](std::size_t index) {
        const std::size_t point = pointOfInput(index);
        return readings.readingNumber ? readings.readingNumber(point) : double(point + 1);
    };
    QStringList lines;
    QString first = QStringLiteral("%1 readings (%2 to %3)")
                        .arg(count(used), readingText(numberOf(spectrum.first)),
                             readingText(numberOf(spectrum.last - 1)));
    if (!readings.seriesName.isEmpty())
        first += QStringLiteral(" of %1").arg(readings.seriesName);
    first += QStringLiteral(", sensor clock step %1 ms (the median).")
                 .arg(number(spectrum.sampleStep, 6));
    if (spectrum.resampled)
        first += QStringLiteral(" The clock jitters: the readings are resampled onto that step by "
                                "linear interpolation.");
    lines << first;
    if (spectrum.gaps > 0 || spectrum.restarts > 0) {
        QStringList what;
        if (spectrum.gaps > 0)
            what << QStringLiteral("%1 gap%2 of more than %3 steps")
                        .arg(count(spectrum.gaps),
                             spectrum.gaps == 1 ? QString() : QStringLiteral("s"))
                        .arg(kSpectrumGapSteps);
        if (spectrum.restarts > 0)
            what << QStringLiteral("%1 restart%2")
                        .arg(count(spectrum.restarts),
                             spectrum.restarts == 1 ? QString() : QStringLiteral("s"));
        lines << QStringLiteral("The sensor clock has %1 in view: only the longest stretch without "
                                "one is used (%2 of the %3 readings in view), nothing is "
                                "interpolated across.")
                     .arg(what.join(QStringLiteral(" and ")), count(used), count(inputCount));
    }
    lines << QStringLiteral("Mean removed, Hann window, FFT of %1 points: one bin is %2 Hz. "
                            "Single-sided amplitude in the readings' unit, corrected for the "
                            "window: a sine of amplitude a shows a peak of a (up to 15 % less "
                            "between two bins).")
                 .arg(count(spectrum.fftSize), number(spectrum.binWidth, 4));
    ui.summaryLabel->setText(lines.join(QLatin1Char('\n')));

    const PointSeries& points = plot->points();
    const int decimals = frequencyDecimals(spectrum.binWidth);
    if (spectrum.peak > 0 && spectrum.peak < points.size()) {
        const SeriesPoint& peak = points.at(spectrum.peak);
        const QString frequency = QString::number(peak.x, 'f', decimals);
        ui.peakLabel->setText(QStringLiteral("Highest peak: %1 Hz, amplitude %2 (a period of %3 s)")
                                  .arg(frequency, number(peak.y), number(1.0 / peak.x)));
        peakMarker->position->setCoords(peak.x, peak.y);
        peakText->setText(QStringLiteral("%1 Hz").arg(frequency));
        peakMarker->setVisible(true);
        peakText->setVisible(true);
    }
}

void SpectrumWindow::Private::updateReadout(QPointF position) {
    if (!shown || plot->points().isEmpty())
        return;
    const PointSeries& points = plot->points();
    const std::size_t bin =
        spectrumBinNear(chart->xAxis->pixelToCoord(position.x()), spectrum.binWidth, points.size());
    if (bin >= points.size())
        return;
    readout = bin;
    const SeriesPoint& p = points.at(bin);
    readoutMarker->position->setCoords(p.x, p.y);
    readoutMarker->setVisible(true);
    ui.readoutLabel->setText(
        QStringLiteral("%1 Hz: amplitude %2")
            .arg(QString::number(p.x, 'f', frequencyDecimals(spectrum.binWidth)), number(p.y)));
    chart->replot(QCustomPlot::rpQueuedReplot);
}

std::pair<std::size_t, std::size_t> SpectrumWindow::Private::binsInView() const {
    const QCPRange range = chart->xAxis->range();
    const double size = static_cast<double>(plot->points().size());
    const double first = std::clamp(std::ceil(range.lower / spectrum.binWidth), 0.0, size);
    const double last = std::clamp(std::floor(range.upper / spectrum.binWidth) + 1, first, size);
    return {static_cast<std::size_t>(first), static_cast<std::size_t>(last)};
}

SpectrumWindow::SpectrumWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), d(std::make_unique<Private>(this)) {}

SpectrumWindow::~SpectrumWindow() {
    if (d->job)
        d->job->cancelled = true;
    // The computation stops at its next check; the FFT itself runs to its end.
    if (d->thread)
        d->thread->wait();
}

void SpectrumWindow::showSpectrumOf(SpectrumReadings readings) {
    // Where the system first puts it, it may be under the station's always-on-top panel.
    if (!d->placed) {
        d->placed = true;
        // Where no side of the screen takes it (a small screen at 150 %), it is kept above
        // the panel instead, as the panel is above every other window.
        if (!placeClearOfOnTopWindows(this))
            setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    show();
    raise();
    activateWindow();
    d->start(std::move(readings));
}

bool SpectrumWindow::isComputing() const {
    return d->computing;
}

void SpectrumWindow::cancel() {
    if (d->computing)
        d->stop(QStringLiteral("Cancelled: no spectrum."));
}

bool SpectrumWindow::hasSpectrum() const {
    return d->shown;
}

const AmplitudeSpectrum& SpectrumWindow::spectrum() const {
    return d->spectrum;
}

const PointSeries& SpectrumWindow::spectrumPoints() const {
    return d->plot->points();
}

QString SpectrumWindow::pointsText() const {
    if (!d->shown)
        return {};
    const auto [first, last] = d->binsInView();
    return QString::fromStdString(
        spectrumPointsText(d->plot->points(), d->spectrum.binWidth, first, last));
}

void SpectrumWindow::copyPoints() const {
    if (!d->shown)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QGuiApplication::clipboard()->setText(pointsText());
    QGuiApplication::restoreOverrideCursor();
}

void SpectrumWindow::showAll() {
    const SeriesBounds& bounds = d->plot->points().bounds();
    if (bounds.empty) {
        d->chart->xAxis->setRange(0, 1);
        d->chart->yAxis->setRange(0, 1);
    } else {
        d->chart->xAxis->setRange(0, std::max(bounds.maxX, 1e-9));
        // Room above the highest peak for its name.
        d->chart->yAxis->setRange(0, bounds.maxY > 0 ? bounds.maxY * 1.12 : 1);
    }
    d->chart->replot();
}

std::optional<std::size_t> SpectrumWindow::readoutBin() const {
    return d->readout;
}

QCustomPlot* SpectrumWindow::chart() const {
    return d->chart;
}

void SpectrumWindow::closeEvent(QCloseEvent* event) {
    cancel();
    QWidget::closeEvent(event);
}

} // namespace kiru
