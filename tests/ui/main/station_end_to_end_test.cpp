// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// From the sensor to the file: the command-line simulator on a pseudo-terminal, the port
// set up through the dialog, readings in the fields and on the chart, then the data file.
#include "tests/support/window_driver.h"
#include "ui/graph/graph_window.h"
#include "ui/help/help_window.h"
#include "ui/main/main_window.h"

#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace kiru {
namespace {

using test::child;

struct Reading {
    int distance;
    int timeMs;
};

class StationEndToEndTest : public ::testing::Test {
protected:
    StationEndToEndTest() : window([this](QWidget*) { return savePath; }) {
        window.attachWindows(&graph, &help);
        window.show();
    }

    ~StationEndToEndTest() override {
        sensor.kill();
        sensor.waitForFinished(3000);
    }

    // Starts the simulator with these chunks, one write each; returns its terminal's path.
    QString startSensor(const QList<QByteArray>& chunks, int chunksPerSecond) {
        QFile file(dir.filePath(QStringLiteral("chunks.txt")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        for (const QByteArray& chunk : chunks) {
            file.write(chunk + "\\r\\n\n"); // each frame ends in CR LF on the wire
        }
        file.write("@10000 x\n"); // keeps the terminal up until the test is done with it
        file.close();
        sensor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sensor.start(QStringLiteral(KIRU_SENSOR_SIM),
                     {QStringLiteral("--chunks"), file.fileName(), QStringLiteral("--rate"),
                      QString::number(chunksPerSecond)});
        EXPECT_TRUE(sensor.waitForStarted(5000));
        EXPECT_TRUE(test::waitFor([&] { return sensor.canReadLine(); }));
        return QString::fromLocal8Bit(sensor.readLine().trimmed());
    }

    QString text(const char* name) { return child<QLineEdit>(window, name)->text(); }

    QTemporaryDir dir;
    std::optional<QString> savePath;
    QProcess sensor;
    GraphWindow graph;
    HelpWindow help;
    MainWindow window;
};

TEST_F(StationEndToEndTest, ReadingsFromTheSensorEndUpInTheFieldsTheChartAndTheFile) {
    const std::vector<Reading> readings = {
        {148, 830},     {150, 1163},    {2005, 1496},   {152, 61829},
        {153, 3600123}, {154, 3600456}, {160, 3600789},
    };
    QList<QByteArray> chunks;
    for (const Reading& r : readings) {
        QByteArray chunk = QStringLiteral("YY%1T%2E").arg(r.distance).arg(r.timeMs).toLatin1();
        if (chunks.size() == 7) {
            chunk.prepend("@1500 "); // time to move the smoothing slider before the last one
        }
        chunks << chunk;
        if (chunks.size() == 2) {
            chunks << "YY5T2000E"
                   << "YY150T100E"; // implausible: dropped
        }
    }
    const QString port = startSensor(chunks, 10);
    ASSERT_FALSE(port.isEmpty());

    // The graph window starts with points of its own; the readings come behind them.
    const QVector<QPointF> pointsBefore = graph.measurementPoints();
    auto waitForReadings = [&](std::size_t count) {
        const auto points = static_cast<std::size_t>(pointsBefore.size()) + count;
        return test::waitFor([&] { return graph.measurementPointCount() >= points; });
    };
    child<QSlider>(window, "periodSlider")->setValue(5);
    test::answerSetupDialog(port);
    child<QPushButton>(window, "portSetupButton")->click();
    EXPECT_TRUE(child<QTimer>(window, "acquisitionTimer")->isActive());
    EXPECT_EQ(child<QPushButton>(window, "startStopButton")->text(), QStringLiteral("STOP"));

    // Until the smoothing slider is moved, every reading is plotted as it is.
    ASSERT_TRUE(waitForReadings(6)) << graph.measurementPointCount() << " points";
    child<QSlider>(window, "smoothingSlider")->setValue(4);
    ASSERT_TRUE(waitForReadings(7)) << graph.measurementPointCount() << " points";

    QVector<QPointF> plotted = pointsBefore;
    for (std::size_t i = 0; i < 6; ++i) {
        plotted.push_back({double(i), double(readings[i].distance)});
    }
    plotted.push_back({6, (152 + 153 + 154 + 160) / 4}); // the mean of the last four
    EXPECT_EQ(graph.measurementPoints(), plotted);
    // The last reading, 3,600,789 ms: 1 h 0 min 0 s 789 ms.
    EXPECT_EQ(text("distanceEdit"), QStringLiteral("160"));
    EXPECT_EQ(text("hoursEdit"), QStringLiteral("01"));
    EXPECT_EQ(text("minutesEdit"), QStringLiteral("00"));
    EXPECT_EQ(text("secondsEdit"), QStringLiteral("00"));
    EXPECT_EQ(text("millisecondsEdit"), QStringLiteral("789"));
    EXPECT_EQ(text("timeTextEdit"), QStringLiteral("3600789"));
    EXPECT_EQ(text("rawChunkEdit"), QStringLiteral("YY160T3600789E\r\n"));

    savePath = dir.filePath(QStringLiteral("kiru_data.csv"));
    child<QPushButton>(window, "saveButton")->click();
    QFile saved(*savePath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = saved.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3 + static_cast<qsizetype>(readings.size()) + 1);
    for (std::size_t i = 0; i < readings.size(); ++i) {
        EXPECT_EQ(lines[3 + i], QStringLiteral("%1; %2;%3\r")
                                    .arg(i + 1)
                                    .arg(readings[i].timeMs)
                                    .arg(readings[i].distance)
                                    .toLatin1());
    }

    // The first click stops what port setup started; a cancelled setup runs it again
    // without touching the caption.
    QPushButton* startStop = child<QPushButton>(window, "startStopButton");
    startStop->click();
    EXPECT_EQ(startStop->text(), QStringLiteral("Start"));
    EXPECT_FALSE(child<QTimer>(window, "acquisitionTimer")->isActive());
    test::answerSetupDialog(QStringLiteral("ignored"), false);
    child<QPushButton>(window, "portSetupButton")->click();
    EXPECT_TRUE(child<QTimer>(window, "acquisitionTimer")->isActive());
    EXPECT_EQ(startStop->text(), QStringLiteral("Start"));
}

TEST_F(StationEndToEndTest, APortThatCannotOpenIsReportedAndTheMeasurementKeepsItsState) {
    child<QPushButton>(window, "startStopButton")->click(); // a measurement runs
    QString boxText;
    test::answerSetupDialog(dir.filePath(QStringLiteral("no-such-port")));
    test::answerModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) {
            return false;
        }
        boxText = box->text();
        box->button(QMessageBox::Ok)->click();
        return true;
    });
    child<QPushButton>(window, "portSetupButton")->click();

    EXPECT_TRUE(boxText.startsWith(QStringLiteral("Could not open device ")))
        << boxText.toStdString();
    EXPECT_TRUE(child<QTimer>(window, "acquisitionTimer")->isActive());
    EXPECT_EQ(child<QPushButton>(window, "startStopButton")->text(), QStringLiteral("Stop"));
}

} // namespace
} // namespace kiru
