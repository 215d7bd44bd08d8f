// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// kiru-view's cursors: they measure one file (the one chosen in the legend, else the one
// under the pointer), the box names it, they stay on their rows when the X axis turns to
// sensor time and when the file is read again, and the readings in view or from A to B are
// saved as a data file with the recording's own Start and End lines.
#include "core/data_file.h"
#include "core/data_file_reader.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/wait.h"
#include "tools/view/view_window.h"
#include "ui/graph/chart_tools.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <cmath>

namespace kiru {
namespace {

using Cursor = ChartTools::Cursor;

class ViewCursors : public testing::Test {
protected:
    // A file as the station writes it, `count` readings: times from `firstTime` every
    // `step` ms, distances from `distance` on.
    QString writeRecording(const QString& name, int count, int firstTime, int step, int distance) {
        SampleStore store(count + 1);
        for (int i = 0; i < count; ++i) {
            store.store(firstTime + step * i, distance + (i * 13) % 50);
            store.advance();
        }
        const QString path = m_folder.filePath(name);
        writeDataFile(path.toStdString(), store, {9, 5, 3, 7}, {9, 17, 41, 52});
        return path;
    }
    void open(const QStringList& paths) {
        bool finished = false;
        QObject::connect(&m_window, &ViewWindow::finishedLoading, &m_window,
                         [&finished] { finished = true; });
        m_window.openFiles(paths);
        ASSERT_TRUE(test::waitFor([&finished] { return finished; }));
        m_window.resize(1042, 560);
        m_window.show();
        QCustomPlot* chart = m_window.chart();
        ASSERT_TRUE(test::waitFor([&] { return chart->isVisible() && chart->width() > 500; }));
        chart->replot();
    }
    QPoint pixelOf(int series, std::size_t point) {
        const SeriesPoint p = m_window.seriesPoints(series).at(point);
        QCustomPlot* chart = m_window.chart();
        return {static_cast<int>(std::lround(chart->xAxis->coordToPixel(p.x))),
                static_cast<int>(std::lround(chart->yAxis->coordToPixel(p.y)))};
    }
    void keyOver(QPoint at, Qt::Key key) {
        QTest::mouseMove(m_window.chart(), at);
        QTest::keyClick(m_window.chart(), key);
    }
    QPoint legendEntry(int index) {
        QCustomPlot* chart = m_window.chart();
        chart->replot();
        return chart->legend->item(index)->outerRect().center();
    }

    QTemporaryDir m_folder;
    ViewWindow m_window;
};

TEST_F(ViewCursors, StayOnTheirRowsThroughTheSensorTimeAxisAndAReload) {
    const QString path = writeRecording(QStringLiteral("run.csv"), 400, 830, 330, 1000);
    open({path});
    ChartTools& tools = m_window.tools();
    keyOver(pixelOf(0, 100), Qt::Key_A);
    keyOver(pixelOf(0, 250), Qt::Key_B);
    ASSERT_EQ(tools.cursorPoint(Cursor::A), 100u);
    ASSERT_EQ(tools.cursorPoint(Cursor::B), 250u);
    const ReadingDifference before = *tools.cursorDifference();
    EXPECT_EQ(before.timeChange, 150 * 330);

    m_window.setXAxis(XAxis::SensorTime);
    m_window.chart()->replot();
    EXPECT_EQ(tools.cursorPoint(Cursor::A), 100u);
    EXPECT_EQ(tools.cursorPoint(Cursor::B), 250u);
    auto* a = m_window.chart()->findChild<QWidget*>(QStringLiteral("cursorA"));
    ASSERT_NE(a, nullptr);
    EXPECT_NEAR(a->geometry().center().x(), pixelOf(0, 100).x(), 1);
    EXPECT_EQ(tools.cursorDifference()->between.mean, before.between.mean);

    // The file grows (a journal still written) and is read again: the cursors stay.
    writeRecording(QStringLiteral("run.csv"), 500, 830, 330, 1000);
    bool finished = false;
    QObject::connect(&m_window, &ViewWindow::finishedLoading, &m_window,
                     [&finished] { finished = true; });
    m_window.reloadFiles();
    ASSERT_TRUE(test::waitFor([&finished] { return finished; }));
    m_window.chart()->replot();
    EXPECT_EQ(tools.cursorPoint(Cursor::A), 100u);
    EXPECT_EQ(tools.cursorPoint(Cursor::B), 250u);
}

// With two files the cursors measure the file under the pointer, or the one chosen in
// the legend; the box and the copied text name it.
TEST_F(ViewCursors, BelongToTheFileChosenInTheLegendOrUnderThePointer) {
    open({writeRecording(QStringLiteral("low.csv"), 300, 1000, 100, 200),
          writeRecording(QStringLiteral("high.csv"), 300, 5000, 200, 3000)});
    ChartTools& tools = m_window.tools();
    keyOver(pixelOf(1, 50), Qt::Key_A);
    EXPECT_EQ(tools.cursorSeries(), 1u);
    keyOver(pixelOf(0, 120), Qt::Key_B); // under the pointer: the low file takes both
    EXPECT_EQ(tools.cursorSeries(), 0u);
    EXPECT_EQ(tools.cursorPoint(Cursor::B), 120u);
    EXPECT_EQ(tools.cursorPoint(Cursor::A), 50u); // the same row on the other file
    EXPECT_TRUE(tools.differenceText().startsWith(QStringLiteral("low.csv\n")))
        << tools.differenceText().toStdString();
    EXPECT_TRUE(tools.copyText().contains(QStringLiteral("\nlow.csv\t")));

    // Chosen in the legend: the high file keeps them whatever the pointer is nearest.
    QTest::mouseClick(m_window.chart(), Qt::RightButton, Qt::NoModifier, legendEntry(1));
    auto* menu = m_window.chart()->findChild<QMenu*>(QStringLiteral("legendMenu"));
    ASSERT_NE(menu, nullptr);
    auto* choose = menu->findChild<QAction*>(QStringLiteral("cursorsOnFileAction"));
    ASSERT_NE(choose, nullptr);
    menu->close();
    choose->trigger();
    EXPECT_EQ(tools.cursorSeries(), 1u);
    keyOver(pixelOf(0, 200), Qt::Key_A);
    EXPECT_EQ(tools.cursorSeries(), 1u);
    // The chosen file's reading nearest the pointer, which is far below that file.
    EXPECT_NEAR(static_cast<double>(*tools.cursorPoint(Cursor::A)), 200.0, 10.0);
    EXPECT_TRUE(tools.differenceText().startsWith(QStringLiteral("high.csv\n")));
    EXPECT_TRUE(m_window.chart()->legend->item(1)->font().bold());

    // Removing the file takes its cursors away.
    m_window.removeSeries(1);
    EXPECT_FALSE(tools.cursorSeries().has_value());
    EXPECT_FALSE(tools.chosenCursorSeries().has_value());
}

// File > Save readings A–B... writes the rows between the cursors, renumbered from 1,
// under the recording's own Start and End lines.
TEST_F(ViewCursors, SavesTheReadingsAsADataFile) {
    open({writeRecording(QStringLiteral("run.csv"), 300, 830, 330, 1000)});
    keyOver(pixelOf(0, 40), Qt::Key_A);
    keyOver(pixelOf(0, 60), Qt::Key_B);
    const QString path = m_folder.filePath(QStringLiteral("part.csv"));
    bool answered = false;
    test::answerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (dialog == nullptr || dialog->windowTitle() != QStringLiteral("Save readings A–B"))
            return false;
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        dialog->accept();
        answered = true;
        return true;
    });
    m_window.findChild<QAction*>(QStringLiteral("saveReadingsBetweenCursorsAction"))->trigger();
    ASSERT_TRUE(answered);
    const DataFileContent saved = readDataFile(path.toStdString());
    EXPECT_EQ(saved.startTime, "09:05:03:7");
    EXPECT_EQ(saved.endTime, "09:17:41:52");
    ASSERT_EQ(saved.rowCount(), 21u);
    EXPECT_EQ(saved.sensorTimes.front(), 830 + 330 * 40);
    EXPECT_EQ(saved.distances.back(), 1000 + (60 * 13) % 50);

    m_window.findChild<QAction*>(QStringLiteral("copyReadingsAction"))->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(
        QStringLiteral("reading\tsensor time [ms]\tdistance\n41\t%1\t").arg(830 + 330 * 40)));
}

} // namespace
} // namespace kiru
