// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The chart's overlays and pictures, in pixels: the readout beside the note, the statistics
// box dragged to a corner and the curve showing through it; pictures with the window's
// fonts and dotted grid at its size and scaled at a larger one, with or without the
// overlays; the reasons of a failed save.
#include "tests/support/full_disk.h"
#include "tests/support/wait.h"
#include "ui/graph/chart_tools.h"
#include "ui/graph/graph_window.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kiru {
namespace {

// A shown graph window whose chart is 1920 x 1080, after Clear GRAPH, with readings rising
// from 0 to 1000 over x = 0 .. 1000.
class Pictures : public ::testing::Test {
public:
    void SetUp() override {
        window.resize(1920 + 50, 1080);
        window.show();
        ASSERT_TRUE(test::waitFor([&] { return chart()->size() == QSize(1920, 1080); }));
        window.clearMeasurementSeries();
        window.clearMarkerSeries();
        window.addMarkerPoint(120, 1000);
        window.addStartPoint(0, 0);
        for (int x = 0; x <= 1000; ++x)
            window.addPoint(x, x);
        settle();
    }

    QCustomPlot* chart() { return window.chart(); }
    ChartTools& tools() { return window.tools(); }
    QLabel* statisticsBox() { return chart()->findChild<QLabel*>(QStringLiteral("statisticsBox")); }
    QLabel* readout() { return chart()->findChild<QLabel*>(QStringLiteral("readout")); }
    QPushButton* note() { return chart()->findChild<QPushButton*>(QStringLiteral("zoomNote")); }
    void settle() {
        chart()->replot();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // A fixed view, as after a zoom: the note shows.
    void zoomTo(QCPRange x, QCPRange y) {
        tools().zoomAt(chart()->axisRect()->rect().center(), 1, Qt::Horizontal | Qt::Vertical);
        chart()->xAxis->setRange(x);
        chart()->yAxis->setRange(y);
        settle();
    }
    QPoint pixelOf(double x, double y) {
        return {static_cast<int>(std::lround(chart()->xAxis->coordToPixel(x))),
                static_cast<int>(std::lround(chart()->yAxis->coordToPixel(y)))};
    }

    GraphWindow window;
};

bool isInk(QColor c) { // black or dark grey text, not the blue curve
    return c.red() < 110 && c.green() < 110 && c.blue() < 110;
}

int inkPixels(const QImage& image, QRect area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += isInk(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

// The height of the tallest run of rows holding ink in `area`: the height of a tick
// label's digits when the area holds the labels of the Y axis.
int tallestInkRun(const QImage& image, QRect area) {
    int tallest = 0;
    int run = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool ink = false;
        for (int x = area.left(); x <= area.right() && !ink; ++x)
            ink = isInk(image.pixelColor(x, y));
        run = ink ? run + 1 : 0;
        tallest = std::max(tallest, run);
    }
    return tallest;
}

// How often a row changes between grid colour and white across `columns`: a dotted line
// changes at nearly every other pixel, a solid one hardly at all.
int gridChanges(const QImage& image, int row, int from, int to) {
    int changes = 0;
    bool previous = false;
    for (int x = from; x < to; ++x) {
        const QColor c = image.pixelColor(x, row);
        const bool grid = c.red() < 245 && std::abs(c.red() - c.blue()) < 20;
        changes += x > from && grid != previous ? 1 : 0;
        previous = grid;
    }
    return changes;
}

QImage renderSvg(const QString& path, QSize size) {
    QSvgRenderer svg(path);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    svg.render(&painter);
    return image;
}

// The pictures show the window's fonts and dotted grid at its size, in PNG and SVG alike;
// a picture twice the window's size shows it at 200 %.
TEST_F(Pictures, LookLikeTheWindowAndScaleWithTheirSize) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QRect plot = chart()->axisRect()->rect();
    const QRect labels(0, plot.top(), plot.left() - 10, plot.height()); // left of the ticks
    double gridRow = NAN;
    for (double tick : chart()->yAxis->tickVector())
        if (tick > chart()->yAxis->range().lower + 1 && tick < chart()->yAxis->range().upper - 1)
            gridRow = chart()->yAxis->coordToPixel(tick);
    ASSERT_FALSE(std::isnan(gridRow));
    const QImage shown = chart()->grab().toImage();
    const int labelHeight = tallestInkRun(shown, labels);
    const int gridRowPixel = static_cast<int>(gridRow);
    const int shownChanges =
        gridChanges(shown, gridRowPixel, plot.left() + 100, plot.right() - 100);
    ASSERT_GE(labelHeight, 6);
    ASSERT_GT(shownChanges, plot.width() / 4) << "the window's grid is dotted";

    struct Case {
        const char* file;
        QSize size;
        int scale;
    };
    for (const Case& c : {Case{"own.png", {}, 1}, Case{"own.svg", {}, 1},
                          Case{"large.png", {3840, 2160}, 2}, Case{"large.svg", {3840, 2160}, 2}}) {
        SCOPED_TRACE(c.file);
        const QString path = folder.filePath(QString::fromLatin1(c.file));
        ASSERT_EQ(tools().saveImage(path, c.size), QString());
        const QSize size = c.size.isEmpty() ? chart()->size() : c.size;
        const QImage image =
            path.endsWith(QLatin1String(".svg")) ? renderSvg(path, size) : QImage(path);
        ASSERT_EQ(image.size(), size);
        const QRect scaled(labels.topLeft() * c.scale, labels.size() * c.scale);
        const int height = tallestInkRun(image, scaled);
        EXPECT_GE(height, labelHeight * c.scale - c.scale) << "window: " << labelHeight;
        EXPECT_LE(height, labelHeight * c.scale + c.scale) << "window: " << labelHeight;
        // The grid line is dotted: a row of it (the line is `scale` rows thick, maybe a row
        // off) changes colour at every dot, as often as the window's.
        int changes = 0;
        for (int row = (gridRowPixel - 1) * c.scale; row <= (gridRowPixel + 1) * c.scale; ++row)
            changes = std::max(changes, gridChanges(image, row, (plot.left() + 100) * c.scale,
                                                    (plot.right() - 100) * c.scale));
        EXPECT_GT(changes, shownChanges * 3 / 4) << "grid row " << gridRowPixel;
    }
    // The chart itself is laid out for the window again.
    EXPECT_EQ(chart()->axisRect()->rect(), plot);
}

// A PDF page is the picture's layout at 96 dots per inch, not its pixels as points.
TEST_F(Pictures, PdfPageIsTheWindowsSizeAt96Dpi) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const QSize size : {QSize(), QSize(3840, 2160)}) {
        const QString path = folder.filePath(QStringLiteral("chart.pdf"));
        ASSERT_EQ(tools().saveImage(path, size), QString());
        QFile pdf(path);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        ASSERT_TRUE(bytes.startsWith("%PDF-"));
        // 1920 x 1080 pixels at 96 dpi: 1440 x 810 points (20 x 11.25 inches).
        const QRegularExpressionMatch box =
            QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"))
                .match(QString::fromLatin1(bytes));
        ASSERT_TRUE(box.hasMatch());
        EXPECT_NEAR(box.captured(1).toDouble(), 1440, 0.5) << size.width();
        EXPECT_NEAR(box.captured(2).toDouble(), 810, 0.5) << size.width();
    }
}

// The readout sits beside its reading but never over the note.
TEST_F(Pictures, ReadoutNeverCoversTheNote) {
    zoomTo({900, 1000}, {900, 1000}); // the readings run into the top right corner
    ASSERT_TRUE(tools().isNoteShown());
    const QRect noteRect = note()->geometry();
    int shown = 0;
    for (int x = 900; x <= 1000; x += 2) {
        QTest::mouseMove(chart(), pixelOf(x, x));
        if (!readout()->isVisible())
            continue;
        ++shown;
        EXPECT_FALSE(readout()->geometry().intersects(noteRect))
            << "reading " << x << ": readout " << readout()->geometry().x() << ","
            << readout()->geometry().y();
    }
    EXPECT_GT(shown, 40);
}

// The statistics box goes where it is dragged, to the nearest corner, and stays there; it
// is no gesture on the chart.
TEST_F(Pictures, StatisticsBoxIsDraggedToACornerAndKeepsIt) {
    zoomTo({0, 1000}, {0, 1000});
    tools().setStatisticsShown(true);
    settle();
    QLabel* box = statisticsBox();
    const QRect plot = chart()->axisRect()->rect();
    ASSERT_TRUE(box->isVisible());
    EXPECT_LT((box->geometry().topLeft() - plot.topLeft()).manhattanLength(), 20);
    struct Case {
        const char* name;
        QPoint dropNear; // relative to the plot
        Qt::Corner corner;
    };
    for (const Case& c :
         {Case{"bottom right", {plot.width() - 80, plot.height() - 40}, Qt::BottomRightCorner},
          Case{"bottom left", {100, plot.height() - 100}, Qt::BottomLeftCorner},
          Case{"top right", {plot.width() - 300, 150}, Qt::TopRightCorner},
          Case{"top left", {200, 100}, Qt::TopLeftCorner}}) {
        SCOPED_TRACE(c.name);
        const QPoint grip(10, 10);
        QTest::mousePress(box, Qt::LeftButton, {}, grip);
        const QPoint target = plot.topLeft() + c.dropNear;
        QTest::mouseMove(box, box->mapFromParent(target) + grip);
        QTest::mouseMove(box, box->mapFromParent(target));
        QTest::mouseRelease(box, Qt::LeftButton, {}, box->mapFromParent(target));
        EXPECT_EQ(tools().statisticsCorner(), c.corner);
        settle();
        tools().setStatisticsShown(false);
        tools().setStatisticsShown(true);
        settle();
        const QRect placed = box->geometry();
        const bool left = c.corner == Qt::TopLeftCorner || c.corner == Qt::BottomLeftCorner;
        const bool top = c.corner == Qt::TopLeftCorner || c.corner == Qt::TopRightCorner;
        EXPECT_LE(std::abs(left ? placed.left() - plot.left() : plot.right() - placed.right()), 8);
        if (top && !left) // below the note
            EXPECT_GT(placed.top(), note()->geometry().bottom());
        else
            EXPECT_LE(std::abs(top ? placed.top() - plot.top() : plot.bottom() - placed.bottom()),
                      8);
        EXPECT_FALSE(placed.intersects(note()->geometry()));
        EXPECT_EQ(tools().viewMode(), ChartTools::ViewMode::User);
    }
}

// The curve shows through the statistics box.
TEST_F(Pictures, CurveShowsThroughTheStatisticsBox) {
    zoomTo({0, 1000}, {0, 1000});
    tools().setStatisticsShown(true);
    settle();
    const QRect box = statisticsBox()->geometry();
    // A flat stretch of readings through the middle of the box.
    const double level = chart()->yAxis->pixelToCoord(box.center().y());
    window.clearMeasurementSeries();
    window.addStartPoint(0, 0);
    for (int x = 0; x <= 1000; ++x)
        window.addPoint(x, level);
    settle();
    const int row = static_cast<int>(std::lround(chart()->yAxis->coordToPixel(level)));
    ASSERT_TRUE(
        statisticsBox()->geometry().contains(statisticsBox()->geometry().center().x(), row));
    const QImage shown = chart()->grab().toImage();
    int bluish = 0;
    const QRect now = statisticsBox()->geometry();
    for (int x = now.left() + 2; x < now.right() - 2; ++x) {
        const QColor c = shown.pixelColor(x, row);
        bluish += c.blue() - c.red() > 60 ? 1 : 0;
    }
    EXPECT_GT(bluish, (now.width() - 4) / 2) << "of " << now.width();
}

// With the flag, a picture holds the statistics box and the readout where the window shows
// them; without it, neither. At a larger size they scale with the rest.
TEST_F(Pictures, IncludeTheOverlaysOnlyWhenAsked) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    zoomTo({0, 1000}, {0, 1000});
    tools().setStatisticsShown(true);
    QTest::mouseMove(chart(), pixelOf(500, 500));
    settle();
    ASSERT_TRUE(readout()->isVisible());
    const QRect box = statisticsBox()->geometry();
    const QRect label = readout()->geometry();
    const QImage shown = chart()->grab().toImage();
    ASSERT_GT(inkPixels(shown, box), 100);
    struct Case {
        const char* file;
        QSize size;
        int scale;
        bool overlays;
    };
    for (const Case& c : {Case{"with.png", {}, 1, true}, Case{"without.png", {}, 1, false},
                          Case{"with.svg", {}, 1, true}, Case{"without.svg", {}, 1, false},
                          Case{"large.png", {3840, 2160}, 2, true}}) {
        SCOPED_TRACE(c.file);
        const QString path = folder.filePath(QString::fromLatin1(c.file));
        ASSERT_EQ(tools().saveImage(path, c.size, c.overlays), QString());
        const QSize size = c.size.isEmpty() ? chart()->size() : c.size;
        const QImage image =
            path.endsWith(QLatin1String(".svg")) ? renderSvg(path, size) : QImage(path);
        const QRect scaledBox(box.topLeft() * c.scale, box.size() * c.scale);
        const QRect scaledLabel(label.topLeft() * c.scale, label.size() * c.scale);
        if (!c.overlays) {
            EXPECT_LT(inkPixels(image, scaledBox), 10);
            EXPECT_LT(inkPixels(image, scaledLabel), 10);
            continue;
        }
        EXPECT_GT(inkPixels(image, scaledBox), inkPixels(shown, box) * c.scale * c.scale / 2);
        EXPECT_GT(inkPixels(image, scaledLabel), inkPixels(shown, label) * c.scale * c.scale / 2);
        if (c.scale == 1 && path.endsWith(QLatin1String(".png"))) {
            // The box as the window shows it, pixel for pixel but for a few.
            int differ = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    differ += image.pixelColor(x, y) != shown.pixelColor(x, y) ? 1 : 0;
            EXPECT_LT(differ, box.width() * box.height() / 20);
        }
    }
}

// A failed save says why, and leaves a file that was there as it was.
TEST_F(Pictures, FailedSaveSaysWhyAndKeepsTheOldFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile plain(folder.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString kept = folder.filePath(QStringLiteral("kept.png"));
    {
        QFile old(kept);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the picture of last week");
    }
    struct Case {
        const char* name;
        QString path;
        QString reason;
        rlim_t fullAt; // 0: the disk has room
    };
    const Case cases[] = {
        {"missing folder", folder.filePath(QStringLiteral("missing/chart.png")),
         QStringLiteral("does not exist"), 0},
        {"a file for a folder", folder.filePath(QStringLiteral("plain/chart.svg")),
         QStringLiteral("is a file, not a folder"), 0},
        {"full disk", kept, QString::fromLocal8Bit(std::strerror(EFBIG)), 500},
        {"full disk, PDF", folder.filePath(QStringLiteral("chart.pdf")),
         QString::fromLocal8Bit(std::strerror(EFBIG)), 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        if (c.fullAt > 0) {
            test::FullDisk full(c.fullAt);
            error = tools().saveImage(c.path, {});
        } else {
            error = tools().saveImage(c.path, {});
        }
        EXPECT_TRUE(error.startsWith(QStringLiteral("Could not write the image to")))
            << error.toStdString();
        EXPECT_TRUE(error.contains(c.reason, Qt::CaseInsensitive)) << error.toStdString();
    }
    QFile old(kept);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the picture of last week"));
}

} // namespace
} // namespace kiru
