// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "icon_file.h"

#include <QBuffer>
#include <QtEndian>
#include <stdexcept>

namespace kiru {

namespace {

// Builds a Windows .ico file in memory: the image is first encoded as PNG into a byte buffer, then
// a 6-byte header and one 16-byte directory entry are written with little-endian helpers, and the
// PNG bytes are appended after them.
void appendLittleEndian16(QByteArray& bytes, quint16 value) {
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

void appendLittleEndian32(QByteArray& bytes, quint32 value) {
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

} // namespace

QByteArray iconFileFromImage(const QImage& image) {
    if (image.isNull() || image.width() > 256 || image.height() > 256) {
        throw std::invalid_argument("An icon image must be between 1 x 1 and 256 x 256 pixels");
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Converting to ARGB32 gives the PNG an alpha channel, which matches the 32 bits per pixel
    // declared in the entry.
    if (!image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG")) {
        throw std::runtime_error("Cannot encode the icon image as PNG");
    }

    constexpr quint32 headerSize = 6;
    constexpr quint32 entrySize = 16;
    QByteArray file;
    appendLittleEndian16(file, 0); // reserved
    appendLittleEndian16(file, 1); // type: icon
    appendLittleEndian16(file, 1); // one image
    // Width and height 256 are stored as 0.
    file.append(static_cast<char>(image.width() == 256 ? 0 : image.width()));
    file.append(static_cast<char>(image.height() == 256 ? 0 : image.height()));
    file.append('\0');              // no palette
    file.append('\0');              // reserved
    appendLittleEndian16(file, 1);  // colour planes
    appendLittleEndian16(file, 32); // bits per pixel
    // The entry's size field must equal the PNG's byte count so that a reader can find where the
    // image ends.
    appendLittleEndian32(file, static_cast<quint32>(png.size()));
    // The image follows the header and the single entry, so its offset is 6 + 16 = 22.
    appendLittleEndian32(file, headerSize + entrySize);
    file.append(png);
    return file;
}

} // namespace kiru
