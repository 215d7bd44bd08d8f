// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The measurement controller on a scripted source: resets, smoothing and a full store.
#include "tests/support/window_driver.h"
#include "ui/graph/graph_window.h"
#include "ui/main/graph_commands.h"
#include "measurement/measurement_controller.h"

#include "core/marker_file.h"
#include "core/utf8_path.h"

#include <QSignalSpy>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kiru {
namespace {

class ScriptedSource : public SerialSource {
public:
    std::deque<std::string> chunks;
    bool dataAvailable() override { return !chunks.empty(); }
    std::string readData() override {
        std::string chunk = chunks.front();
        chunks.pop_front();
        return chunk;
    }
};

class IgnoringDisplay : public DisplaySink {
public:
    void setRawChunkText(const std::string&) override {}
    void setDistanceText(const std::string& text) override { distance = text; }
    void setMillisecondsText(const std::string&) override {}
    void setSecondsText(const std::string&) override {}
    void setMinutesText(const std::string&) override {}
    void setHoursText(const std::string&) override {}
    void setTimeText(const std::string&) override {}
    std::string distance;
};

std::string frame(int distance, int timeMs) {
    return "YY" + std::to_string(distance) + "T" + std::to_string(timeMs) + "E\r\n";
}

class MeasurementControllerTest : public ::testing::Test {
protected:
    MeasurementControllerTest() { graph.attach(&window); }

    QTimer* timer() { return controller.findChild<QTimer*>(QStringLiteral("acquisitionTimer")); }

    // Queues the frames and lets the ticks run until the source is drained.
    void feed(const std::vector<int>& distances) {
        int timeMs = 1000;
        for (int distance : distances) {
            source.chunks.push_back(frame(distance, timeMs += 10));
        }
        controller.setPeriodMs(1);
        controller.run();
        ASSERT_TRUE(test::waitFor([&] { return source.chunks.empty(); }));
    }

    std::vector<double> plottedValues() const {
        std::vector<double> values;
        for (const QPointF& point : window.measurementPoints()) {
            values.push_back(point.y());
        }
        return values;
    }

    ScriptedSource source;
    IgnoringDisplay display;
    GraphWindow window;
    GraphCommands graph;
    MeasurementController controller{source, display, graph, 4};
};

TEST_F(MeasurementControllerTest, TimerIsPreciseAt330MsAndOffAtStart) {
    ASSERT_NE(timer(), nullptr);
    EXPECT_EQ(timer()->interval(), 330);
    EXPECT_EQ(timer()->timerType(), Qt::PreciseTimer);
    EXPECT_FALSE(controller.isRunning());
}

TEST_F(MeasurementControllerTest, StartBeginsAtSlotOneBehindTheStartPoint) {
    feed({20, 21});
    controller.stop();
    window.addMarkerPoint(yScaleMarkerX, 700);

    controller.start();
    EXPECT_TRUE(controller.isRunning());
    EXPECT_EQ(controller.store().nextSlot(), 1);
    EXPECT_EQ(window.measurementPoints(), QVector<QPointF>({{0, 0}}));
    EXPECT_EQ(window.markerPoints(), QVector<QPointF>({{yScaleMarkerX, 700}}));

    feed({30});
    EXPECT_EQ(window.measurementPoints(), QVector<QPointF>({{0, 0}, {0, 30}}));
}

TEST_F(MeasurementControllerTest, ClearKeepsARunningMeasurementGoing) {
    controller.start();
    feed({20, 21, 22});
    controller.clear(5000);

    EXPECT_TRUE(controller.isRunning());
    EXPECT_EQ(controller.store().nextSlot(), 1);
    EXPECT_EQ(window.markerPoints(), QVector<QPointF>({{yScaleMarkerX, 5000}}));
    feed({40});
    EXPECT_EQ(window.measurementPoints(), QVector<QPointF>({{0, 0}, {0, 40}}));
    EXPECT_EQ(controller.store().distances().back(), 40);
}

TEST_F(MeasurementControllerTest, SmoothingLevelAppliesFromTheSixthReading) {
    MeasurementController large{source, display, graph};
    large.setSmoothingLevel(3);
    large.start();
    large.setPeriodMs(1);
    int timeMs = 1000;
    for (int distance : {100, 100, 100, 10, 10, 11}) {
        source.chunks.push_back(frame(distance, timeMs += 10));
    }
    ASSERT_TRUE(test::waitFor([&] { return source.chunks.empty(); }));
    large.stop();
    // The start point, five raw readings, then the mean of 10, 10 and 11.
    EXPECT_EQ(plottedValues(), (std::vector<double>{0, 100, 100, 100, 10, 10, 10}));
}

TEST_F(MeasurementControllerTest, FullStoreStopsOnceAndKeepsTheStoredReadings) {
    QSignalSpy full(&controller, &MeasurementController::storeFull);
    controller.start();
    feed({11, 12, 13, 14});
    EXPECT_TRUE(controller.isRunning());
    EXPECT_EQ(full.count(), 0);

    source.chunks.push_back(frame(15, 9000));
    source.chunks.push_back(frame(16, 9010));
    ASSERT_TRUE(test::waitFor([&] { return full.count() > 0; }));
    EXPECT_FALSE(controller.isRunning());
    EXPECT_EQ(full.count(), 1);
    EXPECT_EQ(source.chunks.size(), 1u); // no tick after the stop

    const auto distances = controller.store().distances();
    EXPECT_EQ(std::vector<int>(distances.begin(), distances.end()),
              (std::vector<int>{11, 12, 13, 14}));
    EXPECT_EQ(window.measurementPoints().size(), 5); // the start point and four readings
}

// The markers of the readings are kept beside the session's journal, numbered as its rows,
// so that a crash loses them no more than the readings; a new session starts without them.
TEST_F(MeasurementControllerTest, TheJournalKeepsTheMarkers) {
    QTemporaryDir folder;
    controller.enableJournal(folder.path(), TimeOfDay{8, 0, 0, 0});
    controller.start();
    controller.journalMarkers({{1, 0, "before any reading"}}); // no journal yet: nothing
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    feed({20, 21, 22});
    const std::vector<Marker> markers = {{2, 1020, "Größe ändert sich"}, {3, 1030, ""}};
    controller.journalMarkers(markers);
    const std::filesystem::path journal = utf8Path(controller.journalPath().toStdString());
    const auto kept = readMarkerFile(utf8Name(journalMarkerFileFor(journal)));
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(kept->isDamaged());
    EXPECT_EQ(kept->markers, markers);
    controller.journalMarkers({}); // all removed: the file goes
    EXPECT_FALSE(std::filesystem::exists(journalMarkerFileFor(journal)));
}

} // namespace
} // namespace kiru
