// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The program's pictures and the icon file made for Windows builds.

#include "resources/icon_file.h"
#include "resources/kiru_resources.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <stdexcept>

namespace kiru {
namespace {

bool isGolden(QRgb pixel) {
    return qAlpha(pixel) > 200 && qRed(pixel) > 180 && qGreen(pixel) > 120 && qBlue(pixel) < 110;
}

TEST(ApplicationIcon, IsA128SquareWithAlphaShowingGoldOnDarkGrey) {
    const QImage icon = applicationIconImage();
    ASSERT_EQ(icon.size(), QSize(128, 128));
    EXPECT_TRUE(icon.hasAlphaChannel());
    // Rounded corners are transparent; the square itself is dark grey and opaque.
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    const QRgb inside = icon.pixel(64, 20);
    EXPECT_EQ(qAlpha(inside), 255);
    EXPECT_LT(qGray(inside), 80);
    int golden = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            golden += isGolden(icon.pixel(x, y)) ? 1 : 0;
        }
    }
    EXPECT_GT(golden, 500); // the cloud outline and the arcs
    EXPECT_FALSE(applicationIcon().isNull());
}

TEST(HelpPictures, HaveTheirOwnSizes) {
    EXPECT_EQ(helpPicture(HelpPicture::DeviceList).size(), QSize(1170, 688));
    EXPECT_EQ(helpPicture(HelpPicture::RunDialog).size(), QSize(634, 319));
}

// On a scaled screen (125 %, 150 %, 200 %) a picture keeps its size in the window's units and
// is drawn afresh with the screen's pixels, not stretched from the small one.
TEST(HelpPictures, AreDrawnSharpForScaledScreens) {
    for (const qreal ratio : {1.25, 1.5, 2.0}) {
        const QPixmap picture = helpPicture(HelpPicture::RunDialog, ratio);
        const QSize pixels = (QSizeF(634, 319) * ratio).toSize();
        EXPECT_EQ(picture.size(), pixels) << ratio;
        EXPECT_EQ(picture.devicePixelRatio(), ratio);
        EXPECT_EQ(picture.deviceIndependentSize().toSize(), QSize(634, 319)) << ratio;
        const QImage stretched =
            helpPicture(HelpPicture::RunDialog)
                .toImage()
                .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_ARGB32);
        EXPECT_NE(picture.toImage().convertToFormat(QImage::Format_ARGB32), stretched) << ratio;
    }
}

TEST(RenderSvg, ThrowsForAMissingOrBrokenFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile broken(dir.filePath(QStringLiteral("broken.svg")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<svg");
    broken.close();
    EXPECT_THROW(renderSvg(dir.filePath(QStringLiteral("missing.svg"))), std::runtime_error);
    EXPECT_THROW(renderSvg(broken.fileName()), std::runtime_error);
}

quint16 le16(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}
quint32 le32(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// Checks the .ico structure and returns the image stored in its one entry.
QImage checkIconFile(const QByteArray& file, int storedWidth) {
    EXPECT_GE(file.size(), 22);
    if (file.size() < 22) {
        return {};
    }
    EXPECT_EQ(le16(file, 0), 0); // reserved
    EXPECT_EQ(le16(file, 2), 1); // icon
    EXPECT_EQ(le16(file, 4), 1); // one entry
    EXPECT_EQ(static_cast<quint8>(file[6]), storedWidth);
    EXPECT_EQ(le16(file, 10), 1);  // planes
    EXPECT_EQ(le16(file, 12), 32); // bits per pixel
    EXPECT_EQ(le32(file, 14), static_cast<quint32>(file.size() - 22));
    EXPECT_EQ(le32(file, 18), 22u);
    QByteArray payload = file.mid(22);
    QBuffer buffer(&payload);
    QImageReader reader(&buffer, "PNG");
    return reader.read();
}

TEST(IconFile, HoldsOnePngEntryWithTheImage) {
    struct Case {
        const char* name;
        int size;
        int storedWidth;
    };
    for (const Case& c : {Case{"Icon", 128, 128}, Case{"Largest", 256, 0}, Case{"Small", 16, 16}}) {
        SCOPED_TRACE(c.name);
        QImage image(c.size, c.size, QImage::Format_ARGB32);
        image.fill(qRgba(10, 20, 30, 40));
        const QImage stored = checkIconFile(iconFileFromImage(image), c.storedWidth);
        EXPECT_EQ(stored.size(), image.size());
        EXPECT_EQ(stored.pixel(0, 0), image.pixel(0, 0));
    }
    EXPECT_THROW(iconFileFromImage(QImage()), std::invalid_argument);
    EXPECT_THROW(iconFileFromImage(QImage(257, 16, QImage::Format_ARGB32)), std::invalid_argument);
}

TEST(IconTool, WritesThePngAndTheIcoOfTheApplicationIcon) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath(QStringLiteral("icon.png"));
    const QString ico = dir.filePath(QStringLiteral("icon.ico"));
    for (const QString& out : {png, ico}) {
        QProcess tool;
        tool.start(QStringLiteral(KIRU_ICON_TOOL), {QStringLiteral(KIRU_ICON_SVG), out});
        ASSERT_TRUE(tool.waitForFinished(30000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }
    const QImage rendered(png);
    EXPECT_EQ(rendered.convertToFormat(QImage::Format_ARGB32),
              applicationIconImage().convertToFormat(QImage::Format_ARGB32));
    QFile icoFile(ico);
    ASSERT_TRUE(icoFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(checkIconFile(icoFile.readAll(), 128).size(), QSize(128, 128));

    QProcess bad;
    bad.start(QStringLiteral(KIRU_ICON_TOOL),
              {dir.filePath(QStringLiteral("missing.svg")), dir.filePath(QStringLiteral("x.png"))});
    ASSERT_TRUE(bad.waitForFinished(30000));
    EXPECT_NE(bad.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.png"))));
}

} // namespace
} // namespace kiru
