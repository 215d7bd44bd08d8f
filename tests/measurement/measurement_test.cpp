// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The station's measurement without a window: a QCoreApplication, the link on a
// pseudo-terminal or the simulated port, commands sent as the panel sends them.

#include "core/data_file.h"
#include "core/data_file_reader.h"
#include "core/journal/session_journal.h"
#include "core/marker_file.h"
#include "core/utf8_path.h"
#include "measurement/measurement_controller.h"
#include "serial/serial_link.h"
#include "tests/support/pty_pair.h"
#include "tests/support/wait.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kiru {
namespace {

using test::PtyPair;

std::string frame(int distance, int timeMs) {
    return "YY" + std::to_string(distance) + "T" + std::to_string(timeMs) + "E\r\n";
}

SerialSettings settingsFor(const std::string& device) {
    SerialSettings settings;
    settings.device = QString::fromStdString(device);
    return settings;
}

// What the measurement did to the chart.
struct ChartRecord : MeasurementChart {
    std::vector<double> ys;
    int restarts = 0;
    std::vector<int> clears;
    void addPoint(double, double y) override { ys.push_back(y); }
    void restartMeasurement() override { ++restarts; }
    void clearGraph(int yScale) override { clears.push_back(yScale); }
};

class HeadlessMeasurement : public ::testing::Test {
protected:
    HeadlessMeasurement() {
        measurement->setChart(&chart);
        measurement->setPeriodMs(5);
    }

    bool storedAtLeast(std::size_t count) {
        return test::waitFor([&] { return measurement->store().storedCount() >= count; });
    }
    std::vector<std::int32_t> stored() const {
        const auto distances = measurement->store().distances();
        return {distances.begin(), distances.end()};
    }
    QString journal(const QString& name) const { return folder.filePath(name); }

    PtyPair pty;
    QTemporaryDir folder;
    ChartRecord chart;
    std::unique_ptr<MeasurementController> measurement =
        std::make_unique<MeasurementController>(1000);
};

TEST_F(HeadlessMeasurement, StartStopAndClearAsThePanelSendsThem) {
    measurement->reconnect(settingsFor(pty.path()));
    EXPECT_TRUE(measurement->isRunning()) << "setting up the port lets the ticks run";
    measurement->start();
    EXPECT_EQ(chart.restarts, 1);
    pty.write(frame(300, 1000));
    ASSERT_TRUE(storedAtLeast(1));
    pty.write(frame(310, 1330));
    ASSERT_TRUE(storedAtLeast(2));
    EXPECT_EQ(stored(), (std::vector<std::int32_t>{300, 310}));
    EXPECT_EQ(chart.ys.size(), 2u);

    // Clear GRAPH empties the store; the running measurement goes on into it.
    measurement->clear(700);
    EXPECT_EQ(chart.clears, (std::vector<int>{700}));
    EXPECT_EQ(measurement->store().storedCount(), 0u);
    EXPECT_TRUE(measurement->isRunning());
    pty.write(frame(320, 1660));
    ASSERT_TRUE(storedAtLeast(1));
    EXPECT_EQ(stored(), (std::vector<std::int32_t>{320}));

    measurement->stop();
    EXPECT_FALSE(measurement->isRunning());
    EXPECT_EQ(measurement->msSinceLastReading(), -1);
    // A Start after the Stop begins anew at the first slot, without what came meanwhile.
    pty.write(frame(330, 1990));
    measurement->start();
    pty.write(frame(340, 2320));
    ASSERT_TRUE(test::waitFor([&] { return stored() == std::vector<std::int32_t>{340}; }))
        << "stored: " << stored().size();
}

TEST_F(HeadlessMeasurement, ReconnectingMovesToTheChosenDeviceAndAFailureChangesNothing) {
    PtyPair other;
    measurement->reconnect(settingsFor(pty.path()));
    measurement->start();
    pty.write(frame(300, 1000));
    ASSERT_TRUE(storedAtLeast(1));

    measurement->reconnect(settingsFor(other.path()));
    EXPECT_EQ(measurement->link()->portPath().toStdString(), other.path());
    other.write(frame(400, 2000));
    ASSERT_TRUE(storedAtLeast(2));
    EXPECT_EQ(stored(), (std::vector<std::int32_t>{300, 400}));

    // Reconnecting without new settings opens the same port again.
    measurement->stop();
    measurement->reconnect(std::nullopt);
    EXPECT_TRUE(measurement->isRunning());
    EXPECT_EQ(measurement->link()->portPath().toStdString(), other.path());

    measurement->stop();
    measurement->link()->close();
    EXPECT_THROW(
        measurement->reconnect(settingsFor(folder.filePath("no-such-device").toStdString())),
        SerialError);
    EXPECT_FALSE(measurement->isRunning()) << "a port that cannot be opened starts nothing";
}

TEST_F(HeadlessMeasurement, RunsOnTheSimulatedPort) {
    measurement->reconnect(settingsFor(simulatedPortName));
    measurement->start();
    ASSERT_TRUE(storedAtLeast(3));
    EXPECT_EQ(measurement->link()->portPath(), QString::fromLatin1(simulatedPortName));
    EXPECT_EQ(chart.ys.size(), measurement->store().pointCount());
}

// Every session has a journal named by its start; one left by Clear GRAPH unsaved stays
// unsaved, and the session saved before the end is ended cleanly at the end.
TEST_F(HeadlessMeasurement, JournalsEachSessionByItsStart) {
    measurement->enableJournal(folder.path());
    measurement->reconnect(settingsFor(pty.path()));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    measurement->start();
    pty.write(frame(300, 1000));
    ASSERT_TRUE(storedAtLeast(1));
    pty.write(frame(310, 1330));
    ASSERT_TRUE(storedAtLeast(2));
    const QString first = measurement->journalPath();
    const QFileInfo firstFile(first);
    EXPECT_EQ(firstFile.absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    const QDateTime started =
        QDateTime::fromString(firstFile.fileName(), QStringLiteral("yyyy-MM-dd_HH-mm-ss'.csv'"));
    ASSERT_TRUE(started.isValid()) << first.toStdString();
    EXPECT_GE(started, before);
    EXPECT_LE(started, QDateTime::currentDateTime());

    measurement->clear(1000);
    pty.write(frame(320, 1660));
    ASSERT_TRUE(storedAtLeast(1));
    const QString second = measurement->journalPath();
    EXPECT_NE(second, first);
    if (QFileInfo(second).fileName().left(19) == firstFile.fileName().left(19)) {
        EXPECT_TRUE(second.endsWith(QStringLiteral("_2.csv"))) << second.toStdString();
    }
    EXPECT_EQ(measurement->unsavedEarlierReadings(), 2);

    const std::string output = folder.filePath("saved.csv").toStdString();
    measurement->save(output);
    measurement.reset(); // the program ends

    const auto firstContent = readJournal(utf8Path(first.toStdString()));
    ASSERT_TRUE(firstContent);
    EXPECT_FALSE(firstContent->end) << "not saved: offered at the next start";
    EXPECT_EQ(firstContent->distances, (std::vector<std::int32_t>{300, 310}));
    const auto secondContent = readJournal(utf8Path(second.toStdString()));
    ASSERT_TRUE(secondContent);
    EXPECT_TRUE(secondContent->end) << "saved: ended cleanly";
    EXPECT_EQ(secondContent->distances, (std::vector<std::int32_t>{320}));
}

TEST_F(HeadlessMeasurement, SavesTheStoreAndItsMarkersOrSaysWhyNot) {
    measurement->reconnect(settingsFor(pty.path()));
    measurement->start();
    pty.write(frame(300, 1000));
    ASSERT_TRUE(storedAtLeast(1));
    pty.write(frame(310, 1330));
    ASSERT_TRUE(storedAtLeast(2));
    measurement->stop();

    const std::string output = folder.filePath("readings.csv").toStdString();
    measurement->save(output);
    const DataFileContent content = readDataFile(output);
    EXPECT_EQ(content.distances, (std::vector<std::int32_t>{300, 310}));
    EXPECT_EQ(content.sensorTimes, (std::vector<std::int32_t>{1000, 1330}));
    ASSERT_FALSE(content.startTime.empty());
    EXPECT_NE(
        formatDataFileStampLine("Start time:", measurement->programStart()).find(content.startTime),
        std::string::npos);

    MeasurementController::saveMarkersBeside(output, {{2, 1330, "peak"}});
    const auto markers = readMarkerFile(markerFileNameFor(output));
    ASSERT_TRUE(markers);
    ASSERT_EQ(markers->markers.size(), 1u);
    EXPECT_EQ(markers->markers[0].note, "peak");

    const std::string nowhere = folder.filePath("missing/readings.csv").toStdString();
    try {
        measurement->save(nowhere);
        FAIL() << "saved into a folder that is not there";
    } catch (const DataFileError& error) {
        EXPECT_NE(std::string(error.what()).find("missing"), std::string::npos) << error.what();
    }
    EXPECT_EQ(measurement->store().storedCount(), 2u) << "the readings stay in memory";
}

} // namespace
} // namespace kiru
