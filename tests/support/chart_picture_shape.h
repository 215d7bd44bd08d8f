// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// What a picture of a chart shows, measured from its pixels: where the blue series lies and
// the rows of text below it. For comparing pictures with the window they were made of.

#include <QImage>
#include <QRect>
#include <QString>
#include <vector>

namespace kiru::test {

struct ChartPictureShape {
    // The box the blue series fills: the plot inside its inner margin when the readings
    // reach every edge of the view.
    QRect series;
    // Below the plot and across it, each run of rows with dark ink, top down: the axis line
    // with its ticks, the tick labels, the axis' title (when there is one).
    std::vector<int> inkRunsBelow;
    // Left of the plot and along it, each run of columns with dark ink, right to left: the
    // axis line with its ticks, the tick labels, the axis' title (when there is one).
    std::vector<int> inkRunsLeft;

    int tickLabelHeight() const { return inkRunsBelow.size() > 1 ? inkRunsBelow[1] : 0; }
    bool hasXAxisTitle() const { return inkRunsBelow.size() > 2; }
    bool hasYAxisTitle() const { return inkRunsLeft.size() > 2; }
};

bool isBlueSeries(QColor c);
bool isDarkInk(QColor c);

ChartPictureShape chartPictureShape(const QImage& image);

// The share of the picture that `part` covers.
double shareOf(QRect part, QSize whole);

// A picture file as pixels: a PNG as it is, an SVG drawn by Qt's renderer at `size`, a PDF
// by poppler's pdftoppm at 96 dots per inch (empty when pdftoppm fails).
QImage picturePixels(const QString& path, QSize size);

} // namespace kiru::test
