// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The main window offscreen: start state, layout, commands, menu and the save command.
#include "tests/support/modal_dialog.h"
#include "tests/support/wait.h"
#include "tests/support/window_driver.h"
#include "ui/error/error_report.h"
#include "ui/file_dialog/on_top_windows.h"
#include "ui/graph/graph_window.h"
#include "ui/help/help_window.h"
#include "ui/main/main_window.h"
#include "core/marker_file.h"
#include "ui/graph/chart_tools.h"
#include "measurement/measurement_controller.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace kiru {
namespace {

using test::child;

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest()
        : window([this](QWidget*) {
              ++asked;
              return chosenPath;
          }) {
        window.attachWindows(&graph, &help);
        window.show();
    }

    QTimer* timer() { return child<QTimer>(window, "acquisitionTimer"); }
    QString text(const char* name) { return child<QLineEdit>(window, name)->text(); }
    QPushButton* button(const char* name) { return child<QPushButton>(window, name); }
    QAction* action(const char* name) { return child<QAction>(window, name); }
    QSlider* slider(const char* name) { return child<QSlider>(window, name); }

    QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    std::optional<QString> chosenPath;
    int asked = 0;
    GraphWindow graph;
    HelpWindow help;
    MainWindow window;
};

// ---- layout -------------------------------------------------------------------------------

struct ControlCase {
    const char* name;
    QRect geometry;
    const char* text; // nullptr: a slider
    int pixelHeight;  // 0: the window's own font
    bool grey;
    bool visible;
    friend void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.name; }
};

// The controls are only looked at here, so one window serves every row.
class MainWindowLayoutTest : public ::testing::TestWithParam<ControlCase> {
protected:
    static void SetUpTestSuite() {
        s_window = new MainWindow([](QWidget*) { return std::optional<QString>(); });
        s_window->show();
    }
    static void TearDownTestSuite() {
        delete s_window;
        s_window = nullptr;
    }
    static MainWindow* s_window;
};

MainWindow* MainWindowLayoutTest::s_window = nullptr;

TEST_P(MainWindowLayoutTest, ControlStartsAtItsPlaceWithItsTextAndFont) {
    const ControlCase& c = GetParam();
    const MainWindow& window = *s_window;
    QWidget* widget = child<QWidget>(window, c.name);
    EXPECT_EQ(widget->geometry(), c.geometry);
    EXPECT_EQ(!widget->isHidden(), c.visible);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.text));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        EXPECT_EQ(label->text(), QString::fromLatin1(c.text));
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        EXPECT_EQ(button->text(), QString::fromLatin1(c.text));
    }
    const int windowPixels = window.font().pixelSize();
    EXPECT_EQ(widget->font().pixelSize(), c.pixelHeight ? c.pixelHeight : windowPixels);
    const QColor grey(128, 128, 128);
    EXPECT_EQ(widget->palette().color(QPalette::Base) == grey, c.grey);
}

const ControlCase controlCases[] = {
    {"timeLabel", {32, 176, 41, 25}, "Time", 19, false, true},
    {"millisecondsEdit", {160, 180, 37, 21}, "00", 11, true, true},
    {"secondsEdit", {136, 176, 24, 25}, "00", 13, true, true},
    {"distanceLabel", {21, 128, 72, 25}, "Distance", 19, false, true},
    {"minutesEdit", {112, 176, 24, 25}, "00", 13, true, true},
    {"hoursEdit", {88, 176, 25, 25}, "00", 13, true, true},
    {"distanceEdit", {112, 120, 80, 38}, "00", 21, false, true},
    {"portSetupButton", {21, 8, 112, 48}, "Port settings / START", 11, false, true},
    {"rawChunkEdit", {238, 264, 107, 21}, "----------------------------------", 11, false, false},
    {"periodSlider", {5, 240, 331, 32}, nullptr, 0, false, true},
    {"periodEdit", {128, 213, 75, 29}, "330", 16, false, true},
    {"saveButton", {203, 8, 107, 48}, "Save data to file", 0, false, true},
    {"startStopButton", {139, 40, 59, 48}, "STOP", 0, false, true},
    {"periodLabel", {5, 216, 118, 15}, "Recording period [ms]", 0, false, true},
    {"timeTextEdit", {5, 264, 69, 21}, "0", 11, true, true},
    {"showGraphButton", {21, 64, 111, 49}, "Show GRAPH", 0, false, true},
    {"clearGraphButton", {203, 65, 108, 48}, "Clear GRAPH", 0, false, true},
    {"maxYLabel", {232, 174, 44, 15}, "max Y =", 0, false, true},
    {"yScaleSlider", {202, 133, 141, 25}, nullptr, 0, false, true},
    {"autoLabel", {216, 160, 26, 15}, "Auto", 0, false, true},
    {"maxLabel", {320, 160, 23, 15}, "Max", 0, false, true},
    {"yScaleEdit", {280, 168, 40, 21}, "0", 11, false, true},
    {"smoothingSlider", {216, 208, 124, 25}, nullptr, 0, false, true},
    {"smoothingLabel", {245, 192, 95, 15}, "smooth the graph", 0, false, true},
    {"smoothingMinLabel", {208, 224, 6, 15}, "0", 0, false, true},
    {"smoothingMaxLabel", {344, 224, 6, 15}, "3", 0, false, true},
    {"yScaleLabel", {240, 120, 59, 15}, "Y axis scale", 0, false, true},
};

INSTANTIATE_TEST_SUITE_P(Controls, MainWindowLayoutTest, ::testing::ValuesIn(controlCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, WindowIsAGreyAlwaysOnTopPanelOf365By288) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("KIRU "));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window.centralWidget()->size(), QSize(365, 288));
    EXPECT_EQ(window.centralWidget()->palette().color(QPalette::Window), QColor(128, 128, 128));
    EXPECT_TRUE(window.centralWidget()->autoFillBackground());
    const QPointF offCentre = QRectF(window.frameGeometry()).center() -
                              QRectF(window.screen()->availableGeometry()).center();
    EXPECT_LE(std::abs(offCentre.x()), 1.0);
    EXPECT_LE(std::abs(offCentre.y()), 1.0);
}

TEST_F(MainWindowTest, TextsFitTheirControls) {
    // A text wider than its label or button is cut on screen.
    for (QLabel* label : window.findChildren<QLabel*>()) {
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
            << label->objectName().toStdString();
    }
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        EXPECT_LT(button->fontMetrics().horizontalAdvance(button->text()), button->width() - 4)
            << button->objectName().toStdString();
    }
    EXPECT_LE(window.menuBar()->sizeHint().width(), window.width()) << "menu entries cut off";
}

TEST_F(MainWindowTest, SlidersHaveTheirRangesStartsTicksAndStep) {
    struct {
        const char* name;
        int minimum, maximum, value, tickInterval, singleStep;
    } const cases[] = {
        {"periodSlider", 1, 1000, 330, 50, 1},
        {"yScaleSlider", 0, 10000, 0, 1000, 100},
        {"smoothingSlider", 1, 4, 2, 1, 1},
    };
    for (const auto& c : cases) {
        QSlider* s = slider(c.name);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s->orientation(), Qt::Horizontal);
        EXPECT_EQ(s->minimum(), c.minimum);
        EXPECT_EQ(s->maximum(), c.maximum);
        EXPECT_EQ(s->value(), c.value);
        EXPECT_EQ(s->tickInterval(), c.tickInterval);
        EXPECT_NE(s->tickPosition(), QSlider::NoTicks);
        EXPECT_EQ(s->singleStep(), c.singleStep);
    }
}

TEST_F(MainWindowTest, MenuTreeHasTheExactCaptionsAndNoShortcuts) {
    const QList<QPair<QString, QStringList>> expected = {
        {"Port settings",
         {"Set  COM Port address and start", "How to read the COM port address ?", "-",
          "Keep every frame"}},
        {"Graph", {"Show GRAPH", "Clear GRAPH"}},
        {"Start measurement", {"Start", "Stop"}},
        {"Save data to file", {"Save data to file", "Unsaved measurements…"}},
    };
    const QList<QAction*> entries = window.menuBar()->actions();
    ASSERT_EQ(entries.size(), expected.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i]->text(), expected[i].first);
        QStringList items;
        for (QAction* item : entries[i]->menu()->actions()) {
            items << (item->isSeparator() ? QStringLiteral("-") : item->text());
            EXPECT_TRUE(item->shortcut().isEmpty()) << item->text().toStdString();
        }
        EXPECT_EQ(items, expected[i].second);
    }
}

TEST_F(MainWindowTest, TimerIsPreciseAt330MsAndOffAtStart) {
    EXPECT_EQ(timer()->interval(), 330);
    EXPECT_EQ(timer()->timerType(), Qt::PreciseTimer);
    EXPECT_FALSE(timer()->isActive());
    EXPECT_FALSE(graph.isVisible());
    EXPECT_FALSE(help.isVisible());
}

// ---- commands ------------------------------------------------------------------------------

TEST_F(MainWindowTest, StartStopCaptionFollowsTheToggle) {
    QPushButton* startStop = button("startStopButton");
    graph.addMarkerPoint(120, 300);
    graph.addPoint(0, 55);

    startStop->click();
    EXPECT_EQ(startStop->text(), QStringLiteral("Stop"));
    EXPECT_TRUE(timer()->isActive());
    EXPECT_EQ(graph.measurementPoints(), QVector<QPointF>({{0, 0}}));
    EXPECT_EQ(graph.markerPoints(), QVector<QPointF>({{120, 300}}));
    EXPECT_TRUE(graph.barPoints().isEmpty());

    startStop->click();
    EXPECT_EQ(startStop->text(), QStringLiteral("Start"));
    EXPECT_FALSE(timer()->isActive());

    startStop->click();
    EXPECT_EQ(startStop->text(), QStringLiteral("Stop"));
    EXPECT_TRUE(timer()->isActive());
}

TEST_F(MainWindowTest, MenuStartAndStopBothToggle) {
    action("stopAction")->trigger(); // nothing runs: "Stop" starts
    EXPECT_TRUE(timer()->isActive());
    action("startAction")->trigger(); // running: "Start" stops
    EXPECT_FALSE(timer()->isActive());
    EXPECT_EQ(button("startStopButton")->text(), QStringLiteral("Start"));
}

struct MarkerCase {
    const char* name;
    int sliderValue;
    friend void PrintTo(const MarkerCase& c, std::ostream* out) { *out << c.sliderValue; }
};

class ClearGraphTest : public MainWindowTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(ClearGraphTest, PutsTheYScaleMarkerAndTheStartPoint) {
    graph.addPoint(0, 10);
    graph.addPoint(1, 20);
    graph.addMarkerPoint(120, 42);
    slider("yScaleSlider")->setValue(GetParam().sliderValue);

    button("clearGraphButton")->click();
    EXPECT_EQ(graph.markerPoints(), QVector<QPointF>({{120, double(GetParam().sliderValue)}}));
    EXPECT_EQ(graph.measurementPoints(), QVector<QPointF>({{0, 0}}));
    EXPECT_EQ(text("distanceEdit"), QStringLiteral("0"));
    EXPECT_FALSE(timer()->isActive());
}

INSTANTIATE_TEST_SUITE_P(YScale, ClearGraphTest,
                         ::testing::Values(MarkerCase{"Auto", 0}, MarkerCase{"Half", 5000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, ClearGraphMenuItemClearsAsTheButtonDoes) {
    graph.addPoint(0, 10);
    action("clearGraphAction")->trigger();
    EXPECT_EQ(graph.markerPoints(), QVector<QPointF>({{120, 0}}));
    EXPECT_EQ(graph.measurementPoints(), QVector<QPointF>({{0, 0}}));
}

TEST_F(MainWindowTest, YScaleSliderChangesOnlyItsField) {
    graph.addMarkerPoint(120, 42);
    slider("yScaleSlider")->setValue(7300);
    EXPECT_EQ(text("yScaleEdit"), QStringLiteral("7300"));
    EXPECT_EQ(graph.markerPoints(), QVector<QPointF>({{120, 42}}));
}

TEST_F(MainWindowTest, PeriodSliderSetsTheTimerIntervalAndItsField) {
    button("startStopButton")->click();
    slider("periodSlider")->setValue(1);
    EXPECT_EQ(text("periodEdit"), QStringLiteral("1"));
    EXPECT_EQ(timer()->interval(), 1);
    EXPECT_TRUE(timer()->isActive());
    slider("periodSlider")->setValue(1000);
    EXPECT_EQ(text("periodEdit"), QStringLiteral("1000"));
    EXPECT_EQ(timer()->interval(), 1000);
}

TEST_F(MainWindowTest, ShowGraphAndHelpMenuItemsShowTheirWindows) {
    action("showGraphAction")->trigger();
    EXPECT_TRUE(graph.isVisible());
    EXPECT_FALSE(help.isVisible());
    action("portHelpAction")->trigger();
    EXPECT_TRUE(help.isVisible());
}

// Both menu items bring a minimized window back, in the state it had before.
TEST_F(MainWindowTest, ShowGraphAndHelpMenuItemsRestoreMinimizedWindows) {
    struct Case {
        const char* action;
        QWidget* window;
    };
    for (const Case& c : {Case{"showGraphAction", &graph}, Case{"portHelpAction", &help}}) {
        SCOPED_TRACE(c.action);
        action(c.action)->trigger();
        const Qt::WindowStates shownState = c.window->windowState();
        c.window->showMinimized();
        ASSERT_TRUE(c.window->windowState() & Qt::WindowMinimized);
        action(c.action)->trigger();
        EXPECT_TRUE(c.window->isVisible());
        EXPECT_FALSE(c.window->windowState() & Qt::WindowMinimized);
        EXPECT_EQ(c.window->windowState() & Qt::WindowMaximized, shownState & Qt::WindowMaximized);
    }
}

TEST_F(MainWindowTest, DoubleClicksOnTheFreeAreaToggleTheRawTextAndPeriodControls) {
    const char* controls[] = {"rawChunkEdit", "periodEdit", "periodSlider", "periodLabel"};
    auto shown = [&] {
        QList<bool> visible;
        for (const char* name : controls) {
            visible << !child<QWidget>(window, name)->isHidden();
        }
        return visible;
    };
    const QPoint freeArea(355, 100);
    ASSERT_EQ(window.centralWidget()->childAt(freeArea), nullptr);

    QTest::mouseDClick(window.centralWidget(), Qt::LeftButton, {}, freeArea);
    EXPECT_EQ(shown(), QList<bool>({true, true, true, true}));
    EXPECT_EQ(text("rawChunkEdit"), QString(34, QLatin1Char('-')));
    QTest::mouseDClick(window.centralWidget(), Qt::LeftButton, {}, freeArea);
    EXPECT_EQ(shown(), QList<bool>({false, false, false, false}));
    QTest::mouseDClick(window.centralWidget(), Qt::LeftButton, {}, freeArea);
    EXPECT_EQ(shown(), QList<bool>({true, true, true, true}));

    // A double click on a control is not one on the window.
    QTest::mouseDClick(child<QWidget>(window, "distanceLabel"), Qt::LeftButton, {}, {5, 5});
    EXPECT_EQ(shown(), QList<bool>({true, true, true, true}));
}

TEST_F(MainWindowTest, AFullStoreEndsTheMeasurementWithAMessage) {
    button("startStopButton")->click();
    auto* measurement = window.findChild<MeasurementController*>();
    ASSERT_NE(measurement, nullptr);
    QString message;
    test::answerModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) {
            return false;
        }
        message = box->text();
        box->accept();
        return true;
    });
    // What the measurement does when a reading finds no free slot.
    measurement->stop();
    emit measurement->storeFull();

    EXPECT_TRUE(message.contains(QStringLiteral("memory for readings is full")));
    EXPECT_TRUE(message.contains(QStringLiteral("save the data")));
    EXPECT_EQ(button("startStopButton")->text(), QStringLiteral("Start"));
    EXPECT_FALSE(timer()->isActive());
}

// The panel's own modal windows come up above it (kiru-station's main installs the filter):
// the panel steps back while one is up, and afterwards it is on top again with the keyboard.
TEST_F(MainWindowTest, ItsDialogsOpenAboveThePanelAndGiveItTheKeyboardBack) {
    DialogsAboveOnTopWindows dialogs;
    qApp->installEventFilter(&dialogs);
    const auto onTop = [&] {
        return window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
    };
    auto* measurement = window.findChild<MeasurementController*>();
    ASSERT_NE(measurement, nullptr);
    const struct {
        const char* what;
        std::function<void()> open;
    } ways[] = {
        {"the setup dialog", [&] { button("portSetupButton")->click(); }},
        {"the full store's box", [&] { emit measurement->storeFull(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        window.activateWindow();
        ASSERT_TRUE(test::waitFor([&] { return window.isActiveWindow(); }));
        bool onTopMeanwhile = true;
        const auto answered = test::answerModal([&](QWidget* modal) {
            onTopMeanwhile = onTop();
            if (auto* port = modal->findChild<QComboBox*>(QStringLiteral("portCombo"))) {
                port->setEditText(QStringLiteral("SIM"));
                modal->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            } else {
                qobject_cast<QDialog*>(modal)->accept();
            }
            return true;
        });
        way.open();
        measurement->stop();
        EXPECT_TRUE(*answered);
        EXPECT_FALSE(onTopMeanwhile);
        EXPECT_TRUE(onTop());
        EXPECT_TRUE(test::waitFor([&] { return window.isActiveWindow(); }));
    }
    qApp->removeEventFilter(&dialogs);
}

// ---- save ----------------------------------------------------------------------------------

TEST_F(MainWindowTest, SaveWithNoReadingsWritesTheTwoStampsAndTheHeader) {
    chosenPath = dir.filePath(QStringLiteral("empty.csv"));
    button("saveButton")->click();

    const QByteArray bytes = readFile(*chosenPath);
    const QList<QByteArray> lines = bytes.split('\n');
    ASSERT_EQ(lines.size(), 4) << bytes.toStdString();
    EXPECT_TRUE(lines[0].startsWith("Start time:"));
    EXPECT_TRUE(lines[1].startsWith("End time:"));
    EXPECT_EQ(lines[2], "LP       ;      czas w ms        ;      odleglosc\r");
    EXPECT_TRUE(lines[3].isEmpty());
    EXPECT_TRUE(bytes.endsWith("\r\n"));

    const TimeOfDay& start = window.startStamp();
    EXPECT_EQ(lines[0], QStringLiteral("Start time:%1:%2:%3:%4\r")
                            .arg(start.hours, 2, 10, QLatin1Char('0'))
                            .arg(start.minutes, 2, 10, QLatin1Char('0'))
                            .arg(start.seconds, 2, 10, QLatin1Char('0'))
                            .arg(start.hundredths)
                            .toLatin1());
}

// The markers go to NAME.markers.csv beside the data file; the data file's bytes are those
// of a save without markers, and a save without markers removes an earlier marker file.
TEST_F(MainWindowTest, SaveWritesTheMarkersBesideTheUnchangedDataFile) {
    chosenPath = dir.filePath(QStringLiteral("plain.csv"));
    button("saveButton")->click();
    const QByteArray plain = readFile(*chosenPath);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("plain.markers.csv"))));

    const std::vector<Marker> markers = {{1, 10, "Anfang – start"}, {7, 70, "\"quoted\"; x"}};
    graph.tools().setMarkers(0, markers);
    chosenPath = dir.filePath(QStringLiteral("marked.csv"));
    button("saveButton")->click();
    QList<QByteArray> plainLines = plain.split('\n');
    QList<QByteArray> markedLines = readFile(*chosenPath).split('\n');
    plainLines.removeAt(1); // the end time is the time of each save
    markedLines.removeAt(1);
    EXPECT_EQ(markedLines, plainLines);
    const auto beside = readMarkerFile(markerFileNameFor(chosenPath->toStdString()));
    ASSERT_TRUE(beside.has_value());
    EXPECT_EQ(beside->markers, markers);

    graph.tools().setMarkers(0, {});
    button("saveButton")->click();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("marked.markers.csv"))));
}

TEST_F(MainWindowTest, CancelledSaveWritesNothing) {
    const QString existing = dir.filePath(QStringLiteral("kiru_data.csv"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old content\r\n");
    file.close();

    chosenPath.reset();
    action("saveAction")->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(readFile(existing), QByteArray("old content\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"kiru_data.csv"}));
}

TEST_F(MainWindowTest, FailedSaveShowsTheErrorBoxAndTheProgramGoesOn) {
    chosenPath = dir.filePath(QStringLiteral("no/such/folder/data.csv"));
    QString boxText;
    test::answerModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) {
            return false;
        }
        boxText = box->text();
        box->button(QMessageBox::Ok)->click();
        return true;
    });
    button("saveButton")->click();

    EXPECT_TRUE(boxText.startsWith(QStringLiteral("Invalid filename.")) ||
                boxText.startsWith(QStringLiteral("File not found.")))
        << boxText.toStdString();
    EXPECT_TRUE(boxText.endsWith(QStringLiteral("Press Abort to kill the program.")));
    EXPECT_FALSE(QFile::exists(*chosenPath));

    chosenPath = dir.filePath(QStringLiteral("retry.csv")); // the program runs on
    button("saveButton")->click();
    EXPECT_TRUE(QFile::exists(*chosenPath));
}

} // namespace
} // namespace kiru
