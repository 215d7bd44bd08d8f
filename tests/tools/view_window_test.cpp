// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// kiru-view's window: files become series of their own, files that are not data files are
// named with their line and reason, and the X axis switches between number and time.
#include "core/data_file.h"
#include "tests/support/wait.h"
#include "tools/view/view_window.h"
#include "ui/graph/chart_tools.h"

#include <QAction>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <fstream>
#include <set>

namespace kiru {
namespace {

const std::string head = "Start time:09:05:03:7\r\n"
                         "End time:09:17:41:52\r\n"
                         "LP       ;      czas w ms        ;      odleglosc\r\n";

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
        bool finished = false;
        QObject::connect(&m_window, &ViewWindow::finishedLoading, &m_window,
                         [&finished] { finished = true; });
        m_window.openFiles(paths);
        ASSERT_TRUE(test::waitFor([&finished] { return finished; }))
            << "the files were not read in time";
        EXPECT_FALSE(m_window.isLoading());
    }

    QTemporaryDir m_folder;
    ViewWindow m_window;
};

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

    toggle->trigger();
    EXPECT_EQ(m_window.xAxis(), XAxis::Index);
    EXPECT_EQ(xs(), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(m_window.chart()->xAxis->label(), QStringLiteral("reading"));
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
    EXPECT_EQ(loaded.content.rowCount(), static_cast<std::size_t>(rows));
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
