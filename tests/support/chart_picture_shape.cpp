// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "tests/support/chart_picture_shape.h"

#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>

#include <algorithm>

namespace kiru::test {

bool isBlueSeries(QColor c) {
    return c.blue() - c.red() > 100 && c.blue() - c.green() > 100;
}

bool isDarkInk(QColor c) {
    return c.red() < 110 && c.green() < 110 && c.blue() < 110;
}

ChartPictureShape chartPictureShape(const QImage& image) {
    ChartPictureShape shape;
    int left = image.width();
    int right = -1;
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (isBlueSeries(image.pixelColor(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return shape;
    shape.series = QRect(QPoint(left, top), QPoint(right, bottom));
    int run = 0;
    for (int y = bottom + 1; y < image.height(); ++y) {
        bool ink = false;
        for (int x = left; x <= right && !ink; ++x)
            ink = isDarkInk(image.pixelColor(x, y));
        if (ink) {
            ++run;
        } else if (run > 0) {
            shape.inkRunsBelow.push_back(run);
            run = 0;
        }
    }
    if (run > 0)
        shape.inkRunsBelow.push_back(run);
    // Columns: the digits of a label stand a pixel or two apart, so a run ends only at
    // three white columns.
    run = 0;
    int white = 0;
    for (int x = left - 1; x >= 0; --x) {
        bool ink = false;
        for (int y = top; y <= bottom && !ink; ++y)
            ink = isDarkInk(image.pixelColor(x, y));
        if (ink) {
            run += white + 1;
            white = 0;
        } else if (run > 0 && ++white == 3) {
            shape.inkRunsLeft.push_back(run);
            run = 0;
            white = 0;
        }
    }
    if (run > 0)
        shape.inkRunsLeft.push_back(run);
    return shape;
}

double shareOf(QRect part, QSize whole) {
    return part.width() * static_cast<double>(part.height()) /
           (whole.width() * static_cast<double>(whole.height()));
}

QImage picturePixels(const QString& path, QSize size) {
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer svg(path);
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        svg.render(&painter);
        return image;
    }
    if (path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        const QString prefix = path + QStringLiteral(".page");
        const int status =
            QProcess::execute(QStringLiteral("pdftoppm"),
                              {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                               QStringLiteral("-singlefile"), path, prefix});
        return status == 0 ? QImage(prefix + QStringLiteral(".png")) : QImage();
    }
    return QImage(path);
}

} // namespace kiru::test
