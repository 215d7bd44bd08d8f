// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Saves a picture of kiru-view with two recordings, the readout at the cursor and the
// statistics of the view into a folder (scripts/screenshots runs it on a virtual display).
#include "core/data_file.h"
#include "core/sample_store.h"
#include "tools/view/view_window.h"
#include "ui/graph/chart_tools.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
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

    ViewWindow window;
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
            app.quit();
        });
    });
    window.openFiles({first, second});
    QTimer::singleShot(30000, &app, [&] { app.quit(); });
    app.exec();
    return saved ? 0 : 1;
}
