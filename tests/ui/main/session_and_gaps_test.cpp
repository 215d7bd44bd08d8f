// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Nothing lost, no hole unseen: the journal behind the panel, a Start that takes no stale
// reading, and the panel's state while the device is gone or silent.
#include "core/data_file.h"
#include "core/journal/session_journal.h"
#include "core/utf8_path.h"
#include "serial/serial_link.h"
#include "tests/support/full_disk.h"
#include "tests/support/pty_pair.h"
#include "tests/support/small_disk.h"
#include "tests/support/window_driver.h"
#include "ui/graph/graph_window.h"
#include "ui/main/field_display.h"
#include "ui/main/graph_commands.h"
#include "ui/main/main_window.h"
#include "measurement/measurement_controller.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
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
// readings; the one Clear GRAPH left behind is not saved and stays so.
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
    EXPECT_FALSE(firstContent->end) << "Clear GRAPH keeps readings not saved as not saved";
    EXPECT_FALSE(journalInUse(utf8Path(first.toStdString()))) << "closed: listed as unsaved";
    EXPECT_EQ(firstContent->sensorTimes, (std::vector<std::int32_t>{1000, 1330, 1660, 1990, 2320}));
    EXPECT_EQ(firstContent->programStart.hours, 8);
    const auto secondContent = readJournal(utf8Path(second.toStdString()));
    ASSERT_TRUE(secondContent);
    EXPECT_FALSE(secondContent->end) << "a stopped session may still go on";
    EXPECT_EQ(secondContent->distances, std::vector<std::int32_t>{400});
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);
}

// Points the temporary folder (where readings the journal could not take are kept at the end)
// into a folder of the test's own while it lives.
class OwnTemporaryFolder {
public:
    OwnTemporaryFolder() : m_saved(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", m_folder.path().toLocal8Bit());
    }
    ~OwnTemporaryFolder() { qputenv("TMPDIR", m_saved); }
    OwnTemporaryFolder(const OwnTemporaryFolder&) = delete;
    OwnTemporaryFolder& operator=(const OwnTemporaryFolder&) = delete;

private:
    QTemporaryDir m_folder;
    QByteArray m_saved;
};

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

    OwnTemporaryFolder temporary; // outlives the window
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

// The journal's error box names the true reason (a folder on the way that is a file, not
// "Invalid filename") and comes once in a run, not again at every Start.
TEST_F(PanelTest, TheJournalErrorGivesItsReasonOnceInARun) {
    QTemporaryDir folder;
    const QString plain = folder.filePath(QStringLiteral("kiru-station"));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    window.setSessionFolder(plain + QStringLiteral("/sessions"));
    openPort(QStringLiteral("SIM"));
    const auto boxes = [&] {
        return window.findChildren<QMessageBox*>(QStringLiteral("journalErrorBox"));
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes().empty(); }, 20000));
    const QString text = boxes()[0]->text();
    EXPECT_TRUE(text.contains(plain + QStringLiteral(" is a file, not a folder")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Invalid filename"))) << text.toStdString();
    boxes()[0]->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes().empty(); }, 5000));

    // Stop and Start: a new session fails the same way.
    auto* startStop = child<QPushButton>(window, "startStopButton");
    startStop->click();
    startStop->click();
    ASSERT_TRUE(storedAtLeast(1));
    ASSERT_TRUE(measurement()->flushJournal(5000)); // the new session's failure is in
    QSignalSpy liveState(child<QTimer>(window, "liveStateTimer"), &QTimer::timeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return liveState.count() >= 2; }, 5000));
    EXPECT_TRUE(boxes().empty());
}

// The panel on a pseudo-terminal, every frame kept, saving where `target` says.
class SavingPanel : public ::testing::Test {
protected:
    SavingPanel()
        : disk(folder.filePath(QStringLiteral("disk"))),
          window([this](QWidget*) { return std::optional<QString>(target); }) {
        window.attachWindows(&graph, nullptr);
        window.show();
        child<QSlider>(window, "periodSlider")->setValue(1);
        child<QAction>(window, "keepEveryFrameAction")->trigger();
    }

    void openPort() {
        test::answerSetupDialog(QString::fromStdString(pty.path()));
        child<QPushButton>(window, "portSetupButton")->click();
    }
    MeasurementController* measurement() { return window.findChild<MeasurementController*>(); }
    // count more readings, a few hundred frames at a time (the terminal holds only so much).
    void feed(int count) {
        const std::size_t goal = measurement()->store().storedCount() + std::size_t(count);
        int sent = 0;
        while (sent < count) {
            std::string frames;
            for (int i = 0; i < 200 && sent < count; ++i, ++sent) {
                frames += frame(200 + m_sensorTimeMs % 700, m_sensorTimeMs);
                m_sensorTimeMs += 50;
            }
            pty.write(frames);
            const std::size_t now = goal - std::size_t(count - sent);
            ASSERT_TRUE(QTest::qWaitFor([&] { return measurement()->store().storedCount() >= now; },
                                        10000));
        }
        ASSERT_TRUE(measurement()->flushJournal(10000));
    }
    // The size of the data file of what is stored (a stamp takes a byte more at most).
    qint64 dataFileSize() {
        return static_cast<qint64>(
                   formatDataFile(measurement()->store(), TimeOfDay{}, TimeOfDay{}).size()) +
               2;
    }
    // Saves; an error box, if one comes, is read and answered with OK. The answer is armed
    // only while the save runs, so that no later box is taken for this one's.
    void save(test::SeenBox& seen) {
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen.shown = true;
                seen.text = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        answer.start(5);
        child<QPushButton>(window, "saveButton")->click();
    }

    QTemporaryDir folder;
    test::SmallDisk disk;
    QString target;
    PtyPair pty;
    GraphWindow graph;
    MainWindow window;
    int m_sensorTimeMs = 1000;
};

// On a disk that holds the data file once but not beside the journal of the same readings,
// the save takes the journal's room: the file is saved, the readings after it get a journal
// of their own. Where even that room is not enough, the journal is written again and the box
// says why.
TEST_F(SavingPanel, AFullDiskTakesTheJournalsRoomForTheSave) {
    if (!disk.mounted()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << disk.error();
    }
    const QString diskPath = folder.filePath(QStringLiteral("disk"));
    window.setSessionFolder(diskPath + QStringLiteral("/sessions"));
    openPort();
    ASSERT_NO_FATAL_FAILURE(feed(10000));
    const QString journal = measurement()->journalPath();
    ASSERT_TRUE(QFileInfo(journal).isFile());
    const qint64 size = dataFileSize();
    ASSERT_GE(QFileInfo(journal).size(), size - 2);
    ASSERT_TRUE(disk.fillUntil(size / 2));
    ASSERT_LT(disk.freeBytes(), size) << "a second copy must not fit";

    target = diskPath + QStringLiteral("/out.csv");
    test::SeenBox box;
    save(box);
    EXPECT_FALSE(box.shown) << box.text.toStdString();
    const auto saved = readJournal(QFile::encodeName(target).toStdString());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->sensorTimes.size(), 10000u);
    EXPECT_EQ(saved->sensorTimes,
              (std::vector<std::int32_t>(measurement()->store().sensorTimes().begin(),
                                         measurement()->store().sensorTimes().end())));
    EXPECT_FALSE(QFileInfo::exists(journal)) << "its room went to the data file";
    EXPECT_TRUE(QDir(diskPath + QStringLiteral("/sessions")).isEmpty());

    // The measurement goes on: its new readings get a journal of their own.
    ASSERT_NO_FATAL_FAILURE(feed(100));
    const QString tail = measurement()->journalPath();
    ASSERT_TRUE(QFileInfo(tail).isFile());
    auto tailContent = readJournal(QFile::encodeName(tail).toStdString());
    ASSERT_TRUE(tailContent);
    EXPECT_EQ(tailContent->sensorTimes.size(), 100u);

    // All of it does not fit beside the first file, even in that journal's room.
    target = diskPath + QStringLiteral("/again.csv");
    test::SeenBox failed;
    save(failed);
    ASSERT_TRUE(failed.shown);
    EXPECT_TRUE(failed.text.startsWith(
        QStringLiteral("Disk Full.\nCould not save \"%1\": the disk is full.\nThe data file does "
                       "not fit on the disk even with the room of the session journal given to "
                       "it. Nothing is lost: every reading is still in memory, and the session "
                       "journal is written again.")
            .arg(target)))
        << failed.text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    ASSERT_TRUE(measurement()->flushJournal(10000));
    EXPECT_EQ(measurement()->journalPath(), tail);
    tailContent = readJournal(QFile::encodeName(tail).toStdString());
    ASSERT_TRUE(tailContent) << "the journal is back";
    EXPECT_FALSE(tailContent->end);
    EXPECT_EQ(tailContent->sensorTimes.size(), 100u);
    EXPECT_EQ(QDir(diskPath).entryList(QDir::Files).size(), 2) << "out.csv and the filler";
    EXPECT_EQ(
        readJournal(QFile::encodeName(diskPath + "/out.csv").toStdString())->sensorTimes.size(),
        10000u);
}

// A journal on another disk than the data file frees no room there: it stays, and the save
// fails as it always did.
TEST_F(SavingPanel, AJournalOnAnotherDiskIsKept) {
    if (!disk.mounted()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << disk.error();
    }
    window.setSessionFolder(folder.filePath(QStringLiteral("sessions")));
    openPort();
    ASSERT_NO_FATAL_FAILURE(feed(10000));
    const QString journal = measurement()->journalPath();
    ASSERT_TRUE(disk.fillUntil(dataFileSize() / 2));

    target = folder.filePath(QStringLiteral("disk/out.csv"));
    test::SeenBox box;
    save(box);
    ASSERT_TRUE(box.shown);
    EXPECT_TRUE(box.text.startsWith(
        QStringLiteral("Disk Full.\nCould not save \"%1\": the disk is full.\n\n").arg(target)))
        << box.text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    const auto kept = readJournal(QFile::encodeName(journal).toStdString());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->sensorTimes.size(), 10000u);
}

// Closing the panel asks nothing: readings not saved since the last Start stay in an open
// journal, offered at the next start; saved ones end their journal cleanly.
TEST(ClosingThePanel, KeepsUnsavedReadingsForTheNextStart) {
    for (const bool savedFirst : {false, true}) {
        SCOPED_TRACE(savedFirst ? "saved before closing" : "not saved");
        QTemporaryDir folder;
        QTemporaryDir output;
        QString journal;
        std::size_t stored = 0;
        {
            GraphWindow graph;
            MainWindow window([&](QWidget*) {
                return std::optional<QString>(output.filePath(QStringLiteral("saved.csv")));
            });
            window.attachWindows(&graph, nullptr);
            window.setSessionFolder(folder.path());
            window.show();
            test::answerSetupDialog(QStringLiteral("SIM"));
            child<QPushButton>(window, "portSetupButton")->click();
            auto* measurement = window.findChild<MeasurementController*>();
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return measurement->store().storedCount() >= 3; }, 10000));
            journal = measurement->journalPath();
            if (savedFirst) {
                child<QPushButton>(window, "startStopButton")->click(); // Stop
                child<QPushButton>(window, "saveButton")->click();
            }
            stored = measurement->store().storedCount();
        }
        const std::string path = QFile::encodeName(journal).toStdString();
        EXPECT_EQ(journalEndedCleanly(path), savedFirst);
        const auto content = readJournal(path);
        ASSERT_TRUE(content);
        EXPECT_GE(content->sensorTimes.size(), stored) << "every reading on the disk";
    }
}

// Start and Clear GRAPH stay immediate and throw no unsaved reading away: the journal of the
// session they end stays "not saved" (closed, so "Unsaved measurements…" lists it and the next
// start offers it; never pruned), and the panel's tooltip counts its readings until it is
// saved or discarded. A session saved before is ended cleanly and may be pruned.
TEST(StartAndClearGraph, KeepUnsavedReadings) {
    QTemporaryDir folder;
    QTemporaryDir output;
    GraphWindow graph;
    MainWindow window([&](QWidget*) {
        return std::optional<QString>(output.filePath(QStringLiteral("saved.csv")));
    });
    window.attachWindows(&graph, nullptr);
    window.setSessionFolder(folder.path());
    window.show();
    child<QSlider>(window, "periodSlider")->setValue(20);
    test::answerSetupDialog(QStringLiteral("SIM"));
    child<QPushButton>(window, "portSetupButton")->click();
    auto* measurement = window.findChild<MeasurementController*>();
    auto* startStop = child<QPushButton>(window, "startStopButton");
    const auto stored = [&] { return static_cast<qint64>(measurement->store().storedCount()); };
    const auto storedAtLeast = [&](qint64 count) {
        return QTest::qWaitFor([&] { return stored() >= count; }, 10000);
    };
    const auto tip = [&] {
        return child<QWidget>(window, "panel")
            ->toolTip()
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
    };
    const auto saysUnsaved = [&](qint64 readings) {
        const QString line = QStringLiteral("%1 readings not saved (in Unsaved measurements…)")
                                 .arg(QLocale().toString(readings));
        return QTest::qWaitFor([&] { return tip().contains(line); }, 5000);
    };
    const auto journalOf = [](const QString& name) { return utf8Path(name.toStdString()); };

    // Clear GRAPH after readings never saved.
    ASSERT_TRUE(storedAtLeast(5));
    ASSERT_TRUE(measurement->flushJournal(5000));
    const QString first = measurement->journalPath();
    const qint64 firstReadings = stored();
    child<QPushButton>(window, "clearGraphButton")->click();
    EXPECT_EQ(stored(), 0) << "the command is immediate";
    EXPECT_TRUE(saysUnsaved(firstReadings)) << tip().toStdString();

    // Start after Stop, as well.
    ASSERT_TRUE(storedAtLeast(3));
    startStop->click(); // Stop
    ASSERT_TRUE(measurement->flushJournal(5000));
    const QString second = measurement->journalPath();
    const qint64 secondReadings = stored();
    startStop->click(); // Start
    EXPECT_TRUE(saysUnsaved(firstReadings + secondReadings)) << tip().toStdString();

    // Saved, then cleared: that session is ended cleanly and counts no more.
    ASSERT_TRUE(storedAtLeast(3));
    startStop->click(); // Stop
    child<QPushButton>(window, "saveButton")->click();
    ASSERT_TRUE(measurement->flushJournal(5000));
    const QString third = measurement->journalPath();
    child<QPushButton>(window, "clearGraphButton")->click();
    ASSERT_TRUE(measurement->flushJournal(5000));

    pruneJournals(journalOf(folder.path()), 0, 0); // keeps nothing that may go
    for (const auto& [name, readings] :
         {std::pair{first, firstReadings}, std::pair{second, secondReadings}}) {
        SCOPED_TRACE(name.toStdString());
        const auto content = readJournal(journalOf(name));
        ASSERT_TRUE(content) << "never pruned";
        EXPECT_FALSE(content->end) << "not saved";
        EXPECT_FALSE(journalInUse(journalOf(name))) << "closed: offered back";
        EXPECT_EQ(static_cast<qint64>(content->sensorTimes.size()), readings);
    }
    EXPECT_FALSE(QFileInfo::exists(third)) << "saved, ended, pruned";
    EXPECT_TRUE(saysUnsaved(firstReadings + secondReadings)) << tip().toStdString();

    // Discarded from "Unsaved measurements…": no longer counted.
    ASSERT_TRUE(QFile::remove(first));
    EXPECT_TRUE(saysUnsaved(secondReadings)) << tip().toStdString();
}

// The "Disk Full" box of a save after the journal failed on the same full disk, answered with
// Abort: before the program ends, the readings that only memory held are written where they
// can be (the disk is full: the temporary folder) and the last box names the file.
TEST(AbortOnAFullDisk, KeepsTheReadingsOnlyInMemoryAndNamesTheFile) {
    QTemporaryDir folder;
    test::SmallDisk disk(folder.filePath(QStringLiteral("disk")));
    if (!disk.mounted()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << disk.error();
    }
    const QString temporary = folder.filePath(QStringLiteral("tmp"));
    const QString sessions = disk.path() + QStringLiteral("/sessions");
    ASSERT_TRUE(QDir().mkpath(temporary));
    ASSERT_TRUE(QDir().mkpath(sessions));
    ASSERT_TRUE(disk.fillUntil(0));

    QProcess station;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    station.setProcessEnvironment(environment);
    station.start(QStringLiteral(KIRU_STATION_ABORT_CHILD),
                  {sessions, disk.path() + QStringLiteral("/out.csv"), QStringLiteral("30")});
    ASSERT_TRUE(station.waitForFinished(90000));
    const QString out = QString::fromLocal8Bit(station.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(station.readAllStandardError());
    ASSERT_EQ(station.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(station.exitCode(), 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("error: Disk Full."))) << out.toStdString();

    static const QRegularExpression kept(QStringLiteral(
        "kept: ([0-9,.]+) readings not saved are kept in the data file (\\S+)\\.\\n"));
    const auto said = kept.match(out);
    ASSERT_TRUE(said.hasMatch()) << out.toStdString();
    const QString file = said.captured(2);
    EXPECT_EQ(QFileInfo(file).absolutePath(), QDir(temporary).absolutePath());
    EXPECT_TRUE(err.contains(file)) << "said on the error stream as well";
    static const QRegularExpression ended(QStringLiteral("ended: 0 stored: ([0-9]+)"));
    const auto end = ended.match(out);
    ASSERT_TRUE(end.hasMatch()) << out.toStdString();
    const std::size_t stored = end.captured(1).toULongLong();
    EXPECT_GE(stored, 30u);

    const auto content = readJournal(QFile::encodeName(file).toStdString());
    ASSERT_TRUE(content);
    EXPECT_TRUE(content->end) << "a finished data file";
    EXPECT_EQ(content->sensorTimes.size(), stored) << "every reading of the measurement";
    for (std::size_t i = 1; i < content->sensorTimes.size(); ++i) {
        ASSERT_GT(content->sensorTimes[i], content->sensorTimes[i - 1]) << "in order, none twice";
    }
    EXPECT_TRUE(QDir(sessions).isEmpty()) << "no partial journal beside it";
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

    // A rejected frame is counted, in the singular for one.
    pty->write("YY5T2000E\r\n");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tip().contains(QStringLiteral("1 reading rejected.")); }, 3000))
        << tip().toStdString();
    pty->write("YY4T2100E\r\n");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tip().contains(QStringLiteral("2 readings rejected.")); }, 3000))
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

// The panel's tooltip, shown, is no wider than the panel, even with a long device path; the
// path is broken into lines, none of it lost.
TEST_F(PanelTest, TheTooltipStaysInsideThePanel) {
    PtyPair pty;
    QTemporaryDir folder;
    const QString device =
        folder.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A9K3X7QW-if00-port0-of-the-lab"
                                       "-bench-by-the-window"));
    ASSERT_TRUE(QFile::link(QString::fromStdString(pty.path()), device));
    openPort(device);
    pty.write(frame(250, 1000));
    ASSERT_TRUE(storedAtLeast(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip().contains(QStringLiteral("1 of")); }, 2000))
        << tip().toStdString();
    EXPECT_TRUE(QString(tip()).remove(QLatin1Char('\n')).contains(device)) << tip().toStdString();

    QWidget* panel = child<QWidget>(window, "panel");
    QToolTip::showText(panel->mapToGlobal(QPoint(5, 5)), tip(), panel);
    QWidget* shown = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == QLatin1String("qtooltip_label") &&
                    widget->isVisible()) {
                    shown = widget;
                }
            }
            return shown != nullptr;
        },
        3000));
    EXPECT_LE(shown->width(), panel->width()) << tip().toStdString();
    QToolTip::hideText();
}

// Three frames in one read: one reading per period by default; with "Keep every frame"
// checked in the Port settings menu every one of them, in order, into the journal too.
TEST_F(PanelTest, KeepEveryFrameStoresEveryFrameOfARead) {
    auto* keep = child<QAction>(window, "keepEveryFrameAction");
    EXPECT_TRUE(keep->isCheckable());
    EXPECT_FALSE(keep->isChecked());
    QTemporaryDir folder;
    window.setSessionFolder(folder.path());
    PtyPair pty;
    openPort(QString::fromStdString(pty.path()));

    pty.write(frame(250, 1000) + frame(251, 1050) + frame(252, 1100));
    ASSERT_TRUE(storedAtLeast(1));
    pty.write(frame(253, 1150));
    ASSERT_TRUE(storedAtLeast(2));

    keep->trigger();
    EXPECT_TRUE(measurement()->keepsEveryFrame());
    pty.write(frame(260, 2000) + frame(261, 2050) + frame(262, 2100));
    ASSERT_TRUE(storedAtLeast(5));
    const auto distances = measurement()->store().distances();
    EXPECT_EQ(std::vector<std::int32_t>(distances.begin(), distances.end()),
              (std::vector<std::int32_t>{250, 253, 260, 261, 262}));

    ASSERT_TRUE(measurement()->flushJournal(5000));
    const auto journal = readJournal(QFile::encodeName(measurement()->journalPath()).toStdString());
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->distances, (std::vector<std::int32_t>{250, 253, 260, 261, 262}));

    keep->trigger();
    EXPECT_FALSE(measurement()->keepsEveryFrame());
}

} // namespace
} // namespace kiru
