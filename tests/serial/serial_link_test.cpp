// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The serial link on pseudo-terminals and on the simulated sensor port.
#include "serial/serial_link.h"
#include "tests/support/pty_pair.h"
#include "tests/support/wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kiru {
namespace {

using test::DeviceProbe;
using test::PtyPair;
using test::waitFor;

// Drives SerialLink against real pseudo-terminals from PtyPair and against its built-in simulated
// port. DeviceProbe opens the same device beside the link to count the bytes waiting in the
// driver, read back the termios the link applied and see its exclusive flag. Tests can therefore
// tell what the link has taken in from what still waits. Waits use waitFor, with
// test::Events::Hold to keep the Qt event loop still or Events::Process to let the port read in
// the background as the station does. The tests cover opening and its errors, raw reads,
// exclusivity, line settings, a device vanishing and returning behind a symbolic link, discarding,
// a flood and the simulated sensor.
SerialSettings settingsFor(const std::string& path) {
    SerialSettings settings;
    settings.device = QString::fromStdString(path);
    return settings;
}

std::string errorOf(const std::function<void()>& action) {
    // Only SerialError is caught. The sentinel text makes a missing throw fail the comparison
    // readably.
    try {
        action();
    } catch (const SerialError& error) {
        return error.what();
    }
    return "(nothing raised)";
}

// The error box's first line and the reason below it.
std::pair<std::string, std::string> linesOf(const std::string& message) {
    // Splits at the first newline only; a message without one has an empty reason.
    const std::size_t end = message.find('\n');
    if (end == std::string::npos) {
        return {message, ""};
    }
    return {message.substr(0, end), message.substr(end + 1)};
}

const char* const missingReason =
    "The device does not exist: it is unplugged or the name is wrong.";
const char* const busyReason = "The device is busy: another program is using it.";

// Reads until `expected` bytes came or the deadline passed.
std::string readAtLeast(SerialLink& link, std::size_t expected) {
    std::string received;
    waitFor([&] {
        if (link.dataAvailable()) {
            received += link.readData();
        }
        return received.size() >= expected;
    });
    return received;
}

// Waits until `count` bytes wait at the device. The event loop does not run meanwhile, so
// the link cannot take them in behind the test's back.
bool arrived(const DeviceProbe& probe, std::size_t count) {
    // The count is compared exactly, so more bytes than expected also keep it waiting until the
    // five-second deadline.
    return waitFor([&] { return probe.waitingBytes() == static_cast<int>(count); },
                   std::chrono::seconds(5), test::Events::Hold);
}

// True when another program taking an advisory lock on the device fails.
bool lockedForOthers(const std::string& path) {
    // With --nonblock, flock fails at once instead of waiting when the lock is taken, and true is
    // only run once the lock is held.
    return QProcess::execute(QStringLiteral("flock"),
                             {QStringLiteral("--nonblock"), QString::fromStdString(path),
                              QStringLiteral("true")}) != 0;
}

class LinkOnPty : public testing::Test {
protected:
    // pty is declared before link, so the link is destroyed before the pseudo-terminal.
    LinkOnPty() { link.setSettings(settingsFor(pty.path())); }

    PtyPair pty;
    SerialLink link;
};

struct OpenFailureCase {
    const char* name;
    const char* device;
    const char* message;
    const char* reason;
};

class OpenFailure : public testing::TestWithParam<OpenFailureCase> {};

TEST_P(OpenFailure, RaisesTheMessageWithItsReasonAndStaysClosed) {
    SerialLink link;
    link.setSettings(settingsFor(GetParam().device));
    // The first line names the device as the link resolved it; the second gives the reason.
    const auto [first, reason] = linesOf(errorOf([&] { link.open(); }));
    EXPECT_EQ(first, GetParam().message);
    EXPECT_EQ(reason, GetParam().reason);
    EXPECT_FALSE(link.isOpen());
    EXPECT_FALSE(link.dataAvailable());
    // A failed open must leave no state behind, so a second attempt fails with the same first
    // line.
    EXPECT_EQ(linesOf(errorOf([&] { link.open(); })).first, GetParam().message)
        << "a retry starts anew";
}

// 'com250' becomes /dev/ttyS249, so the number is lowered by one. A bare name gets /dev/ in front,
// and an empty name leaves the message ending in a space. /dev/null opens but is no terminal, so
// the reason carries the system's text for that error.
INSTANTIATE_TEST_SUITE_P(
    Devices, OpenFailure,
    testing::Values(
        OpenFailureCase{"EmptyName", "", "Could not open device ", missingReason},
        OpenFailureCase{"MissingComPort", "com250", "Could not open device /dev/ttyS249",
                        missingReason},
        OpenFailureCase{"MissingName", "ttyKiruNone", "Could not open device /dev/ttyKiruNone",
                        missingReason},
        OpenFailureCase{"MissingPath", "/nonexistent/tty", "Could not open device /nonexistent/tty",
                        missingReason},
        OpenFailureCase{
            "NotATerminal", "/dev/null", "Could not open device /dev/null",
            "The device cannot be used as a serial port (Inappropriate ioctl for device)."}),
    [](const auto& info) { return std::string(info.param.name); });

// A user who may not open the device is told so, and how to get the permission. As root the
// case runs in a child that has become `nobody`; otherwise the device is made unreadable.
TEST(OpenFailureReason, PermissionDeniedNamesTheDialoutGroup) {
    PtyPair pty;
    // The child reports the raised message through this pipe, since its own EXPECTs would not
    // reach the parent's results.
    int answer[2];
    ASSERT_EQ(pipe(answer), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(answer[0]);
        // As root any device opens, so the child drops its supplementary groups and takes the
        // fixed group and user ids. Otherwise clearing every permission bit of the device is
        // enough.
        if (geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
                // _exit skips the test framework's exit handlers in the forked copy. Code 2 tells
                // the parent the child could not lose its permission.
                _exit(2);
            }
        } else if (chmod(pty.path().c_str(), 0) != 0) {
            _exit(2);
        }
        SerialLink link;
        link.setSettings(settingsFor(pty.path()));
        const std::string message = errorOf([&] { link.open(); });
        (void)!write(answer[1], message.data(), message.size());
        // Exit 0 only if the open failed and left the link closed.
        _exit(link.isOpen() ? 1 : 0);
    }
    // The parent must close its write end, or read would never see end-of-file after the child
    // exits.
    close(answer[1]);
    std::string message;
    char buffer[512];
    // Reads until end-of-file, which comes once the child's write end closes at its exit.
    for (ssize_t n; (n = read(answer[0], buffer, sizeof buffer)) > 0;) {
        message.append(buffer, static_cast<std::size_t>(n));
    }
    close(answer[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "could not become a user without permission";
    const auto [first, reason] = linesOf(message);
    EXPECT_EQ(first, "Could not open device " + pty.path());
    EXPECT_EQ(reason, "Permission denied. The user must be in the dialout group: sudo usermod "
                      "-aG dialout \"$USER\", then log in again.");
}

TEST(ClosedLink, HasNoDataAndRefusesToRead) {
    SerialLink link;
    EXPECT_FALSE(link.isOpen());
    EXPECT_FALSE(link.dataAvailable());
    // Reading a closed link throws rather than returning an empty string.
    EXPECT_EQ(errorOf([&] { link.readData(); }), "ComPort error: can not read from a closed port.");
    link.close(); // nothing to close: nothing happens
    EXPECT_FALSE(link.isOpen());
}

TEST_F(LinkOnPty, BytesSentBeforeOpenNeverComeBack) {
    pty.write("YY1T2E\r\nstale");
    DeviceProbe probe(pty.path());
    // 13 bytes wait in the driver before the link opens.
    ASSERT_TRUE(arrived(probe, 13));
    link.open();
    EXPECT_TRUE(link.isOpen());
    // Opening flushes the driver's input queue, so data from before the open never reaches the
    // reader.
    EXPECT_EQ(probe.waitingBytes(), 0);
    EXPECT_FALSE(link.dataAvailable());
    EXPECT_EQ(link.readData(), "");
    pty.write("YY123T4567E\r\n");
    EXPECT_EQ(readAtLeast(link, 13), "YY123T4567E\r\n");
}

TEST_F(LinkOnPty, ReadsEveryWaitingByteWithoutTheEventLoop) {
    // The frames between two ticks come as one string, and the poll does not consume.
    DeviceProbe probe(pty.path());
    link.open();
    const std::string frames = "YY100T1000E\r\nYY101T1010E\r\nYY102T1020E\r\n";
    // Three separate writes of 13 bytes each, 39 in all, to see whether one readData joins them.
    pty.write(frames.substr(0, 13));
    pty.write(frames.substr(13, 13));
    pty.write(frames.substr(26));
    ASSERT_TRUE(arrived(probe, 39));
    EXPECT_TRUE(link.dataAvailable());
    // Asked twice, dataAvailable stays true, so checking does not consume.
    EXPECT_TRUE(link.dataAvailable());
    EXPECT_EQ(link.readData(), frames);
    EXPECT_FALSE(link.dataAvailable());
    EXPECT_EQ(link.readData(), "");
}

TEST_F(LinkOnPty, AFrameCutByTheReaderComesInTwoStrings) {
    DeviceProbe probe(pty.path());
    link.open();
    pty.write("YY12");
    ASSERT_TRUE(arrived(probe, 4));
    // readData hands out exactly the four waiting bytes and does not wait for the rest of the
    // frame.
    EXPECT_EQ(link.readData(), "YY12");
    pty.write("3T4567E\r\n");
    ASSERT_TRUE(arrived(probe, 9));
    EXPECT_EQ(link.readData(), "3T4567E\r\n");
}

TEST_F(LinkOnPty, EveryByteValueArrivesUnchangedAndInOrder) {
    link.open();
    std::string bytes;
    for (int round = 0; round < 4; ++round) {
        for (int value = 0; value < 256; ++value) {
            // Four rounds of 0..255 make 1024 bytes, so any translation or swallowing of CR, LF,
            // NUL or flow-control bytes shows as a mismatch.
            bytes.push_back(static_cast<char>(value));
        }
    }
    pty.write(bytes);
    EXPECT_EQ(readAtLeast(link, bytes.size()), bytes);
}

TEST_F(LinkOnPty, AFullDriverQueueComesInOneString) {
    DeviceProbe probe(pty.path());
    link.open();
    std::string backlog;
    // Frames with distances 200..499 and times rising by 10, added until at least 4000 bytes, all
    // of which one readData must return.
    for (int i = 0; backlog.size() < 4000; ++i) {
        backlog += formatFrame(200 + i % 300, 1000 + 10 * i);
    }
    pty.write(backlog);
    ASSERT_TRUE(arrived(probe, backlog.size()));
    EXPECT_EQ(link.readData(), backlog);
}

TEST_F(LinkOnPty, OpenOnAnOpenPortChangesNothing) {
    DeviceProbe probe(pty.path());
    link.open();
    pty.write("YY1");
    ASSERT_TRUE(arrived(probe, 3));
    SerialSettings other = link.settings();
    other.baudRate = 9600;
    link.setSettings(other);
    // A second open with another baud rate neither reapplies settings nor flushes: the device
    // keeps 115200 and the three waiting bytes remain.
    link.open();
    EXPECT_TRUE(link.isOpen());
    const termios applied = probe.settings();
    EXPECT_EQ(cfgetispeed(&applied), B115200);
    EXPECT_EQ(link.readData(), "YY1") << "nothing was discarded";
}

TEST_F(LinkOnPty, ASecondOpenOfTheSamePortFailsUntilTheFirstCloses) {
    DeviceProbe probe(pty.path());
    link.open();
    // The port is guarded twice: by the terminal's exclusive flag and by an advisory lock.
    EXPECT_TRUE(probe.exclusive()) << "unprivileged programs cannot open it";
    EXPECT_TRUE(lockedForOthers(pty.path())) << "programs that lock the port see it taken";

    SerialLink second;
    second.setSettings(link.settings());
    EXPECT_EQ(errorOf([&] { second.open(); }),
              "Could not open device " + pty.path() + "\n" + busyReason);
    EXPECT_FALSE(second.isOpen());

    pty.write("left behind");
    ASSERT_TRUE(arrived(probe, 11));
    // Closing discards what waited in the driver and drops both the exclusive flag and the lock,
    // as the checks below show.
    link.close();
    EXPECT_FALSE(link.isOpen());
    EXPECT_FALSE(link.dataAvailable());
    EXPECT_EQ(errorOf([&] { link.readData(); }), "ComPort error: can not read from a closed port.");
    EXPECT_EQ(probe.waitingBytes(), 0) << "close discards the queue";
    EXPECT_FALSE(probe.exclusive());
    EXPECT_FALSE(lockedForOthers(pty.path()));

    second.open(); // released at once
    EXPECT_TRUE(second.isOpen());
    pty.write("YY9T999E\r\n");
    EXPECT_EQ(readAtLeast(second, 10), "YY9T999E\r\n");
}

struct LineCase {
    const char* name;
    qint32 baudRate;
    speed_t speed;
    QSerialPort::DataBits dataBits;
    QSerialPort::Parity parity;
    QSerialPort::StopBits stopBits;
    QSerialPort::FlowControl flowControl;
};

class LineSettings : public testing::TestWithParam<LineCase> {};

TEST_P(LineSettings, ReachTheDevice) {
    const LineCase& c = GetParam();
    PtyPair pty;
    DeviceProbe probe(pty.path());
    SerialLink link;
    SerialSettings settings = settingsFor(pty.path());
    settings.baudRate = c.baudRate;
    settings.dataBits = c.dataBits;
    settings.parity = c.parity;
    settings.stopBits = c.stopBits;
    settings.flowControl = c.flowControl;
    link.setSettings(settings);
    link.open();
    const termios applied = probe.settings();
    EXPECT_EQ(cfgetispeed(&applied), c.speed);
    // A pseudo-terminal always keeps 8 data bits and no parity, so those two settings cannot
    // be seen here.
    EXPECT_EQ((applied.c_cflag & CSTOPB) != 0, c.stopBits == QSerialPort::TwoStop);
    // Hardware flow control maps to CRTSCTS and software flow control to IXON, and neither bit may
    // be set under the other settings.
    EXPECT_EQ((applied.c_cflag & CRTSCTS) != 0, c.flowControl == QSerialPort::HardwareControl);
    EXPECT_EQ((applied.c_iflag & IXON) != 0, c.flowControl == QSerialPort::SoftwareControl);
    EXPECT_EQ(applied.c_lflag & (ICANON | ECHO), 0u) << "raw: no line editing";
    EXPECT_EQ(applied.c_iflag & (ICRNL | INLCR | IGNCR), 0u) << "no line-end translation";
}

// The rows span 110 to 921600 baud and all three flow controls. Data bits and parity vary too,
// though only baud rate, stop bits and flow control can be checked here.
INSTANTIATE_TEST_SUITE_P(
    Settings, LineSettings,
    testing::Values(LineCase{"Default", 115200, B115200, QSerialPort::Data8, QSerialPort::NoParity,
                             QSerialPort::OneStop, QSerialPort::HardwareControl},
                    LineCase{"SevenEvenTwo", 9600, B9600, QSerialPort::Data7,
                             QSerialPort::EvenParity, QSerialPort::TwoStop,
                             QSerialPort::NoFlowControl},
                    LineCase{"FiveOddXonXoff", 110, B110, QSerialPort::Data5,
                             QSerialPort::OddParity, QSerialPort::OneStop,
                             QSerialPort::SoftwareControl},
                    LineCase{"Fastest", 921600, B921600, QSerialPort::Data6, QSerialPort::NoParity,
                             QSerialPort::OneStop, QSerialPort::NoFlowControl}),
    [](const auto& info) { return std::string(info.param.name); });

// The device behind a link that it opened through a symbolic link, as a USB adapter's
// stable name would be.
class LinkThroughSymlink : public testing::TestWithParam<bool> {
protected:
    LinkThroughSymlink() {
        // The symbolic link in the temporary directory points at the first pseudo-terminal, and
        // the link is configured with that name.
        test::pointLink(linkPath(), first.path());
        link.setSettings(settingsFor(linkPath()));
    }
    ~LinkThroughSymlink() override {
        // The body runs before the members are destroyed, so the symbolic link goes while dir and
        // first still exist.
        link.close();
        QFile::remove(QString::fromStdString(linkPath()));
    }

    std::string linkPath() const { return dir.filePath(QStringLiteral("sensor")).toStdString(); }
    test::Events eventLoop() const {
        // true lets the Qt event loop run during waits and false holds it, so each test runs both
        // with background reads and with polling only.
        return GetParam() ? test::Events::Process : test::Events::Hold;
    }
    // Polls the link as a tick would until it notices that its device is gone.
    bool linkSeesTheDeviceGone() {
        return waitFor(
            [&] {
                // dataAvailable is called for its effect, as a tick would call it; only deviceGone
                // decides the wait.
                link.dataAvailable();
                return link.deviceGone();
            },
            std::chrono::seconds(5), eventLoop());
    }

    QTemporaryDir dir;
    PtyPair first;
    SerialLink link;
};

TEST_P(LinkThroughSymlink, ADeviceThatVanishesIsRecordedNotRaised) {
    link.open();
    // Reading 'YY1' first proves the link worked before the device goes.
    first.write("YY1");
    ASSERT_EQ(readAtLeast(link, 3), "YY1");
    first.write("YY2T2E\r\n");
    // Hanging up the controller side and removing the symbolic link makes the device vanish as an
    // unplugged adapter would.
    first.closeController();
    QFile::remove(QString::fromStdString(linkPath()));

    std::string after;
    EXPECT_TRUE(waitFor(
        [&] {
            if (link.dataAvailable()) {
                after += link.readData();
            }
            // The wait ends once the link records an error, and neither dataAvailable nor readData
            // may throw meanwhile.
            return !link.lastError().isEmpty();
        },
        std::chrono::seconds(5), eventLoop()));
    EXPECT_TRUE(link.isOpen()) << "to the program the port stays open";
    EXPECT_TRUE(link.deviceGone());
    EXPECT_EQ(link.lastError().toStdString(),
              "The device is gone (unplugged or closed); waiting for it to come back.");
    EXPECT_FALSE(link.dataAvailable());
    EXPECT_EQ(link.readData(), "");
    // The last frame may or may not have been taken in before the hang-up, so either outcome
    // passes, but a partial frame does not.
    EXPECT_TRUE(after.empty() || after == "YY2T2E\r\n") << after;
}

TEST_P(LinkThroughSymlink, ReopensTheDeviceWhenItComesBackUnderTheSamePath) {
    SerialSettings settings = link.settings();
    // 19200 is set before opening, so the reopen can be checked to apply the same settings.
    settings.baudRate = 19200;
    link.setSettings(settings);
    link.open();
    const std::string devicePath = first.path();
    first.closeController();
    ASSERT_TRUE(linkSeesTheDeviceGone());

    // The same device comes back: a pseudo-terminal with the same number (the system hands
    // out the lowest free one; those below it are held until it comes).
    std::vector<std::unique_ptr<PtyPair>> held;
    std::unique_ptr<PtyPair> again;
    // New pseudo-terminals take the lowest free number. Allocating and holding up to 64 of them
    // reaches the old number unless another program took it.
    for (int i = 0; i < 64 && !again; ++i) {
        auto candidate = std::make_unique<PtyPair>();
        if (candidate->path() == devicePath) {
            again = std::move(candidate);
        } else {
            held.push_back(std::move(candidate));
        }
    }
    if (!again) {
        GTEST_SKIP() << "the device number was taken by another program meanwhile";
    }
    PtyPair& second = *again;
    DeviceProbe probe(second.path());
    std::string received;
    EXPECT_TRUE(waitFor(
        [&] {
            // Writing on every poll keeps bytes arriving whenever the link's reopen attempt
            // happens.
            second.write("YY7T7E\r\n");
            if (link.dataAvailable()) {
                received += link.readData();
            }
            return received.find("YY7T7E\r\n") != std::string::npos;
        },
        std::chrono::seconds(5), eventLoop()));
    EXPECT_TRUE(link.isOpen());
    // The reopened device is exclusive again and runs at 19200 baud, and deviceGone clears.
    EXPECT_TRUE(probe.exclusive());
    const termios applied = probe.settings();
    EXPECT_EQ(cfgetispeed(&applied), B19200) << "the same settings";
    EXPECT_FALSE(link.deviceGone());
}

// Another device showing up under the name (another program's pseudo-terminal, another
// adapter given the same name) is neither opened nor read, and the user is told.
TEST_P(LinkThroughSymlink, ADifferentDeviceAtTheSamePathIsNotRead) {
    link.open();
    PtyPair other; // made while the first lives: surely another device
    first.closeController();
    ASSERT_TRUE(linkSeesTheDeviceGone());
    // The path now resolves again, but to the other pseudo-terminal.
    test::pointLink(linkPath(), other.path());
    DeviceProbe probe(other.path());

    std::string received;
    const bool told = waitFor(
        [&] {
            // Writes only while nothing waits, so bytes do not pile up while the link keeps
            // refusing the device.
            if (probe.waitingBytes() == 0) {
                other.write("YY7T7E\r\n");
            }
            if (link.dataAvailable()) {
                received += link.readData();
            }
            return link.lastError().contains(QStringLiteral("different device"));
        },
        std::chrono::seconds(5), eventLoop());
    EXPECT_TRUE(told) << link.lastError().toStdString();
    EXPECT_EQ(link.lastError().toStdString(),
              "A different device appeared at " + linkPath() +
                  "; it is not read. Waiting for the device that was open.");
    // Past a further reopen attempt, still nothing.
    waitFor(
        [&] {
            // The predicate never succeeds, so this runs the full 1.5 s while the link keeps
            // polling.
            if (link.dataAvailable()) {
                received += link.readData();
            }
            return false;
        },
        std::chrono::milliseconds(1500), eventLoop());
    EXPECT_EQ(received, "");
    EXPECT_TRUE(link.isOpen());
    EXPECT_TRUE(link.deviceGone());
    // The other device never got the exclusive flag and its bytes are still queued, so the link
    // neither opened nor read it.
    EXPECT_FALSE(probe.exclusive()) << "the other device was never opened";
    EXPECT_GT(probe.waitingBytes(), 0);
}

// A sensor pulled out: the bytes the port had already taken from the driver (by the event
// loop, or by the poll that asked whether bytes wait) are the sensor's readings all the same,
// and the next reads hand them out instead of closing them away with the port.
TEST_P(LinkThroughSymlink, BytesTakenInBeforeTheDeviceWentAreKept) {
    DeviceProbe probe(first.path());
    link.open();
    // The last frame is cut on purpose: 'YY3T8' must come out as it was taken in, neither
    // completed nor dropped.
    const std::string frames = "YY1T200E\r\nYY2T530E\r\nYY3T8";
    first.write(frames);
    ASSERT_TRUE(arrived(probe, frames.size()));
    // The port takes them in: the event loop's notice, or the poll's own look.
    if (GetParam()) {
        ASSERT_TRUE(waitFor([&] { return probe.waitingBytes() == 0; }, std::chrono::seconds(5),
                            test::Events::Process));
    } else {
        ASSERT_TRUE(link.dataAvailable());
        ASSERT_EQ(probe.waitingBytes(), 0);
    }
    first.closeController();

    std::string received;
    EXPECT_TRUE(waitFor(
        [&] {
            if (link.dataAvailable()) {
                received += link.readData();
            }
            // Done only once the device is gone and nothing is left in the link's buffer.
            return link.deviceGone() && !link.dataAvailable();
        },
        std::chrono::seconds(5), eventLoop()));
    EXPECT_EQ(received, frames);
    EXPECT_EQ(link.readData(), "") << "handed out once";
}

INSTANTIATE_TEST_SUITE_P(Polling, LinkThroughSymlink, testing::Values(false, true),
                         [](const auto& info) {
                             return info.param ? "WithEventLoop" : "PollingOnly";
                         });

// Frames "YY<d>T<t>E\r\n" in `bytes`; -1 marks a piece that is no frame.
std::vector<std::pair<long, long>> framesIn(const std::string& bytes) {
    // For example, 'xYY1T2E\r\nYY' yields (-1,-1) for 'x', then (1,2), then (-1,-1) for the
    // trailing 'YY'. Any run of junk between two frames gives a single (-1,-1).
    static const std::regex frame("YY([0-9]+)T([0-9]+)E\r\n");
    std::vector<std::pair<long, long>> result;
    auto begin = std::sregex_iterator(bytes.begin(), bytes.end(), frame);
    std::size_t covered = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        // A gap between the previous match's end and this match means bytes that formed no frame.
        if (static_cast<std::size_t>(it->position()) != covered) {
            result.emplace_back(-1, -1);
        }
        covered = static_cast<std::size_t>(it->position() + it->length());
        result.emplace_back(std::stol((*it)[1]), std::stol((*it)[2]));
    }
    if (covered != bytes.size()) {
        result.emplace_back(-1, -1);
    }
    return result;
}

TEST_F(LinkOnPty, DiscardThrowsAwayWhatWaitsAndKeepsWhatComesLater) {
    DeviceProbe probe(pty.path());
    link.open();
    pty.write("YY1T200E\r\nYY2T530E\r\n");
    ASSERT_TRUE(arrived(probe, 20));
    link.dataAvailable(); // some of it may sit in the link's own buffer
    // Both what dataAvailable may have taken in and what is left in the driver must be gone
    // afterwards.
    link.discardWaiting();
    EXPECT_FALSE(link.dataAvailable());
    pty.write("YY3T860E\r\n");
    EXPECT_EQ(readAtLeast(link, 10), "YY3T860E\r\n");
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            // The VmRSS value is in kB; stol skips the spaces after the colon and stops at ' kB'.
            return std::stol(line.substr(6));
        }
    }
    // Returns -1 when no VmRSS line is found.
    return -1;
}

// A sender far faster than the period (a program flooding a pseudo-terminal; no serial line
// comes near it): every byte is read, none is dropped, and the memory stays small, since the
// driver holds the sender back while the port's buffer is full.
TEST_F(LinkOnPty, AFloodIsReadWholeAndTheMemoryStaysBounded) {
    link.open();
    std::atomic<bool> flooding{true};
    std::atomic<bool> stopped{false};
    std::atomic<long long> sent{0};
    std::thread flood([&] {
        // 16 KiB blocks of one repeated byte, so a byte from anywhere else clears allZ.
        const std::string garbage(16384, '\x5a');
        while (flooding) {
            pty.write(garbage);
            sent += static_cast<long long>(garbage.size());
        }
        stopped = true;
    });
    // The memory baseline is taken once the writer runs, and growth is measured against it after
    // each period.
    const long before = residentKiB();
    long long received = 0;
    std::size_t largestChunk = 0;
    long largestGrowth = 0;
    bool allZ = true;
    const auto take = [&] {
        if (link.dataAvailable()) {
            const std::string chunk = link.readData();
            received += static_cast<long long>(chunk.size());
            largestChunk = std::max(largestChunk, chunk.size());
            allZ = allZ && chunk.find_first_not_of('\x5a') == std::string::npos;
        }
    };
    // Three polls, each after a one-second period of background reading.
    for (int poll = 0; poll < 3; ++poll) {
        // One 1000 ms period with the event loop running, as the station does.
        waitFor([] { return false; }, std::chrono::milliseconds(1000), test::Events::Process);
        take();
        largestGrowth = std::max(largestGrowth, residentKiB() - before);
    }
    flooding = false;
    // The writer may wait for room in the pty: reading makes it.
    waitFor(
        [&] {
            take();
            return stopped.load();
        },
        std::chrono::seconds(10), test::Events::Process);
    flood.join();
    // Drains what the writer pushed before stopping. Equality then shows that no byte was lost or
    // read twice.
    EXPECT_TRUE(waitFor(
        [&] {
            take();
            return received >= sent;
        },
        std::chrono::seconds(10), test::Events::Process));
    EXPECT_EQ(received, sent.load()) << "every byte sent is read, none twice";
    EXPECT_TRUE(allZ);
    EXPECT_GT(largestChunk, std::size_t{64} << 10) << "a poll takes all that waits";
    // 32 * 1024 KiB, that is 32 MiB, bounds the resident growth over the three periods.
    EXPECT_LT(largestGrowth, 32 * 1024) << "KiB; " << sent << " bytes sent";
}

TEST(SimulatedPort, DeliversWellFormedFramesAtTheChosenRate) {
    SerialLink link;
    SerialSettings settings;
    // simulatedPortName selects the built-in simulator instead of a device; the busy message below
    // names it SIM.
    settings.device = QLatin1String(simulatedPortName);
    link.setSettings(settings);
    SimulatorConfig config;
    // At 200 frames per second, frame i carries sensor time 5 * i ms.
    config.frameRate = 200.0;
    link.setSimulatorConfig(config);
    // Before open the simulator delivers nothing.
    EXPECT_FALSE(link.dataAvailable());
    link.open();
    QElapsedTimer clock;
    clock.start();

    std::string received;
    int reads = 0;
    // Hold keeps the event loop still, so bytes arrive only through these calls to dataAvailable
    // and readData.
    ASSERT_TRUE(waitFor(
        [&] {
            if (link.dataAvailable()) {
                received += link.readData();
                ++reads;
            }
            return received.size() > 400;
        },
        std::chrono::seconds(10), test::Events::Hold));
    const qint64 elapsedMs = clock.elapsed();
    // Cuts after the last CRLF, so a frame still on its way is not counted as junk.
    const std::size_t cut = received.rfind("\r\n") + 2;
    const auto frames = framesIn(received.substr(0, cut));
    ASSERT_GE(frames.size(), 20u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].second, static_cast<long>(5 * i)) << "sensor time at 200 frames/s";
        EXPECT_GE(frames[i].first, 150);
        EXPECT_LE(frames[i].first, 650);
    }
    // At most 200 frames per second of elapsed time plus the one at time 0; after 150 ms, for
    // example, at most 150 * 0.2 + 1 = 31.
    EXPECT_LE(static_cast<double>(frames.size()), elapsedMs * 0.2 + 1) << "never ahead of time";
    // More than one read shows the frames arrive over time, not all at open.
    EXPECT_GT(reads, 1);

    SerialLink second;
    second.setSettings(settings);
    // The simulated port is held like a device: a second link is refused as busy while the first
    // is open.
    EXPECT_EQ(errorOf([&] { second.open(); }),
              std::string("Could not open device SIM\n") + busyReason);
    link.close();
    EXPECT_EQ(errorOf([&] { link.readData(); }), "ComPort error: can not read from a closed port.");
    second.open();
    EXPECT_TRUE(second.isOpen()) << "free again after close";
}

} // namespace
} // namespace kiru
