// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The cursors A and B on the graph window, driven as a user drives them: keys with the
// pointer over the chart, the context menu, a drag of a cursor's line. Their figures come
// from the readings' own values (the chart draws smoothed ones here), they stay on their
// readings through zoom, follow mode and new readings, the clipboard's text reads back as
// the figures, and the saved readings are the rows from A to B, renumbered.
#include "core/data_file_reader.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/wait.h"
#include "ui/graph/chart_tools.h"
#include "ui/graph/graph_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <cmath>
#include <map>
#include <vector>

namespace kiru {
namespace {

using Cursor = ChartTools::Cursor;

// A shown graph window with 2000 readings after Start; the chart draws each reading's
// value smoothed (the mean of it and the one before), the store keeps the readings' own.
class Cursors : public ::testing::Test {
public:
    void SetUp() override {
        window.resize(1042, 454);
        window.setStoredRows([this] { return ReadingRows{times, distances}; });
        window.show();
        ASSERT_TRUE(test::waitFor([&] { return window.chart()->width() == 992; }));
        QObject::connect(window.chart(), &QCustomPlot::afterReplot, [this] { ++replots; });
        window.clearMeasurementSeries();
        window.addStartPoint(0, 0);
        for (int x = 0; x < 2000; ++x)
            addReading(100 + (x * 37) % 800);
        settle();
        plot = chart()->axisRect()->rect();
    }

    void addReading(int value) {
        const auto x = static_cast<int>(times.size());
        const int previous = distances.empty() ? value : distances.back();
        times.push_back(830 + 330 * x);
        distances.push_back(value);
        window.addPoint(x, (previous + value) / 2);
    }
    void settle() {
        const int before = replots;
        ASSERT_TRUE(test::waitFor([&] { return replots > before; }));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // The overlays as the next repaint leaves them.
    void repaint() {
        chart()->replot();
        QCoreApplication::processEvents();
    }
    ChartTools& tools() { return window.tools(); }
    QCustomPlot* chart() { return window.chart(); }
    // The pixel of reading x (on its smoothed value, where it is drawn).
    QPoint pixelOf(int x) {
        const double y = window.measurementPoints().at(x + 1).y();
        return {static_cast<int>(std::lround(chart()->xAxis->coordToPixel(x))),
                static_cast<int>(std::lround(chart()->yAxis->coordToPixel(y)))};
    }
    // The reading (store index) cursor is on.
    std::optional<int> readingOf(Cursor cursor) {
        const std::optional<std::size_t> point = tools().cursorPoint(cursor);
        if (!point)
            return std::nullopt;
        return static_cast<int>(window.measurementPoints().at(static_cast<qsizetype>(*point)).x());
    }
    void keyOver(QPoint at, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseMove(chart(), at);
        QTest::keyClick(chart(), key, modifiers);
    }
    QWidget* line(Cursor cursor) {
        return chart()->findChild<QWidget*>(cursor == Cursor::A ? QStringLiteral("cursorA")
                                                                : QStringLiteral("cursorB"));
    }
    QLabel* box() { return chart()->findChild<QLabel*>(QStringLiteral("differenceBox")); }

    GraphWindow window;
    std::vector<std::int32_t> times;
    std::vector<std::int32_t> distances;
    int replots = 0;
    QRect plot;
};

// Tab-separated text as name -> value of its first line of values.
std::map<QString, QString> table(const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    std::map<QString, QString> values;
    if (lines.size() < 2)
        return values;
    const QStringList names = lines[0].split(QLatin1Char('\t'));
    const QStringList row = lines[1].split(QLatin1Char('\t'));
    for (qsizetype i = 0; i < names.size() && i < row.size(); ++i)
        values[names[i]] = row[i];
    return values;
}

TEST_F(Cursors, KeysPutMoveAndRemoveTheCursors) {
    keyOver(pixelOf(700), Qt::Key_A);
    EXPECT_EQ(readingOf(Cursor::A), 700);
    EXPECT_FALSE(tools().cursorPoint(Cursor::B).has_value());
    keyOver(pixelOf(1300), Qt::Key_B);
    EXPECT_EQ(readingOf(Cursor::B), 1300);
    // Left and Right move B, the cursor placed last; Shift by ten.
    QTest::keyClick(chart(), Qt::Key_Right);
    EXPECT_EQ(readingOf(Cursor::B), 1301);
    QTest::keyClick(chart(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(readingOf(Cursor::B), 1291);
    EXPECT_EQ(readingOf(Cursor::A), 700);
    // Not past the last reading, nor before the first (the start point is no reading).
    for (int i = 0; i < 80; ++i)
        QTest::keyClick(chart(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(readingOf(Cursor::B), 1999);
    keyOver(pixelOf(3), Qt::Key_A);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(chart(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(readingOf(Cursor::A), 0);
    // The lines stand at their readings, the box shows.
    repaint();
    ASSERT_NE(line(Cursor::B), nullptr);
    EXPECT_TRUE(line(Cursor::B)->isVisible());
    EXPECT_NEAR(line(Cursor::B)->geometry().center().x(), chart()->xAxis->coordToPixel(1999), 1.0);
    EXPECT_TRUE(box()->isVisible());
    QTest::keyClick(chart(), Qt::Key_Delete);
    EXPECT_FALSE(tools().cursorPoint(Cursor::A).has_value());
    EXPECT_FALSE(tools().cursorPoint(Cursor::B).has_value());
    EXPECT_FALSE(box()->isVisible());
    EXPECT_FALSE(line(Cursor::A)->isVisible());
}

// The keys are the chart's while the pointer is over it, even with the keyboard focus in
// another window (the control panel): A there puts the cursor, and Left no longer moves a
// slider once a cursor is set.
TEST_F(Cursors, KeysReachTheChartFromAnotherWindowUnderThePointer) {
    QLineEdit panel(QStringLiteral("1500"));
    panel.show();
    panel.activateWindow();
    panel.setFocus();
    ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == &panel; }));
    panel.setCursorPosition(2);
    QTest::mouseMove(chart(), pixelOf(900));
    ASSERT_TRUE(chart()->underMouse());
    QTest::keyClick(&panel, Qt::Key_A);
    EXPECT_EQ(readingOf(Cursor::A), 900);
    QTest::keyClick(&panel, Qt::Key_Right);
    EXPECT_EQ(readingOf(Cursor::A), 901);
    EXPECT_EQ(panel.text(), QStringLiteral("1500")); // no "a" typed
    EXPECT_EQ(panel.cursorPosition(), 2);            // Right did not move the caret
}

// The figures are those of the readings' own values, not of the smoothed ones drawn.
TEST_F(Cursors, TheDifferenceOfTheReadingsOwnValues) {
    keyOver(pixelOf(1500), Qt::Key_A);
    keyOver(pixelOf(400), Qt::Key_B);
    const std::optional<ReadingDifference> d = tools().cursorDifference();
    ASSERT_TRUE(d.has_value());
    const ReadingDifference direct = readingDifference(ReadingRows{times, distances}, 1500, 400);
    EXPECT_EQ(d->rowA, 1500u);
    EXPECT_EQ(d->distanceA, distances[1500]);
    EXPECT_EQ(d->readingChange, -1100);
    EXPECT_EQ(d->timeChange, -1100 * 330);
    EXPECT_EQ(d->between.count, 1101u);
    EXPECT_EQ(d->between.minimum, direct.between.minimum);
    EXPECT_DOUBLE_EQ(d->between.mean, direct.between.mean);
    const QString text = tools().differenceText();
    for (const QString& part :
         {QStringLiteral("A  reading 1501"), QStringLiteral("B  reading 401"),
          QStringLiteral("ΔN -1100 readings"), QStringLiteral("Δt -0:06:03.000 = -363.000 s")})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in\n" << text.toStdString();
}

// Zoom, pan, follow mode, new readings and Home leave the cursors on their readings; a
// cleared series takes them away.
TEST_F(Cursors, StayOnTheirReadingsUntilTheSeriesIsCleared) {
    keyOver(pixelOf(1000), Qt::Key_A);
    keyOver(pixelOf(1800), Qt::Key_B);
    const auto lineAt = [&](Cursor cursor, int reading) {
        repaint();
        EXPECT_EQ(readingOf(cursor), reading);
        if (line(cursor)->isVisible()) {
            EXPECT_NEAR(line(cursor)->geometry().center().x(),
                        chart()->xAxis->coordToPixel(reading), 1.0);
        }
    };
    tools().zoomAt(QPointF(pixelOf(1000)), 4, Qt::Horizontal);
    lineAt(Cursor::A, 1000);
    EXPECT_TRUE(line(Cursor::A)->isVisible());
    EXPECT_FALSE(line(Cursor::B)->isVisible()); // out of view; the box still tells of it
    EXPECT_TRUE(box()->isVisible());
    QTest::keyClick(chart(), Qt::Key_F);
    for (int i = 0; i < 300; ++i)
        addReading(500);
    lineAt(Cursor::B, 1800);
    lineAt(Cursor::A, 1000);
    QTest::keyClick(chart(), Qt::Key_Home);
    lineAt(Cursor::A, 1000);
    lineAt(Cursor::B, 1800);
    window.clearMeasurementSeries();
    window.addStartPoint(0, 0);
    repaint();
    EXPECT_FALSE(tools().cursorPoint(Cursor::A).has_value());
    EXPECT_FALSE(box()->isVisible());
}

// A cursor's line is dragged from reading to reading; the zoom gesture never starts.
TEST_F(Cursors, DraggingALineMovesItsCursor) {
    keyOver(pixelOf(500), Qt::Key_A);
    repaint();
    QWidget* a = line(Cursor::A);
    ASSERT_TRUE(a->isVisible());
    const QPoint grip(a->width() / 2, a->height() / 2);
    QTest::mousePress(a, Qt::LeftButton, {}, grip);
    const int to = static_cast<int>(std::lround(chart()->xAxis->coordToPixel(1200)));
    QMouseEvent moveTo(QEvent::MouseMove, QPointF(to - a->x(), grip.y()),
                       a->mapToGlobal(QPointF(to - a->x(), grip.y())), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(a, &moveTo);
    QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(to - a->x(), grip.y()));
    EXPECT_NEAR(*readingOf(Cursor::A), 1200, 2);
    EXPECT_EQ(tools().viewMode(), ChartTools::ViewMode::Automatic);
}

// Ctrl+Shift+C copies the difference box, or without cursors the statistics box, as
// tab-separated text; "Copy readings A–B" the rows; both read back as the figures.
TEST_F(Cursors, CopiedTextReadsBackAsTheFigures) {
    QTest::mouseMove(chart(), plot.center());
    QTest::keyClick(chart(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    std::map<QString, QString> stats = table(QApplication::clipboard()->text());
    EXPECT_EQ(stats[QStringLiteral("readings in view")], QStringLiteral("2000"));

    keyOver(pixelOf(10), Qt::Key_A);
    keyOver(pixelOf(200), Qt::Key_B);
    QTest::keyClick(chart(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    std::map<QString, QString> values = table(QApplication::clipboard()->text());
    const ReadingDifference d = *tools().cursorDifference();
    EXPECT_EQ(values[QStringLiteral("A reading")].toInt(), 11);
    EXPECT_EQ(values[QStringLiteral("B distance")].toInt(), distances[200]);
    EXPECT_EQ(values[QStringLiteral("Δt [s]")].toDouble(), 62.7);
    EXPECT_NEAR(values[QStringLiteral("mean")].toDouble(), d.between.mean, 1e-6);
    EXPECT_NEAR(values[QStringLiteral("mean speed [distance/s]")].toDouble(), d.meanSpeed, 1e-6);

    tools().copyReadingsBetweenCursors();
    const QStringList lines =
        QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 192);
    for (int i = 1; i < lines.size(); ++i) {
        const int row = 10 + i - 1;
        EXPECT_EQ(lines[i],
                  QStringLiteral("%1\t%2\t%3").arg(row + 1).arg(times[row]).arg(distances[row]));
    }
}

// The context menu puts the cursors where it was opened, and names every new key.
TEST_F(Cursors, ContextMenuPutsAndRemovesThem) {
    QTest::mouseMove(chart(), pixelOf(1234));
    QTest::mouseClick(chart(), Qt::RightButton, {}, pixelOf(1234));
    auto* menu = chart()->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return menu->isVisible(); }));
    std::map<QString, QAction*> actions;
    for (QAction* action : menu->actions())
        actions[action->text()] = action;
    for (const char* item :
         {"Put cursor A here", "Put cursor B here", "Remove the cursors", "Copy as text",
          "Copy readings A–B", "Save readings in view...", "Save readings A–B..."})
        EXPECT_TRUE(actions.count(QString::fromUtf8(item))) << item;
    EXPECT_EQ(actions[QStringLiteral("Copy as text")]->shortcut(),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    EXPECT_FALSE(actions[QStringLiteral("Remove the cursors")]->isEnabled());
    actions[QStringLiteral("Put cursor B here")]->trigger();
    menu->hide();
    EXPECT_EQ(readingOf(Cursor::B), 1234);
}

// "Save readings A–B..." writes the rows from A to B in the station's layout, renumbered
// from 1, and tells the markers' sidecar which rows they were.
TEST_F(Cursors, SavesTheReadingsFromAToB) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    tools().setSaveStamps([](std::size_t) {
        return std::pair{TimeOfDay{9, 5, 3, 7}, TimeOfDay{10, 0, 0, 50}};
    });
    std::vector<std::size_t> told;
    QObject::connect(&tools(), &ChartTools::readingsSaved,
                     [&](const QString&, std::size_t, std::size_t first, std::size_t last) {
                         told = {first, last};
                     });
    keyOver(pixelOf(1700), Qt::Key_A);
    keyOver(pixelOf(1650), Qt::Key_B);
    const QString path = folder.filePath(QStringLiteral("part.csv"));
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
    tools().saveReadingsBetweenCursorsInteractively();
    ASSERT_TRUE(answered);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("Start time:09:05:03:7\r\nEnd time:10:00:00:50\r\n"));
    const DataFileContent content =
        parseDataFile(std::string_view(bytes.constData(), bytes.size()));
    ASSERT_EQ(content.rowCount(), 51u);
    for (std::size_t i = 0; i < content.rowCount(); ++i) {
        EXPECT_EQ(content.sensorTimes[i], times[1650 + i]);
        EXPECT_EQ(content.distances[i], distances[1650 + i]);
    }
    EXPECT_TRUE(bytes.contains("\r\n1; " + QByteArray::number(times[1650]) + ";"));
    EXPECT_EQ(told, (std::vector<std::size_t>{1650, 1700}));

    // The readings in view: those the X axis shows.
    chart()->xAxis->setRange(99.5, 300.2);
    const std::optional<ChartTools::RowSpan> inView = tools().readingsInView();
    ASSERT_TRUE(inView.has_value());
    EXPECT_EQ(inView->first, 100u);
    EXPECT_EQ(inView->last, 300u);
    EXPECT_EQ(tools().saveReadings(folder.filePath(QStringLiteral("view.csv")), *inView),
              QString());
    EXPECT_EQ(readDataFile(folder.filePath(QStringLiteral("view.csv")).toStdString()).rowCount(),
              201u);
}

// The box sits in its corner, off the note and off the statistics box sharing it.
TEST_F(Cursors, TheBoxKeepsOffTheNoteAndTheStatistics) {
    keyOver(pixelOf(100), Qt::Key_A);
    keyOver(pixelOf(200), Qt::Key_B);
    tools().zoomAt(QPointF(plot.center()), 1, Qt::Horizontal);
    tools().setStatisticsShown(true);
    tools().setStatisticsCorner(Qt::TopRightCorner);
    repaint();
    const QPushButton* note = chart()->findChild<QPushButton*>(QStringLiteral("zoomNote"));
    const QLabel* statistics = chart()->findChild<QLabel*>(QStringLiteral("statisticsBox"));
    ASSERT_TRUE(note && note->isVisible() && statistics && statistics->isVisible());
    ASSERT_TRUE(box()->isVisible());
    EXPECT_FALSE(box()->geometry().intersects(note->geometry()));
    EXPECT_FALSE(box()->geometry().intersects(statistics->geometry()));
    EXPECT_TRUE(QRect(QPoint(0, 0), chart()->size()).contains(box()->geometry()));
}

} // namespace
} // namespace kiru
