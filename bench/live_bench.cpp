// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// What the live station costs: CPU seconds per 1,000 readings at the 1 ms period, fed by the
// simulated sensor at 1,000 frames a second over a pseudo-terminal, against a bare 1 ms timer
// measured in the same run. The run takes turns between four setups, a short phase each, so
// that every setup sees the same machine:
//   timer        a bare 1 ms precise timer; the station stopped, the sensor paused
//   port         the sensor sending, the station stopped: only the serial port's own wake-ups
//                as frames arrive (per 1,000 frames sent)
//   acquisition  the station measuring (every frame kept), its panel shown, no chart, no journal
//   journal      the same with the session journal
//   chart        the same with the chart window shown
// CPU is the whole process's (the journal's writer thread included). The parts are the
// differences: acquisition = acquisition - timer, journal = journal - acquisition,
// chart = chart - journal. The goal: the chart setup at most 1.5 x the timer plus the journal.
//
//   live_bench [--seconds S] [--rate FRAMES_PER_S]
#include "bench/sensor_process.h"
#include "tests/support/window_driver.h"
#include "ui/graph/graph_window.h"
#include "ui/main/main_window.h"
#include "measurement/measurement_controller.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <qcustomplot.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace kiru;

namespace {

struct Options {
    double seconds = 20.0;
    int rate = 1000;
};

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            options.seconds = std::atof(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--rate") == 0) {
            options.rate = std::atoi(argv[i + 1]);
        }
    }
    return options;
}

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void runEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    long count = 0;
};

enum Setup { BareTimer, PortOnly, Measuring, Journaled, ChartShown, setupCount };
const char* const setupNames[setupCount] = {"timer", "port", "acquisition", "journal", "chart"};

const char* unit(int setup) {
    return setup == BareTimer ? "ticks" : setup == PortOnly ? "frames" : "readings";
}

struct Totals {
    double cpuSeconds = 0.0;
    double wallSeconds = 0.0;
    long events = 0; // ticks of the bare timer, stored readings of the station
    long chartRepaints = 0;
    long panelPaints = 0;
    double perThousand() const { return events > 0 ? 1000.0 * cpuSeconds / events : 0.0; }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const Options options = parseOptions(argc, argv);

    QProcess sensor;
    const std::optional<QString> sensorPath = bench::startSensorSimulator(sensor, options.rate);
    if (!sensorPath) {
        std::fprintf(stderr, "the sensor simulator did not start\n");
        return 1;
    }
    const QString ptyPath = *sensorPath;
    const auto sensorPid = static_cast<pid_t>(sensor.processId());

    GraphWindow graph;
    MainWindow window([](QWidget*) { return std::optional<QString>(); });
    window.attachWindows(&graph, nullptr);
    window.show();
    test::child<QSlider>(window, "periodSlider")->setValue(1);
    test::child<QAction>(window, "keepEveryFrameAction")->setChecked(true);
    test::answerSetupDialog(ptyPath);
    test::child<QPushButton>(window, "portSetupButton")->click();
    auto* measurement = window.findChild<MeasurementController*>();
    if (measurement == nullptr || !measurement->isRunning()) {
        std::fprintf(stderr, "the port %s could not be set up\n", qPrintable(ptyPath));
        return 1;
    }

    PaintCounter panelPaints;
    test::child<QWidget>(window, "panel")->installEventFilter(&panelPaints);
    long chartRepaints = 0;
    QObject::connect(graph.chart(), &QCustomPlot::afterReplot, [&] { ++chartRepaints; });

    QTimer bareTimer;
    bareTimer.setTimerType(Qt::PreciseTimer);
    bareTimer.setInterval(1);
    long bareTicks = 0;
    QObject::connect(&bareTimer, &QTimer::timeout, [&] { ++bareTicks; });

    QTemporaryDir sessions;
    constexpr int settleMs = 200;
    const int phaseMs = 1000;
    const int rounds =
        std::max(1, static_cast<int>(options.seconds * 1000 / (phaseMs * setupCount)));
    Totals totals[setupCount];
    for (int round = 0; round < rounds; ++round) {
        for (int setup = 0; setup < setupCount; ++setup) {
            if (setup == BareTimer || setup == PortOnly) {
                measurement->stop();
                ::kill(sensorPid, setup == BareTimer ? SIGSTOP : SIGCONT);
                graph.hide();
            } else {
                ::kill(sensorPid, SIGCONT);
                window.setSessionFolder(setup >= Journaled ? sessions.path() : QString());
                if (setup == ChartShown) {
                    graph.showGraph();
                } else {
                    graph.hide();
                }
                measurement->run();
            }
            runEventLoop(settleMs); // a resumed sensor's backlog, the chart's first drawing
            if (setup == BareTimer) {
                bareTimer.start();
            }
            const long ticksBefore = bareTicks;
            const auto readingsBefore = static_cast<long>(measurement->store().storedCount());
            const long repaintsBefore = chartRepaints;
            const long paintsBefore = panelPaints.count;
            QElapsedTimer wall;
            wall.start();
            const double cpuBefore = processCpuSeconds();
            runEventLoop(phaseMs);
            Totals& total = totals[setup];
            total.cpuSeconds += processCpuSeconds() - cpuBefore;
            total.wallSeconds += static_cast<double>(wall.nsecsElapsed()) / 1e9;
            if (setup == BareTimer) {
                total.events += bareTicks - ticksBefore;
            } else if (setup == PortOnly) {
                total.events +=
                    std::lround(options.rate * static_cast<double>(wall.nsecsElapsed()) / 1e9);
            } else {
                total.events +=
                    static_cast<long>(measurement->store().storedCount()) - readingsBefore;
            }
            total.chartRepaints += chartRepaints - repaintsBefore;
            total.panelPaints += panelPaints.count - paintsBefore;
            bareTimer.stop();
        }
    }
    measurement->stop();
    window.setSessionFolder(QString());
    ::kill(sensorPid, SIGCONT);
    sensor.terminate();
    sensor.waitForFinished(3000);

    std::printf("live_bench: %s, period 1 ms, simulated sensor at %d frames/s, every frame kept; "
                "%d rounds of %d phases of %.1f s; chart %dx%d\n",
                qPrintable(QGuiApplication::platformName()), options.rate, rounds, setupCount,
                phaseMs / 1000.0, graph.chart()->width(), graph.chart()->height());
    for (int setup = 0; setup < setupCount; ++setup) {
        const Totals& total = totals[setup];
        std::printf("%-12s %7.0f %s/s  CPU %.2f s in %.1f s  %.4f CPU s per 1,000 %s  "
                    "chart repaints %.1f/s  panel paints %.1f/s\n",
                    setupNames[setup], static_cast<double>(total.events) / total.wallSeconds,
                    unit(setup), total.cpuSeconds, total.wallSeconds, total.perThousand(),
                    unit(setup), static_cast<double>(total.chartRepaints) / total.wallSeconds,
                    static_cast<double>(total.panelPaints) / total.wallSeconds);
    }
    const double timer = totals[BareTimer].perThousand();
    const double port = totals[PortOnly].perThousand();
    const double acquisition = totals[Measuring].perThousand() - timer;
    const double journal = totals[Journaled].perThousand() - totals[Measuring].perThousand();
    const double chart = totals[ChartShown].perThousand() - totals[Journaled].perThousand();
    const double whole = totals[ChartShown].perThousand();
    std::printf("parts per 1,000 readings, as multiples of the bare timer's %.4f CPU s: "
                "acquisition %.2f (the port's own wake-ups, measured alone: %.2f), journal %.2f, "
                "chart %.2f; "
                "the whole station %.2f\n",
                timer, acquisition / timer, port / timer, journal / timer, chart / timer,
                whole / timer);
    const double repaints = static_cast<double>(totals[ChartShown].chartRepaints);
    if (repaints > 0) {
        std::printf("one chart repaint: %.2f ms of CPU\n",
                    chart * static_cast<double>(totals[ChartShown].events) / repaints);
    }
    const double goal = 1.5 * timer + journal;
    std::printf("goal: the station with the chart at most 1.5 x timer + journal = %.4f CPU s: "
                "%.4f, ratio %.2f, %s\n",
                goal, whole, whole / goal, whole <= goal ? "met" : "MISSED");
    std::printf("timer_cpu=%.4f port_ratio=%.2f acquisition_ratio=%.2f journal_ratio=%.2f "
                "chart_ratio=%.2f whole_ratio=%.2f goal_ratio=%.2f\n",
                timer, port / timer, acquisition / timer, journal / timer, chart / timer,
                whole / timer, whole / goal);
    return 0;
}
