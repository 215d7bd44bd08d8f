// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The Windows icon file format (.ico) holding one PNG-compressed image.

#include <QByteArray>
#include <QImage>

namespace kiru {

// An .ico file with the image as its single PNG-compressed entry (32-bit colour with alpha).
// Throws std::invalid_argument for an empty image or one larger than 256 x 256.
QByteArray iconFileFromImage(const QImage& image);

} // namespace kiru
