// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "kiru_resources.h"

#include <QPainter>
#include <QSvgRenderer>
#include <mutex>
#include <stdexcept>

// The resources live in a static library, so they are registered explicitly before first use.
static void registerKiruResources() {
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(kiru_resources); });
}

namespace kiru {

namespace {

// The drawing at size (its own size times scale when empty), with ratio times as many pixels
// each way.
QImage render(const QString& path, QSize size, qreal ratio, qreal scale = 1.0) {
    registerKiruResources();
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        throw std::runtime_error("Cannot read the picture " + path.toStdString());
    }
    if (size.isEmpty()) {
        size = (QSizeF(renderer.defaultSize()) * scale).toSize().expandedTo(QSize(1, 1));
    }
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

QImage renderSvg(const QString& path, QSize size) {
    return render(path, size, 1.0);
}

QImage applicationIconImage() {
    return renderSvg(QStringLiteral(":/kiru/icon.svg"),
                     QSize(applicationIconSize, applicationIconSize));
}

QIcon applicationIcon() {
    return QIcon(QPixmap::fromImage(applicationIconImage()));
}

QPixmap helpPicture(HelpPicture picture, qreal devicePixelRatio, qreal scale) {
    const QString path = picture == HelpPicture::DeviceList
                             ? QStringLiteral(":/kiru/device_list.svg")
                             : QStringLiteral(":/kiru/run_dialog.svg");
    QPixmap pixmap = QPixmap::fromImage(render(path, {}, devicePixelRatio, scale));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace kiru
