// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The program's pictures: the application icon and the help window's two pictures, all
// drawn as SVG and rendered here at their own pixel size.

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace kiru {

enum class HelpPicture {
    DeviceList, // the device list with the ports branch open, 1170 x 688
    RunDialog,  // the run box with devmgmt.msc typed, 634 x 319
};

// The edge length of the application icon in pixels.
inline constexpr int applicationIconSize = 128;

// The application icon as a 128 x 128 image with alpha.
QImage applicationIconImage();

// The application icon for windows; every window of the program uses it.
QIcon applicationIcon();

// A help picture at its own size, neither scaled nor cut, drawn for a screen with the given
// device pixel ratio: at 150 % scaling it holds 1.5 times the pixels each way and keeps its
// size in the window's units, so that it stays sharp instead of being stretched. A scale
// below 1 draws it that much smaller (for a window cut down to fit a small screen).
QPixmap helpPicture(HelpPicture picture, qreal devicePixelRatio = 1.0, qreal scale = 1.0);

// Renders an SVG file (a resource path or a file name) into a transparent ARGB image of the
// given size; an empty size means the drawing's own size. Throws std::runtime_error when the
// file is missing or is no valid SVG.
QImage renderSvg(const QString& path, QSize size = {});

} // namespace kiru
