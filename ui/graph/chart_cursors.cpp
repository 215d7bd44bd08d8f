// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/chart_cursors.h"

#include "ui/graph/chart_context.h"
#include "ui/graph/chart_keys.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kiru {

namespace {

constexpr int kLineWidth = 15; // the widget of a line: what the mouse can take hold of
constexpr int kLetterHeight = 15;
constexpr int kBoxMargin = 6;

QColor cursorColor(ChartCursors::Cursor cursor) {
    return cursor == ChartCursors::Cursor::A ? QColor(0x00, 0x80, 0x3a) : QColor(0xc0, 0x40, 0x00);
}

QString letterOf(ChartCursors::Cursor cursor) {
    return cursor == ChartCursors::Cursor::A ? QStringLiteral("A") : QStringLiteral("B");
}

// The tab of a cursor's line: its letter on its colour.
void drawTab(QPainter& painter, QRect tab, ChartCursors::Cursor cursor) {
    painter.fillRect(tab, cursorColor(cursor));
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(tab, Qt::AlignCenter, letterOf(cursor));
}

// A cursor's line from top to bottom of `area`, at its horizontal centre, with its letter
// on a tab of its colour at the top; the tab from `tabPicture` where given.
void drawLine(QPainter& painter, QRect area, ChartCursors::Cursor cursor,
              const QPixmap* tabPicture = nullptr) {
    const int x = area.left() + area.width() / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(cursorColor(cursor), 1));
    painter.drawLine(QPoint(x, area.top() + kLetterHeight), QPoint(x, area.bottom()));
    const QRect tab(x - 6, area.top(), 13, kLetterHeight);
    if (tabPicture != nullptr)
        painter.drawPixmap(tab.topLeft(), *tabPicture);
    else
        drawTab(painter, tab, cursor);
    painter.restore();
}

// The line's widget over the chart: it draws the line and takes the mouse to drag it.
class CursorLine : public QWidget {
public:
    CursorLine(QWidget* parent, ChartCursors::Cursor cursor) : QWidget(parent), m_cursor(cursor) {
        setObjectName(cursor == ChartCursors::Cursor::A ? QStringLiteral("cursorA")
                                                        : QStringLiteral("cursorB"));
        setCursor(Qt::SizeHorCursor);
        setMouseTracking(true); // the pointer over the line is still over the chart
        setToolTip(QStringLiteral("Cursor %1: drag it along the readings").arg(letterOf(cursor)));
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The chart repaints the line with itself at every replot: the tab's letter is laid
        // out once.
        const qreal ratio = devicePixelRatioF();
        if (m_tab.isNull() || m_tab.devicePixelRatio() != ratio) {
            m_tab = QPixmap(QSize(13, kLetterHeight) * ratio);
            m_tab.setDevicePixelRatio(ratio);
            QPainter tab(&m_tab);
            tab.setFont(font());
            drawTab(tab, QRect(0, 0, 13, kLetterHeight), m_cursor);
        }
        QPainter painter(this);
        drawLine(painter, rect(), m_cursor, &m_tab);
    }

private:
    ChartCursors::Cursor m_cursor;
    QPixmap m_tab;
};

// Whether the pixel column x lies in the plot (the axis' upper end maps onto its right
// edge, one past the last column).
bool inPlot(double x, QRect plot) {
    return x >= plot.left() - 0.5 && x <= plot.left() + plot.width() + 0.5;
}

QString number(double value, int decimals) {
    return chartNumberText(value, decimals);
}

} // namespace

ChartCursors::ChartCursors(ChartContext& context, std::function<void()> changed)
    : m_context(context),
      m_changed(std::move(changed)), m_lines{new CursorLine(context.chart, Cursor::A),
                                             new CursorLine(context.chart, Cursor::B)},
      // Translucent like the statistics box; it takes the mouse to be dragged.
      m_box(chartOverlayLabel(
          context.chart, QStringLiteral("differenceBox"),
          QStringLiteral("QLabel { background: rgba(255,255,255,150); border: 1px solid #888;"
                         " padding: 3px 6px; font-family: monospace; font-size: 11px; }"))) {
    for (QWidget* line : m_lines) {
        line->installEventFilter(this);
        line->lower(); // under the note, the readout and the boxes
    }
    m_box->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_box->setCursor(Qt::OpenHandCursor);
    m_box->setToolTip(QStringLiteral("Drag to another corner"));
    m_box->installEventFilter(this);
}

ChartCursors::~ChartCursors() = default;

bool ChartCursors::hasRows(std::size_t series) const {
    return series < m_context.series.size() && m_context.series[series].rows;
}

bool ChartCursors::isReading(const Placed& placed) const {
    if (placed.series >= m_context.series.size())
        return false;
    const ChartSeries& entry = m_context.series[placed.series];
    const PointSeries& points = entry.plottable->points();
    return points.generation() == placed.generation && placed.point < points.size() &&
           placed.point >= entry.readingsFrom() && entry.rowOf(placed.point) < entry.rows().size();
}

std::optional<std::size_t> ChartCursors::nearestByX(std::size_t series, double x) const {
    const ChartSeries& entry = m_context.series[series];
    const QCPAxis* xAxis = m_context.chart->xAxis;
    const double xUnit = std::abs(xAxis->pixelToCoord(1.0) - xAxis->pixelToCoord(0.0));
    // An infinite unit on Y: only x counts.
    return nearestPoint(entry.plottable->points(), x, 0.0, xUnit > 0.0 ? xUnit : 1.0,
                        std::numeric_limits<double>::infinity(), entry.readingsFrom());
}

bool ChartCursors::placeAt(Cursor cursor, QPointF at) {
    // Over the speed plot: the reading whose speed is nearest.
    if (m_context.speedShown()) {
        const auto reading = m_context.speed->readingAt(at);
        if (reading && hasRows(reading->first) && (!m_chosen || *m_chosen == reading->first))
            return place(cursor, reading->first, reading->second);
    }
    const auto [x, y, xUnit, yUnit] = m_context.positionAt(at);
    // The chosen series, else the nearest reading of any shown series with rows.
    std::optional<std::pair<std::size_t, std::size_t>> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t s = 0; s < m_context.series.size(); ++s) {
        const ChartSeries& entry = m_context.series[s];
        if (!hasRows(s) || (m_chosen && *m_chosen != s) ||
            (!m_chosen && !entry.plottable->visible()))
            continue;
        const PointSeries& points = entry.plottable->points();
        const std::optional<std::size_t> nearest =
            nearestPoint(points, x, y, xUnit, yUnit, entry.readingsFrom());
        if (!nearest)
            continue;
        const double dx = (points.at(*nearest).x - x) / xUnit;
        const double dy = (points.at(*nearest).y - y) / yUnit;
        if (dx * dx + dy * dy < bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = {s, *nearest};
        }
    }
    if (!best)
        return false;
    return place(cursor, best->first, best->second);
}

bool ChartCursors::place(Cursor cursor, std::size_t series, std::size_t point) {
    if (!hasRows(series))
        return false;
    const Placed placed{series, point, m_context.series[series].plottable->points().generation()};
    if (!isReading(placed))
        return false;
    // Both cursors on one series: the other one comes along.
    if (const std::optional<std::size_t> own = this->series(); own && *own != series) {
        const Cursor other = cursor == Cursor::A ? Cursor::B : Cursor::A;
        m_cursors[index(cursor)].reset();
        if (m_cursors[index(other)])
            moveAllTo(series);
    }
    m_cursors[index(cursor)] = placed;
    m_last = cursor;
    changed();
    return true;
}

void ChartCursors::moveAllTo(std::size_t series) {
    for (std::optional<Placed>& placed : m_cursors) {
        if (!placed || placed->series == series)
            continue;
        const ChartSeries& from = m_context.series[placed->series];
        const std::optional<std::size_t> point =
            nearestByX(series, from.plottable->points().at(placed->point).x);
        if (point)
            placed =
                Placed{series, *point, m_context.series[series].plottable->points().generation()};
        else
            placed.reset();
    }
}

void ChartCursors::removeAll() {
    if (!anySet())
        return;
    m_cursors = {};
    changed();
}

void ChartCursors::step(int readings) {
    std::optional<Placed>& placed = m_cursors[index(m_last)];
    if (!placed || !isReading(*placed))
        return;
    const ChartSeries& entry = m_context.series[placed->series];
    const long long first = static_cast<long long>(entry.readingsFrom());
    const long long last = static_cast<long long>(entry.plottable->points().size()) - 1;
    const long long to =
        std::clamp(static_cast<long long>(placed->point) + readings, first, std::max(first, last));
    if (static_cast<std::size_t>(to) == placed->point)
        return;
    placed->point = static_cast<std::size_t>(to);
    changed();
}

std::optional<std::size_t> ChartCursors::point(Cursor cursor) const {
    const std::optional<Placed>& placed = m_cursors[index(cursor)];
    if (!placed)
        return std::nullopt;
    return placed->point;
}

std::optional<std::size_t> ChartCursors::series() const {
    for (const std::optional<Placed>& placed : m_cursors) {
        if (placed)
            return placed->series;
    }
    return std::nullopt;
}

void ChartCursors::chooseSeries(std::optional<std::size_t> series) {
    m_chosen = series;
    if (series && hasRows(*series) && anySet() && this->series() != series) {
        moveAllTo(*series);
        changed();
    }
}

void ChartCursors::seriesRefilled(std::size_t series) {
    bool any = false;
    for (std::optional<Placed>& placed : m_cursors) {
        if (!placed || placed->series != series)
            continue;
        placed->generation = m_context.series[series].plottable->points().generation();
        if (!isReading(*placed))
            placed.reset();
        any = true;
    }
    if (m_cached && m_cached->series == series)
        m_cached.reset(); // the rows themselves may differ now
    if (any)
        changed();
}

void ChartCursors::seriesRemoved(std::size_t series) {
    for (std::optional<Placed>& placed : m_cursors) {
        if (placed && placed->series == series)
            placed.reset();
        else if (placed && placed->series > series)
            --placed->series;
    }
    if (m_chosen && *m_chosen == series)
        m_chosen.reset();
    else if (m_chosen && *m_chosen > series)
        --*m_chosen;
    m_cached.reset();
    changed();
}

ReadingRows ChartCursors::rows() const {
    const std::optional<std::size_t> s = series();
    if (!s || !hasRows(*s))
        return {};
    return m_context.series[*s].rows();
}

std::optional<ReadingDifference> ChartCursors::difference() const {
    if (!bothSet() || !isReading(*m_cursors[0]) || !isReading(*m_cursors[1]))
        return std::nullopt;
    const ChartSeries& entry = m_context.series[m_cursors[0]->series];
    const std::size_t a = entry.rowOf(m_cursors[0]->point);
    const std::size_t b = entry.rowOf(m_cursors[1]->point);
    if (!m_cached || m_cached->series != m_cursors[0]->series || m_cached->a != a ||
        m_cached->b != b)
        m_cached = Cached{m_cursors[0]->series, a, b, readingDifference(entry.rows(), a, b)};
    return m_cached->difference;
}

QString ChartCursors::boxText() const {
    const std::optional<std::size_t> s = series();
    if (!s)
        return {};
    const ChartSeries& entry = m_context.series[*s];
    const ReadingRows rows = entry.rows();
    QStringList lines;
    if (m_context.series.size() > 1)
        lines << (entry.name.isEmpty() ? QStringLiteral("series %1").arg(*s + 1) : entry.name);
    for (const Cursor cursor : {Cursor::A, Cursor::B}) {
        const std::optional<Placed>& placed = m_cursors[index(cursor)];
        if (!placed || !isReading(*placed)) {
            lines << QStringLiteral("%1  -  (key %1)").arg(letterOf(cursor));
            continue;
        }
        const std::size_t row = entry.rowOf(placed->point);
        lines << QStringLiteral("%1  reading %2   distance %3   time %4")
                     .arg(letterOf(cursor), QString::number(row + 1),
                          QString::number(rows.distances[row]),
                          chartClockText(rows.sensorTimes[row]));
    }
    const std::optional<ReadingDifference> d = difference();
    if (!d)
        return lines.join(QLatin1Char('\n'));
    lines << QStringLiteral("ΔN %1 readings   Δdistance %2")
                 .arg(d->readingChange)
                 .arg(d->distanceChange);
    lines << QStringLiteral("Δt %1 = %2 s")
                 .arg(QString::fromStdString(durationText(static_cast<double>(d->timeChange))),
                      QString::number(static_cast<double>(d->timeChange) / 1000.0, 'f', 3));
    lines << QStringLiteral("mean speed %1 per s")
                 .arg(std::isnan(d->meanSpeed) ? QStringLiteral("- (Δt is 0)")
                                               : number(d->meanSpeed, 3));
    const RowStatistics& between = d->between;
    lines << QStringLiteral("A–B  %1 readings   min %2   max %3")
                 .arg(between.count)
                 .arg(between.minimum)
                 .arg(between.maximum);
    lines << QStringLiteral("     mean %1   std dev %2")
                 .arg(QString::number(between.mean, 'f', 2),
                      QString::number(between.standardDeviation, 'f', 2));
    if (const std::optional<SpeedFigures> speed = speedFigures()) {
        lines << QStringLiteral("speed A %1   B %2 per s")
                     .arg(chartNumberText(speed->atA, 2), chartNumberText(speed->atB, 2));
        lines << QStringLiteral("speed A–B  min %1   max %2   mean %3 per s")
                     .arg(chartNumberText(speed->between.minimum, 2),
                          chartNumberText(speed->between.maximum, 2),
                          chartNumberText(speed->between.mean, 2));
    }
    return lines.join(QLatin1Char('\n'));
}

QString ChartCursors::differenceTable() const {
    const std::optional<ReadingDifference> d = difference();
    if (!d)
        return {};
    const bool withFile = m_context.series.size() > 1;
    const ChartSeries& entry = m_context.series[*series()];
    const std::string name =
        withFile
            ? (entry.name.isEmpty() ? QStringLiteral("series %1").arg(*series() + 1) : entry.name)
                  .toStdString()
            : std::string();
    std::vector<std::string> names = differenceNames(withFile);
    std::vector<std::string> values = differenceValues(*d, name);
    if (const std::optional<SpeedFigures> speed = speedFigures()) {
        for (const char* column :
             {"speed A per s", "speed B per s", "speed min", "speed max", "speed mean"})
            names.emplace_back(column);
        for (const double value : {speed->atA, speed->atB, speed->between.minimum,
                                   speed->between.maximum, speed->between.mean})
            values.push_back(plainNumber(value));
    }
    return QString::fromStdString(tabSeparated(names, {values}));
}

// The speeds at A and B and of the readings from A to B, while the speed plot is shown.
std::optional<ChartCursors::SpeedFigures> ChartCursors::speedFigures() const {
    if (!m_context.speedShown() || !m_cursors[0] || !m_cursors[1])
        return std::nullopt;
    const ChartSpeed& speed = *m_context.speed;
    const std::size_t s = m_cursors[0]->series;
    SpeedFigures figures{speed.speedAt(s, m_cursors[0]->point),
                         speed.speedAt(s, m_cursors[1]->point),
                         speed.summaryOf(s, m_cursors[0]->point, m_cursors[1]->point)};
    if (figures.between.count == 0) {
        const double none = std::numeric_limits<double>::quiet_NaN();
        figures.between.minimum = figures.between.maximum = figures.between.mean = none;
    }
    return figures;
}

QString ChartCursors::readingsTable() const {
    const std::optional<ReadingDifference> d = difference();
    if (!d)
        return {};
    return QString::fromStdString(
        rowsText(rows(), std::min(d->rowA, d->rowB), std::max(d->rowA, d->rowB)));
}

bool ChartCursors::isBoxShown() const {
    return !m_box->isHidden();
}

QRect ChartCursors::boxRect() const {
    return m_box->isHidden() ? QRect() : m_box->geometry();
}

void ChartCursors::changed() {
    if (m_changed)
        m_changed();
}

void ChartCursors::placeLine(Cursor cursor) {
    QWidget* line = m_lines[index(cursor)];
    const std::optional<Placed>& placed = m_cursors[index(cursor)];
    if (!placed || !m_context.series[placed->series].plottable->visible()) {
        line->hide();
        return;
    }
    const QRect plot = m_context.plotRect();
    const double x = m_context.chart->xAxis->coordToPixel(
        m_context.series[placed->series].plottable->points().at(placed->point).x);
    if (!inPlot(x, plot)) {
        line->hide(); // the reading is out of view; the box still tells of it
        return;
    }
    const int pixel = static_cast<int>(std::lround(x));
    const QRect lines = m_context.plotsRect(); // down through the speed plot
    line->setGeometry(pixel - kLineWidth / 2, lines.top(), kLineWidth, lines.height());
    line->show();
}

void ChartCursors::updateBox(const std::vector<QRect>& avoid) {
    const bool shown = anySet() && m_context.series[*series()].plottable->visible();
    if (!shown) {
        m_box->hide();
        return;
    }
    // Laid out anew only when its text changed: a repaint leaves it as it is.
    if (const QString text = boxText(); text != m_box->text() || m_box->isHidden()) {
        m_box->setText(text);
        m_box->adjustSize();
    }
    if (!m_boxGrip) {
        const QRect plot = m_context.plotRect();
        const QSize box = m_box->size();
        const bool leftSide = m_corner == Qt::TopLeftCorner || m_corner == Qt::BottomLeftCorner;
        const bool top = m_corner == Qt::TopLeftCorner || m_corner == Qt::TopRightCorner;
        QPoint place(leftSide ? plot.left() + kBoxMargin
                              : plot.right() + 1 - kBoxMargin - box.width(),
                     top ? plot.top() + kBoxMargin + kLetterHeight
                         : plot.bottom() + 1 - kBoxMargin - box.height());
        // Below (or above) whatever else sits in that corner.
        for (bool moved = true; moved;) {
            moved = false;
            for (const QRect& other : avoid) {
                if (other.isValid() && QRect(place, box).intersects(other)) {
                    place.setY(top ? other.bottom() + 1 + kBoxMargin
                                   : other.top() - kBoxMargin - box.height());
                    moved = true;
                }
            }
        }
        m_box->move(place);
    }
    m_box->show();
}

void ChartCursors::update(const std::vector<QRect>& avoid) {
    for (std::optional<Placed>& placed : m_cursors) {
        if (placed && !isReading(*placed))
            placed.reset(); // its series was cleared or lost the reading
    }
    placeLine(Cursor::A);
    placeLine(Cursor::B);
    updateBox(avoid);
}

void ChartCursors::paint(QPainter& painter, bool overlays) const {
    const QRect plot = m_context.plotRect();
    const QRect lines = m_context.plotsRect(); // down through the speed plot
    for (const Cursor cursor : {Cursor::A, Cursor::B}) {
        const std::optional<Placed>& placed = m_cursors[index(cursor)];
        if (!placed || !isReading(*placed) ||
            !m_context.series[placed->series].plottable->visible())
            continue;
        const double x = m_context.chart->xAxis->coordToPixel(
            m_context.series[placed->series].plottable->points().at(placed->point).x);
        if (!inPlot(x, plot))
            continue;
        const int pixel = static_cast<int>(std::lround(x));
        drawLine(painter, QRect(pixel - kLineWidth / 2, lines.top(), kLineWidth, lines.height()),
                 cursor);
    }
    if (overlays && !m_box->isHidden())
        m_box->render(&painter, m_box->pos(), QRegion(), QWidget::DrawChildren);
}

void ChartCursors::addKeys(ChartKeys& keys) {
    const auto atPointer = [this](Cursor cursor) {
        if (m_context.pointer)
            placeAt(cursor, *m_context.pointer);
    };
    keys.add(Qt::Key_A, Qt::NoModifier, [atPointer] { atPointer(Cursor::A); });
    keys.add(Qt::Key_B, Qt::NoModifier, [atPointer] { atPointer(Cursor::B); });
    const auto whileSet = [this] { return anySet(); };
    keys.addWhile(
        Qt::Key_Left, Qt::NoModifier, [this] { step(-1); }, whileSet);
    keys.addWhile(
        Qt::Key_Right, Qt::NoModifier, [this] { step(1); }, whileSet);
    keys.addWhile(
        Qt::Key_Left, Qt::ShiftModifier, [this] { step(-10); }, whileSet);
    keys.addWhile(
        Qt::Key_Right, Qt::ShiftModifier, [this] { step(10); }, whileSet);
    keys.addWhile(
        Qt::Key_Delete, Qt::NoModifier, [this] { removeAll(); }, whileSet);
}

void ChartCursors::addMenuActions(QMenu* menu, std::optional<QPoint> at) {
    for (const Cursor cursor : {Cursor::A, Cursor::B}) {
        QAction* put = addChartAction(
            menu, QStringLiteral("Put cursor %1 here").arg(letterOf(cursor)),
            QKeySequence(cursor == Cursor::A ? Qt::Key_A : Qt::Key_B), [this, cursor, at] {
                if (at)
                    placeAt(cursor, *at);
            });
        put->setEnabled(at.has_value());
    }
    addChartAction(menu, QStringLiteral("Remove the cursors"), QKeySequence(Qt::Key_Delete),
                   [this] { removeAll(); })
        ->setEnabled(anySet());
}

bool ChartCursors::eventFilter(QObject* watched, QEvent* event) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (watched == m_box) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() != Qt::LeftButton)
                return false;
            m_boxGrip = mouse->position().toPoint();
            m_box->setCursor(Qt::ClosedHandCursor);
            return true;
        case QEvent::MouseMove: {
            if (!m_boxGrip)
                return false;
            const QPoint topLeft =
                m_context.chart->mapFromGlobal(mouse->globalPosition().toPoint()) - *m_boxGrip;
            const QSize room = m_context.chart->size() - m_box->size();
            m_box->move(std::clamp(topLeft.x(), 0, std::max(0, room.width())),
                        std::clamp(topLeft.y(), 0, std::max(0, room.height())));
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (!m_boxGrip || mouse->button() != Qt::LeftButton)
                return false;
            m_boxGrip.reset();
            m_box->setCursor(Qt::OpenHandCursor);
            const QPoint centre = m_box->geometry().center();
            const QPoint middle = m_context.plotRect().center();
            const bool leftSide = centre.x() < middle.x();
            const bool top = centre.y() < middle.y();
            m_corner = top ? (leftSide ? Qt::TopLeftCorner : Qt::TopRightCorner)
                           : (leftSide ? Qt::BottomLeftCorner : Qt::BottomRightCorner);
            changed();
            return true;
        }
        default:
            return false;
        }
    }
    const auto line = std::find(m_lines.begin(), m_lines.end(), watched);
    if (line == m_lines.end())
        return false;
    const Cursor cursor = line == m_lines.begin() ? Cursor::A : Cursor::B;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton)
            return false; // a right click opens the chart's menu
        m_dragged = cursor;
        m_last = cursor;
        return true;
    case QEvent::MouseMove: {
        if (m_dragged != cursor) {
            // Only passing over the line: the pointer is where the keys A and B act.
            m_context.pointer = m_context.chart->mapFromGlobal(mouse->globalPosition().toPoint());
            changed();
            return true;
        }
        std::optional<Placed>& placed = m_cursors[index(cursor)];
        if (!placed)
            return true;
        const QPoint at = m_context.chart->mapFromGlobal(mouse->globalPosition().toPoint());
        const std::optional<std::size_t> point =
            nearestByX(placed->series, m_context.chart->xAxis->pixelToCoord(at.x()));
        if (point && *point != placed->point) {
            placed->point = *point;
            changed();
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (m_dragged != cursor || mouse->button() != Qt::LeftButton)
            return false;
        m_dragged.reset();
        return true;
    default:
        return false;
    }
}

} // namespace kiru
