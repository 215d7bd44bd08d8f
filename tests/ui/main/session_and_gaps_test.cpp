// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Nothing lost, no hole unseen: the journal behind the panel, a Start that takes no stale
// reading, and the panel's state while the device is gone or silent.
#include "core/session_journal.h"
#include "core/utf8_path.h"
#include "serial/serial_link.h"
#include "tests/support/full_disk.h"
#include "tests/support/pty_pair.h"
#include "tests/support/window_driver.h"
#include "ui/graph/graph_window.h"
#include "ui/main/field_display.h"
#include "ui/main/graph_commands.h"
#include "ui/main/main_window.h"
#include "ui/main/measurement_controller.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/resource.h>

namespace kiru {
namespace {

using test::child;
using test::PtyPair;

std::string frame(int distance, int timeMs) {
    return "YY" + std::to_string(distance) + "T" + std::to_string(timeMs) + "E\r\n";
}

class NoDisplay : public DisplaySink {
public:
    void setRawChunkText(const std::string&) override {}
    void setDistanceText(const std::string&) override {}
    void setMillisecondsText(const std::string&) override {}
    void setSecondsText(const std::string&) override {}
    void setMinutesText(const std::string&) override {}
    void setHoursText(const std::string&) override {}
    void setTimeText(const std::string&) override {}
};

SerialSettings settingsFor(const QString& device) {
    SerialSettings settings;
    settings.device = device;
    return settings;
}

// The measurement on a real port: the link, the controller and the journal.
class MeasurementOnPty : public ::testing::Test {
protected:
    MeasurementOnPty() {
        graph.attach(&window);
        link.setSettings(settingsFor(QString::fromStdString(pty.path())));
        link.open();
        controller.setPeriodMs(5);
    }

    bool storedAtLeast(std::size_t count) {
        return QTest::qWaitFor([&] { return controller.store().storedCount() >= count; }, 10000);
    }

    PtyPair pty;
    SerialLink link;
    NoDisplay display;
    GraphWindow window;
    GraphCommands graph;
    MeasurementController controller{link, display, graph, 1000};
};

// Frames that came while the measurement was stopped are old: the first reading after Start
// is one the sensor sent after it.
TEST_F(MeasurementOnPty, StartTakesNoReadingQueuedWhileStopped) {
    controller.start();
    pty.write(frame(300, 1000));
    ASSERT_TRUE(storedAtLeast(1));
    controller.stop();

    pty.write(frame(301, 2000) + frame(302, 2330));
    test::DeviceProbe probe(pty.path());
    QTest::qWait(100); // the event loop may take them into the link's buffer meanwhile
    controller.start();
    pty.write(frame(303, 9000));
    ASSERT_TRUE(storedAtLeast(1));
    QTest::qWait(50);
    ASSERT_EQ(controller.store().storedCount(), 1u);
    EXPECT_EQ(controller.store().sensorTimes()[0], 9000);
}

// Each Start and Clear GRAPH opens a journal of its own that holds exactly the stored
// readings; closing the measurement ends it cleanly.
TEST_F(MeasurementOnPty, EverySessionIsJournaledInAFileOfItsOwn) {
    QTemporaryDir folder;
    controller.enableJournal(folder.path(), TimeOfDay{8, 0, 0, 0});
    controller.start();
    for (int i = 0; i < 5; ++i) {
        pty.write(frame(200 + i, 1000 + 330 * i));
        ASSERT_TRUE(storedAtLeast(static_cast<std::size_t>(i + 1)));
    }
    const QString first = controller.journalPath();
    ASSERT_TRUE(controller.flushJournal(5000));
    EXPECT_FALSE(journalEndedCleanly(utf8Path(first.toStdString())));

    controller.clear(1000);
    pty.write(frame(400, 5000) + "garbage\r\n");
    ASSERT_TRUE(storedAtLeast(1));
    const QString second = controller.journalPath();
    EXPECT_NE(first, second);
    controller.stop();
    ASSERT_TRUE(controller.flushJournal(5000));

    const auto firstContent = readJournal(utf8Path(first.toStdString()));
    ASSERT_TRUE(firstContent);
    EXPECT_TRUE(firstContent->end) << "Clear GRAPH ends the session";
    EXPECT_EQ(firstContent->sensorTimes, (std::vector<std::int32_t>{1000, 1330, 1660, 1990, 2320}));
    EXPECT_EQ(firstContent->programStart.hours, 8);
    const auto secondContent = readJournal(utf8Path(second.toStdString()));
    ASSERT_TRUE(secondContent);
    EXPECT_FALSE(secondContent->end) << "a stopped session may still go on";
    EXPECT_EQ(secondContent->distances, std::vector<std::int32_t>{400});
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);
}

class PanelTest : public ::testing::Test {
protected:
    PanelTest() : window([](QWidget*) { return std::optional<QString>(); }) {
        window.attachWindows(&graph, nullptr);
        window.show();
        child<QSlider>(window, "periodSlider")->setValue(20);
    }

    void openPort(const QString& device) {
        test::answerSetupDialog(device);
        child<QPushButton>(window, "portSetupButton")->click();
    }
    MeasurementController* measurement() { return window.findChild<MeasurementController*>(); }
    QString tip() { return child<QWidget>(window, "panel")->toolTip(); }
    QColor distanceColour() {
        return child<QLineEdit>(window, "distanceEdit")->palette().color(QPalette::Text);
    }
    bool storedAtLeast(std::size_t count) {
        return QTest::qWaitFor([&] { return measurement()->store().storedCount() >= count; },
                               10000);
    }

    GraphWindow graph;
    MainWindow window;
};

TEST_F(PanelTest, AFullJournalDiskIsShownOnceAndTheMeasurementGoesOn) {
    QTemporaryDir folder;
    window.setSessionFolder(folder.path());
    test::FullDisk full(1024);
    openPort(QStringLiteral("SIM"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return window.findChildren<QMessageBox*>(QStringLiteral("journalErrorBox")).size() > 0;
        },
        20000));
    const std::size_t storedAtMessage = measurement()->store().storedCount();
    // More periods and more journal flushes pass: no second message, readings go on.
    QTest::qWait(2500);
    const auto boxes = window.findChildren<QMessageBox*>(QStringLiteral("journalErrorBox"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0]->text().startsWith(QStringLiteral("Could not write the session journal")))
        << boxes[0]->text().toStdString();
    EXPECT_TRUE(boxes[0]->text().contains(QStringLiteral("The measurement goes on")));
    EXPECT_TRUE(measurement()->isRunning());
    EXPECT_GT(measurement()->store().storedCount(), storedAtMessage);
    boxes[0]->close();
}

TEST_F(PanelTest, ShowsTheDeviceGoneAndBackAndASilentSensor) {
    const QColor normal = distanceColour();
    EXPECT_TRUE(tip().contains(QStringLiteral("No port is open."))) << tip().toStdString();

    auto pty = std::make_unique<PtyPair>();
    const QString path = QString::fromStdString(pty->path());
    openPort(path);
    pty->write(frame(250, 1000));
    ASSERT_TRUE(storedAtLeast(1));
    pty->write(frame(251, 1330)); // one reading per poll
    ASSERT_TRUE(storedAtLeast(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip().contains(QStringLiteral("2 of")); }, 2000));
    EXPECT_TRUE(tip().contains(QStringLiteral("Readings are arriving."))) << tip().toStdString();
    EXPECT_TRUE(tip().contains(QStringLiteral("Port %1 is open.").arg(path)))
        << tip().toStdString();
    EXPECT_TRUE(tip().contains(QStringLiteral("2 of 9,999,000 readings stored (0.0 % full)")))
        << tip().toStdString();
    EXPECT_EQ(distanceColour(), normal);

    // A rejected chunk is counted.
    pty->write("YY5T2000E\r\n");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tip().contains(QStringLiteral("1 readings rejected")); }, 3000))
        << tip().toStdString();

    // The device goes.
    pty->closeController();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return tip().contains(QStringLiteral("the device is gone")); }, 5000))
        << tip().toStdString();
    EXPECT_NE(distanceColour(), normal);
    EXPECT_TRUE(measurement()->isRunning());

    // The same device comes back (the same pseudo-terminal number), and readings with it.
    std::vector<std::unique_ptr<PtyPair>> held;
    pty.reset();
    for (int i = 0; i < 64 && !pty; ++i) {
        auto candidate = std::make_unique<PtyPair>();
        if (QString::fromStdString(candidate->path()) == path) {
            pty = std::move(candidate);
        } else {
            held.push_back(std::move(candidate));
        }
    }
    if (!pty) {
        GTEST_SKIP() << "the device number was taken by another program meanwhile";
    }
    int sensorTime = 5000;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            pty->write(frame(260, sensorTime += 10));
            return tip().contains(QStringLiteral("arriving")) &&
                   !tip().contains(QStringLiteral("gone"));
        },
        8000))
        << tip().toStdString();
    EXPECT_EQ(distanceColour(), normal);

    // The sensor falls silent: after two periods and a second, the panel says so.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return tip().contains(QStringLiteral("No reading for")); }, 5000))
        << tip().toStdString();
    EXPECT_NE(distanceColour(), normal);
}

} // namespace
} // namespace kiru
