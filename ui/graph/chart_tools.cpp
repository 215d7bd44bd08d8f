// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/chart_tools.h"

#include "ui/file_dialog/save_file_dialog.h"
#include "ui/graph/series_plottable.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRubberBand>
#include <QSvgGenerator>
#include <QWheelEvent>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kiru {

namespace {

constexpr double kZoomPerStep = 1.25;
// A right press and release this close together (in pixels, each way) is a click.
constexpr int kClickSlack = 2;

const QSize kImageSizes[] = {{1280, 720}, {1920, 1080}, {3840, 2160}};

SaveFileKind imageFile() {
    return {QStringLiteral("Save the chart as an image"),
            {{QStringLiteral("png"), QStringLiteral("PNG image")},
             {QStringLiteral("svg"), QStringLiteral("SVG image")},
             {QStringLiteral("pdf"), QStringLiteral("PDF document")}},
            QStringLiteral("chart.png")};
}

QString numberText(double value, int decimals) {
    if (std::isnan(value))
        return QStringLiteral("-");
    if (value == std::round(value) && std::abs(value) < 1e15)
        return QString::number(static_cast<long long>(value));
    return QString::number(value, 'f', decimals);
}

QString clock(double milliseconds) {
    return QString::fromStdString(clockText(milliseconds));
}

QLabel* overlayLabel(QWidget* parent, const QString& style) {
    auto* label = new QLabel(parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(style);
    label->hide();
    return label;
}

} // namespace

struct ChartTools::Private {
    struct Entry {
        SeriesPlottable* plottable;
        QString name;
        SensorTimeAt timeAt;
        mutable SensorTimeSteps steps;
    };

    Private(ChartTools* tools, QCustomPlot* chart);

    void setMode(ViewMode next);
    void requestReplot() { chart->replot(QCustomPlot::rpQueuedReplot); }
    void applyRanges();
    void updateOverlays();
    void updateReadout();
    ViewRanges automaticRanges() const;
    QRect plotRect() const { return chart->axisRect()->rect(); }

    void mousePress(QMouseEvent* event);
    void mouseMove(QMouseEvent* event);
    void mouseRelease(QMouseEvent* event);
    void panTo(const QPoint& position);
    void zoomTo(const QPoint& from, const QPoint& to);
    static bool zoomsIn(const QPoint& from, const QPoint& to) {
        return to.x() > from.x() && to.y() > from.y();
    }
    bool key(QKeyEvent* event);

    ChartTools* tools;
    QCustomPlot* chart;
    std::vector<Entry> series;
    std::function<ViewRanges()> automatic;
    QString xName = QStringLiteral("index");
    QString yName = QStringLiteral("distance");
    bool xIsTime = false;

    ViewMode mode = ViewMode::Automatic;
    double followWidth = 0.0;

    Qt::MouseButton dragButton = Qt::NoButton;
    QPoint dragStart;
    QCPRange dragStartX;
    QCPRange dragStartY;
    ViewMode modeAtPress = ViewMode::Automatic;
    bool draggedFar = false;

    std::optional<QPoint> cursor;
    std::optional<Readout> shownReadout;
    bool statisticsShown = false;

    QRubberBand* rubberBand;
    QPushButton* note;
    QLabel* readoutLabel;
    QLabel* readoutMark;
    QLabel* statisticsLabel;
    QMenu* menu = nullptr;
    SaveFileDialog imageDialog{imageFile()};
};

ChartTools::Private::Private(ChartTools* owner, QCustomPlot* plot) : tools(owner), chart(plot) {
    rubberBand = new QRubberBand(QRubberBand::Rectangle, chart);
    rubberBand->hide();
    note = new QPushButton(chart);
    note->setFlat(true);
    note->setCursor(Qt::PointingHandCursor);
    note->setFocusPolicy(Qt::NoFocus);
    note->setStyleSheet(QStringLiteral(
        "QPushButton { color: #555; background: rgba(255,255,255,200); border: 1px solid #ccc;"
        " border-radius: 3px; padding: 1px 6px; font-size: 11px; }"));
    note->hide();
    QObject::connect(note, &QPushButton::clicked, tools, [this] { tools->showAll(); });
    readoutLabel = overlayLabel(
        chart,
        QStringLiteral(
            "QLabel { background: rgba(255,255,230,230); border: 1px solid #888; padding: 2px 4px;"
            " font-size: 11px; }"));
    readoutMark = overlayLabel(
        chart,
        QStringLiteral(
            "QLabel { background: transparent; border: 2px solid #d00; border-radius: 4px; }"));
    readoutMark->setFixedSize(9, 9);
    statisticsLabel = overlayLabel(
        chart,
        QStringLiteral(
            "QLabel { background: rgba(255,255,255,230); border: 1px solid #888; padding: 3px 6px;"
            " font-family: monospace; font-size: 11px; }"));
}

void ChartTools::Private::setMode(ViewMode next) {
    if (next == mode)
        return;
    mode = next;
    emit tools->viewModeChanged(mode);
}

ViewRanges ChartTools::Private::automaticRanges() const {
    if (automatic)
        return automatic();
    SeriesBounds box;
    for (const Entry& entry : series) {
        if (entry.plottable->visible())
            box = united(box, entry.plottable->points().bounds());
    }
    return autoRange({box});
}

void ChartTools::Private::applyRanges() {
    if (mode == ViewMode::Automatic) {
        const ViewRanges ranges = automaticRanges();
        chart->xAxis->setRange(ranges.x.low, ranges.x.high);
        chart->yAxis->setRange(ranges.y.low, ranges.y.high);
        return;
    }
    if (mode != ViewMode::Following)
        return;
    // The newest stretch as wide as the view was, Y fitted to the points in it.
    double newest = -std::numeric_limits<double>::infinity();
    for (const Entry& entry : series) {
        const PointSeries& points = entry.plottable->points();
        if (!points.isEmpty())
            newest = std::max(newest, points.at(points.size() - 1).x);
    }
    if (!std::isfinite(newest))
        return;
    const double low = newest - followWidth;
    chart->xAxis->setRange(low, newest);
    ValueSpan span;
    for (const Entry& entry : series) {
        const PointSeries& points = entry.plottable->points();
        for (const PointRange& range : pointsWithXIn(points, low, newest))
            span.take(points.ySpan(range.first, range.last));
    }
    if (span.isEmpty())
        return;
    if (span.low == span.high)
        chart->yAxis->setRange(span.low - 1.0, span.high + 1.0);
    else
        chart->yAxis->setRange(span.low, span.high);
}

void ChartTools::Private::updateOverlays() {
    const QRect plot = plotRect();
    const bool showNote = mode != ViewMode::Automatic;
    if (showNote) {
        note->setText(mode == ViewMode::Following
                          ? QStringLiteral("following the newest — click to show all")
                          : QStringLiteral("zoomed — click to show all"));
        note->adjustSize();
        note->move(plot.right() - note->width() - 4, plot.top() + 4);
    }
    note->setVisible(showNote);
    if (statisticsShown) {
        statisticsLabel->setText(tools->statisticsText());
        statisticsLabel->adjustSize();
        statisticsLabel->move(plot.left() + 6, plot.top() + 6);
    }
    statisticsLabel->setVisible(statisticsShown);
    updateReadout();
}

void ChartTools::Private::updateReadout() {
    shownReadout.reset();
    if (cursor &&
        plotRect()
            .adjusted(-kPlotInnerMargin, -kPlotInnerMargin, kPlotInnerMargin, kPlotInnerMargin)
            .contains(*cursor))
        shownReadout = tools->readoutAt(*cursor);
    if (!shownReadout) {
        readoutLabel->hide();
        readoutMark->hide();
        return;
    }
    const QPoint at(static_cast<int>(std::lround(chart->xAxis->coordToPixel(shownReadout->x))),
                    static_cast<int>(std::lround(chart->yAxis->coordToPixel(shownReadout->y))));
    readoutMark->move(at - QPoint(4, 4));
    readoutMark->show();
    readoutLabel->setText(tools->readoutText(*shownReadout));
    readoutLabel->adjustSize();
    // Beside the point, turned inwards near the right and top edges.
    QPoint place = at + QPoint(12, -readoutLabel->height() - 8);
    if (place.x() + readoutLabel->width() > chart->width())
        place.setX(at.x() - readoutLabel->width() - 12);
    if (place.y() < 0)
        place.setY(at.y() + 12);
    readoutLabel->move(place);
    readoutLabel->show();
    readoutLabel->raise();
}

void ChartTools::Private::mousePress(QMouseEvent* event) {
    if (dragButton != Qt::NoButton)
        return;
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return;
    dragButton = event->button();
    dragStart = event->position().toPoint();
    dragStartX = chart->xAxis->range();
    dragStartY = chart->yAxis->range();
    modeAtPress = mode;
    draggedFar = false;
}

void ChartTools::Private::mouseMove(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    cursor = position;
    const QPoint moved = position - dragStart;
    if (std::abs(moved.x()) > kClickSlack || std::abs(moved.y()) > kClickSlack)
        draggedFar = true;
    if (dragButton == Qt::RightButton) {
        panTo(position);
    } else if (dragButton == Qt::LeftButton) {
        if (zoomsIn(dragStart, position)) {
            rubberBand->setGeometry(QRect(dragStart, position));
            rubberBand->show();
        } else {
            rubberBand->hide();
        }
    } else {
        updateReadout();
    }
}

void ChartTools::Private::mouseRelease(QMouseEvent* event) {
    if (event->button() != dragButton)
        return;
    const QPoint position = event->position().toPoint();
    const QPoint moved = position - dragStart;
    if (std::abs(moved.x()) > kClickSlack || std::abs(moved.y()) > kClickSlack)
        draggedFar = true;
    dragButton = Qt::NoButton;
    rubberBand->hide();
    if (event->button() == Qt::RightButton) {
        if (!draggedFar) {
            // A right click: the view goes back to where it was, and the menu opens.
            chart->xAxis->setRange(dragStartX);
            chart->yAxis->setRange(dragStartY);
            setMode(modeAtPress);
            requestReplot();
            tools->contextMenu()->popup(chart->mapToGlobal(position));
            return;
        }
        panTo(position);
    } else if (zoomsIn(dragStart, position)) {
        zoomTo(dragStart, position);
    } else {
        setMode(ViewMode::Automatic);
    }
    requestReplot();
}

void ChartTools::Private::panTo(const QPoint& position) {
    const QRect plot = plotRect();
    if (plot.width() <= 0 || plot.height() <= 0 || position == dragStart)
        return;
    const double dx =
        (dragStart.x() - position.x()) * dragStartX.size() / static_cast<double>(plot.width());
    const double dy =
        (position.y() - dragStart.y()) * dragStartY.size() / static_cast<double>(plot.height());
    setMode(ViewMode::User);
    chart->xAxis->setRange(dragStartX.lower + dx, dragStartX.upper + dx);
    chart->yAxis->setRange(dragStartY.lower + dy, dragStartY.upper + dy);
    requestReplot();
}

void ChartTools::Private::zoomTo(const QPoint& from, const QPoint& to) {
    const double left = chart->xAxis->pixelToCoord(from.x());
    const double right = chart->xAxis->pixelToCoord(to.x());
    const double top = chart->yAxis->pixelToCoord(from.y());
    const double bottom = chart->yAxis->pixelToCoord(to.y());
    setMode(ViewMode::User);
    chart->xAxis->setRange(left, right);
    chart->yAxis->setRange(bottom, top);
}

bool ChartTools::Private::key(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Home:
        case Qt::Key_Escape:
            tools->showAll();
            return true;
        case Qt::Key_F:
            tools->setFollowing(mode != ViewMode::Following);
            return true;
        default:
            return false;
        }
    }
    if (modifiers == Qt::ControlModifier && event->key() == Qt::Key_S) {
        tools->saveImageInteractively();
        return true;
    }
    if (modifiers == Qt::ControlModifier && event->key() == Qt::Key_C) {
        tools->copyImage();
        return true;
    }
    return false;
}

ChartTools::ChartTools(QCustomPlot* chart)
    : QObject(chart), d(std::make_unique<Private>(this, chart)) {
    chart->setMouseTracking(true);
    chart->setFocusPolicy(Qt::StrongFocus);
    chart->installEventFilter(this);
    connect(chart, &QCustomPlot::beforeReplot, this, [this] { d->applyRanges(); });
    connect(chart, &QCustomPlot::afterReplot, this, [this] { d->updateOverlays(); });
}

ChartTools::~ChartTools() = default;

void ChartTools::addSeries(SeriesPlottable* series, const QString& name, SensorTimeAt timeAt) {
    d->series.push_back({series, name, std::move(timeAt), {}});
}

void ChartTools::setSensorTimes(std::size_t series, SensorTimeAt timeAt) {
    if (series < d->series.size()) {
        d->series[series].timeAt = std::move(timeAt);
        d->series[series].steps = SensorTimeSteps{};
    }
}

void ChartTools::removeSeries(SeriesPlottable* series) {
    const auto entry =
        std::find_if(d->series.begin(), d->series.end(),
                     [series](const Private::Entry& e) { return e.plottable == series; });
    if (entry == d->series.end())
        return;
    d->series.erase(entry);
    d->shownReadout.reset(); // its index may name another series now
    d->updateOverlays();
    d->requestReplot();
}

void ChartTools::setAutomaticRange(std::function<ViewRanges()> automatic) {
    d->automatic = std::move(automatic);
}

void ChartTools::setAxisNames(const QString& xName, const QString& yName, bool xIsTime) {
    d->xName = xName;
    d->yName = yName;
    d->xIsTime = xIsTime;
}

ChartTools::ViewMode ChartTools::viewMode() const {
    return d->mode;
}

void ChartTools::showAll() {
    d->setMode(ViewMode::Automatic);
    d->applyRanges(); // at once, not only at the next repaint
    d->requestReplot();
}

void ChartTools::setFollowing(bool on) {
    if (on) {
        d->followWidth = d->chart->xAxis->range().size();
        d->setMode(ViewMode::Following);
    } else if (d->mode == ViewMode::Following) {
        d->setMode(ViewMode::User);
    }
    d->requestReplot();
}

void ChartTools::zoomAt(QPointF at, double steps, Qt::Orientations axes) {
    const double factor = std::pow(kZoomPerStep, -steps);
    const auto zoom = [&](QCPAxis* axis, double pixel) {
        const double centre = axis->pixelToCoord(pixel);
        const QCPRange range = axis->range();
        axis->setRange(centre + (range.lower - centre) * factor,
                       centre + (range.upper - centre) * factor);
    };
    if (axes & Qt::Horizontal)
        zoom(d->chart->xAxis, at.x());
    if (axes & Qt::Vertical)
        zoom(d->chart->yAxis, at.y());
    d->setMode(ViewMode::User);
    d->requestReplot();
}

std::optional<ChartTools::Readout> ChartTools::readoutAt(QPointF at) const {
    const QCPAxis* xAxis = d->chart->xAxis;
    const QCPAxis* yAxis = d->chart->yAxis;
    const double x = xAxis->pixelToCoord(at.x());
    const double y = yAxis->pixelToCoord(at.y());
    const double xUnit = std::abs(xAxis->pixelToCoord(at.x() + 1.0) - x);
    const double yUnit = std::abs(yAxis->pixelToCoord(at.y() + 1.0) - y);
    std::optional<Readout> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t s = 0; s < d->series.size(); ++s) {
        const Private::Entry& entry = d->series[s];
        if (!entry.plottable->visible())
            continue;
        const PointSeries& points = entry.plottable->points();
        const std::optional<std::size_t> nearest = nearestPoint(points, x, y, xUnit, yUnit);
        if (!nearest)
            continue;
        const SeriesPoint& p = points.at(*nearest);
        const double dx = (p.x - x) / xUnit;
        const double dy = (p.y - y) / yUnit;
        const double distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            const double time =
                entry.timeAt ? entry.timeAt(*nearest) : std::numeric_limits<double>::quiet_NaN();
            best = Readout{s, *nearest, p.x, p.y, time};
        }
    }
    return best;
}

std::optional<ChartTools::Readout> ChartTools::readout() const {
    return d->shownReadout;
}

QString ChartTools::readoutText(const Readout& readout) const {
    QString text;
    if (d->series.size() > 1 && !d->series[readout.series].name.isEmpty())
        text += d->series[readout.series].name + QStringLiteral("\n");
    if (d->xIsTime)
        text += QStringLiteral("reading %1").arg(readout.point + 1);
    else
        text += QStringLiteral("%1 %2").arg(d->xName, numberText(readout.x, 2));
    text += QStringLiteral("   %1 %2").arg(d->yName, numberText(readout.y, 2));
    if (!std::isnan(readout.time))
        text += QStringLiteral("   time %1").arg(clock(readout.time));
    return text;
}

std::vector<SeriesStatistics> ChartTools::statisticsInView() const {
    const QCPRange x = d->chart->xAxis->range();
    std::vector<SeriesStatistics> all;
    for (const Private::Entry& entry : d->series) {
        const PointSeries& points = entry.plottable->points();
        if (entry.timeAt)
            entry.steps.update(points, entry.timeAt);
        all.push_back(statisticsOf(points, pointsWithXIn(points, x.lower, x.upper), entry.timeAt,
                                   entry.timeAt ? &entry.steps : nullptr));
    }
    return all;
}

QString ChartTools::statisticsText() const {
    const std::vector<SeriesStatistics> all = statisticsInView();
    QStringList lines;
    for (std::size_t s = 0; s < all.size(); ++s) {
        if (!d->series[s].plottable->visible())
            continue;
        const SeriesStatistics& st = all[s];
        if (all.size() > 1)
            lines << (d->series[s].name.isEmpty() ? QStringLiteral("series %1").arg(s + 1)
                                                  : d->series[s].name);
        lines << QStringLiteral("points in view  %1").arg(st.count);
        if (st.count == 0)
            continue;
        lines << QStringLiteral("min %1   max %2")
                     .arg(numberText(st.minimum, 2), numberText(st.maximum, 2));
        lines << QStringLiteral("mean %1   std dev %2")
                     .arg(QString::number(st.mean, 'f', 2),
                          QString::number(st.standardDeviation, 'f', 2));
        if (!st.hasTimes)
            continue;
        lines << QStringLiteral("sensor time %1 .. %2  (span %3)")
                     .arg(clock(st.firstTime), clock(st.lastTime),
                          clock(st.lastTime - st.firstTime));
        if (st.medianStep > 0.0) {
            QString gaps =
                QStringLiteral("median step %1 ms, gaps > %2 ms: %3")
                    .arg(numberText(st.medianStep, 1), numberText(3.0 * st.medianStep, 1))
                    .arg(st.gaps.count);
            if (st.gaps.count > 0)
                gaps += QStringLiteral(" (largest %1 ms)").arg(numberText(st.gaps.largest, 1));
            lines << gaps;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

void ChartTools::setStatisticsShown(bool shown) {
    d->statisticsShown = shown;
    d->updateOverlays();
    d->requestReplot();
}

bool ChartTools::isStatisticsShown() const {
    return d->statisticsShown;
}

bool ChartTools::isNoteShown() const {
    return !d->note->isHidden();
}

QString ChartTools::saveImage(const QString& path, QSize size) const {
    QCustomPlot* chart = d->chart;
    if (size.isEmpty())
        size = chart->size();
    const QString suffix = QFileInfo(path).suffix().toLower();
    bool written = false;
    if (suffix == QLatin1String("png")) {
        written = chart->savePng(path, size.width(), size.height(), 1.0, -1);
    } else if (suffix == QLatin1String("pdf")) {
        written = chart->savePdf(path, size.width(), size.height());
    } else if (suffix == QLatin1String("svg")) {
        QSvgGenerator generator;
        generator.setFileName(path);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setTitle(QStringLiteral("KIRU chart"));
        QCPPainter painter;
        if (painter.begin(&generator)) {
            chart->toPainter(&painter, size.width(), size.height());
            written = painter.end();
        }
        written = written && QFileInfo(path).size() > 0;
    } else {
        return QStringLiteral("\"%1\" is no PNG, SVG or PDF file name.").arg(path);
    }
    if (!written)
        return QStringLiteral("Could not write the image to \"%1\".").arg(path);
    return {};
}

void ChartTools::copyImage(QSize size) const {
    if (size.isEmpty())
        size = d->chart->size();
    QApplication::clipboard()->setPixmap(d->chart->toPixmap(size.width(), size.height()));
}

void ChartTools::saveImageInteractively(QSize size) {
    const std::optional<QString> path = d->imageDialog.ask(d->chart);
    if (!path)
        return;
    const QString error = saveImage(*path, size);
    if (!error.isEmpty()) {
        QMessageBox::warning(d->chart, QStringLiteral("Save image"), error);
        return;
    }
    d->imageDialog.remember(*path); // proposed again only once it was written
}

QMenu* ChartTools::contextMenu() {
    if (!d->menu)
        d->menu = new QMenu(d->chart);
    QMenu* menu = d->menu;
    menu->clear();
    const auto add = [&](QMenu* into, const QString& text, const QKeySequence& keys,
                         std::function<void()> act) {
        QAction* action = into->addAction(text);
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
            action->setShortcutVisibleInContextMenu(true);
        }
        connect(action, &QAction::triggered, this, [act = std::move(act)] { act(); });
        return action;
    };
    add(menu, QStringLiteral("Show all"), QKeySequence(Qt::Key_Home), [this] {
        showAll();
    })->setEnabled(d->mode != ViewMode::Automatic);
    QAction* follow =
        add(menu, QStringLiteral("Follow the newest readings"), QKeySequence(Qt::Key_F),
            [this] { setFollowing(d->mode != ViewMode::Following); });
    follow->setCheckable(true);
    follow->setChecked(d->mode == ViewMode::Following);
    QAction* statistics = add(menu, QStringLiteral("Statistics of the view"), {},
                              [this] { setStatisticsShown(!d->statisticsShown); });
    statistics->setCheckable(true);
    statistics->setChecked(d->statisticsShown);
    menu->addSeparator();
    add(menu, QStringLiteral("Save image..."), QKeySequence(Qt::CTRL | Qt::Key_S),
        [this] { saveImageInteractively(); });
    QMenu* sized = menu->addMenu(QStringLiteral("Save image at size"));
    for (const QSize& size : kImageSizes)
        add(sized, QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()), {},
            [this, size] { saveImageInteractively(size); });
    add(menu, QStringLiteral("Copy image"), QKeySequence(Qt::CTRL | Qt::Key_C),
        [this] { copyImage(); });
    return menu;
}

bool ChartTools::eventFilter(QObject* watched, QEvent* event) {
    if (watched != d->chart)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        d->mousePress(static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseMove:
        d->mouseMove(static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseButtonRelease:
        d->mouseRelease(static_cast<QMouseEvent*>(event));
        break;
    case QEvent::Leave:
        d->cursor.reset();
        d->updateReadout();
        break;
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Some platforms turn a Shift+wheel into a horizontal wheel.
        const QPoint angle = wheel->angleDelta();
        const double steps = (angle.y() != 0 ? angle.y() : angle.x()) / 120.0;
        if (steps == 0.0)
            return true;
        Qt::Orientations axes = Qt::Horizontal | Qt::Vertical;
        if (wheel->modifiers() & Qt::ControlModifier)
            axes = Qt::Vertical;
        else if (wheel->modifiers() & Qt::ShiftModifier)
            axes = Qt::Horizontal;
        zoomAt(wheel->position(), steps, axes);
        return true;
    }
    case QEvent::KeyPress:
        return d->key(static_cast<QKeyEvent*>(event));
    default:
        break;
    }
    return false;
}

} // namespace kiru
