// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/chart_picture.h"

#include "core/file_system.h"
#include "ui/graph/chart_context.h"
#include "ui/graph/chart_keys.h"
#include "ui/graph/chart_speed.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSvgGenerator>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kiru {

QSize ChartPicture::referenceLayout() {
    return {1200, 800};
}

ChartPicture::Layout ChartPicture::layoutFor(QSize chart, QSize wanted) {
    Layout layout;
    if (wanted.isEmpty() || chart.isEmpty()) {
        layout.pixels = layout.logical = wanted.isEmpty() ? chart : wanted;
        return layout;
    }
    layout.pixels = wanted;
    const QSize reference = referenceLayout();
    const double factor =
        std::min(layout.pixels.width() / static_cast<double>(reference.width()),
                 layout.pixels.height() / static_cast<double>(reference.height()));
    layout.logical =
        QSize(std::max(1, static_cast<int>(std::lround(layout.pixels.width() / factor))),
              std::max(1, static_cast<int>(std::lround(layout.pixels.height() / factor))));
    layout.scaleX = layout.pixels.width() / static_cast<double>(layout.logical.width());
    layout.scaleY = layout.pixels.height() / static_cast<double>(layout.logical.height());
    return layout;
}

namespace {

const QSize kImageSizes[] = {{1280, 720}, {1920, 1080}, {3840, 2160}};

SaveFileKind imageFile() {
    return {QStringLiteral("Save the chart as an image"),
            {{QStringLiteral("png"), QStringLiteral("PNG image")},
             {QStringLiteral("svg"), QStringLiteral("SVG image")},
             {QStringLiteral("pdf"), QStringLiteral("PDF document")}},
            QStringLiteral("chart.png")};
}

} // namespace

ChartPicture::ChartPicture(const ChartContext& context,
                           std::function<void(QPainter& painter, QSize area)> paintOverlays)
    : m_context(context), m_paintOverlays(std::move(paintOverlays)), m_dialog(imageFile()) {}

void ChartPicture::paint(QCPPainter& painter, const Layout& layout, bool overlays,
                         bool scaledLines) const {
    painter.scale(layout.scaleX, layout.scaleY);
    for (const ChartSeries& entry : m_context.series)
        entry.plottable->setLineScaled(scaledLines);
    if (m_context.speed != nullptr)
        m_context.speed->setLinesScaled(scaledLines);
    // A picture names its axes, also where the window leaves them bare.
    QCPAxis* xAxis = m_context.chart->xAxis;
    QCPAxis* yAxis = m_context.chart->yAxis;
    const QString xLabel = xAxis->label();
    const QString yLabel = yAxis->label();
    if (xLabel.isEmpty())
        xAxis->setLabel(m_context.xTitle);
    if (yLabel.isEmpty())
        yAxis->setLabel(m_context.yTitle);
    m_context.chart->toPainter(&painter, layout.logical.width(), layout.logical.height());
    xAxis->setLabel(xLabel);
    yAxis->setLabel(yLabel);
    for (const ChartSeries& entry : m_context.series)
        entry.plottable->setLineScaled(false);
    if (m_context.speed != nullptr)
        m_context.speed->setLinesScaled(false);
    // The chart's layout is the picture's until it is laid out again below.
    if (overlays)
        m_paintOverlays(painter, layout.logical);
    for (const auto phase :
         {QCPLayoutElement::upPreparation, QCPLayoutElement::upMargins, QCPLayoutElement::upLayout})
        m_context.chart->plotLayout()->update(phase);
}

QImage ChartPicture::picture(QSize size, bool includeOverlays) const {
    const Layout layout = layoutFor(m_context.chart->size(), size);
    QImage image(layout.pixels, QImage::Format_ARGB32_Premultiplied);
    // The chart's dots per inch, so that fonts given in points come out as in the window.
    const int dotsPerMeterX =
        static_cast<int>(std::lround(m_context.chart->logicalDpiX() / 0.0254));
    const int dotsPerMeterY =
        static_cast<int>(std::lround(m_context.chart->logicalDpiY() / 0.0254));
    image.setDotsPerMeterX(dotsPerMeterX);
    image.setDotsPerMeterY(dotsPerMeterY);
    image.fill(Qt::white);
    QCPPainter painter(&image);
    painter.setMode(QCPPainter::pmNoCaching);
    // Lines grow with a picture larger than the window; a smaller one keeps them one pixel.
    const bool larger = layout.scaleX > 1.0 || layout.scaleY > 1.0;
    painter.setMode(QCPPainter::pmNonCosmetic, larger);
    paint(painter, layout, includeOverlays, larger);
    painter.end();
    return image;
}

QByteArray ChartPicture::encoded(const QString& suffix, QSize size, bool overlays) const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const Layout layout = layoutFor(m_context.chart->size(), size);
    const int dotsPerInch = m_context.chart->logicalDpiY();
    if (suffix == QLatin1String("png")) {
        if (!picture(size, overlays).save(&buffer, "PNG"))
            return {};
        return bytes;
    }
    QCPPainter painter;
    std::unique_ptr<QSvgGenerator> svg;
    std::unique_ptr<QPdfWriter> pdf;
    Layout drawn = layout;
    if (suffix == QLatin1String("svg")) {
        svg = std::make_unique<QSvgGenerator>();
        svg->setOutputDevice(&buffer);
        svg->setSize(layout.pixels);
        svg->setViewBox(QRect(QPoint(0, 0), layout.pixels));
        svg->setResolution(dotsPerInch); // fonts in points as in the window
        svg->setTitle(QStringLiteral("KIRU chart"));
        if (!painter.begin(svg.get()))
            return {};
    } else {
        // A page of the picture's size at 96 dots per inch, the layout scaled onto it.
        pdf = std::make_unique<QPdfWriter>(&buffer);
        pdf->setResolution(dotsPerInch);
        pdf->setTitle(QStringLiteral("KIRU chart"));
        pdf->setCreator(QStringLiteral("KIRU station"));
        const double points = 72.0 / 96.0;
        pdf->setPageSize(
            QPageSize(QSizeF(layout.pixels.width() * points, layout.pixels.height() * points),
                      QPageSize::Point, QString(), QPageSize::ExactMatch));
        pdf->setPageMargins(QMarginsF(0, 0, 0, 0));
        drawn.scaleX = layout.scaleX * dotsPerInch / 96.0;
        drawn.scaleY = layout.scaleY * dotsPerInch / 96.0;
        if (!painter.begin(pdf.get()))
            return {};
    }
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    painter.setMode(QCPPainter::pmNonCosmetic); // lines scale with the picture
    paint(painter, drawn, overlays, true);
    if (!painter.end())
        return {};
    if (svg) {
        // The generator gives the size in millimetres, which renderers read at 90 or 96
        // dots per inch: in pixels, the picture is the size asked everywhere.
        static const QRegularExpression size(
            QStringLiteral("<svg width=\"[0-9.]+mm\" height=\"[0-9.]+mm\""));
        const QString head = QString::fromUtf8(bytes.left(512));
        const QRegularExpressionMatch match = size.match(head);
        if (match.hasMatch()) {
            const QByteArray pixels = QStringLiteral("<svg width=\"%1\" height=\"%2\"")
                                          .arg(layout.pixels.width())
                                          .arg(layout.pixels.height())
                                          .toUtf8();
            bytes.replace(match.capturedStart(), match.capturedLength(), pixels);
        }
    }
    return bytes;
}

QString ChartPicture::save(const QString& path, QSize size, bool includeOverlays) const {
    // Written to, a name that Windows takes for a device ("NUL.png", "COM7.pdf") keeps nothing.
    if (const std::string refusal = file_system::deviceNameRefusal(path.toStdString());
        !refusal.empty())
        return QString::fromStdString(refusal) + QLatin1Char('.');
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg") &&
        suffix != QLatin1String("pdf"))
        return QStringLiteral("\"%1\" is no PNG, SVG or PDF file name.")
            .arg(QDir::toNativeSeparators(path));
    const auto failed = [&](const QString& reason) {
        return QStringLiteral("Could not write the image to \"%1\": %2.")
            .arg(QDir::toNativeSeparators(path), reason);
    };
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (folder.exists() && !folder.isDir())
        return failed(QStringLiteral("\"%1\" is a file, not a folder")
                          .arg(QDir::toNativeSeparators(folder.filePath())));
    if (!folder.exists())
        return failed(QStringLiteral("the folder \"%1\" does not exist")
                          .arg(QDir::toNativeSeparators(folder.filePath())));
    const QByteArray bytes = encoded(suffix, size, includeOverlays);
    if (bytes.isEmpty())
        return failed(QStringLiteral("the picture could not be drawn"));
    // Written beside the target and renamed over it when complete: a failed save leaves an
    // existing file as it was.
    QSaveFile file(path);
    // Unbuffered: the failing write itself reports why (a full disk, say).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed(file.errorString());
    // A short write is followed by another, which fails with the reason (a full disk).
    for (qint64 written = 0; written < bytes.size();) {
        const qint64 step = file.write(bytes.constData() + written, bytes.size() - written);
        if (step <= 0)
            return failed(file.errorString());
        written += step;
    }
    if (!file.commit())
        return failed(file.errorString());
    return {};
}

void ChartPicture::copy(QSize size, bool includeOverlays) const {
    QApplication::clipboard()->setImage(picture(size, includeOverlays));
}

void ChartPicture::saveInteractively(QSize size) {
    const std::optional<QString> path = m_dialog.ask(m_context.chart);
    if (!path)
        return;
    // The context menu's "Include statistics and readout", for saving as for copying.
    const QString error = save(*path, size, m_includeOverlays);
    if (!error.isEmpty()) {
        // The next save proposes the same name, to try again.
        QMessageBox::warning(m_context.chart, QStringLiteral("Save image"), error);
        return;
    }
    m_dialog.remember(*path); // its folder is proposed to every save dialog from now on
}

void ChartPicture::addKeys(ChartKeys& keys) {
    keys.add(Qt::Key_S, Qt::ControlModifier, [this] { saveInteractively({}); });
    keys.add(Qt::Key_C, Qt::ControlModifier, [this] { copy({}, m_includeOverlays); });
}

void ChartPicture::addMenuActions(QMenu* menu) {
    addChartAction(menu, QStringLiteral("Save image..."), QKeySequence(Qt::CTRL | Qt::Key_S),
                   [this] { saveInteractively({}); });
    QMenu* sized = menu->addMenu(QStringLiteral("Save image at size"));
    for (const QSize& size : kImageSizes)
        addChartAction(sized, QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()), {},
                       [this, size] { saveInteractively(size); });
    addChartAction(menu, QStringLiteral("Copy image"), QKeySequence(Qt::CTRL | Qt::Key_C),
                   [this] { copy({}, m_includeOverlays); });
    QMenu* copySized = menu->addMenu(QStringLiteral("Copy image at size"));
    for (const QSize& size : kImageSizes)
        addChartAction(copySized, QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()),
                       {}, [this, size] { copy(size, m_includeOverlays); });
    QAction* overlays = addChartAction(menu, QStringLiteral("Include statistics and readout"), {},
                                       [this] { m_includeOverlays = !m_includeOverlays; });
    overlays->setCheckable(true);
    overlays->setChecked(m_includeOverlays);
}

} // namespace kiru
