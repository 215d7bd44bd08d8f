// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The chart as a picture: a PNG, SVG or PDF file, or the clipboard, at the chart's size or
// another, looking like the window (at a chosen size, the window's chart laid out as 1200 x
// 800 and scaled), its axes named, with or without the overlays (the statistics box and the
// readout).

#include "ui/file_dialog/save_file_dialog.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

class QCPPainter;
class QMenu;
class QPainter;

namespace kiru {

class ChartKeys;
struct ChartContext;

class ChartPicture {
public:
    // `paintOverlays` draws the overlays in the chart's present layout, inside the area.
    ChartPicture(const ChartContext& context,
                 std::function<void(QPainter& painter, QSize area)> paintOverlays);

    QImage picture(QSize size, bool includeOverlays) const;
    QString save(const QString& path, QSize size, bool includeOverlays) const;
    void copy(QSize size, bool includeOverlays) const;
    void saveInteractively(QSize size);
    void setIncludeOverlays(bool on) { m_includeOverlays = on; }
    bool includeOverlays() const { return m_includeOverlays; }

    // Ctrl+S and Ctrl+C.
    void addKeys(ChartKeys& keys);
    // Saving and copying, also at the usual sizes, and whether the overlays are taken in.
    void addMenuActions(QMenu* menu);

    // The layout of a picture of a chosen size: referenceLayout() (1200 x 800 at the
    // chart's dots per inch, kiru-view's export size) widened or heightened to the
    // picture's shape, and scaled onto it; fonts, ticks and lines keep their share of the
    // picture whatever the window's size. A picture without a size is the chart as shown.
    static QSize referenceLayout();

private:
    // The picture's layout: for a chosen size, the reference layout scaled by the factor
    // that fits the picture (the smaller of the two), so that one side is the reference's
    // and the other is at least as long; the scale maps it onto the picture's pixels
    // exactly. Without a size, the chart's own.
    struct Layout {
        QSize logical;
        QSize pixels;
        double scaleX = 1.0;
        double scaleY = 1.0;
    };
    static Layout layoutFor(QSize chart, QSize wanted);
    // Draws the picture of `layout` with an active painter; the painter's own modes decide
    // cosmetic pens and caching, scaledLines the series' lines.
    void paint(QCPPainter& painter, const Layout& layout, bool overlays, bool scaledLines) const;
    // The picture as the bytes of a PNG, SVG or PDF file; empty when it could not be drawn.
    QByteArray encoded(const QString& suffix, QSize size, bool overlays) const;

    const ChartContext& m_context;
    std::function<void(QPainter&, QSize)> m_paintOverlays;
    bool m_includeOverlays = false;
    SaveFileDialog m_dialog;
};

} // namespace kiru
