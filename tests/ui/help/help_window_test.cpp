// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The COM port help window: its look as designed, its pictures, and the device list it opens.

#include "resources/kiru_resources.h"
#include "tests/support/modal_dialog.h"
#include "ui/help/device_manager.h"
#include "ui/help/help_window.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <stdexcept>

namespace kiru {
namespace {

using test::waitFor;

// Counts the calls and can fail them.
class FakeOpener : public DeviceManagerOpener {
public:
    explicit FakeOpener(int* calls) : m_calls(calls) {}
    void open(QWidget*) override { ++*m_calls; }

private:
    int* m_calls;
};

struct Launch {
    QString program;
    QStringList arguments;
};

class FakeLauncher : public ProcessLauncher {
public:
    FakeLauncher(QList<Launch>* launches, bool fail) : m_launches(launches), m_fail(fail) {}
    void startDetached(const QString& program, const QStringList& arguments) override {
        if (m_fail) {
            throw std::runtime_error("Cannot start cmd.exe: No such file or directory");
        }
        m_launches->append({program, arguments});
    }

private:
    QList<Launch>* m_launches;
    bool m_fail;
};

template <class T> T* child(const QWidget& window, const char* name) {
    T* widget = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

TEST(HelpWindow, StartsHiddenWithItsDesignedWindowSettings) {
    int calls = 0;
    HelpWindow window(std::make_unique<FakeOpener>(&calls));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Form3"));
    EXPECT_EQ(window.size(), QSize(1283, 700));
    EXPECT_EQ(window.pos(), QPoint(153, 74));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(128, 128, 128));
    EXPECT_EQ(window.palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.font().bold());
    EXPECT_EQ(window.font().pixelSize(), 16);
    EXPECT_TRUE(window.font().families().startsWith(QStringLiteral("Segoe UI Semibold")));
}

struct ControlCase {
    const char* name;
    QRect geometry;
    QString text;
    int fontPixelSize;
};

class HelpWindowControl : public ::testing::TestWithParam<ControlCase> {};

// Each control at its place with its text in full: the font chosen where the designed face is
// missing must not cut a text.
TEST_P(HelpWindowControl, SitsAtItsPlaceAndShowsItsWholeText) {
    int calls = 0;
    HelpWindow window(std::make_unique<FakeOpener>(&calls));
    const ControlCase& c = GetParam();
    auto* widget = child<QWidget>(window, c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), c.geometry);
    EXPECT_TRUE(widget->font().bold());
    EXPECT_EQ(widget->font().pixelSize(), c.fontPixelSize);
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        text = label->text();
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        text = button->text();
    }
    EXPECT_EQ(text, c.text);
    const QFontMetrics metrics(widget->font());
    EXPECT_LE(metrics.horizontalAdvance(text.trimmed()), c.geometry.width())
        << "font " << QFontInfo(widget->font()).family().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Controls, HelpWindowControl,
    ::testing::Values(
        ControlCase{"runKeyLabel", QRect(48, 424, 254, 21),
                    QStringLiteral("...or press:   Windows Logo key + R"), 16},
        ControlCase{"writeLabel", QRect(64, 464, 45, 21), QStringLiteral("write: "), 16},
        ControlCase{"commandLabel", QRect(128, 464, 122, 25), QStringLiteral("devmgmt.msc"), 19},
        ControlCase{"openDeviceManagerButton", QRect(144, 176, 279, 50),
                    QStringLiteral("Click here  "), 16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HelpWindow, ButtonIsLimeAndHasTheFocusWhenTheWindowOpens) {
    int calls = 0;
    HelpWindow window(std::make_unique<FakeOpener>(&calls));
    auto* button = child<QPushButton>(window, "openDeviceManagerButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->palette().color(QPalette::Button), QColor(0, 255, 0));
    window.show();
    window.activateWindow();
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == button; }));
}

struct PictureCase {
    const char* name;
    HelpPicture picture;
    QRect geometry;
};

class HelpWindowPicture : public ::testing::TestWithParam<PictureCase> {};

// Drawn at its own size from the top-left corner, neither scaled nor centred, and cut off at
// the control's edges.
TEST_P(HelpWindowPicture, ShowsTheTopLeftOfThePictureUnscaled) {
    int calls = 0;
    HelpWindow window(std::make_unique<FakeOpener>(&calls));
    auto* label = child<QLabel>(window, GetParam().name);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->geometry(), GetParam().geometry);

    const QImage expected = helpPicture(GetParam().picture)
                                .toImage()
                                .copy(QRect(QPoint(0, 0), GetParam().geometry.size()))
                                .convertToFormat(QImage::Format_RGB32);
    const QImage shown = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), expected.size());
    EXPECT_EQ(shown, expected);
}

INSTANTIATE_TEST_SUITE_P(Pictures, HelpWindowPicture,
                         ::testing::Values(PictureCase{"deviceListImage", HelpPicture::DeviceList,
                                                       QRect(595, 0, 688, 552)},
                                           PictureCase{"runDialogImage", HelpPicture::RunDialog,
                                                       QRect(0, 501, 602, 199)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HelpWindow, ClosingHidesTheWindowAndDoesNotEndTheProgram) {
    int calls = 0;
    HelpWindow window(std::make_unique<FakeOpener>(&calls));
    window.show();
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_FALSE(window.testAttribute(Qt::WA_QuitOnClose));
}

TEST(HelpWindow, EveryClickStartsOneMoreCommandInterpreter) {
    QList<Launch> launches;
    HelpWindow window(std::make_unique<CommandInterpreterOpener>(
        std::make_unique<FakeLauncher>(&launches, false)));
    auto* button = child<QPushButton>(window, "openDeviceManagerButton");
    ASSERT_NE(button, nullptr);
    button->click();
    button->click();
    ASSERT_EQ(launches.size(), 2);
    for (const Launch& launch : launches) {
        EXPECT_EQ(launch.program, QStringLiteral("cmd.exe"));
        EXPECT_EQ(launch.arguments,
                  (QStringList{QStringLiteral("/k"), QStringLiteral("devmgmt.msc")}));
    }
}

TEST(HelpWindow, FailedLaunchShowsOneErrorBoxAndTheWindowStaysAsItWas) {
    QList<Launch> launches;
    HelpWindow window(std::make_unique<CommandInterpreterOpener>(
        std::make_unique<FakeLauncher>(&launches, true)));
    window.show();
    auto* button = child<QPushButton>(window, "openDeviceManagerButton");
    ASSERT_NE(button, nullptr);

    test::SeenBox seen;
    auto answered = test::answerNextBox(seen, QMessageBox::Ok);
    button->click();
    ASSERT_TRUE(*answered);
    EXPECT_EQ(seen.text, QStringLiteral("Cannot start cmd.exe: No such file or directory.\n\n"
                                        "Press OK to ignore and risk data corruption.\n"
                                        "Press Abort to kill the program."));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(launches.isEmpty());
}

#ifndef Q_OS_WIN
TEST(SystemProcessLauncher, StartsAProgramDetachedAndNamesOneThatCannotStart) {
    SystemProcessLauncher launcher;
    EXPECT_NO_THROW(launcher.startDetached(QStringLiteral("true"), {QStringLiteral("/k")}));
    try {
        launcher.startDetached(QStringLiteral("kiru-no-such-program"), {});
        ADD_FAILURE() << "no error for a missing program";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what())
                        .startsWith(QStringLiteral("Cannot start kiru-no-such-program: ")))
            << error.what();
    }
}
#endif

QStringList rowOf(const QTableWidget& table, int row) {
    QStringList cells;
    for (int column = 0; column < table.columnCount(); ++column) {
        cells << (table.item(row, column) ? table.item(row, column)->text() : QString());
    }
    return cells;
}

TEST(PortListOpener, ShowsOneListRefreshedOnEveryOpen) {
    QList<QList<PortDescription>> answers = {
        {PortDescription{QStringLiteral("ttyUSB0"), QStringLiteral("USB to UART Bridge"),
                         QStringLiteral("Bridge maker"), 0x10C4, 0xEA60, QStringLiteral("0001")},
         PortDescription{QStringLiteral("ttyS0"), {}, {}, std::nullopt, std::nullopt, {}}},
        {}};
    int asked = 0;
    PortListOpener opener([&] { return answers.value(asked++); });
    QWidget parent;

    opener.open(&parent);
    auto* dialog = parent.findChild<SerialPortListDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    const QTableWidget& table = *dialog->table();
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(rowOf(table, 0),
              (QStringList{"ttyUSB0", "USB to UART Bridge", "Bridge maker", "10C4:EA60", "0001"}));
    EXPECT_EQ(rowOf(table, 1), (QStringList{"ttyS0", "", "", "", ""}));

    dialog->hide();
    opener.open(&parent); // no ports any more
    EXPECT_EQ(parent.findChildren<SerialPortListDialog*>().size(), 1);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(table.rowCount(), 0);
    auto* emptyNote = dialog->findChild<QLabel*>(QStringLiteral("emptyNote"));
    ASSERT_NE(emptyNote, nullptr);
    EXPECT_TRUE(emptyNote->isVisible());
}

} // namespace
} // namespace kiru
