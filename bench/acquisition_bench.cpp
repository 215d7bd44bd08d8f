// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// How the station keeps up at its fastest recording period: the graph window shown with a
// long measurement in it, the period at 1 ms and the simulated sensor sending 1,000 frames
// a second over a pseudo-terminal. Prints ticks per second against the ideal, the accepted
// readings, the cost of one tick and the longest stall of the event loop. The run is made
// of ten equal phases, without and with the session journal in turn, so that both see the
// same machine and a chart of about the same size; the ticks per second of each and their
// ratio are printed, with the median cost of a tick in each.
//
//   acquisition_bench [--seconds S] [--rate FRAMES_PER_S] [--points N]
#include "bench/sensor_process.h"
#include "tests/support/window_driver.h"
#include "ui/graph/graph_window.h"
#include "ui/main/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace kiru;

namespace {

struct Options {
    double seconds = 10.0;
    int rate = 1000;
    long points = 1'000'000;
};

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            options.seconds = std::atof(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--rate") == 0) {
            options.rate = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--points") == 0) {
            options.points = std::atol(argv[i + 1]);
        }
    }
    return options;
}

// Notes when the acquisition timer's event arrives; the tick's end is noted by a slot
// connected after the window's own, so the difference is the cost of one tick. With ticks
// due every millisecond, the longest gap between two tick starts is the longest time the
// event loop could not come round: its longest stall.
class TickClock : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Timer) {
            if (m_recording && m_clock.isValid()) {
                m_longestGapNs = std::max(m_longestGapNs, m_clock.nsecsElapsed());
            }
            m_clock.start();
        }
        return false;
    }
    void tickDone() {
        if (m_clock.isValid() && m_recording) {
            m_costsUs.push_back(static_cast<double>(m_clock.nsecsElapsed()) / 1000.0);
        }
    }
    void record(bool on) { m_recording = on; }
    std::vector<double>& costsUs() { return m_costsUs; }
    double longestGapMs() const { return static_cast<double>(m_longestGapNs) / 1e6; }

private:
    QElapsedTimer m_clock;
    bool m_recording = false;
    std::vector<double> m_costsUs;
    qint64 m_longestGapNs = 0;
};

double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::ceil(share * values.size())) - 1;
    return values[std::min(index, values.size() - 1)];
}

// Ticks per second of a bare 1 ms precise timer on this machine at this moment: the most
// the station's timer can reach here, measured in the same run as the station.
double bareTimerTicksPerS(int ms) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    long ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    QElapsedTimer clock;
    clock.start();
    timer.start();
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    return static_cast<double>(ticks) / (static_cast<double>(clock.nsecsElapsed()) / 1e9);
}

// Runs the event loop for `ms` milliseconds.
void runEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const Options options = parseOptions(argc, argv);

    const double baselineTicksPerS = bareTimerTicksPerS(3000);

    QProcess sensor;
    const std::optional<QString> sensorPath = bench::startSensorSimulator(sensor, options.rate);
    if (!sensorPath) {
        std::fprintf(stderr, "the sensor simulator did not start\n");
        return 1;
    }
    const QString ptyPath = *sensorPath;

    GraphWindow graph;
    MainWindow window([](QWidget*) { return std::optional<QString>(); });
    window.attachWindows(&graph, nullptr);
    window.show();
    // A long measurement already on the chart, ending just before x = 0, where the
    // readings of this run begin.
    for (long i = 0; i < options.points; ++i) {
        const double x = static_cast<double>(i - options.points);
        graph.addPoint(x, 400.0 + 250.0 * std::sin(x / 5000.0));
    }
    graph.showGraph();
    const auto pointsBefore = static_cast<long>(graph.measurementPointCount());

    auto* timer = test::child<QTimer>(window, "acquisitionTimer");
    TickClock tickClock;
    timer->installEventFilter(&tickClock);
    long ticks = 0;
    bool counting = false;
    QObject::connect(timer, &QTimer::timeout, &tickClock, [&] {
        tickClock.tickDone();
        ticks += counting ? 1 : 0;
    });

    test::child<QSlider>(window, "periodSlider")->setValue(1);
    test::answerSetupDialog(ptyPath);
    test::child<QPushButton>(window, "portSetupButton")->click();
    if (!timer->isActive()) {
        std::fprintf(stderr, "the port %s could not be set up\n", qPrintable(ptyPath));
        return 1;
    }

    runEventLoop(1000); // the first drawing of the long series
    const auto acceptedBefore = static_cast<long>(graph.measurementPointCount());
    QTemporaryDir sessions;
    constexpr int phases = 10;
    const int phaseMs = static_cast<int>(options.seconds * 1000 / phases);
    double phaseSeconds[2] = {0.0, 0.0}; // without, with the journal
    long phaseTicks[2] = {0, 0};
    std::vector<double> phaseCosts[2];
    double elapsedS = 0.0;
    for (int phase = 0; phase < phases; ++phase) {
        const int journaled = phase % 2;
        window.setSessionFolder(journaled ? sessions.path() : QString());
        const long ticksBefore = ticks;
        const std::size_t costsBefore = tickClock.costsUs().size();
        QElapsedTimer run;
        run.start();
        counting = true;
        tickClock.record(true);
        runEventLoop(phaseMs);
        counting = false;
        tickClock.record(false);
        const double seconds = static_cast<double>(run.nsecsElapsed()) / 1e9;
        phaseSeconds[journaled] += seconds;
        phaseTicks[journaled] += ticks - ticksBefore;
        phaseCosts[journaled].insert(phaseCosts[journaled].end(),
                                     tickClock.costsUs().begin() + static_cast<long>(costsBefore),
                                     tickClock.costsUs().end());
        elapsedS += seconds;
    }
    const long accepted = static_cast<long>(graph.measurementPointCount()) - acceptedBefore;
    timer->stop();
    window.setSessionFolder(QString());

    sensor.terminate();
    sensor.waitForFinished(3000);

    const double longestStallMs = tickClock.longestGapMs();
    const double ticksPerS = static_cast<double>(ticks) / elapsedS;
    std::vector<double>& costs = tickClock.costsUs();
    std::printf("acquisition_bench: graph window shown (%s), period 1 ms, simulated sensor at "
                "%d frames/s for %.1f s, %ld points in the series before\n",
                qPrintable(QGuiApplication::platformName()), options.rate, elapsedS, pointsBefore);
    std::printf("ticks: %ld = %.0f per s (ideal 1000, ratio %.3f; a bare 1 ms timer in this "
                "run: %.0f per s, ratio %.3f)\n",
                ticks, ticksPerS, ticksPerS / 1000.0, baselineTicksPerS,
                ticksPerS / baselineTicksPerS);
    std::printf("accepted readings: %ld = %.0f per s (%.3f of the frames sent)\n", accepted,
                static_cast<double>(accepted) / elapsedS,
                static_cast<double>(accepted) / (elapsedS * options.rate));
    std::printf("tick cost: median %.1f us, p99 %.1f us, max %.1f us over %zu ticks\n",
                percentile(costs, 0.5), percentile(costs, 0.99), percentile(costs, 1.0),
                costs.size());
    std::printf("longest event loop stall (longest gap between two ticks): %.1f ms\n",
                longestStallMs);
    std::printf("goals: ticks/s >= 950 %s, longest stall < 16 ms %s\n",
                ticksPerS >= 950 ? "met" : "MISSED", longestStallMs < 16 ? "met" : "MISSED");
    const double withoutJournal = static_cast<double>(phaseTicks[0]) / phaseSeconds[0];
    const double withJournal = static_cast<double>(phaseTicks[1]) / phaseSeconds[1];
    std::printf("session journal: %.0f ticks per s without, %.0f with, ratio %.3f (goal >= 0.98 "
                "%s); median tick cost %.1f us without, %.1f us with\n",
                withoutJournal, withJournal, withJournal / withoutJournal,
                withJournal / withoutJournal >= 0.98 ? "met" : "MISSED",
                percentile(phaseCosts[0], 0.5), percentile(phaseCosts[1], 0.5));
    std::printf("ticks_per_s=%.0f longest_stall_ms=%.1f journal_ratio=%.3f\n", ticksPerS,
                longestStallMs, withJournal / withoutJournal);
    return 0;
}
