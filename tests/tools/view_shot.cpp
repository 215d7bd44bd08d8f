// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Saves a picture of kiru-view with two recordings, the readout at the cursor and the
// statistics of the view, and one of the spectrum of a vibrating target, into a folder
// (scripts/screenshots runs it on a virtual display).
#include "core/data_file.h"
#include "core/sample_store.h"
#include "tools/view/view_window.h"
#include "ui/graph/chart_tools.h"
#include "ui/graph/spectrum_window.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <qcustomplot.h>

using namespace kiru;

namespace {

// A target moving back and forth, read every 20 ms, with some noise; `drift` sets it apart.
void writeRun(const QString& path, std::int32_t readings, double drift) {
    SampleStore store(readings);
    std::uint32_t noise = 12345;
    for (std::int32_t i = 0; i < readings; ++i) {
        noise = noise * 1103515245u + 12345u;
        const double wave = 400.0 + 250.0 * std::sin(i / 900.0) + drift * i / readings;
        store.store(830 + 20 * i, static_cast<std::int32_t>(wave + (noise >> 16) % 21));
        store.advance();
    }
    writeDataFile(path.toStdString(), store, {9, 5, 3, 7}, {9, 25, 41, 52});
}

// A vibrating target read every 20 ms by a clock that jitters by up to 2 ms, with a pause
// of the sensor after a quarter of the readings: 1.5 Hz and 6.25 Hz.
void writeVibration(const QString& path, std::int32_t readings) {
    SampleStore store(readings);
    std::uint32_t noise = 777;
    for (std::int32_t i = 0; i < readings; ++i) {
        noise = noise * 1103515245u + 12345u;
        const double t =
            830 + 20 * i + static_cast<int>((noise >> 16) % 5) - 2 + (i >= readings / 4 ? 3000 : 0);
        const double wave = 400.0 + 60.0 * std::sin(2 * std::numbers::pi * 1.5 * t / 1000) +
                            25.0 * std::sin(2 * std::numbers::pi * 6.25 * t / 1000);
        store.store(static_cast<std::int32_t>(t),
                    static_cast<std::int32_t>(wave + (noise >> 20) % 21));
        store.advance();
    }
    writeDataFile(path.toStdString(), store, {9, 5, 3, 7}, {9, 25, 41, 52});
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    QTemporaryDir data;
    if ((!folder.exists() && !QDir().mkpath(folder.path())) || !data.isValid()) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder.path()));
        return 1;
    }
    const QString first = data.filePath(QStringLiteral("run1.csv"));
    const QString second = data.filePath(QStringLiteral("run2.csv"));
    writeRun(first, 60'000, 0.0);
    writeRun(second, 45'000, 180.0);
    const QString vibration = data.filePath(QStringLiteral("vibration.csv"));
    writeVibration(vibration, 8'000);

    ViewWindow window;
    ViewWindow vibrationWindow;
    window.resize(1042, 560);
    window.show();
    bool saved = false;
    QObject::connect(&window, &ViewWindow::finishedLoading, &window, [&] {
        QCustomPlot* chart = window.chart();
        chart->replot();
        window.tools().setStatisticsShown(true);
        const QRect plot = chart->axisRect()->rect();
        // The cursor on the first run, two thirds along.
        const double x = std::round(chart->xAxis->pixelToCoord(plot.left() + plot.width() * 2 / 3));
        const QPointF at(chart->xAxis->coordToPixel(x),
                         chart->yAxis->coordToPixel(
                             window.seriesPoints(0).at(static_cast<std::size_t>(x) - 1).y));
        QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(chart, &move);
        QTimer::singleShot(500, &window, [&] {
            const QString path = folder.filePath(QStringLiteral("view_window.png"));
            saved = window.grab().save(path);
            std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
            vibrationWindow.resize(1042, 560);
            vibrationWindow.show();
            vibrationWindow.openFiles({vibration});
        });
    });
    // The spectrum: the highest peak named, the readout at the second peak.
    bool spectrumSaved = false;
    QObject::connect(&vibrationWindow, &ViewWindow::finishedLoading, &vibrationWindow, [&] {
        SpectrumWindow* spectrum = vibrationWindow.tools().openSpectrum();
        spectrum->resize(900, 560);
        QObject::connect(spectrum, &SpectrumWindow::computationEnded, spectrum, [&, spectrum] {
            QCustomPlot* chart = spectrum->chart();
            const QPointF at(chart->xAxis->coordToPixel(6.25), chart->yAxis->coordToPixel(25));
            QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(chart, &move);
            QTimer::singleShot(500, spectrum, [&, spectrum] {
                const QString path = folder.filePath(QStringLiteral("spectrum_window.png"));
                spectrumSaved = spectrum->hasSpectrum() && spectrum->grab().save(path);
                std::printf("%s %s\n", spectrumSaved ? "saved" : "FAILED", qPrintable(path));
                app.quit();
            });
        });
    });
    window.openFiles({first, second});
    QTimer::singleShot(60000, &app, [&] { app.quit(); });
    app.exec();
    return saved && spectrumSaved ? 0 : 1;
}
