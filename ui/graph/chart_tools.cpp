// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/chart_tools.h"

#include "core/file_system.h"
#include "ui/file_dialog/save_file_dialog.h"
#include "ui/graph/series_plottable.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPageSize>
#include <QPdfWriter>
#include <QPushButton>
#include <QRubberBand>
#include <QSaveFile>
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
            QStringLiteral("chart.png"),
            {QStringLiteral("Include statistics and readout")}};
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

QLabel* overlayLabel(QWidget* parent, const QString& name, const QString& style) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(style);
    label->hide();
    return label;
}

// The keys of the chart: Home, Esc, F, Ctrl+S, Ctrl+C.
enum class ChartKey { None, ShowAll, Follow, Save, Copy };

ChartKey chartKeyOf(const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
        switch (event.key()) {
        case Qt::Key_Home:
        case Qt::Key_Escape:
            return ChartKey::ShowAll;
        case Qt::Key_F:
            return ChartKey::Follow;
        default:
            return ChartKey::None;
        }
    }
    if (modifiers == Qt::ControlModifier && event.key() == Qt::Key_S)
        return ChartKey::Save;
    if (modifiers == Qt::ControlModifier && event.key() == Qt::Key_C)
        return ChartKey::Copy;
    return ChartKey::None;
}

// Where the readout's box goes beside the point `at`: up and to the right, else turned
// inwards near the edges of `area`; never over `avoid` (the note), even where that means
// leaving the area.
QPoint readoutPlace(QPoint at, QSize box, QSize area, QRect avoid) {
    const int left = at.x() - box.width() - 12;
    const int right = at.x() + 12;
    const int above = at.y() - box.height() - 8;
    const int below = at.y() + 12;
    const QPoint candidates[] = {{right, above}, {left, above}, {right, below}, {left, below}};
    const QRect inside(QPoint(0, 0), area);
    for (const bool mustFit : {true, false}) {
        for (const QPoint& place : candidates) {
            const QRect rect(place, box);
            if ((!mustFit || inside.contains(rect)) && !rect.intersects(avoid))
                return place;
        }
    }
    // Every place beside the point touches the note: below the note instead.
    return {std::clamp(right, 0, std::max(0, area.width() - box.width())), avoid.bottom() + 5};
}

constexpr int kStatisticsMargin = 6;

// The statistics box in a corner of the plot, below the note when it shares a corner.
QPoint statisticsPlace(Qt::Corner corner, QRect plot, QSize box, QRect note) {
    const bool leftSide = corner == Qt::TopLeftCorner || corner == Qt::BottomLeftCorner;
    const bool top = corner == Qt::TopLeftCorner || corner == Qt::TopRightCorner;
    QPoint place(leftSide ? plot.left() + kStatisticsMargin
                          : plot.right() + 1 - kStatisticsMargin - box.width(),
                 top ? plot.top() + kStatisticsMargin
                     : plot.bottom() + 1 - kStatisticsMargin - box.height());
    if (note.isValid() && QRect(place, box).intersects(note))
        place.setY(top ? note.bottom() + 1 + kStatisticsMargin
                       : note.top() - kStatisticsMargin - box.height());
    return place;
}

// The picture's layout: the chart's own size scaled by the factor that fits the picture
// (the smaller of the two), so that one side is the chart's and the other is at least as
// long; the scale maps it onto the picture's pixels exactly.
struct PictureLayout {
    QSize logical;
    QSize pixels;
    double scaleX = 1.0;
    double scaleY = 1.0;
};

PictureLayout pictureLayout(QSize chart, QSize wanted) {
    PictureLayout layout;
    layout.pixels = wanted.isEmpty() ? chart : wanted;
    if (chart.isEmpty() || layout.pixels == chart) {
        layout.logical = layout.pixels;
        return layout;
    }
    const double factor = std::min(layout.pixels.width() / static_cast<double>(chart.width()),
                                   layout.pixels.height() / static_cast<double>(chart.height()));
    layout.logical =
        QSize(std::max(1, static_cast<int>(std::lround(layout.pixels.width() / factor))),
              std::max(1, static_cast<int>(std::lround(layout.pixels.height() / factor))));
    layout.scaleX = layout.pixels.width() / static_cast<double>(layout.logical.width());
    layout.scaleY = layout.pixels.height() / static_cast<double>(layout.logical.height());
    return layout;
}

} // namespace

struct ChartTools::Private {
    struct Entry {
        SeriesPlottable* plottable;
        QString name;
        SensorTimeAt timeAt;
        mutable SensorTimeSteps steps;
        std::function<std::size_t()> firstReading;
        std::function<double(std::size_t)> readingNumber;

        std::size_t readingsFrom() const { return firstReading ? firstReading() : 0; }
        // The readings (not the points in front of them) whose x lies in [low, high].
        std::vector<PointRange> readingsWithXIn(double low, double high) const {
            return pointsFrom(pointsWithXIn(plottable->points(), low, high), readingsFrom());
        }
    };

    // Sees the keys of every window of the program, to hand the chart's keys to the chart
    // while the pointer is over it.
    class KeyRouter : public QObject {
    public:
        explicit KeyRouter(Private* tools) : QObject(tools->tools), d(tools) {}
        bool eventFilter(QObject* watched, QEvent* event) override;

    private:
        Private* d;
    };

    Private(ChartTools* tools, QCustomPlot* chart);

    void setMode(ViewMode next);
    void requestReplot() { chart->replot(QCustomPlot::rpQueuedReplot); }
    void applyRanges();
    void updateOverlays();
    void updateReadout();
    QRect noteRect() const { return note->isHidden() ? QRect() : note->geometry(); }
    bool statisticsEvent(QEvent* event);
    bool pointerOverChart() const;
    void act(ChartKey key);
    // Draws the picture of `layout` with an active painter; the painter's own modes decide
    // cosmetic pens and caching, scaledLines the series' lines.
    void paintPicture(QCPPainter& painter, const PictureLayout& layout, bool overlays,
                      bool scaledLines) const;
    void paintOverlays(QPainter& painter, QSize area) const;
    QByteArray pictureBytes(const QString& suffix, QSize size, bool overlays) const;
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
    KeyRouter* keyRouter;
    QCustomPlot* chart;
    std::vector<Entry> series;
    std::function<ViewRanges()> automatic;
    QString xName = QStringLiteral("reading");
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
    // A left click that activates the chart's window is no gesture: its press comes while
    // the window is inactive or, where the window system activates the window first, as
    // the first press after the activation with the pointer still where it was then.
    bool activationPending = false;
    QPoint cursorAtActivation;

    std::optional<QPoint> cursor;
    std::optional<Readout> shownReadout;
    bool statisticsShown = false;
    Qt::Corner statisticsCorner = Qt::TopLeftCorner;
    std::optional<QPoint> statisticsGrip; // where the box is held while dragged
    bool picturesIncludeOverlays = false;

    QRubberBand* rubberBand;
    QPushButton* note;
    QLabel* readoutLabel;
    QLabel* readoutMark;
    QLabel* statisticsLabel;
    QMenu* menu = nullptr;
    SaveFileDialog imageDialog{imageFile()};
};

ChartTools::Private::Private(ChartTools* owner, QCustomPlot* plot)
    : tools(owner), keyRouter(new KeyRouter(this)), chart(plot) {
    rubberBand = new QRubberBand(QRubberBand::Rectangle, chart);
    rubberBand->hide();
    note = new QPushButton(chart);
    note->setObjectName(QStringLiteral("zoomNote"));
    note->setFlat(true);
    note->setCursor(Qt::PointingHandCursor);
    note->setFocusPolicy(Qt::NoFocus);
    note->setStyleSheet(QStringLiteral(
        "QPushButton { color: #555; background: rgba(255,255,255,200); border: 1px solid #ccc;"
        " border-radius: 3px; padding: 1px 6px; font-size: 11px; }"));
    note->hide();
    QObject::connect(note, &QPushButton::clicked, tools, [this] { tools->showAll(); });
    readoutLabel = overlayLabel(
        chart, QStringLiteral("readout"),
        QStringLiteral(
            "QLabel { background: rgba(255,255,230,230); border: 1px solid #888; padding: 2px 4px;"
            " font-size: 11px; }"));
    readoutMark = overlayLabel(
        chart, QStringLiteral("readoutMark"),
        QStringLiteral(
            "QLabel { background: transparent; border: 2px solid #d00; border-radius: 4px; }"));
    readoutMark->setFixedSize(9, 9);
    // Translucent, so that the curve shows through; it takes the mouse to be dragged.
    statisticsLabel = overlayLabel(
        chart, QStringLiteral("statisticsBox"),
        QStringLiteral(
            "QLabel { background: rgba(255,255,255,150); border: 1px solid #888; padding: 3px 6px;"
            " font-family: monospace; font-size: 11px; }"));
    statisticsLabel->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    statisticsLabel->setCursor(Qt::OpenHandCursor);
    statisticsLabel->setToolTip(QStringLiteral("Drag to another corner"));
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
    // The newest stretch as wide as the view was, Y fitted to the readings shown in it:
    // the points in front of the readings (a start point at 0) would stretch Y to them.
    double newest = -std::numeric_limits<double>::infinity();
    for (const Entry& entry : series) {
        const PointSeries& points = entry.plottable->points();
        if (entry.plottable->visible() && !points.isEmpty())
            newest = std::max(newest, points.at(points.size() - 1).x);
    }
    if (!std::isfinite(newest))
        return;
    const double low = newest - followWidth;
    chart->xAxis->setRange(low, newest);
    ValueSpan span;
    for (const Entry& entry : series) {
        if (!entry.plottable->visible())
            continue;
        const PointSeries& points = entry.plottable->points();
        for (const PointRange& range : entry.readingsWithXIn(low, newest))
            span.take(points.ySpan(range.first, range.last));
    }
    if (span.isEmpty())
        return; // no reading in the stretch yet: Y stays as it is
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
        if (!statisticsGrip)
            statisticsLabel->move(
                statisticsPlace(statisticsCorner, plot, statisticsLabel->size(), noteRect()));
    }
    statisticsLabel->setVisible(statisticsShown);
    updateReadout();
}

bool ChartTools::Private::statisticsEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        statisticsGrip = mouse->position().toPoint();
        statisticsLabel->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseMove: {
        if (!statisticsGrip)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint topLeft =
            chart->mapFromGlobal(mouse->globalPosition().toPoint()) - *statisticsGrip;
        const QSize room = chart->size() - statisticsLabel->size();
        statisticsLabel->move(std::clamp(topLeft.x(), 0, std::max(0, room.width())),
                              std::clamp(topLeft.y(), 0, std::max(0, room.height())));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!statisticsGrip || mouse->button() != Qt::LeftButton)
            return false;
        statisticsGrip.reset();
        statisticsLabel->setCursor(Qt::OpenHandCursor);
        // The corner nearest to where the box was dropped.
        const QPoint centre = statisticsLabel->geometry().center();
        const QPoint middle = plotRect().center();
        const bool leftSide = centre.x() < middle.x();
        const bool top = centre.y() < middle.y();
        statisticsCorner = top ? (leftSide ? Qt::TopLeftCorner : Qt::TopRightCorner)
                               : (leftSide ? Qt::BottomLeftCorner : Qt::BottomRightCorner);
        updateOverlays();
        return true;
    }
    default:
        return false;
    }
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
    readoutLabel->move(readoutPlace(at, readoutLabel->size(), chart->size(), noteRect()));
    readoutLabel->show();
    readoutLabel->raise();
}

void ChartTools::Private::mousePress(QMouseEvent* event) {
    if (dragButton != Qt::NoButton)
        return;
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return;
    const bool activating = !chart->isActiveWindow() || activationPending;
    activationPending = false;
    if (event->button() == Qt::LeftButton && activating)
        return; // the click that activates the window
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
    const QPoint sinceActivation = position - cursorAtActivation;
    if (std::abs(sinceActivation.x()) > kClickSlack || std::abs(sinceActivation.y()) > kClickSlack)
        activationPending = false;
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
    const ChartKey key = chartKeyOf(*event);
    if (key == ChartKey::None)
        return false;
    act(key);
    return true;
}

void ChartTools::Private::act(ChartKey key) {
    switch (key) {
    case ChartKey::ShowAll:
        tools->showAll();
        break;
    case ChartKey::Follow:
        tools->setFollowing(mode != ViewMode::Following);
        break;
    case ChartKey::Save:
        tools->saveImageInteractively();
        break;
    case ChartKey::Copy:
        tools->copyImage({}, picturesIncludeOverlays);
        break;
    case ChartKey::None:
        break;
    }
}

// The pointer has moved over the chart and not left it since (over the note or the
// statistics box it is still over the chart).
bool ChartTools::Private::pointerOverChart() const {
    return chart->isVisible() && chart->underMouse() && cursor.has_value();
}

// While the pointer is over the chart, its keys are the chart's, whichever window has the
// keyboard focus (the always-on-top control panel, typically): the shortcut that another
// window would take for them is overridden, and the key goes to the chart. A dialog or a
// menu that is open keeps its keys.
bool ChartTools::Private::KeyRouter::eventFilter(QObject*, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const ChartKey key = chartKeyOf(*keyEvent);
    if (key == ChartKey::None || !d->pointerOverChart() || QApplication::activeModalWidget() ||
        QApplication::activePopupWidget())
        return false;
    keyEvent->accept();
    if (type == QEvent::KeyPress)
        d->act(key);
    return true;
}

ChartTools::ChartTools(QCustomPlot* chart)
    : QObject(chart), d(std::make_unique<Private>(this, chart)) {
    chart->setMouseTracking(true);
    chart->setFocusPolicy(Qt::StrongFocus);
    chart->installEventFilter(this);
    d->statisticsLabel->installEventFilter(this);
    qApp->installEventFilter(d->keyRouter);
    connect(chart, &QCustomPlot::beforeReplot, this, [this] { d->applyRanges(); });
    connect(chart, &QCustomPlot::afterReplot, this, [this] { d->updateOverlays(); });
}

ChartTools::~ChartTools() = default;

void ChartTools::addSeries(SeriesPlottable* series, const QString& name, SensorTimeAt timeAt) {
    d->series.push_back({series, name, std::move(timeAt), {}, {}, {}});
}

void ChartTools::setReadings(std::size_t series, std::function<std::size_t()> firstReading,
                             std::function<double(std::size_t point)> readingNumber) {
    if (series < d->series.size()) {
        d->series[series].firstReading = std::move(firstReading);
        d->series[series].readingNumber = std::move(readingNumber);
    }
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
        const std::optional<std::size_t> nearest =
            nearestPoint(points, x, y, xUnit, yUnit, entry.readingsFrom());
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
            const double number = entry.readingNumber ? entry.readingNumber(*nearest)
                                                      : static_cast<double>(*nearest + 1);
            best = Readout{s, *nearest, number, p.x, p.y, time};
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
    text += QStringLiteral("%1 %2").arg(d->xIsTime ? QStringLiteral("reading") : d->xName,
                                        numberText(readout.reading, 2));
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
        all.push_back(statisticsOf(points, entry.readingsWithXIn(x.lower, x.upper), entry.timeAt,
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
        lines << QStringLiteral("readings in view  %1").arg(st.count);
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

Qt::Corner ChartTools::statisticsCorner() const {
    return d->statisticsCorner;
}

void ChartTools::setStatisticsCorner(Qt::Corner corner) {
    d->statisticsCorner = corner;
    d->updateOverlays();
}

void ChartTools::Private::paintPicture(QCPPainter& painter, const PictureLayout& layout,
                                       bool overlays, bool scaledLines) const {
    painter.scale(layout.scaleX, layout.scaleY);
    for (const Entry& entry : series)
        entry.plottable->setLineScaled(scaledLines);
    chart->toPainter(&painter, layout.logical.width(), layout.logical.height());
    for (const Entry& entry : series)
        entry.plottable->setLineScaled(false);
    // The chart's layout is the picture's until it is laid out again below.
    if (overlays)
        paintOverlays(painter, layout.logical);
    for (const auto phase :
         {QCPLayoutElement::upPreparation, QCPLayoutElement::upMargins, QCPLayoutElement::upLayout})
        chart->plotLayout()->update(phase);
}

// The statistics box and the readout where the window shows them, in the chart's present
// layout (the picture's while it is drawn); the note is no part of a picture.
void ChartTools::Private::paintOverlays(QPainter& painter, QSize area) const {
    const QWidget::RenderFlags flags = QWidget::DrawChildren; // keeps the boxes translucent
    if (statisticsShown) {
        statisticsLabel->render(
            &painter, statisticsPlace(statisticsCorner, plotRect(), statisticsLabel->size(), {}),
            QRegion(), flags);
    }
    if (shownReadout) {
        const QPoint at(static_cast<int>(std::lround(chart->xAxis->coordToPixel(shownReadout->x))),
                        static_cast<int>(std::lround(chart->yAxis->coordToPixel(shownReadout->y))));
        readoutMark->render(&painter, at - QPoint(4, 4), QRegion(), flags);
        readoutLabel->render(&painter, readoutPlace(at, readoutLabel->size(), area, {}), QRegion(),
                             flags);
    }
}

QImage ChartTools::picture(QSize size, bool includeOverlays) const {
    const PictureLayout layout = pictureLayout(d->chart->size(), size);
    QImage image(layout.pixels, QImage::Format_ARGB32_Premultiplied);
    // The chart's dots per inch, so that fonts given in points come out as in the window.
    const int dotsPerMeterX = static_cast<int>(std::lround(d->chart->logicalDpiX() / 0.0254));
    const int dotsPerMeterY = static_cast<int>(std::lround(d->chart->logicalDpiY() / 0.0254));
    image.setDotsPerMeterX(dotsPerMeterX);
    image.setDotsPerMeterY(dotsPerMeterY);
    image.fill(Qt::white);
    QCPPainter painter(&image);
    painter.setMode(QCPPainter::pmNoCaching);
    // Lines grow with a picture larger than the window; a smaller one keeps them one pixel.
    const bool larger = layout.scaleX > 1.0 || layout.scaleY > 1.0;
    painter.setMode(QCPPainter::pmNonCosmetic, larger);
    d->paintPicture(painter, layout, includeOverlays, larger);
    painter.end();
    return image;
}

QByteArray ChartTools::Private::pictureBytes(const QString& suffix, QSize size,
                                             bool overlays) const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const PictureLayout layout = pictureLayout(chart->size(), size);
    const int dotsPerInch = chart->logicalDpiY();
    if (suffix == QLatin1String("png")) {
        if (!tools->picture(size, overlays).save(&buffer, "PNG"))
            return {};
        return bytes;
    }
    QCPPainter painter;
    std::unique_ptr<QSvgGenerator> svg;
    std::unique_ptr<QPdfWriter> pdf;
    PictureLayout drawn = layout;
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
        // A page of the picture's layout at 96 dots per inch: the window's look on paper,
        // whatever the picture's pixels.
        pdf = std::make_unique<QPdfWriter>(&buffer);
        pdf->setResolution(dotsPerInch);
        pdf->setTitle(QStringLiteral("KIRU chart"));
        pdf->setCreator(QStringLiteral("KIRU station"));
        const double points = 72.0 / 96.0;
        pdf->setPageSize(
            QPageSize(QSizeF(layout.logical.width() * points, layout.logical.height() * points),
                      QPageSize::Point, QString(), QPageSize::ExactMatch));
        pdf->setPageMargins(QMarginsF(0, 0, 0, 0));
        drawn.scaleX = drawn.scaleY = dotsPerInch / 96.0;
        if (!painter.begin(pdf.get()))
            return {};
    }
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    painter.setMode(QCPPainter::pmNonCosmetic); // lines scale with the picture
    paintPicture(painter, drawn, overlays, true);
    if (!painter.end())
        return {};
    return bytes;
}

QString ChartTools::saveImage(const QString& path, QSize size, bool includeOverlays) const {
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
    const QByteArray bytes = d->pictureBytes(suffix, size, includeOverlays);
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

void ChartTools::copyImage(QSize size, bool includeOverlays) const {
    QApplication::clipboard()->setImage(picture(size, includeOverlays));
}

void ChartTools::saveImageInteractively(QSize size) {
    const std::optional<QString> path = d->imageDialog.ask(d->chart);
    if (!path)
        return;
    // The dialog's check box; copying follows the last choice made there.
    const bool includeOverlays = d->imageDialog.optionChecked(0);
    d->picturesIncludeOverlays = includeOverlays;
    const QString error = saveImage(*path, size, includeOverlays);
    if (!error.isEmpty()) {
        QMessageBox::warning(d->chart, QStringLiteral("Save image"), error);
        return;
    }
    d->imageDialog.remember(*path); // proposed again only once it was written
}

void ChartTools::setPicturesIncludeOverlays(bool on) {
    d->picturesIncludeOverlays = on;
}

bool ChartTools::picturesIncludeOverlays() const {
    return d->picturesIncludeOverlays;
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
        [this] { copyImage({}, d->picturesIncludeOverlays); });
    QMenu* copySized = menu->addMenu(QStringLiteral("Copy image at size"));
    for (const QSize& size : kImageSizes)
        add(copySized, QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()), {},
            [this, size] { copyImage(size, d->picturesIncludeOverlays); });
    QAction* overlays = add(menu, QStringLiteral("Include statistics and readout"), {},
                            [this] { d->picturesIncludeOverlays = !d->picturesIncludeOverlays; });
    overlays->setCheckable(true);
    overlays->setChecked(d->picturesIncludeOverlays);
    return menu;
}

bool ChartTools::eventFilter(QObject* watched, QEvent* event) {
    if (watched == d->statisticsLabel)
        return d->statisticsEvent(event);
    if (watched != d->chart)
        return false;
    switch (event->type()) {
    case QEvent::WindowActivate:
        d->activationPending = true;
        d->cursorAtActivation = d->cursor.value_or(d->chart->mapFromGlobal(QCursor::pos()));
        break;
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
