// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// kiru-view --export: the chart of data files written to a picture file without a window
// on the screen, for reports and scripts.

#include "tools/view/recording_series.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>

namespace kiru {

struct PictureExport {
    QString output; // .png, .svg or .pdf
    QStringList files;
    QSize size = defaultSize();
    XAxis axis = XAxis::Index;

    static QSize defaultSize() { return {1200, 800}; }
};

// The size given as WIDTHxHEIGHT ("1600x900"), each side 16 to 16384 pixels; nothing
// for any other text.
std::optional<QSize> parsePictureSize(const QString& text);

// Whether the name ends in a suffix the export can write (.png, .svg, .pdf, any case).
bool isPictureFileName(const QString& name);

// Reads every file and writes the picture the window would show of them: its chart laid out
// as 1200 x 800 at 96 dots per inch, widened to the picture's shape and scaled to its size
// (ChartTools::picture); the window is never shown, so its own size plays no part. A file that is
// not a data file, or a picture that cannot be written, is told on `errors` as
// "kiru-view: ..." and no picture is left; returns 0 on success, 1 otherwise. Needs a
// QApplication (the offscreen platform will do).
int exportPicture(const PictureExport& request, std::FILE* errors);

} // namespace kiru
