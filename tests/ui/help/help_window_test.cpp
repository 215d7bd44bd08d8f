// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The COM port help window: its look as designed, its pictures, and the device list it opens.

#include "resources/kiru_resources.h"
#include "tests/support/modal_dialog.h"
#include "ui/help/device_manager.h"
#include "ui/help/help_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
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

QString describe(const QRect& r) {
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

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

// On a screen too small for the designed window (150 % of 1920 x 1080 leaves 1280 x 720 in
// the window's units) the window, frame included, fits the free area with room to spare; each
// picture that no longer fits is drawn smaller and whole; the texts and the button keep their
// places. On a large screen again, everything is as designed.
TEST(HelpWindow, FitsASmallScreenWithItsPicturesDrawnSmallerAndWhole) {
    int calls = 0;
    HelpWindow window(std::make_unique<FakeOpener>(&calls));
    const QMargins frame(8, 31, 8, 8);
    struct Screen {
        QRect available;
        QSize client;
    };
    // Cut down, it keeps 24 pixels to each edge of the area.
    for (const Screen& screen : {Screen{QRect(0, 0, 1280, 720), QSize(1216, 633)},
                                 Screen{QRect(1920, 40, 1024, 700), QSize(960, 613)},
                                 Screen{QRect(0, 0, 1920, 1040), QSize(1283, 700)}}) {
        SCOPED_TRACE(describe(screen.available).toStdString());
        window.move(153, 74);
        window.fitInto(screen.available, frame);
        EXPECT_EQ(window.size(), screen.client);
        // A window's position is that of its frame.
        const QRect outer(window.pos(), window.size().grownBy(frame));
        EXPECT_TRUE(screen.available.contains(outer)) << describe(outer).toStdString();

        for (const PictureCase& c :
             {PictureCase{"deviceListImage", HelpPicture::DeviceList, QRect(595, 0, 688, 552)},
              PictureCase{"runDialogImage", HelpPicture::RunDialog, QRect(0, 501, 602, 199)}}) {
            auto* label = child<QLabel>(window, c.name);
            ASSERT_NE(label, nullptr);
            const QRect shownRect = label->geometry();
            EXPECT_EQ(shownRect.topLeft(), c.geometry.topLeft()) << c.name;
            EXPECT_TRUE(window.rect().contains(shownRect)) << c.name;
            // The designed part, scaled as a whole: the same proportions, the picture drawn
            // at that scale and shown from its top-left corner.
            const qreal scale = qreal(shownRect.width()) / c.geometry.width();
            EXPECT_NEAR(shownRect.height(), c.geometry.height() * scale, 1.0) << c.name;
            EXPECT_EQ(scale == 1.0, screen.client == QSize(1283, 700)) << c.name;
            const QPixmap picture = label->pixmap();
            const QSize own = helpPicture(c.picture).size();
            EXPECT_NEAR(picture.width(), own.width() * scale, 1.5) << c.name;
            EXPECT_NEAR(picture.height(), own.height() * scale, 1.5) << c.name;
            const QImage expected = picture.toImage()
                                        .copy(QRect(QPoint(0, 0), shownRect.size()))
                                        .convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(label->grab().toImage().convertToFormat(QImage::Format_RGB32), expected)
                << c.name;
        }
        for (const char* name :
             {"runKeyLabel", "writeLabel", "commandLabel", "openDeviceManagerButton"}) {
            auto* widget = child<QWidget>(window, name);
            ASSERT_NE(widget, nullptr);
            EXPECT_TRUE(window.rect().contains(widget->geometry())) << name;
        }
    }
}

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

// When the Device Manager is not there, the error report says why and nothing is started:
// the console of an interpreter would be the only place to read it (and under Wine there is
// none).
TEST(HelpWindow, AMissingDeviceManagerIsReportedWithItsReasonAndNothingStarts) {
    QList<Launch> launches;
    HelpWindow window(std::make_unique<CommandInterpreterOpener>(
        std::make_unique<FakeLauncher>(&launches, false),
        [] { return QStringLiteral("C:\\windows\\system32\\devmgmt.msc is missing"); }));
    window.show();
    test::SeenBox seen;
    auto answered = test::answerNextBox(seen, QMessageBox::Ok);
    child<QPushButton>(window, "openDeviceManagerButton")->click();
    ASSERT_TRUE(*answered);
    EXPECT_EQ(seen.text, QStringLiteral("The Device Manager cannot be opened: "
                                        "C:\\windows\\system32\\devmgmt.msc is missing.\n\n"
                                        "Press OK to ignore and risk data corruption.\n"
                                        "Press Abort to kill the program."));
    EXPECT_TRUE(launches.isEmpty());
    EXPECT_TRUE(window.isVisible());
}

// Where the command interpreter finds "devmgmt.msc": the current folder first, then the
// search path in its order; a folder of that name is no file.
TEST(FindCommandFile, LooksInTheCurrentFolderThenAlongTheSearchPath) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    for (const char* folder : {"current", "system32", "other", "empty", "folderNamed"}) {
        ASSERT_TRUE(dir.mkpath(QString::fromLatin1(folder)));
    }
    ASSERT_TRUE(dir.mkpath(QStringLiteral("folderNamed/devmgmt.msc")));
    const auto touch = [&](const QString& path) {
        QFile file(dir.filePath(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    touch(QStringLiteral("system32/devmgmt.msc"));
    touch(QStringLiteral("other/devmgmt.msc"));
    const auto at = [&](const char* folder) { return dir.filePath(QString::fromLatin1(folder)); };
    const QString name = QStringLiteral("devmgmt.msc");

    EXPECT_EQ(findCommandFile(name, at("current"), {at("empty"), at("system32"), at("other")}),
              dir.filePath(QStringLiteral("system32/devmgmt.msc")));
    EXPECT_EQ(findCommandFile(name, at("other"), {at("system32")}),
              dir.filePath(QStringLiteral("other/devmgmt.msc")));
    EXPECT_EQ(findCommandFile(name, at("current"), {at("folderNamed"), at("empty"), QString()}),
              QString());
    EXPECT_EQ(findCommandFile(name, at("current"), {}), QString());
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
