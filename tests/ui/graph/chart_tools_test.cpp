// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The chart tools on the graph window, through the chart's public state: ranges after
// wheel steps and keys, follow mode, the note, the readout, the statistics, the context
// menu and the exported images.
#include "core/sample_store.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/save_dialog.h"
#include "tests/support/wait.h"
#include "ui/graph/chart_tools.h"
#include "ui/graph/graph_window.h"
#include "ui/graph/series_plottable.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <ostream>
#include <random>
#include <vector>

// Axis ranges in failures as "[lower, upper]".
void PrintTo(const QCPRange& range, std::ostream* out) {
    *out << '[' << range.lower << ", " << range.upper << ']';
}

namespace kiru {
namespace {

// A shown graph window after Clear GRAPH (marker at 1000) with 2000 readings, their
// sensor times every 330 ms from 830 ms on.
class Tools : public ::testing::Test {
public:
    void SetUp() override {
        window.resize(1042, 454);
        window.setSensorTimes([this] { return std::span<const std::int32_t>(times); });
        window.show();
        ASSERT_TRUE(test::waitFor([&] { return window.chart()->width() == 992; }));
        QObject::connect(window.chart(), &QCustomPlot::afterReplot, [this] { ++replots; });
        window.clearMeasurementSeries();
        window.clearMarkerSeries();
        window.addMarkerPoint(120, 1000);
        window.addStartPoint(0, 0);
        for (int x = 0; x < 2000; ++x)
            addReading(100 + (x * 37) % 800);
        settle();
        plot = window.chart()->axisRect()->rect();
    }

    void addReading(int value) {
        const auto x = static_cast<int>(times.size());
        times.push_back(830 + 330 * x);
        window.addPoint(x, value);
    }
    void settle() {
        const int before = replots;
        ASSERT_TRUE(test::waitFor([&] { return replots > before; }));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    QCPRange x() const { return window.chart()->xAxis->range(); }
    QCPRange y() const { return window.chart()->yAxis->range(); }
    ChartTools& tools() { return window.tools(); }
    QCustomPlot* chart() { return window.chart(); }
    void wheel(QPoint at, int degrees, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(at, chart()->mapToGlobal(at), QPoint(), QPoint(0, degrees * 8),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart(), &event);
    }

    GraphWindow window;
    std::vector<std::int32_t> times;
    int replots = 0;
    QRect plot;
};

// Each wheel step zooms by 1.25 around the cursor, on both axes or, with Ctrl or Shift,
// on one; the value under the cursor stays where it was.
TEST_F(Tools, WheelZoomsAroundTheCursor) {
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        int degrees; // 15 per notch
        bool xChanges, yChanges;
    };
    for (const Case& c : {Case{"in, both axes", Qt::NoModifier, 30, true, true},
                          Case{"out, both axes", Qt::NoModifier, -15, true, true},
                          Case{"Ctrl: Y only", Qt::ControlModifier, 45, false, true},
                          Case{"Shift: X only", Qt::ShiftModifier, 15, true, false}}) {
        SCOPED_TRACE(c.name);
        tools().showAll();
        settle();
        const QPoint at = plot.topLeft() + QPoint(plot.width() / 3, plot.height() / 4);
        const QCPRange x0 = x();
        const QCPRange y0 = y();
        const double xAt = chart()->xAxis->pixelToCoord(at.x());
        const double yAt = chart()->yAxis->pixelToCoord(at.y());
        wheel(at, c.degrees, c.modifiers);
        const double factor = std::pow(1.25, -c.degrees / 15.0);
        EXPECT_NEAR(x().size(), c.xChanges ? x0.size() * factor : x0.size(), 1e-9 * x0.size());
        EXPECT_NEAR(y().size(), c.yChanges ? y0.size() * factor : y0.size(), 1e-9 * y0.size());
        EXPECT_NEAR(chart()->xAxis->pixelToCoord(at.x()), xAt, 1e-9 * x0.size());
        EXPECT_NEAR(chart()->yAxis->pixelToCoord(at.y()), yAt, 1e-9 * y0.size());
        EXPECT_EQ(tools().viewMode(), ChartTools::ViewMode::User);
        settle();
        EXPECT_TRUE(tools().isNoteShown());
    }
}

// The automatic range comes back by Home, Esc or a click on the note; new points
// leave a zoomed view alone until then.
TEST_F(Tools, KeysAndTheNoteRestoreTheAutomaticRange) {
    struct Case {
        const char* name;
        std::function<void(Tools&)> restore;
    };
    const std::vector<Case> cases{
        {"Home", [](Tools& t) { QTest::keyClick(t.chart(), Qt::Key_Home); }},
        {"Esc", [](Tools& t) { QTest::keyClick(t.chart(), Qt::Key_Escape); }},
        {"click on the note",
         [](Tools& t) {
             auto* note = t.chart()->findChild<QPushButton*>();
             ASSERT_NE(note, nullptr);
             QTest::mouseClick(note, Qt::LeftButton);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wheel(plot.center(), 15, Qt::NoModifier);
        settle();
        ASSERT_TRUE(tools().isNoteShown());
        const QCPRange zoomed = x();
        const int before = replots;
        addReading(5000); // outside the zoomed view: nothing new to draw
        ASSERT_TRUE(test::waitFor([&] { return !window.isReplotPending(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(replots, before);
        EXPECT_EQ(x(), zoomed);
        c.restore(*this);
        settle();
        EXPECT_EQ(tools().viewMode(), ChartTools::ViewMode::Automatic);
        EXPECT_FALSE(tools().isNoteShown());
        EXPECT_EQ(x(), QCPRange(0, static_cast<double>(times.size() - 1)));
        EXPECT_EQ(y(), QCPRange(0, 5000));
    }
}

// Follow mode keeps as many readings in view as the view was wide, scrolls with new
// readings and fits Y to what it shows.
TEST_F(Tools, FollowModeScrollsWithNewReadings) {
    chart()->xAxis->setRange(1500, 1800); // a view 300 readings wide
    QTest::keyClick(chart(), Qt::Key_F);
    EXPECT_EQ(tools().viewMode(), ChartTools::ViewMode::Following);
    settle();
    EXPECT_EQ(x(), QCPRange(1699, 1999));
    for (int i = 0; i < 500; ++i)
        addReading(i < 400 ? 50 + i : 2000 - i);
    settle();
    EXPECT_EQ(x(), QCPRange(2199, 2499));
    // Readings 2199..2499: 50 + 199 .. 50 + 399 rising, then 1600 down to 1501.
    EXPECT_EQ(y(), QCPRange(249, 1600));
    EXPECT_TRUE(tools().isNoteShown());

    QTest::keyClick(chart(), Qt::Key_F); // off again: the view stays where it is
    addReading(9000);
    settle();
    EXPECT_EQ(tools().viewMode(), ChartTools::ViewMode::User);
    EXPECT_EQ(x(), QCPRange(2199, 2499));
}

// The readout names the reading under the cursor, with its sensor time.
TEST_F(Tools, ReadoutFollowsTheCursorToTheNearestReading) {
    struct Case {
        int reading;
        QPoint offset; // from the reading's pixel
    };
    for (const Case& c : {Case{700, {0, 0}}, Case{1234, {0, 2}}, Case{1999, {1, 0}}}) {
        const double value = 100 + (c.reading * 37) % 800;
        const QPoint at(static_cast<int>(chart()->xAxis->coordToPixel(c.reading)),
                        static_cast<int>(chart()->yAxis->coordToPixel(value)));
        QTest::mouseMove(chart(), at + c.offset);
        const std::optional<ChartTools::Readout> r = tools().readout();
        ASSERT_TRUE(r.has_value()) << c.reading;
        EXPECT_NEAR(r->x, c.reading, 1.0);
        const double expectedValue = 100 + (static_cast<int>(r->x) * 37) % 800;
        EXPECT_EQ(r->y, expectedValue);
        EXPECT_EQ(r->time, 830 + 330 * r->x);
        EXPECT_TRUE(
            tools().readoutText(*r).contains(QString::fromStdString(clockText(830 + 330 * r->x))));
        // Counted as the data file counts its rows: reading x + 1.
        EXPECT_EQ(r->reading, r->x + 1);
        EXPECT_TRUE(tools().readoutText(*r).startsWith(QStringLiteral("reading %1 ").arg(r->x + 1)))
            << tools().readoutText(*r).toStdString();
    }
}

TEST_F(Tools, StatisticsOfTheReadingsInView) {
    chart()->xAxis->setRange(100, 199.5); // readings 100..199
    const std::vector<SeriesStatistics> all = tools().statisticsInView();
    ASSERT_EQ(all.size(), 1u);
    const SeriesStatistics& s = all[0];
    double sum = 0, low = 1e9, high = -1e9;
    for (int x = 100; x < 200; ++x) {
        const double v = 100 + (x * 37) % 800;
        sum += v;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_EQ(s.count, 100u);
    EXPECT_EQ(s.minimum, low);
    EXPECT_EQ(s.maximum, high);
    EXPECT_DOUBLE_EQ(s.mean, sum / 100);
    EXPECT_EQ(s.firstTime, 830 + 330 * 100);
    EXPECT_EQ(s.lastTime, 830 + 330 * 199);
    EXPECT_EQ(s.medianStep, 330);
    EXPECT_EQ(s.gaps.count, 0u);

    EXPECT_TRUE(tools().statisticsText().contains(QStringLiteral("readings in view  100")));
    tools().setStatisticsShown(true);
    EXPECT_TRUE(tools().isStatisticsShown());
}

// A right click opens the menu and leaves the view as it was; a right drag pans.
TEST_F(Tools, RightClickOpensTheContextMenu) {
    const QCPRange x0 = x();
    QTest::mouseClick(chart(), Qt::RightButton, {}, plot.center());
    QMenu* menu = tools().contextMenu();
    EXPECT_TRUE(test::waitFor([&] { return menu->isVisible(); }));
    EXPECT_EQ(x(), x0);
    EXPECT_EQ(tools().viewMode(), ChartTools::ViewMode::Automatic);
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    for (const char* item : {"Show all", "Follow the newest readings", "Statistics of the view",
                             "Save image...", "Save image at size", "Copy image",
                             "Copy image at size", "Include statistics and readout"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(item))) << item;
    menu->hide();
}

// Images at the chart's size or a chosen one; the series is in them.
TEST_F(Tools, SavesPngSvgPdfAndCopies) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A reading far above the others, in the middle: a blue column in every image.
    chart()->xAxis->setRange(900, 1100);
    chart()->yAxis->setRange(0, 1000);
    chart()->replot();
    const QSize own = chart()->size();
    struct Case {
        const char* file;
        QSize size;
    };
    for (const Case& c : {Case{"own.png", {}}, Case{"big.png", {1920, 1080}}, Case{"own.svg", {}},
                          Case{"small.svg", {640, 360}}, Case{"own.pdf", {}}}) {
        SCOPED_TRACE(c.file);
        const QString path = folder.filePath(QString::fromLatin1(c.file));
        EXPECT_EQ(tools().saveImage(path, c.size), QString());
        const QSize expected = c.size.isEmpty() ? own : c.size;
        QImage image;
        if (path.endsWith(QLatin1String(".png"))) {
            image.load(path);
        } else if (path.endsWith(QLatin1String(".svg"))) {
            QSvgRenderer svg(path);
            ASSERT_TRUE(svg.isValid());
            EXPECT_EQ(svg.viewBox().size(), expected);
            image = QImage(expected, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            svg.render(&painter);
        } else {
            QFile pdf(path);
            ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
            EXPECT_TRUE(pdf.read(5) == "%PDF-");
            EXPECT_GT(pdf.size(), 1000);
            continue;
        }
        ASSERT_EQ(image.size(), expected);
        if (!c.size.isEmpty())
            continue;
        // The line at reading 1000 (value 100 + 37000 % 800 = 300).
        bool blueNear = false;
        const int px = static_cast<int>(chart()->xAxis->coordToPixel(1000));
        const int py = static_cast<int>(chart()->yAxis->coordToPixel(300));
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const QColor color = image.pixelColor(px + dx, py + dy);
                blueNear |= color.blue() > 200 && color.red() < 80 && color.green() < 80;
            }
        EXPECT_TRUE(blueNear) << "near " << px << "," << py;
    }
    EXPECT_FALSE(tools().saveImage(folder.filePath("chart.bmp")).isEmpty());
    EXPECT_FALSE(tools().saveImage(folder.filePath("missing/folder/chart.png")).isEmpty());

    tools().copyImage();
    EXPECT_EQ(QApplication::clipboard()->image().size(), own);
    tools().copyImage({1920, 1080});
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(1920, 1080));
}

// Ctrl+S asks through the save dialog: the type chosen gives the suffix; a save that fails
// says why and proposes the same name again, to try again.
TEST_F(Tools, SaveImageAsksForANameAndType) {
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QString proposed;
    const auto saveWith = [&](std::function<void(QFileDialog&)> act) {
        bool answered = false;
        test::answerSaveDialog([&](QFileDialog& dialog) {
            proposed =
                QDir(test::folderShown(dialog)).filePath(test::fileNameField(dialog)->text());
            act(dialog);
            answered = true;
        });
        QTest::keyClick(chart(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(answered);
    };

    saveWith([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Save the chart as an image"));
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Down); // PNG, SVG, PDF
        test::enterFileName(dialog, folder.filePath(QStringLiteral("first")));
    });
    EXPECT_TRUE(proposed.endsWith(QStringLiteral("/chart.png"))) << proposed.toStdString();
    QFile svg(folder.filePath(QStringLiteral("first.svg")));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("<svg"));

    test::SeenBox box;
    saveWith([&](QFileDialog& dialog) {
        test::answerNextBox(box, QMessageBox::Ok);
        test::enterFileName(dialog, QStringLiteral("/proc/chart.pdf"));
    });
    EXPECT_EQ(proposed, folder.filePath(QStringLiteral("first.svg")));
    ASSERT_TRUE(test::waitFor([&] { return box.shown; }));
    EXPECT_TRUE(box.text.contains(QStringLiteral("\"/proc/chart.pdf\""))) << box.text.toStdString();

    saveWith([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(proposed, QStringLiteral("/proc/chart.pdf"));
}

// A reading as the station plots it: x, the value and its sensor time.
struct Reading {
    double x, y, time;
};

// One way the station fills the measurement series (with the initial segment, the start
// point or the Y-scale marker in front of the readings); returns the readings plotted.
struct StationFilling {
    const char* name;
    std::function<std::vector<Reading>(GraphWindow&, std::vector<std::int32_t>&)> fill;
};

std::vector<StationFilling> stationFillings() {
    const auto read = [](GraphWindow& w, std::vector<std::int32_t>& times,
                         std::vector<Reading>& readings, int count) {
        for (int i = 0; i < count; ++i) {
            const auto x = static_cast<int>(times.size());
            const double y = 159 + (x * 37) % 800;
            times.push_back(830 + 330 * x);
            w.addPoint(x, y);
            readings.push_back({static_cast<double>(x), y, 830.0 + 330 * x});
        }
    };
    const auto start = [](GraphWindow& w, std::vector<std::int32_t>& times) {
        times.clear();
        w.clearMeasurementSeries();
        w.clearBarSeries();
        w.addStartPoint(0, 0);
    };
    return {
        {"behind the initial segment (measuring without Start)",
         [=](GraphWindow& w, std::vector<std::int32_t>& times) {
             std::vector<Reading> readings;
             read(w, times, readings, 90);
             return readings;
         }},
        {"after Start",
         [=](GraphWindow& w, std::vector<std::int32_t>& times) {
             std::vector<Reading> readings;
             start(w, times);
             read(w, times, readings, 90);
             return readings;
         }},
        {"after Clear GRAPH with the marker at 5000",
         [=](GraphWindow& w, std::vector<std::int32_t>& times) {
             std::vector<Reading> readings;
             times.clear();
             w.clearMeasurementSeries();
             w.clearMarkerSeries();
             w.addMarkerPoint(120, 5000);
             w.addStartPoint(0, 0);
             read(w, times, readings, 90);
             return readings;
         }},
        {"window reopened during the measurement",
         [=](GraphWindow& w, std::vector<std::int32_t>& times) {
             std::vector<Reading> gone;
             start(w, times);
             read(w, times, gone, 40);
             w.close();
             std::vector<Reading> readings; // behind (50, 0) and (0, 0) now
             read(w, times, readings, 50);
             w.showGraph();
             return readings;
         }},
        {"Start and no reading yet",
         [=](GraphWindow& w, std::vector<std::int32_t>& times) {
             start(w, times);
             return std::vector<Reading>{};
         }},
    };
}

// The statistics and the readout take in the readings alone: never the initial segment, the
// start point or the Y-scale marker, however the series came to hold them. Checked against
// a direct computation over the readings in view.
TEST(ReadingsOnly, StatisticsAndReadoutMatchTheReadingsInView) {
    const std::vector<StationFilling> cases = stationFillings();
    struct View {
        const char* name;
        double low, high; // empty: the automatic range
    };
    const View views[] = {
        {"whole", 0, 0}, {"around x = 0", -0.5, 0.5}, {"10..30", 10, 30}, {"45..60", 45, 60}};
    for (const StationFilling& c : cases) {
        SCOPED_TRACE(c.name);
        GraphWindow w;
        std::vector<std::int32_t> times;
        w.setSensorTimes([&times] { return std::span<const std::int32_t>(times); });
        w.resize(1042, 454);
        w.showGraph();
        const std::vector<Reading> readings = c.fill(w, times);
        ASSERT_TRUE(test::waitFor([&] { return w.isVisible() && w.chart()->width() > 0; }));
        for (const View& v : views) {
            SCOPED_TRACE(v.name);
            w.tools().showAll();
            if (v.low != v.high) {
                w.chart()->xAxis->setRange(v.low, v.high);
                w.chart()->replot();
            }
            const QCPRange view = w.chart()->xAxis->range();
            std::vector<Reading> inView;
            for (const Reading& r : readings)
                if (r.x >= view.lower && r.x <= view.upper)
                    inView.push_back(r);
            const std::vector<SeriesStatistics> all = w.tools().statisticsInView();
            ASSERT_EQ(all.size(), 1u);
            const SeriesStatistics& s = all[0];
            ASSERT_EQ(s.count, inView.size());
            EXPECT_TRUE(w.tools().statisticsText().contains(
                QStringLiteral("readings in view  %1").arg(inView.size())));
            if (inView.empty())
                continue;
            double sum = 0, low = INFINITY, high = -INFINITY;
            for (const Reading& r : inView) {
                sum += r.y;
                low = std::min(low, r.y);
                high = std::max(high, r.y);
            }
            const double mean = sum / static_cast<double>(inView.size());
            double squares = 0;
            for (const Reading& r : inView)
                squares += (r.y - mean) * (r.y - mean);
            EXPECT_EQ(s.minimum, low);
            EXPECT_EQ(s.maximum, high);
            EXPECT_NEAR(s.mean, mean, 1e-9);
            EXPECT_NEAR(s.standardDeviation,
                        std::sqrt(squares / static_cast<double>(inView.size())), 1e-6);
            EXPECT_EQ(s.firstTime, inView.front().time);
            EXPECT_EQ(s.lastTime, inView.back().time);

            // The pointer on the start point (0, 0), or on the initial segment's (50, 0):
            // the readout names the nearest reading, with its number and time.
            for (const QPointF fixed : {QPointF(0, 0), QPointF(50, 0)}) {
                const QPointF at(w.chart()->xAxis->coordToPixel(fixed.x()),
                                 w.chart()->yAxis->coordToPixel(fixed.y()));
                const std::optional<ChartTools::Readout> r = w.tools().readoutAt(at);
                ASSERT_TRUE(r.has_value());
                const auto match =
                    std::find_if(readings.begin(), readings.end(), [&](const Reading& reading) {
                        return reading.x == r->x && reading.y == r->y;
                    });
                ASSERT_NE(match, readings.end()) << r->x << "," << r->y << " is no reading";
                EXPECT_EQ(r->reading, r->x + 1);
                EXPECT_EQ(r->time, match->time);
            }
        }
        if (readings.empty()) {
            const QPointF at(w.chart()->xAxis->coordToPixel(0), w.chart()->yAxis->coordToPixel(0));
            EXPECT_FALSE(w.tools().readoutAt(at).has_value());
        }
    }
}

// With smoothing on, the numbers say what they are: the readout gives the reading's own
// distance (its row in the data file) and the plotted running average beside it; the
// statistics are of the readings, the smoothed curve's only in a second, labelled column.
// Without smoothing, nothing says "smoothed".
TEST(ReadingsOnly, SmoothingShowsTheReadingsAndTheSmoothedCurveApart) {
    for (const int level : {4, 0}) {
        SCOPED_TRACE(level);
        SampleStore store(100);
        GraphWindow w;
        w.setSensorTimes([&store] { return store.sensorTimes(); });
        w.setStoredReadings([&store] { return store.distances(); },
                            [&store] { return static_cast<int>(store.smoothingLevel()); });
        w.resize(1042, 454);
        w.showGraph();
        w.clearMeasurementSeries();
        w.addStartPoint(0, 0);
        store.setSmoothingLevel(static_cast<std::uint16_t>(level));
        // Rows 12 to 15 average 273; row 15 itself is 239.
        const std::int32_t distances[] = {400, 410, 395, 380, 350, 330, 320, 310, 305, 300,
                                          290, 300, 280, 273, 239, 250, 260, 270, 159, 639};
        std::vector<double> plotted;
        for (const std::int32_t distance : distances) {
            store.store(830 + 330 * store.pointCount(), distance);
            plotted.push_back(store.valueToPlot());
            w.addPoint(store.pointCount(), plotted.back());
            store.advance();
        }
        ASSERT_TRUE(test::waitFor([&] { return w.isVisible() && w.chart()->width() > 0; }));
        w.chart()->replot();
        const QPointF at(w.chart()->xAxis->coordToPixel(14),
                         w.chart()->yAxis->coordToPixel(plotted[14]));
        const std::optional<ChartTools::Readout> r = w.tools().readoutAt(at);
        ASSERT_TRUE(r.has_value());
        const QString readout = w.tools().readoutText(*r);
        if (level == 4) {
            ASSERT_EQ(plotted[14], 273);
            EXPECT_TRUE(readout.startsWith(
                QStringLiteral("reading 15   distance 239   smoothed 273   time ")))
                << readout.toStdString();
        } else {
            EXPECT_TRUE(readout.startsWith(QStringLiteral("reading 15   distance 239   time ")))
                << readout.toStdString();
        }

        const auto figures = [](const std::vector<double>& values) {
            double sum = 0, squares = 0;
            for (const double v : values)
                sum += v;
            const double mean = sum / static_cast<double>(values.size());
            for (const double v : values)
                squares += (v - mean) * (v - mean);
            return std::array<double, 4>{*std::min_element(values.begin(), values.end()),
                                         *std::max_element(values.begin(), values.end()), mean,
                                         std::sqrt(squares / static_cast<double>(values.size()))};
        };
        const std::array<double, 4> own =
            figures(std::vector<double>(std::begin(distances), std::end(distances)));
        const std::array<double, 4> smoothed = figures(plotted);
        const std::vector<SeriesStatistics> all = w.tools().statisticsInView();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].minimum, own[0]);
        EXPECT_EQ(all[0].maximum, own[1]);
        EXPECT_NEAR(all[0].mean, own[2], 1e-9);
        EXPECT_NEAR(all[0].standardDeviation, own[3], 1e-6);
        const QString text = w.tools().statisticsText();
        const QStringList lines = text.split(QLatin1Char('\n'));
        if (level == 4) {
            ASSERT_NE(own[0], smoothed[0]);
            const auto row = [&](const QString& name, int i, int decimals) {
                return QRegularExpression(QStringLiteral("^%1 +%2 +%3$")
                                              .arg(name, QString::number(own[i], 'f', decimals),
                                                   QString::number(smoothed[i], 'f', decimals)));
            };
            EXPECT_TRUE(
                lines.indexOf(QRegularExpression(QStringLiteral("^ +readings +smoothed$"))) > 0)
                << text.toStdString();
            EXPECT_GT(lines.indexOf(row(QStringLiteral("min"), 0, 0)), 0) << text.toStdString();
            EXPECT_GT(lines.indexOf(row(QStringLiteral("max"), 1, 0)), 0) << text.toStdString();
            EXPECT_GT(lines.indexOf(row(QStringLiteral("mean"), 2, 2)), 0) << text.toStdString();
            EXPECT_GT(lines.indexOf(row(QStringLiteral("std dev"), 3, 2)), 0) << text.toStdString();
        } else {
            EXPECT_FALSE(text.contains(QStringLiteral("smoothed"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("min %1   max %2").arg(own[0]).arg(own[1])))
                << text.toStdString();
        }
    }
}

// Follow mode fits Y to the readings in the newest stretch alone: the start point and the
// initial segment at y = 0 lie in that stretch while it reaches back to x = 0, and must not
// stretch Y down to 0 (readings of 159..958 showed 0..958). One value alone gets a unit
// either way, as the automatic range does.
TEST(ReadingsOnly, FollowModeFitsYToTheReadingsInView) {
    struct Width {
        const char* name;
        double size; // 0: as wide as the automatic range
    };
    const Width widths[] = {{"as wide as all", 0}, {"5 readings wide", 5}};
    for (const StationFilling& c : stationFillings()) {
        SCOPED_TRACE(c.name);
        for (const Width& width : widths) {
            SCOPED_TRACE(width.name);
            GraphWindow w;
            std::vector<std::int32_t> times;
            w.setSensorTimes([&times] { return std::span<const std::int32_t>(times); });
            w.resize(1042, 454);
            w.showGraph();
            std::vector<Reading> readings = c.fill(w, times);
            ASSERT_TRUE(test::waitFor([&] { return w.isVisible() && w.chart()->width() > 0; }));
            w.tools().showAll();
            if (width.size > 0) {
                const double newest = readings.empty() ? 0 : readings.back().x;
                w.chart()->xAxis->setRange(newest - width.size, newest);
            }
            QTest::keyClick(w.chart(), Qt::Key_F);
            ASSERT_EQ(w.tools().viewMode(), ChartTools::ViewMode::Following);

            const auto expectFitted = [&] {
                w.chart()->replot();
                const QCPRange x = w.chart()->xAxis->range();
                double low = INFINITY, high = -INFINITY;
                for (const Reading& r : readings) {
                    if (r.x >= x.lower && r.x <= x.upper) {
                        low = std::min(low, r.y);
                        high = std::max(high, r.y);
                    }
                }
                if (low > high)
                    return; // no reading in view: nothing to fit to
                EXPECT_EQ(w.chart()->yAxis->range(),
                          low < high ? QCPRange(low, high) : QCPRange(low - 1, high + 1));
            };
            expectFitted();
            // Ten more readings of 450: the stretch scrolls with them.
            for (int i = 0; i < 10; ++i) {
                const auto x = static_cast<double>(times.size());
                times.push_back(830 + 330 * static_cast<std::int32_t>(x));
                w.addPoint(x, 450);
                readings.push_back({x, 450, 830 + 330 * x});
            }
            expectFitted();
            EXPECT_EQ(w.chart()->xAxis->range().upper, readings.back().x);
        }
    }
}

} // namespace
} // namespace kiru
