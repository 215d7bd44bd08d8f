// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// kiru-view's window: files become series of their own, files that are not data files are
// named with their line and reason, and the X axis switches between number and time; files
// come from the Open dialog and the recent list, are read again or taken away, and nothing
// that reads a file holds the window. The program's command line at the end.
#include "core/data_file.h"
#include "resources/kiru_resources.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/wait.h"
#include "tools/view/view_window.h"
#include "ui/graph/chart_tools.h"
#include "ui/graph/model/x_range_mapping.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>

namespace kiru {
namespace {

const std::string head = "Start time:09:05:03:7\r\n"
                         "End time:09:17:41:52\r\n"
                         "LP       ;      czas w ms        ;      odleglosc\r\n";

// Runs start, which has window read files, and waits until it has read them all.
testing::AssertionResult readsAll(ViewWindow& window, const std::function<void()>& start) {
    bool finished = false;
    const QMetaObject::Connection connection = QObject::connect(
        &window, &ViewWindow::finishedLoading, &window, [&finished] { finished = true; });
    start();
    const bool done = test::waitFor([&finished] { return finished; });
    QObject::disconnect(connection);
    if (!done)
        return testing::AssertionFailure() << "the files were not read in time";
    return testing::AssertionSuccess();
}

class ViewWindowTest : public testing::Test {
protected:
    QString write(const QString& name, const std::string& bytes) {
        const QString path = m_folder.filePath(name);
        std::ofstream(path.toStdString(), std::ios::binary) << bytes;
        return path;
    }

    // A file as the station writes it: readings (time, distance) from slot 1 on.
    QString writeRecording(const QString& name,
                           const std::vector<std::pair<std::int32_t, std::int32_t>>& readings) {
        SampleStore store(static_cast<std::int32_t>(readings.size()) + 1);
        for (const auto& [time, distance] : readings) {
            store.store(time, distance);
            store.advance();
        }
        const QString path = m_folder.filePath(name);
        writeDataFile(path.toStdString(), store, {9, 5, 3, 7}, {9, 17, 41, 52});
        return path;
    }

    // Opens the files and waits until every one is read.
    void open(const QStringList& paths) {
        ASSERT_TRUE(readsAll(m_window, [&] { m_window.openFiles(paths); }));
        EXPECT_FALSE(m_window.isLoading());
    }

    // The window on screen (offscreen), laid out, so that its legend and axes have places.
    void showLaidOut() {
        m_window.resize(1042, 560);
        m_window.show();
        QCustomPlot* chart = m_window.chart();
        ASSERT_TRUE(test::waitFor([&] { return chart->isVisible() && chart->width() > 500; }));
        chart->replot();
    }

    // The centre of a file's name in the legend.
    QPoint legendEntry(int index) {
        QCustomPlot* chart = m_window.chart();
        chart->replot();
        const QCPAbstractLegendItem* item = chart->legend->item(index);
        return item == nullptr ? QPoint() : item->outerRect().center();
    }

    QAction* action(const char* name) {
        auto* found = m_window.findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QTemporaryDir m_folder;
    ViewWindow m_window;
};

// The row numbers (from 0) of a series' points inside the chart's X range.
std::vector<std::size_t> rowsInView(const ViewWindow& window, int series) {
    const QCPRange x = window.chart()->xAxis->range();
    const PointSeries& points = window.seriesPoints(series);
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points.at(i).x >= x.lower && points.at(i).x <= x.upper)
            rows.push_back(i);
    }
    return rows;
}

TEST_F(ViewWindowTest, EachDataFileIsASeriesAndEveryOtherFileIsNamedWithItsFault) {
    const QString first = writeRecording("first.csv", {{830, 148}, {1160, 151}, {1490, 149}});
    const QString second = writeRecording("second.csv", {{500, 20}, {600, 25}});
    const struct {
        QString path;
        const char* problem;
    } bad[] = {
        {write("empty.csv", ""), "empty.csv: the file is empty"},
        {write("cut.csv", head + "1; 830;148\r\n2; 11"),
         "cut.csv: line 5: expected \";\" after the sensor time (the file ends in this line: it "
         "looks cut off)"},
        {write("photo.png", std::string("\x89PNG\r\n\x1a\n", 8)),
         "photo.png: line 1: not a data file: the line should begin with \"Start time:\" but is "
         "\"\\x89PNG\""},
        {m_folder.filePath("absent.csv"), "absent.csv: no such file"},
    };
    QStringList paths = {first, bad[0].path, bad[1].path, second, bad[2].path, bad[3].path};
    open(paths);

    ASSERT_EQ(m_window.seriesCount(), 2);
    EXPECT_EQ(m_window.seriesName(0), QStringLiteral("first.csv"));
    EXPECT_EQ(m_window.seriesName(1), QStringLiteral("second.csv"));
    EXPECT_NE(m_window.seriesColor(0), m_window.seriesColor(1));
    EXPECT_TRUE(m_window.chart()->legend->visible());
    EXPECT_EQ(m_window.chart()->legend->itemCount(), 2);
    const PointSeries& points = m_window.seriesPoints(0);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points.at(2).x, 3.0);
    EXPECT_EQ(points.at(2).y, 149.0);
    // Every point is inside the shown range.
    EXPECT_LE(m_window.chart()->xAxis->range().lower, 1.0);
    EXPECT_GE(m_window.chart()->xAxis->range().upper, 3.0);
    EXPECT_LE(m_window.chart()->yAxis->range().lower, 20.0);
    EXPECT_GE(m_window.chart()->yAxis->range().upper, 151.0);

    const QStringList problems = m_window.problems();
    ASSERT_EQ(problems.size(), 4) << problems.join('\n').toStdString();
    for (const auto& file : bad) {
        EXPECT_TRUE(problems.contains(file.path.left(file.path.lastIndexOf('/') + 1) +
                                      QString::fromUtf8(file.problem)))
            << file.problem << "\nnot among\n"
            << problems.join('\n').toStdString();
    }
    auto* box = m_window.findChild<QMessageBox*>(QStringLiteral("problemBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->informativeText().count('\n'), 3);
}

// The window carries the station's icon: on Windows the title bar showed a generic one,
// though the program's file holds the icon, because the toolkit was told none.
TEST_F(ViewWindowTest, TheWindowHasTheStationsIcon) {
    const QIcon icon = m_window.windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(QSize(applicationIconSize, applicationIconSize))
                  .toImage()
                  .convertToFormat(QImage::Format_ARGB32),
              applicationIconImage().convertToFormat(QImage::Format_ARGB32));
}

TEST_F(ViewWindowTest, XAxisSwitchesBetweenReadingNumberAndSensorTime) {
    open({writeRecording("run.csv", {{830, 148}, {1160, 151}, {90, 149}})}); // a sensor restart
    auto* toggle = m_window.findChild<QAction*>(QStringLiteral("sensorTimeAction"));
    ASSERT_NE(toggle, nullptr);
    auto xs = [this] {
        std::vector<double> values;
        for (std::size_t i = 0; i < m_window.seriesPoints(0).size(); ++i)
            values.push_back(m_window.seriesPoints(0).at(i).x);
        return values;
    };
    EXPECT_EQ(xs(), (std::vector<double>{1, 2, 3}));

    toggle->trigger();
    EXPECT_EQ(m_window.xAxis(), XAxis::SensorTime);
    EXPECT_EQ(xs(), (std::vector<double>{0.83, 1.16, 0.09}));
    EXPECT_EQ(m_window.chart()->xAxis->label(), QStringLiteral("sensor time [s]"));
    EXPECT_LE(m_window.chart()->xAxis->range().lower, 0.09);
    EXPECT_GE(m_window.chart()->xAxis->range().upper, 1.16);
    // The line breaks where the clock went back, and the chart says so.
    m_window.chart()->replot();
    EXPECT_EQ(m_window.tools().sensorClockNote(),
              QStringLiteral("the sensor's clock went back at reading 3: the line breaks there"));

    toggle->trigger();
    EXPECT_EQ(m_window.xAxis(), XAxis::Index);
    EXPECT_EQ(xs(), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(m_window.chart()->xAxis->label(), QStringLiteral("reading"));
    m_window.chart()->replot();
    EXPECT_EQ(m_window.tools().sensorClockNote(), QString());
}

// With several files, the note names the file whose clock went back, each of them once.
TEST_F(ViewWindowTest, ClockNoteNamesTheFilesWhoseClockWentBack) {
    showLaidOut();
    open({writeRecording("steady.csv", {{830, 148}, {1160, 151}, {1490, 149}}),
          writeRecording("jumps.csv",
                         {{830, 148}, {1160, 151}, {500, 149}, {830, 150}, {20, 152}})});
    m_window.setXAxis(XAxis::SensorTime);
    m_window.chart()->replot();
    EXPECT_EQ(m_window.tools().sensorClockNote(),
              QStringLiteral("jumps.csv: the sensor's clock went back 2 times, first at reading "
                             "3: the line breaks there"));
    auto* note = m_window.chart()->findChild<QWidget*>(QStringLiteral("clockNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
}

// A journal left by a session that was cut off has a blank end line: it is shown, and the
// status bar says that it did not end.
TEST_F(ViewWindowTest, AJournalThatDidNotEndIsShownAsSuch) {
    open({write("run.journal.csv", "Start time:09:05:03:7\r\nEnd time:           \r\n"
                                   "LP       ;      czas w ms        ;      odleglosc\r\n"
                                   "1; 830;148\r\n2; 1160;151\r\n")});
    EXPECT_TRUE(m_window.problems().isEmpty()) << m_window.problems().join('\n').toStdString();
    ASSERT_EQ(m_window.seriesCount(), 1);
    EXPECT_EQ(m_window.seriesPoints(0).size(), 2u);
    EXPECT_TRUE(m_window.statusBar()->currentMessage().contains(
        QStringLiteral("run.journal.csv: 2 readings from 09:05:03:7, not ended")))
        << m_window.statusBar()->currentMessage().toStdString();
}

// The station's chart tools on the files: the readout names the file and the row with its
// sensor time, whatever the X axis shows; the statistics count every series in view; a
// wheel step zooms and Home shows everything again.
TEST_F(ViewWindowTest, ChartToolsWorkOnEveryFile) {
    open({writeRecording("a.csv", {{830, 148}, {1160, 151}, {1490, 149}}),
          writeRecording("b.csv", {{500, 20}, {600, 25}})});
    m_window.resize(1042, 560);
    m_window.show();
    QCustomPlot* chart = m_window.chart();
    ASSERT_TRUE(test::waitFor([&] { return chart->isVisible() && chart->width() > 500; }));
    chart->replot();
    ChartTools& tools = m_window.tools();
    const struct {
        XAxis axis;
        double x, y; // the point aimed at
        std::size_t series, point;
        double time;
        const char* text; // part of the readout's text
    } cases[] = {
        {XAxis::Index, 2, 151, 0, 1, 1160, "reading 2"},
        {XAxis::Index, 2, 25, 1, 1, 600, "b.csv"},
        {XAxis::SensorTime, 1.49, 149, 0, 2, 1490, "reading 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        m_window.setXAxis(c.axis);
        chart->replot();
        const QPointF at(chart->xAxis->coordToPixel(c.x), chart->yAxis->coordToPixel(c.y));
        const std::optional<ChartTools::Readout> readout = tools.readoutAt(at);
        ASSERT_TRUE(readout.has_value());
        EXPECT_EQ(readout->series, c.series);
        EXPECT_EQ(readout->point, c.point);
        EXPECT_EQ(readout->time, c.time);
        EXPECT_TRUE(tools.readoutText(*readout).contains(QString::fromLatin1(c.text)))
            << tools.readoutText(*readout).toStdString();
    }
    m_window.setXAxis(XAxis::Index);
    chart->replot();
    const std::vector<SeriesStatistics> statistics = tools.statisticsInView();
    ASSERT_EQ(statistics.size(), 2u);
    EXPECT_EQ(statistics[0].count, 3u);
    EXPECT_EQ(statistics[1].count, 2u);
    EXPECT_EQ(statistics[0].firstTime, 830);
    EXPECT_EQ(statistics[1].lastTime, 600);

    const QCPRange all = chart->xAxis->range();
    tools.zoomAt(chart->axisRect()->rect().center(), 2, Qt::Horizontal | Qt::Vertical);
    EXPECT_EQ(tools.viewMode(), ChartTools::ViewMode::User);
    EXPECT_LT(chart->xAxis->range().size(), all.size());
    auto* showAll = m_window.findChild<QAction*>(QStringLiteral("showAllAction"));
    ASSERT_NE(showAll, nullptr);
    showAll->trigger();
    chart->replot();
    EXPECT_EQ(tools.viewMode(), ChartTools::ViewMode::Automatic);
    EXPECT_EQ(chart->xAxis->range(), all);
}

// File > Open takes several files at once; each file read is put on top of Open Recent,
// which the next window (the next run) offers too; a recent file that is gone is reported
// and leaves the list.
TEST_F(ViewWindowTest, OpenTakesSeveralFilesAndOpenRecentOffersThemAgain) {
    action("clearRecentAction")->trigger(); // what earlier tests opened
    const QString first = writeRecording("first.csv", {{830, 148}, {1160, 151}});
    const QString second = writeRecording("second.csv", {{500, 20}, {600, 25}, {700, 27}});

    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    bool folderTyped = false;
    const auto answered = test::answerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr || dialog->objectName() != QStringLiteral("openDialog"))
            return false;
        mode = dialog->fileMode();
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        auto* listing = dialog->findChild<QFileSystemModel*>();
        if (name == nullptr || buttons == nullptr || listing == nullptr)
            return false;
        // As a user does: the folder typed and Enter, then, once its files are listed, a
        // click on the first, a Ctrl+click on the second, and Open.
        if (!folderTyped) {
            name->setText(m_folder.path());
            QTest::keyClick(name, Qt::Key_Return);
            folderTyped = true;
            return false;
        }
        auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
        if (list == nullptr || list->model() != listing ||
            listing->rowCount(listing->index(m_folder.path())) < 2)
            return false;
        const QRect firstRow = list->visualRect(listing->index(first));
        const QRect secondRow = list->visualRect(listing->index(second));
        if (firstRow.isEmpty() || secondRow.isEmpty())
            return false;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, firstRow.center());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          secondRow.center());
        buttons->button(QDialogButtonBox::Open)->click();
        return true;
    });
    ASSERT_TRUE(readsAll(m_window, [&] { action("openAction")->trigger(); }));
    EXPECT_TRUE(*answered);
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);
    ASSERT_EQ(m_window.seriesCount(), 2);
    EXPECT_EQ(m_window.seriesName(0), QStringLiteral("first.csv"));
    EXPECT_EQ(m_window.seriesName(1), QStringLiteral("second.csv"));

    const auto recentFiles = [](const ViewWindow& window) {
        QStringList paths;
        for (const QAction* entry :
             window.findChildren<QAction*>(QStringLiteral("recentFileAction")))
            paths << entry->data().toString();
        return paths;
    };
    EXPECT_EQ(recentFiles(m_window), QStringList({second, first})); // newest first

    ViewWindow next;
    ASSERT_EQ(recentFiles(next), QStringList({second, first}));
    const auto recentEntry = [&next](int index) {
        return next.findChildren<QAction*>(QStringLiteral("recentFileAction")).at(index);
    };
    ASSERT_TRUE(readsAll(next, [&] { recentEntry(1)->trigger(); }));
    ASSERT_EQ(next.seriesCount(), 1);
    EXPECT_EQ(next.seriesPath(0), first);
    EXPECT_EQ(recentFiles(next), QStringList({first, second}));

    ASSERT_TRUE(QFile::remove(second));
    ASSERT_TRUE(readsAll(next, [&] { recentEntry(1)->trigger(); }));
    EXPECT_EQ(next.problems(), QStringList({second + QStringLiteral(": no such file")}));
    EXPECT_EQ(recentFiles(next), QStringList({first}));

    next.findChild<QAction*>(QStringLiteral("clearRecentAction"))->trigger();
    EXPECT_EQ(recentFiles(next), QStringList());
    EXPECT_EQ(recentFiles(ViewWindow()), QStringList());
}

// F5 reads every file again: a file that grew shows its new rows in its own colour and
// place, a hidden file stays hidden, a zoomed view stays where it is, and a file that
// became unreadable is reported and keeps the series it had.
TEST_F(ViewWindowTest, ReloadReadsEveryFileAgainAndKeepsTheView) {
    const QString growing = writeRecording("growing.csv", {{830, 148}, {1160, 151}, {1490, 149}});
    const QString spoiled = writeRecording("spoiled.csv", {{500, 20}, {600, 25}});
    const QString hidden = writeRecording("hidden.csv", {{500, 60}, {600, 65}});
    open({growing, spoiled, hidden});
    ASSERT_EQ(m_window.seriesCount(), 3);
    m_window.setSeriesShown(2, false);
    showLaidOut();
    QCustomPlot* chart = m_window.chart();
    m_window.tools().zoomAt(chart->axisRect()->rect().center(), 2, Qt::Horizontal | Qt::Vertical);
    chart->replot();
    const QCPRange x = chart->xAxis->range();
    const QCPRange y = chart->yAxis->range();
    const QColor colour = m_window.seriesColor(0);

    writeRecording("growing.csv", {{830, 148}, {1160, 151}, {1490, 149}, {1820, 160}});
    write("spoiled.csv", head + "1; 500;20\r\n2; 600;x\r\n");
    writeRecording("hidden.csv", {{500, 60}, {600, 65}, {700, 70}});
    QAction* reload = action("reloadAction");
    ASSERT_NE(reload, nullptr);
    EXPECT_EQ(reload->shortcut(), QKeySequence(Qt::Key_F5));
    ASSERT_TRUE(readsAll(m_window, [reload] { reload->trigger(); }));
    chart->replot();

    ASSERT_EQ(m_window.seriesCount(), 3);
    EXPECT_EQ(m_window.seriesName(0), QStringLiteral("growing.csv"));
    ASSERT_EQ(m_window.seriesPoints(0).size(), 4u);
    EXPECT_EQ(m_window.seriesPoints(0).at(3).y, 160.0);
    EXPECT_EQ(m_window.seriesColor(0), colour);
    EXPECT_EQ(m_window.seriesPoints(1).size(), 2u); // kept as read before
    EXPECT_EQ(m_window.seriesPoints(2).size(), 3u);
    EXPECT_FALSE(m_window.isSeriesShown(2));
    EXPECT_EQ(m_window.tools().viewMode(), ChartTools::ViewMode::User);
    EXPECT_EQ(chart->xAxis->range(), x);
    EXPECT_EQ(chart->yAxis->range(), y);
    ASSERT_EQ(m_window.problems().size(), 1);
    EXPECT_TRUE(m_window.problems().front().startsWith(spoiled + QStringLiteral(": line 5: ")))
        << m_window.problems().front().toStdString();
    EXPECT_TRUE(m_window.problems().front().endsWith(
        QStringLiteral("(the chart keeps it as it was read before)")));
    // The sensor times the readout gives are the new rows'.
    const std::optional<ChartTools::Readout> newest = m_window.tools().readoutAt(
        {chart->xAxis->coordToPixel(4), chart->yAxis->coordToPixel(160)});
    if (newest) { // the zoomed view may leave the new row out
        EXPECT_EQ(newest->time, 1820);
    }
    m_window.showAll();
    chart->replot();
    EXPECT_GE(chart->xAxis->range().upper, 4.0); // the automatic range takes the new row
}

// A click on a file's name in the legend hides its series (and shows it again), without
// the chart taking the click as the gesture that shows all; the name's context menu
// removes the file. Hidden files are left out of the readout, the statistics and the
// automatic range; a file opened after a removal takes a colour no file shown has.
TEST_F(ViewWindowTest, LegendHidesShowsAndRemovesAFile) {
    open({writeRecording("near.csv", {{830, 148}, {1160, 151}, {1490, 149}}),
          writeRecording("far.csv", {{500, 20}, {600, 25}})});
    showLaidOut();
    QCustomPlot* chart = m_window.chart();
    ChartTools& tools = m_window.tools();
    tools.zoomAt(chart->axisRect()->rect().center(), 1, Qt::Horizontal);
    chart->replot();
    const QCPRange zoomed = chart->xAxis->range();

    QTest::mouseClick(chart, Qt::LeftButton, Qt::NoModifier, legendEntry(0));
    EXPECT_FALSE(m_window.isSeriesShown(0));
    EXPECT_TRUE(m_window.isSeriesShown(1));
    EXPECT_EQ(tools.viewMode(), ChartTools::ViewMode::User) << "the click reached the chart";
    EXPECT_EQ(chart->xAxis->range(), zoomed);
    chart->replot();
    const std::optional<ChartTools::Readout> readout =
        tools.readoutAt({chart->xAxis->coordToPixel(2), chart->yAxis->coordToPixel(151)});
    ASSERT_TRUE(readout.has_value());
    EXPECT_EQ(readout->series, 1u) << "the readout found the hidden file";
    EXPECT_FALSE(tools.statisticsText().contains(QStringLiteral("near.csv")));
    EXPECT_TRUE(tools.statisticsText().contains(QStringLiteral("far.csv")));
    m_window.showAll();
    chart->replot();
    EXPECT_LT(chart->yAxis->range().upper, 148.0) << "the hidden file holds the range open";

    QTest::mouseClick(chart, Qt::LeftButton, Qt::NoModifier, legendEntry(0));
    EXPECT_TRUE(m_window.isSeriesShown(0));
    chart->replot();
    EXPECT_GE(chart->yAxis->range().upper, 151.0);

    const QColor farColour = m_window.seriesColor(1);
    QTest::mouseClick(chart, Qt::RightButton, Qt::NoModifier, legendEntry(0));
    auto* menu = chart->findChild<QMenu*>(QStringLiteral("legendMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(test::waitFor([menu] { return menu->isVisible(); }));
    auto* remove = menu->findChild<QAction*>(QStringLiteral("removeFileAction"));
    ASSERT_NE(remove, nullptr);
    menu->close();
    remove->trigger();
    ASSERT_EQ(m_window.seriesCount(), 1);
    EXPECT_EQ(m_window.seriesName(0), QStringLiteral("far.csv"));
    EXPECT_EQ(chart->plottableCount(), 1);
    EXPECT_EQ(chart->legend->itemCount(), 1);
    EXPECT_EQ(m_window.windowTitle(), QStringLiteral("kiru-view - far.csv"));
    chart->replot();
    const std::optional<ChartTools::Readout> left =
        tools.readoutAt({chart->xAxis->coordToPixel(2), chart->yAxis->coordToPixel(25)});
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->series, 0u);
    EXPECT_EQ(left->time, 600);
    EXPECT_EQ(tools.statisticsInView().size(), 1u);

    open({writeRecording("next.csv", {{100, 7}, {200, 8}})});
    ASSERT_EQ(m_window.seriesCount(), 2);
    EXPECT_NE(m_window.seriesColor(1), farColour);
}

// The speed plot with several files: each file's speed in its colour, the legend naming
// each file once; the speeds stay those of the rows through the switch to sensor time and
// the removal of a file, and the View menu's item is checked while it is shown.
TEST_F(ViewWindowTest, SpeedPlotShowsEachFilesSpeedInItsColour) {
    open({writeRecording("near.csv", {{830, 148}, {1160, 151}, {1490, 149}, {1820, 160}}),
          writeRecording("far.csv", {{500, 20}, {600, 25}, {600, 30}, {800, 35}})});
    showLaidOut();
    QCustomPlot* chart = m_window.chart();
    ChartTools& tools = m_window.tools();
    action("speedAction")->trigger();
    chart->replot();
    ASSERT_TRUE(tools.isSpeedShown());
    ASSERT_EQ(chart->axisRectCount(), 2);
    const QList<QCPAbstractPlottable*> speeds = chart->axisRect(1)->plottables();
    ASSERT_EQ(speeds.size(), 2);
    for (int s = 0; s < 2; ++s)
        EXPECT_EQ(speeds[s]->pen().color(), m_window.seriesColor(s)) << s;
    EXPECT_EQ(chart->legend->itemCount(), 2);
    const auto speedsNow = [&] {
        return std::vector<double>{tools.speedAt(0, 1), tools.speedAt(0, 3), tools.speedAt(1, 1),
                                   tools.speedAt(1, 2), tools.speedAt(1, 3)};
    };
    const auto expectSpeeds = [&] {
        const std::vector<double> now = speedsNow();
        EXPECT_NEAR(now[0], 3000.0 / 330, 1e-9);  // near.csv: +3 in 330 ms
        EXPECT_NEAR(now[1], 11000.0 / 330, 1e-9); // +11 in 330 ms
        EXPECT_DOUBLE_EQ(now[2], 50.0);           // far.csv: +5 in 100 ms
        EXPECT_TRUE(std::isnan(now[3]));          // the clock stood: no speed
        EXPECT_DOUBLE_EQ(now[4], 25.0);           // +5 in 200 ms
    };
    expectSpeeds();
    action("sensorTimeAction")->trigger();
    chart->replot();
    expectSpeeds();
    EXPECT_EQ(chart->axisRect(1)->axis(QCPAxis::atBottom)->range(), chart->xAxis->range());
    auto* viewMenu = m_window.findChild<QMenu*>(QStringLiteral("viewMenu"));
    ASSERT_NE(viewMenu, nullptr);
    viewMenu->popup(QPoint());
    ASSERT_TRUE(test::waitFor([&] { return viewMenu->isVisible(); }));
    EXPECT_TRUE(action("speedAction")->isChecked());
    viewMenu->close();
    m_window.removeSeries(0);
    chart->replot();
    EXPECT_DOUBLE_EQ(tools.speedAt(0, 1), 50.0);
    EXPECT_EQ(chart->axisRect(1)->plottables().size(), 1);
}

// T while the view is zoomed keeps the readings in view: the range on the other axis is
// the one they take there, and T again brings the first range back.
TEST_F(ViewWindowTest, SensorTimeKeepsTheReadingsInView) {
    using Readings = std::vector<std::pair<std::int32_t, std::int32_t>>;
    auto steady = [](std::int32_t first, std::int32_t step, int count) {
        Readings readings;
        for (int i = 0; i < count; ++i)
            readings.push_back({first + step * i, 100 + (i * 37) % 50});
        return readings;
    };
    Readings restarted = steady(830, 330, 10);
    for (std::size_t i = 5; i < restarted.size(); ++i)
        restarted[i].first -= 1500; // the sensor started again after reading 5
    const struct {
        const char* what;
        std::vector<Readings> files;
        double low, high;  // the zoomed reading numbers
        bool sameReadings; // or at least those readings
    } cases[] = {
        {"one steady file", {steady(830, 330, 20)}, 3.5, 12.25, true},
        {"between two readings", {steady(830, 330, 20)}, 4.2, 4.7, true},
        // The same numbers are other times in each file: every reading stays in view.
        {"two files, other steps", {steady(830, 330, 20), steady(100, 1000, 8)}, 2.0, 6.5, false},
        {"a sensor restart", {restarted}, 2.5, 4.5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ViewWindow window;
        QStringList paths;
        for (std::size_t f = 0; f < c.files.size(); ++f)
            paths << writeRecording(QStringLiteral("file%1.csv").arg(f), c.files[f]);
        ASSERT_TRUE(readsAll(window, [&] { window.openFiles(paths); }));
        window.resize(1042, 560);
        window.show();
        QCustomPlot* chart = window.chart();
        chart->replot();
        window.tools().zoomAt(chart->axisRect()->rect().center(), 1, Qt::Horizontal);
        chart->xAxis->setRange(c.low, c.high); // where a rubber band put it
        chart->replot();
        const QCPRange y = chart->yAxis->range();
        std::vector<std::vector<std::size_t>> before;
        for (int s = 0; s < window.seriesCount(); ++s)
            before.push_back(rowsInView(window, s));

        auto* toggle = window.findChild<QAction*>(QStringLiteral("sensorTimeAction"));
        toggle->trigger();
        chart->replot();
        ASSERT_EQ(window.xAxis(), XAxis::SensorTime);
        EXPECT_EQ(window.tools().viewMode(), ChartTools::ViewMode::User);
        EXPECT_EQ(chart->yAxis->range(), y);
        for (int s = 0; s < window.seriesCount(); ++s) {
            const std::vector<std::size_t> after = rowsInView(window, s);
            if (c.sameReadings) {
                EXPECT_EQ(after, before[s]) << "file " << s;
            } else {
                for (const std::size_t row : before[s])
                    EXPECT_NE(std::find(after.begin(), after.end(), row), after.end()) << row;
            }
        }

        toggle->trigger();
        chart->replot();
        EXPECT_EQ(window.xAxis(), XAxis::Index);
        if (c.sameReadings) {
            EXPECT_NEAR(chart->xAxis->range().lower, c.low, 1e-9);
            EXPECT_NEAR(chart->xAxis->range().upper, c.high, 1e-9);
        }
    }
}

// The mapping's own edges: a view without readings, or with one reading alone, keeps no
// range (the window then shows everything).
TEST(MapXRange, GivesNothingWhereNoReadingIsInView) {
    const std::vector<std::int32_t> times = {1000, 2000, 3000};
    const std::vector<std::int32_t> single = {5000};
    const struct {
        const char* what;
        std::vector<std::span<const std::int32_t>> files;
        XRange view;
        XAxis from;
        std::optional<std::pair<double, double>> expected;
    } cases[] = {
        {"numbers beyond the rows", {times}, {4.5, 9}, XAxis::Index, std::nullopt},
        {"times before the rows", {times}, {0.1, 0.9}, XAxis::SensorTime, std::nullopt},
        {"one reading alone", {single}, {0.5, 1.5}, XAxis::Index, std::nullopt},
        {"no file", {}, {1, 3}, XAxis::Index, std::nullopt},
        {"cut to the rows", {times}, {-5, 2.5}, XAxis::Index, std::pair{1.0, 2.5}},
        {"times cut to the rows", {times}, {0, 2.5}, XAxis::SensorTime, std::pair{1.0, 2.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<XRange> mapped = mapXRange(c.files, c.view, c.from);
        ASSERT_EQ(mapped.has_value(), c.expected.has_value());
        if (mapped) {
            EXPECT_DOUBLE_EQ(mapped->low, c.expected->first);
            EXPECT_DOUBLE_EQ(mapped->high, c.expected->second);
        }
    }
}

// A FIFO is refused at once, whether or not anything writes into it; the other files are
// shown. Reading it would wait for a writer for ever.
TEST_F(ViewWindowTest, RefusesAFifoWithoutWaitingForAWriter) {
    const QString fifo = m_folder.filePath(QStringLiteral("pipe.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Should the window wait on it after all, a writer that comes and goes frees the
    // reader, so that the test fails instead of hanging.
    struct FreeTheReader {
        QByteArray path;
        ~FreeTheReader() {
            const int writer = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
    } freeTheReader{QFile::encodeName(fifo)};

    const QString good = writeRecording("good.csv", {{830, 148}, {1160, 151}});
    open({fifo, good});
    ASSERT_EQ(m_window.seriesCount(), 1);
    EXPECT_EQ(
        m_window.problems(),
        QStringList({fifo + QStringLiteral(": this is a named pipe (FIFO), not a regular file")}));
}

// The window goes at once while a file is still being read, and the reading, once it ends,
// reaches nothing of the window.
TEST(ViewWindowClose, NeverWaitsForAFileBeingRead) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("slow.csv"));
    std::ofstream(path.toStdString()) << head;
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool reading = false;
        bool released = false;
        bool returned = false;
    };
    const auto gate = std::make_shared<Gate>();
    // A read that blocks until the test releases it (or gives up after the deadline).
    auto read = [gate](const std::string&, XAxis) {
        std::unique_lock lock(gate->mutex);
        gate->reading = true;
        gate->changed.notify_all();
        gate->changed.wait_for(lock, test::defaultDeadline, [&] { return gate->released; });
        gate->returned = true;
        gate->changed.notify_all();
        return LoadedRecording{};
    };
    auto* window = new ViewWindow(nullptr, read);
    window->show();
    window->openFiles({path});
    ASSERT_TRUE(test::waitFor([&] {
        std::lock_guard lock(gate->mutex);
        return gate->reading;
    }));
    window->findChild<QAction*>(QStringLiteral("closeAction"))->trigger();
    delete window;
    {
        std::unique_lock lock(gate->mutex);
        EXPECT_FALSE(gate->returned) << "the window waited for the reading to end";
        gate->released = true;
        gate->changed.notify_all();
        ASSERT_TRUE(
            gate->changed.wait_for(lock, test::defaultDeadline, [&] { return gate->returned; }));
    }
    // The reading's result, had it been sent, would arrive now.
    QCoreApplication::processEvents();
}

// The program itself, as the other tools: a bad command line ends with status 2, the
// reason and the usage; --help gives the usage with its closing paragraph.
TEST(KiruViewProgram, AnswersItsCommandLineAsTheOtherTools) {
    const QString usage = QStringLiteral("Usage: kiru-view [options] [FILE...]\n");
    const QString footer = QStringLiteral("and 2 for a bad command line.\n");
    const struct {
        QStringList arguments;
        int status;
        QString error; // how standard error begins (after what Qt says about the environment)
        QString output;
    } cases[] = {
        {{QStringLiteral("--bogus")},
         2,
         QStringLiteral("kiru-view: Unknown option 'bogus'.\n\n") + usage,
         {}},
        {{QStringLiteral("--sensor-time=yes"), QStringLiteral("run.csv")},
         2,
         QStringLiteral("kiru-view: Unexpected value after '--sensor-time'.\n\n") + usage,
         {}},
        {{QStringLiteral("--help")}, 0, {}, usage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess view;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        view.setProcessEnvironment(environment);
        view.start(QStringLiteral(KIRU_VIEW_PATH), c.arguments);
        ASSERT_TRUE(view.waitForFinished(static_cast<int>(test::defaultDeadline.count())));
        EXPECT_EQ(view.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(view.exitCode(), c.status);
        const QString error = QString::fromLocal8Bit(view.readAllStandardError());
        const QString output = QString::fromLocal8Bit(view.readAllStandardOutput());
        const QString& text = c.status == 0 ? output : error;
        const QString& begins = c.status == 0 ? c.output : c.error;
        EXPECT_TRUE(text.contains(begins)) << text.toStdString();
        EXPECT_TRUE(text.endsWith(footer)) << text.toStdString();
        if (c.status != 0) {
            EXPECT_EQ(output, QString());
        }
    }
}

TEST(KiruViewProgram, RefusesAFifoAtOnce) {
    QTemporaryDir folder;
    const QString fifo = folder.filePath(QStringLiteral("pipe.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess view;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    view.setProcessEnvironment(environment);
    view.start(QStringLiteral(KIRU_VIEW_PATH), {fifo});
    ASSERT_TRUE(view.waitForStarted());
    QByteArray error;
    const bool refused = test::waitFor([&] {
        error += view.readAllStandardError();
        return error.contains("not a regular file");
    });
    view.kill();
    view.waitForFinished();
    EXPECT_TRUE(refused) << error.toStdString();
}

// The series is built block by block while the file is read: a fault found after many
// blocks still ends the loading with its line, and every good block is in the series.
// A long file is read and its series built on all cores: a fault found after many blocks
// still ends the loading with its line, and every row is in the series.
TEST(LoadRecording, BuildsTheSeriesWhileReadingAndStopsAtAFault) {
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("long.csv")).toStdString();
    constexpr std::int32_t rows = 600'000; // two blocks and more
    SampleStore store(rows);
    for (std::int32_t i = 0; i < rows; ++i) {
        store.store(1000 + 10 * i, i % 977);
        store.advance();
    }
    writeDataFile(path, store, {9, 5, 3, 7}, {9, 17, 41, 52});

    const LoadedRecording loaded = loadRecording(path, XAxis::SensorTime);
    ASSERT_EQ(loaded.series.size(), static_cast<std::size_t>(rows));
    EXPECT_EQ(loaded.content->rowCount(), static_cast<std::size_t>(rows));
    for (const std::int32_t i : {0, 419'999, rows - 1}) {
        EXPECT_EQ(loaded.series.at(i).x, (1000 + 10 * i) / 1000.0) << i;
        EXPECT_EQ(loaded.series.at(i).y, i % 977) << i;
    }

    std::ofstream(path, std::ios::binary | std::ios::app) << "600001; 7000000;x\r\n";
    try {
        loadRecording(path, XAxis::Index);
        FAIL() << "accepted";
    } catch (const DataFileReadError& error) {
        EXPECT_EQ(error.line(), static_cast<std::size_t>(rows) + 4) << error.what();
    }
}

} // namespace
} // namespace kiru
