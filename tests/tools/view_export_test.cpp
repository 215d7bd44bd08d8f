// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// kiru-view --export: the real program as a child process, with no display in its
// environment (and once more on a virtual display), judged by the picture it writes, its
// status and what it says; the pictures against the window's chart, pixel by pixel.
#include "core/data_file.h"
#include "core/sample_store.h"
#include "tests/support/chart_picture_shape.h"
#include "tests/support/wait.h"
#include "tools/view/picture_export.h"
#include "tools/view/view_window.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kiru {
namespace {

constexpr int deadlineMs = 60'000; // generous: the machine is shared; never a measured time

class ViewExport : public testing::Test {
protected:
    // A recording of `rows` readings going up and down.
    QString writeRecording(const QString& name, std::int32_t rows, std::int32_t offset = 0) {
        SampleStore store(rows);
        for (std::int32_t i = 0; i < rows; ++i) {
            store.store(830 + 20 * i, 200 + offset + (i * 37) % 400);
            store.advance();
        }
        const QString path = m_folder.filePath(name);
        writeDataFile(path.toStdString(), store, {9, 5, 3, 7}, {9, 17, 41, 52});
        return path;
    }

    struct Result {
        int status = -1;
        QString errors;
    };

    // Runs kiru-view with no display, no chosen platform and no Wayland; onDisplay: on a
    // virtual X display of its own, with the X11 platform.
    Result run(const QStringList& arguments, bool onDisplay = false) {
        QProcess view;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        if (onDisplay)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        view.setProcessEnvironment(environment);
        if (onDisplay) {
            view.start(QStringLiteral("xvfb-run"),
                       QStringList{QStringLiteral("-a"), QStringLiteral("-s"),
                                   QStringLiteral("-screen 0 1920x1080x24"),
                                   QStringLiteral(KIRU_VIEW_PATH)} +
                           arguments);
        } else {
            view.start(QStringLiteral(KIRU_VIEW_PATH), arguments);
        }
        if (!view.waitForFinished(deadlineMs)) {
            view.kill();
            view.waitForFinished();
            ADD_FAILURE() << "kiru-view " << arguments.join(' ').toStdString() << " did not end";
            return {};
        }
        Result result;
        result.status = view.exitStatus() == QProcess::NormalExit ? view.exitCode() : -1;
        // Qt's own remark on a session without XDG_RUNTIME_DIR (as here) is not the program's.
        for (const QString& line :
             QString::fromLocal8Bit(view.readAllStandardError()).split('\n')) {
            if (!line.isEmpty() && !line.startsWith(QStringLiteral("QStandardPaths: ")))
                result.errors += line + '\n';
        }
        return result;
    }

    QString out(const QString& name) const { return m_folder.filePath(name); }

    QTemporaryDir m_folder;
};

// How many pixels of the picture have this colour.
int pixelsOf(const QImage& image, QRgb color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF);
    return count;
}

TEST_F(ViewExport, WritesEachFormatAtTheSizeAsked) {
    const QString data = writeRecording(QStringLiteral("run.csv"), 5000);
    const struct {
        QString name;
        QStringList size;
        QSize expected; // of a PNG
        QByteArray start;
        QByteArray contains;
    } cases[] = {
        {QStringLiteral("default.png"), {}, {1200, 800}, "\x89PNG", {}},
        {QStringLiteral("small.PNG"),
         {QStringLiteral("--size"), QStringLiteral("640x360")},
         {640, 360},
         "\x89PNG",
         {}},
        {QStringLiteral("chart.svg"),
         {QStringLiteral("--size"), QStringLiteral("800x600")},
         {},
         "<?xml",
         "viewBox=\"0 0 800 600\""},
        {QStringLiteral("chart.pdf"),
         {QStringLiteral("--size"), QStringLiteral("1000x500")},
         {},
         "%PDF-",
         "%%EOF"},
    };
    for (const auto& c : cases) {
        const Result result =
            run(QStringList{QStringLiteral("--export"), out(c.name)} + c.size + QStringList{data});
        EXPECT_EQ(result.status, 0) << c.name.toStdString() << ": " << result.errors.toStdString();
        EXPECT_EQ(result.errors, QString()) << c.name.toStdString();
        QFile file(out(c.name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name.toStdString() << " not written";
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith(c.start)) << c.name.toStdString();
        EXPECT_TRUE(c.contains.isEmpty() || bytes.contains(c.contains)) << c.name.toStdString();
        if (c.expected.isValid()) {
            const QImage image = QImage::fromData(bytes);
            EXPECT_EQ(image.size(), c.expected) << c.name.toStdString();
            // The series is drawn, in the first file's blue.
            EXPECT_GT(pixelsOf(image, 0x0000FF), 100) << c.name.toStdString();
        }
    }
}

// The chart of kiru-view's window with the file, at 96 dots per inch, `size` large.
QImage windowChart(const QString& data, QSize size) {
    ViewWindow window;
    window.addRecording(QFileInfo(data).fileName(), readDataFile(data.toStdString()));
    QCustomPlot* chart = window.chart();
    chart->setFixedSize(size);
    window.show();
    EXPECT_TRUE(test::waitFor([&] { return chart->isVisible() && chart->size() == size; }));
    chart->replot();
    return chart->grab().toImage();
}

// Every picture, in each format, with and without a display, is the window's chart at its
// size and 96 dots per inch, scaled: the tick labels as high as the window's (twice as high
// in a picture twice as large), the plot taking the same share of the picture.
TEST_F(ViewExport, PicturesShowTheWindowsChartScaledToTheirSize) {
    const QString data = writeRecording(QStringLiteral("run.csv"), 5000);
    const QSize size = PictureExport::defaultSize();
    const test::ChartPictureShape window = test::chartPictureShape(windowChart(data, size));
    ASSERT_GE(window.tickLabelHeight(), 6);
    ASSERT_GT(test::shareOf(window.series, size), 0.6);
    ASSERT_TRUE(!QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        << "pdftoppm (poppler-utils) is missing";
    struct Case {
        const char* file;
        int scale;
        bool onDisplay;
    };
    for (const Case& c :
         {Case{"plain.png", 1, false}, Case{"plain.svg", 1, false}, Case{"plain.pdf", 1, false},
          Case{"large.png", 2, false}, Case{"shown.png", 1, true}, Case{"shown.svg", 1, true},
          Case{"shown.pdf", 1, true}, Case{"large.pdf", 2, true}}) {
        const QString path = out(QString::fromLatin1(c.file));
        SCOPED_TRACE(std::string(c.file) + (c.onDisplay ? " on a display" : " without a display"));
        QStringList arguments{QStringLiteral("--export"), path, data};
        if (c.scale != 1)
            arguments
                << QStringLiteral("--size")
                << QStringLiteral("%1x%2").arg(size.width() * c.scale).arg(size.height() * c.scale);
        const Result result = run(arguments, c.onDisplay);
        ASSERT_EQ(result.status, 0) << result.errors.toStdString();
        if (path.endsWith(QLatin1String(".svg"))) {
            EXPECT_EQ(QSvgRenderer(path).defaultSize(), size * c.scale) << "the SVG's own size";
        }
        const QImage image = test::picturePixels(path, size * c.scale);
        ASSERT_EQ(image.size(), size * c.scale);
        const test::ChartPictureShape picture = test::chartPictureShape(image);
        EXPECT_NEAR(test::shareOf(picture.series, image.size()), test::shareOf(window.series, size),
                    0.02);
        EXPECT_NEAR(picture.series.center().x(), window.series.center().x() * c.scale, 4 * c.scale);
        EXPECT_NEAR(picture.series.center().y(), window.series.center().y() * c.scale, 4 * c.scale);
        EXPECT_NEAR(picture.tickLabelHeight(), window.tickLabelHeight() * c.scale, c.scale)
            << "window: " << window.tickLabelHeight();
    }
}

TEST_F(ViewExport, EveryFileInItsColourAndTheSensorTimeOnRequest) {
    const QString first = writeRecording(QStringLiteral("first.csv"), 3000);
    const QString second = writeRecording(QStringLiteral("second.csv"), 2000, 500);
    ASSERT_EQ(
        run({QStringLiteral("--export"), out(QStringLiteral("index.png")), first, second}).status,
        0);
    ASSERT_EQ(run({QStringLiteral("--sensor-time"), QStringLiteral("--export"),
                   out(QStringLiteral("time.png")), first, second})
                  .status,
              0);
    const QImage index(out(QStringLiteral("index.png")));
    const QImage time(out(QStringLiteral("time.png")));
    EXPECT_GT(pixelsOf(index, 0x0000FF), 100);
    EXPECT_GT(pixelsOf(index, 0xD55E00), 100) << "the second file in vermilion";
    EXPECT_NE(index, time) << "--sensor-time made no difference";
}

TEST_F(ViewExport, AFileThatIsNotADataFileIsNamedAndNoPictureIsLeft) {
    const QString good = writeRecording(QStringLiteral("run.csv"), 100);
    const QString photo = out(QStringLiteral("photo.png"));
    std::ofstream(photo.toStdString(), std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8);
    const Result result = run({QStringLiteral("--export"), out(QStringLiteral("chart.png")), good,
                               photo, out(QStringLiteral("absent.csv"))});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.errors.contains(
        QStringLiteral("kiru-view: %1: line 1: not a data file: the line should begin with "
                       "\"Start time:\"")
            .arg(photo)))
        << result.errors.toStdString();
    EXPECT_TRUE(result.errors.contains(
        QStringLiteral("kiru-view: %1: no such file").arg(out(QStringLiteral("absent.csv")))))
        << result.errors.toStdString();
    EXPECT_FALSE(QFile::exists(out(QStringLiteral("chart.png"))));
}

// What is not a regular file is refused before it is opened: a FIFO would hold the export
// until a writer came, /dev/zero would be read for ever. The other files are still named.
TEST_F(ViewExport, WhatIsNotARegularFileIsRefusedAtOnce) {
    const QString good = writeRecording(QStringLiteral("run.csv"), 100);
    const QString fifo = out(QStringLiteral("pipe.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Should the program open it after all, a writer that comes and goes at the end frees
    // it, so that the test fails instead of hanging.
    struct FreeTheReader {
        QByteArray path;
        ~FreeTheReader() {
            const int writer = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
    } freeTheReader{QFile::encodeName(fifo)};
    const Result result = run({QStringLiteral("--export"), out(QStringLiteral("chart.png")), good,
                               fifo, QStringLiteral("/dev/zero")});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.errors.contains(
        QStringLiteral("kiru-view: %1: this is a named pipe (FIFO), not a regular file\n")
            .arg(fifo)))
        << result.errors.toStdString();
    EXPECT_TRUE(result.errors.contains(
        QStringLiteral("kiru-view: /dev/zero: this is a device, not a regular file\n")))
        << result.errors.toStdString();
    EXPECT_FALSE(QFile::exists(out(QStringLiteral("chart.png"))));
}

TEST_F(ViewExport, APictureThatCannotBeWrittenIsAnError) {
    const QString data = writeRecording(QStringLiteral("run.csv"), 100);
    const QString target = m_folder.filePath(QStringLiteral("no/such/folder/chart.png"));
    const Result result = run({QStringLiteral("--export"), target, data});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.errors.startsWith(QStringLiteral("kiru-view: ")))
        << result.errors.toStdString();
    EXPECT_TRUE(result.errors.contains(target)) << result.errors.toStdString();
}

TEST_F(ViewExport, WrongCommandLinesEndWithStatusTwo) {
    const QString data = writeRecording(QStringLiteral("run.csv"), 10);
    const QString png = out(QStringLiteral("chart.png"));
    const struct {
        QStringList arguments;
        const char* message;
    } cases[] = {
        {{QStringLiteral("--export"), out(QStringLiteral("chart.jpg")), data},
         "does not end in .png, .svg or .pdf"},
        {{QStringLiteral("--export"), png, QStringLiteral("--size"), QStringLiteral("640x"), data},
         "--size: \"640x\" is not WIDTHxHEIGHT"},
        {{QStringLiteral("--export"), png, QStringLiteral("--size"), QStringLiteral("20000x100"),
          data},
         "each side 16 to 16384 pixels"},
        {{QStringLiteral("--export"), png}, "--export needs at least one FILE"},
        {{QStringLiteral("--export"), png, QStringLiteral("--colour"), data}, "colour"},
        {{data, QStringLiteral("--export")}, "Missing value after '--export'"},
    };
    for (const auto& c : cases) {
        const Result result = run(c.arguments);
        const std::string what = c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.status, 2) << what << ": " << result.errors.toStdString();
        EXPECT_TRUE(result.errors.startsWith(QStringLiteral("kiru-view: "))) << what;
        EXPECT_TRUE(result.errors.contains(QString::fromUtf8(c.message)))
            << what << ": " << result.errors.toStdString();
        EXPECT_FALSE(QFile::exists(png)) << what;
    }
}

} // namespace
} // namespace kiru
