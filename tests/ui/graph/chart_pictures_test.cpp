// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The chart's overlays and pictures, in pixels: the readout beside the note, the statistics
// box dragged to a corner and the curve showing through it; pictures with the window's
// fonts and dotted grid at its size and scaled at a larger one, with or without the
// overlays; the reasons of a failed save.
#include "tests/support/chart_picture_shape.h"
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

// The readout's box by its pale yellow paper.
int readoutPaper(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() >= 250 && c.green() >= 250 && c.blue() >= 220 && c.blue() <= 240;
        }
    return count;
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
// a picture of a chosen size shows the chart laid out as 1200 x 800 (widened to the
// picture's shape) and scaled: 3840 x 2160 at 270 %.
TEST_F(Pictures, LookLikeTheWindowAndScaleWithTheirSize) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QRect plot = chart()->axisRect()->rect();
    double gridRow = NAN;
    for (double tick : chart()->yAxis->tickVector())
        if (tick > chart()->yAxis->range().lower + 1 && tick < chart()->yAxis->range().upper - 1)
            gridRow = chart()->yAxis->coordToPixel(tick);
    ASSERT_FALSE(std::isnan(gridRow));
    const QImage shown = chart()->grab().toImage();
    const int labelHeight = test::chartPictureShape(shown).tickLabelHeight();
    const int gridRowPixel = static_cast<int>(gridRow);
    const int shownChanges =
        gridChanges(shown, gridRowPixel, plot.left() + 100, plot.right() - 100);
    ASSERT_GE(labelHeight, 6);
    ASSERT_GT(shownChanges, plot.width() / 4) << "the window's grid is dotted";

    struct Case {
        const char* file;
        QSize size;
        double scale;
    };
    for (const Case& c :
         {Case{"own.png", {}, 1}, Case{"own.svg", {}, 1}, Case{"large.png", {3840, 2160}, 2.7},
          Case{"large.svg", {3840, 2160}, 2.7}}) {
        SCOPED_TRACE(c.file);
        const QString path = folder.filePath(QString::fromLatin1(c.file));
        ASSERT_EQ(tools().saveImage(path, c.size), QString());
        const QSize size = c.size.isEmpty() ? chart()->size() : c.size;
        const QImage image =
            path.endsWith(QLatin1String(".svg")) ? renderSvg(path, size) : QImage(path);
        ASSERT_EQ(image.size(), size);
        const test::ChartPictureShape picture = test::chartPictureShape(image);
        EXPECT_NEAR(picture.tickLabelHeight(), labelHeight * c.scale, std::ceil(c.scale))
            << "window: " << labelHeight;
        // The grid lines are dotted: along a row of one, the colour changes at every dot,
        // as often as in the window for the same length.
        const int from = picture.series.left() + static_cast<int>(100 * c.scale);
        const int to = picture.series.right() - static_cast<int>(100 * c.scale);
        // (At 270 % the dots blur into a grey line.)
        if (c.scale != 1)
            continue;
        int changes = 0;
        for (int row = picture.series.top(); row <= picture.series.bottom(); ++row)
            changes = std::max(changes, gridChanges(image, row, from, to));
        EXPECT_GT(changes, shownChanges * (to - from) / (plot.width() - 200.0) * 3 / 4)
            << "window's grid row " << gridRowPixel;
    }
    // The chart itself is laid out for the window again.
    EXPECT_EQ(chart()->axisRect()->rect(), plot);
}

// A PDF page is the picture's size at 96 dots per inch, not its pixels as points.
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
        // The picture's pixels at 96 dpi: 1920 x 1080 are 1440 x 810 points (20 x 11.25
        // inches).
        const QSize pixels = size.isEmpty() ? chart()->size() : size;
        const QRegularExpressionMatch box =
            QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"))
                .match(QString::fromLatin1(bytes));
        ASSERT_TRUE(box.hasMatch());
        EXPECT_NEAR(box.captured(1).toDouble(), pixels.width() * 0.75, 0.5) << size.width();
        EXPECT_NEAR(box.captured(2).toDouble(), pixels.height() * 0.75, 0.5) << size.width();
    }
}

// A picture at a chosen size keeps its text at least as large, against the picture, as the
// window's against a 1920 x 1080 screen, however large the window is (here a chart of
// 2560 x 1440): the tick labels of a 1280 x 720 picture are at least two thirds as high as
// the window's. PNG, SVG and PDF alike; every picture has the axes' titles, which the
// window leaves out.
TEST_F(Pictures, ChosenSizesKeepTheTextLargeAndNameTheAxes) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    window.resize(2560 + 50, 1440);
    ASSERT_TRUE(test::waitFor([&] { return chart()->size() == QSize(2560, 1440); }));
    settle();
    const test::ChartPictureShape shown = test::chartPictureShape(chart()->grab().toImage());
    const int labelHeight = shown.tickLabelHeight();
    ASSERT_GE(labelHeight, 6);
    EXPECT_FALSE(shown.hasXAxisTitle()) << "the window names no axis";
    EXPECT_FALSE(shown.hasYAxisTitle()) << "the window names no axis";
    struct Case {
        const char* file;
        QSize size;
    };
    for (const Case& c :
         {Case{"small.png", {1280, 720}}, Case{"small.svg", {1280, 720}},
          Case{"small.pdf", {1280, 720}}, Case{"full.png", {1920, 1080}},
          Case{"large.png", {3840, 2160}}, Case{"own.png", {}}, Case{"own.pdf", {}}}) {
        SCOPED_TRACE(c.file);
        const QString path = folder.filePath(QString::fromLatin1(c.file));
        ASSERT_EQ(tools().saveImage(path, c.size), QString());
        const QSize size = c.size.isEmpty() ? chart()->size() : c.size;
        const QImage image = test::picturePixels(path, size);
        ASSERT_EQ(image.size(), size);
        const test::ChartPictureShape picture = test::chartPictureShape(image);
        if (!c.size.isEmpty()) {
            EXPECT_GE(picture.tickLabelHeight() / static_cast<double>(size.height()),
                      labelHeight / 1080.0)
                << picture.tickLabelHeight() << " of " << size.height() << " against "
                << labelHeight << " of 1080";
        }
        EXPECT_TRUE(picture.hasXAxisTitle());
        EXPECT_TRUE(picture.hasYAxisTitle());
    }
    // The window is as it was.
    EXPECT_EQ(test::chartPictureShape(chart()->grab().toImage()).inkRunsBelow, shown.inkRunsBelow);
}

// The readout box stays wholly inside the plot, beside its reading, wherever the reading
// lies: at the edges and corners of the plot, and with the note in the top right corner.
TEST_F(Pictures, ReadoutStaysInsideThePlot) {
    const struct {
        const char* name;
        QCPRange x, y;
    } views[] = {{"whole", {0, 0}, {0, 0}},
                 {"readings along the top", {0, 1000}, {-3000, 1000}},
                 {"readings along the bottom", {0, 1000}, {0, 4000}},
                 {"readings into the top right corner", {900, 1000}, {900, 1000}}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        tools().showAll();
        settle();
        if (v.x.size() > 0)
            zoomTo(v.x, v.y);
        const QRect plot = chart()->axisRect()->rect();
        int shown = 0;
        for (int x = static_cast<int>(chart()->xAxis->range().lower);
             x <= chart()->xAxis->range().upper; x += 5) {
            if (x < 0 || x > 1000)
                continue;
            QTest::mouseMove(chart(), pixelOf(x, x));
            if (!readout()->isVisible())
                continue;
            ++shown;
            EXPECT_TRUE(plot.contains(readout()->geometry()))
                << "reading " << x << ": readout " << readout()->geometry().x() << ","
                << readout()->geometry().y() << " " << readout()->width() << "x"
                << readout()->height();
            if (tools().isNoteShown()) {
                EXPECT_FALSE(readout()->geometry().intersects(note()->geometry())) << x;
            }
        }
        EXPECT_GT(shown, 10);
    }
}

// "Include statistics and readout" puts the readout into a saved picture although the
// pointer has left the chart for the save dialog or the context menu in between.
TEST_F(Pictures, SavedPictureKeepsTheReadoutThePointerLeft) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    zoomTo({0, 1000}, {0, 1000});
    QTest::mouseMove(chart(), pixelOf(500, 500));
    settle();
    ASSERT_TRUE(readout()->isVisible());
    const QRect label = readout()->geometry();
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(chart(), &leave);
    settle();
    EXPECT_FALSE(readout()->isVisible());
    for (const char* file : {"after.png", "after.svg"}) {
        SCOPED_TRACE(file);
        const QString path = folder.filePath(QString::fromLatin1(file));
        ASSERT_EQ(tools().saveImage(path, {}, true), QString());
        const QImage image = test::picturePixels(path, chart()->size());
        EXPECT_GT(readoutPaper(image), label.width() * label.height() / 2);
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

// With the flag, a picture holds the statistics box and the readout as the window shows
// them; without it, neither. At a larger size they scale with the rest. (The picture names
// its axes, so its plot lies a little off the window's: the overlays are found by their
// ink and paper, not at the window's pixels.)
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
    ASSERT_GT(readoutPaper(shown), label.width() * label.height() / 2);
    struct Case {
        const char* file;
        QSize size;
        double scale;
    };
    for (const Case& c :
         {Case{"own.png", {}, 1}, Case{"own.svg", {}, 1}, Case{"large.png", {3840, 2160}, 2.7}}) {
        SCOPED_TRACE(c.file);
        const QString with = folder.filePath(QStringLiteral("with-") + QLatin1String(c.file));
        const QString without = folder.filePath(QStringLiteral("without-") + QLatin1String(c.file));
        ASSERT_EQ(tools().saveImage(with, c.size, true), QString());
        ASSERT_EQ(tools().saveImage(without, c.size, false), QString());
        const QSize size = c.size.isEmpty() ? chart()->size() : c.size;
        const QImage withOverlays = test::picturePixels(with, size);
        const QImage bare = test::picturePixels(without, size);
        const double area = c.scale * c.scale;
        EXPECT_EQ(readoutPaper(bare), 0);
        EXPECT_GT(readoutPaper(withOverlays), label.width() * label.height() * area / 2);
        const QRect whole(QPoint(0, 0), size);
        EXPECT_GT(inkPixels(withOverlays, whole) - inkPixels(bare, whole),
                  (inkPixels(shown, box) + inkPixels(shown, label)) * area / 2);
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
