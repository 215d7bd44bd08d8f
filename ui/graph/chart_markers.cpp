// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/chart_markers.h"

#include "ui/graph/chart_context.h"
#include "ui/graph/chart_keys.h"
#include "ui/graph/series_plottable.h"

#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <qcustomplot.h>

#include <cmath>

namespace kiru {

namespace {

const QColor flagColor(0xc0, 0x39, 0x2b);

// A flag's label: its box filled in the flag's colour (white for one being noted), framed,
// the text in its middle.
void drawFlagLabel(QPainter& painter, QRect box, const QString& label, bool pending) {
    // A flag being noted gets a nearly opaque white box with its frame and text in the flag
    // colour; every other flag is the reverse, a filled box with white text.
    painter.fillRect(box, pending ? QColor(255, 255, 255, 220) : flagColor);
    painter.setPen(pending ? flagColor : Qt::white);
    // The box is shrunk by one pixel at the right and bottom because a one-pixel pen's rectangle
    // reaches one pixel past its width and height, and the frame would otherwise fall outside the
    // box.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.drawText(box, Qt::AlignCenter, label);
}

} // namespace

// A flag's label for a text: shortened to 160 pixels, and its box's size.
struct FlagLabel {
    // The text as shown, already cut to fit.
    QString text;
    // The box's size in logical pixels, larger than the text so the frame does not touch it.
    QSize size;
    QPixmap picture; // on the screen: the box drawn once
};

// The text is elided at the right to at most 160 pixels. The box is 8 pixels wider and 2 pixels
// taller than the text, so a label 50 pixels wide gets a 58-pixel box. The picture is left empty
// here: only FlagLabels fills it.
FlagLabel flagLabel(const QString& text, const QFontMetrics& metrics) {
    const QString label = metrics.elidedText(text, Qt::ElideRight, 160);
    return {label, QSize(metrics.horizontalAdvance(label) + 8, metrics.height() + 2), {}};
}

// The labels of the flags on the screen, laid out and drawn once for each text at the
// screen's pixel ratio.
class FlagLabels {
public:
    // Returns a reference into the cache, which the flag painter uses at once, before the next
    // call.
    const FlagLabel& of(const QString& text, bool pending, const QFont& font,
                        const QFontMetrics& metrics, qreal ratio) {
        // m_ratio starts at 0, so the first call always lands here. A change of pixel ratio or
        // font drops every picture, since it would be drawn at the wrong scale or face. Beyond 256
        // texts the cache is also emptied, which keeps it bounded.
        if (ratio != m_ratio || font != m_font || m_labels.size() > 256) {
            m_labels.clear();
            m_ratio = ratio;
            m_font = font;
        }
        // The same text has two pictures, one for a pending flag and one for a kept one, so the
        // key leads with "1" or "0".
        const QString key = (pending ? QStringLiteral("1") : QStringLiteral("0")) + text;
        if (const auto found = m_labels.constFind(key); found != m_labels.constEnd())
            return found.value();
        FlagLabel label = flagLabel(text, metrics);
        // The pixmap is sized in device pixels and then tagged with the ratio, so it paints at the
        // label's logical size. At ratio 2, a 58×15 label becomes a 116×30 pixmap.
        label.picture = QPixmap(label.size * ratio);
        label.picture.setDevicePixelRatio(ratio);
        // A new QPixmap's contents are undefined, so it is cleared before drawing.
        label.picture.fill(Qt::transparent);
        QPainter painter(&label.picture);
        // Antialiasing is off, as in paint(), so the one-pixel frame stays sharp.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setFont(font);
        drawFlagLabel(painter, QRect(QPoint(0, 0), label.size), label.text, pending);
        // The painter is ended before the label, with its pixmap, is moved into the hash.
        painter.end();
        return m_labels.insert(key, std::move(label)).value();
    }

private:
    QHash<QString, FlagLabel> m_labels;
    qreal m_ratio = 0.0;
    QFont m_font;
};

namespace {

// The note is simplified (runs of whitespace collapsed, ends trimmed). A note that is blank after
// that shows the reading's number instead, so reading 42 reads "#42".
QString flagText(const Marker& marker) {
    const QString note = QString::fromStdString(marker.note).simplified();
    return note.isEmpty() ? QStringLiteral("#%1").arg(marker.reading) : note;
}

// The flags: drawn over the plot, letting the mouse through. The chart repaints them with
// itself at every replot, so each flag's label is drawn from a picture kept for its text:
// laying out a dozen labels anew at each replot cost more than a third of the replot.
class FlagLayer : public QWidget {
public:
    FlagLayer(QWidget* parent, std::function<void(QPainter&, FlagLabels*)> paint)
        : QWidget(parent), m_paint(std::move(paint)) {
        setObjectName(QStringLiteral("markerFlags"));
        // Clicks and drags over a flag reach the chart beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without a background of its own, the layer leaves the plot visible between the flags.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    // Painting on the screen passes the layer's own cache, so labels come from kept pictures
    // rather than being laid out anew.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_paint(painter, &m_labels);
    }

private:
    std::function<void(QPainter&, FlagLabels*)> m_paint;
    FlagLabels m_labels;
};

// Enter keeps the note, Esc drops it; the chart's own Esc (show all) does not see it.
class NoteKeys : public QObject {
public:
    NoteKeys(QObject* parent, std::function<void(bool)> close)
        : QObject(parent), m_close(std::move(close)) {}

protected:
    // ShortcutOverride is accepted so no shortcut, such as the chart's Esc, takes these keys. Only
    // the KeyPress closes the field, so one key closes it once. Returning true keeps the line edit
    // itself from seeing them.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
                event->accept();
                if (event->type() == QEvent::KeyPress)
                    m_close(key != Qt::Key_Escape);
                return true;
            }
        }
        return false;
    }

private:
    std::function<void(bool)> m_close;
};

} // namespace

// The flag layer and the note field are children of the chart widget. The note's key filter and
// the editingFinished connection are tied to `owner`.
ChartMarkers::ChartMarkers(ChartContext& context, QObject* owner, ReadoutAt readoutAt,
                           std::function<void(std::size_t)> changed,
                           std::function<void(double)> centreOn)
    : m_context(context), m_readoutAt(std::move(readoutAt)), m_changed(std::move(changed)),
      m_centreOn(std::move(centreOn)),
      m_flags(new FlagLayer(context.chart, [this](QPainter& painter,
                                                  FlagLabels* labels) { paint(painter, labels); })),
      m_noteField(new QLineEdit(context.chart)) {
    m_noteField->setObjectName(QStringLiteral("markerNote"));
    m_noteField->setPlaceholderText(QStringLiteral("note — Enter keeps, Esc cancels"));
    m_noteField->setMaxLength(200);
    m_noteField->setMinimumWidth(220);
    // The field stays hidden until openNoteField shows it.
    m_noteField->hide();
    m_noteField->installEventFilter(
        new NoteKeys(owner, [this](bool keep) { closeNoteField(keep); }));
    // Closing the field hides it, which also loses focus and emits editingFinished. Because
    // closeNoteField has already reset m_pending by then, this check does not close the note a
    // second time.
    QObject::connect(m_noteField, &QLineEdit::editingFinished, owner, [this] {
        // Focus lost elsewhere: the note as typed is kept, as Enter would.
        if (m_pending && !m_noteField->hasFocus())
            closeNoteField(true);
    });
}

ChartMarkers::~ChartMarkers() = default;

void ChartMarkers::addKeys(ChartKeys& keys) {
    // With the pointer off the chart, M from another window acts only while marking the newest
    // reading is on and the chart is shown.
    keys.add(
        Qt::Key_M, Qt::NoModifier, [this] { markAtPointer(); },
        [this] { return m_markNewestWhenAway && m_context.chart->isVisible(); });
    // While the note field has the focus, typing M there is text, not a new marker.
    keys.keepKeysIn(m_noteField);
}

// Grows the vector so any series index has a list. Asking for series 3 with one list resizes to
// four, the new ones empty.
MarkerList& ChartMarkers::listOf(std::size_t series) {
    if (m_lists.size() <= series)
        m_lists.resize(series + 1);
    return m_lists[series];
}

const MarkerList& ChartMarkers::markers(std::size_t series) const {
    // The const accessor never grows the vector; an unknown series yields one shared empty list.
    static const MarkerList none;
    return series < m_lists.size() ? m_lists[series] : none;
}

void ChartMarkers::setMarkers(std::size_t series, std::vector<Marker> markers) {
    // A note open on this series is dropped, since its editing index would refer to the replaced
    // list.
    if (m_pending && m_pending->series == series)
        closeNoteField(false);
    listOf(series).assign(std::move(markers));
    update();
}

void ChartMarkers::removeSeries(std::size_t series) {
    if (m_pending && m_pending->series == series)
        closeNoteField(false);
    if (series < m_lists.size())
        m_lists.erase(m_lists.begin() + static_cast<std::ptrdiff_t>(series));
    // Erasing shifts the later series down one, so a note open on series 2 follows to series 1
    // when series 0 is removed.
    if (m_pending && m_pending->series > series)
        --m_pending->series;
    update();
}

bool ChartMarkers::isNoteFieldOpen() const {
    return m_pending.has_value();
}

// The x of a reading by its number: the readings' numbers rise with their points.
std::optional<double> ChartMarkers::xOf(std::size_t series, std::uint64_t reading) const {
    if (series >= m_context.series.size())
        return std::nullopt;
    const ChartSeries& s = m_context.series[series];
    const PointSeries& points = s.plottable->points();
    std::size_t low = s.readingsFrom();
    std::size_t high = points.size();
    // Without reading numbers, reading n is the n-th point, counting from 1: reading 1 is
    // points[0], and 0 or anything past the count has no x.
    if (!s.readingNumber) {
        if (reading == 0 || reading > high)
            return std::nullopt;
        return points.at(reading - 1).x;
    }
    const auto target = static_cast<double>(reading);
    // A lower-bound binary search over [readingsFrom, size), relying on numbers rising with the
    // points: it finds the first point whose number is not below the target.
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (s.readingNumber(middle) < target)
            low = middle + 1;
        else
            high = middle;
    }
    // Only an exact number counts. With numbers 10, 11, 13 and target 12, low stops at 13, so
    // there is no x.
    if (low >= points.size() || s.readingNumber(low) != target)
        return std::nullopt;
    return points.at(low).x;
}

// The reading nearest to a point of the chart (the readout's), as a marker without a note.
std::optional<Marker> ChartMarkers::markerAt(QPoint at, std::size_t& series) const {
    const std::optional<ChartTools::Readout> readout = m_readoutAt(QPointF(at));
    if (!readout)
        return std::nullopt;
    // `series` is written only when a reading was found.
    series = readout->series;
    // The readout's reading and time are rounded to integers; a time that is NaN becomes 0.
    return Marker{static_cast<std::uint64_t>(std::llround(readout->reading)),
                  std::isnan(readout->time) ? 0 : std::llround(readout->time),
                  {}};
}

std::optional<Marker> ChartMarkers::newestReading() const {
    if (m_context.series.empty())
        return std::nullopt;
    // Only the first series is looked at, and only points from readingsFrom() on count as
    // readings.
    const ChartSeries& s = m_context.series.front();
    const std::size_t count = s.plottable->points().size();
    if (count <= s.readingsFrom())
        return std::nullopt;
    const std::size_t p = count - 1;
    // Without reading numbers, the last point's number is its 1-based position, the same rule xOf
    // uses.
    const double number = s.readingNumber ? s.readingNumber(p) : double(p + 1);
    const double time = s.timeAt ? s.timeAt(p) : std::nan("");
    return Marker{static_cast<std::uint64_t>(std::llround(number)),
                  std::isnan(time) ? 0 : std::llround(time),
                  {}};
}

void ChartMarkers::markAtPointer() {
    // Only one note is open at a time, so a second M is ignored while one is.
    if (m_pending)
        return;
    // 0 is the series newestReading refers to, since it reads only the first series.
    std::size_t series = 0;
    std::optional<Marker> marker;
    if (m_context.pointer)
        marker = markerAt(*m_context.pointer, series);
    else if (m_markNewestWhenAway)
        marker = newestReading();
    if (!marker)
        return;
    std::optional<std::size_t> existing = markers(series).find(marker->reading);
    // Marking a reading that already has a marker edits it: its note is filled in and its index
    // kept, so closing sets that note rather than adding a second marker.
    if (existing)
        marker->note = markers(series).markers()[*existing].note;
    openNoteField({series, *marker, existing});
}

void ChartMarkers::editNote(std::size_t series, std::size_t index) {
    if (m_pending || index >= markers(series).size())
        return;
    openNoteField({series, markers(series).markers()[index], index});
}

void ChartMarkers::openNoteField(Pending pending) {
    // The text is selected so typing replaces it. The field is sized before update(), whose
    // placement clamps by the field's width.
    m_pending = std::move(pending);
    m_noteField->setText(QString::fromStdString(m_pending->marker.note));
    m_noteField->selectAll();
    m_noteField->adjustSize();
    update();
    m_noteField->show();
    m_noteField->raise();
    m_noteField->window()->activateWindow(); // M may have come from another window
    m_noteField->setFocus(Qt::OtherFocusReason);
}

void ChartMarkers::closeNoteField(bool keep) {
    if (!m_pending)
        return;
    // m_pending is cleared before the field is hidden, so the editingFinished that follows the
    // focus loss finds nothing pending.
    Pending pending = std::move(*m_pending);
    m_pending.reset();
    m_noteField->hide();
    m_context.chart->setFocus(Qt::OtherFocusReason);
    if (keep) {
        pending.marker.note = m_noteField->text().toStdString();
        MarkerList& list = listOf(pending.series);
        // An edit whose index is still inside the list sets that marker's note; anything else, a
        // new marker or an index past the list, is put as a marker. m_changed is called only when
        // the note is kept.
        if (pending.editing && *pending.editing < list.size())
            list.setNote(*pending.editing, pending.marker.note);
        else
            list.put(pending.marker);
        m_changed(pending.series);
    }
    update();
}

void ChartMarkers::moveTo(std::size_t series, std::size_t index, QPoint at) {
    std::size_t target = 0;
    const std::optional<Marker> reading = markerAt(at, target);
    // A marker moves only to a reading of its own series; a point nearer another series' reading
    // leaves it where it is.
    if (!reading || target != series || index >= markers(series).size())
        return;
    listOf(series).move(index, reading->reading, reading->sensorTimeMs);
    m_changed(series);
    update();
}

void ChartMarkers::addMenuActions(QMenu* menu) {
    // The pointer is remembered when the menu opens, so "Move to the reading here" uses that
    // point, not where the pointer is when the item is chosen.
    m_menuAt = m_context.pointer;
    QMenu* sub = menu->addMenu(QStringLiteral("Markers"));
    sub->setObjectName(QStringLiteral("markersMenu"));
    addChartAction(sub, QStringLiteral("Add marker…"), QKeySequence(Qt::Key_M),
                   [this] { markAtPointer(); });
    bool any = false;
    for (std::size_t s = 0; s < m_lists.size(); ++s) {
        const auto& list = m_lists[s].markers();
        if (!list.empty())
            sub->addSeparator();
        for (std::size_t i = 0; i < list.size(); ++i) {
            any = true;
            const Marker& marker = list[i];
            QString title =
                QStringLiteral("%1 — reading %2").arg(flagText(marker)).arg(marker.reading);
            // Titles carry the series' name only when the chart has more than one series and that
            // series is named.
            if (m_context.series.size() > 1 && s < m_context.series.size() &&
                !m_context.series[s].name.isEmpty())
                title = m_context.series[s].name + QStringLiteral(": ") + title;
            QMenu* one = sub->addMenu(title);
            // "Go to" captures the reading number and looks its x up when chosen; the other
            // actions capture the index as it was when the menu was built.
            const std::uint64_t reading = marker.reading;
            addChartAction(one, QStringLiteral("Go to"), {}, [this, s, reading] {
                if (const auto x = xOf(s, reading))
                    m_centreOn(*x);
            });
            addChartAction(one, QStringLiteral("Edit note…"), {}, [this, s, i] { editNote(s, i); });
            if (m_menuAt) {
                const QPoint at = *m_menuAt;
                addChartAction(one, QStringLiteral("Move to the reading here"), {},
                               [this, s, i, at] { moveTo(s, i, at); });
            }
            addChartAction(one, QStringLiteral("Remove"), {}, [this, s, i] {
                listOf(s).remove(i);
                m_changed(s);
                update();
            });
        }
    }
    // With no markers in any list, a disabled line says so.
    if (!any) {
        sub->addSeparator();
        sub->addAction(QStringLiteral("No markers yet"))->setEnabled(false);
    }
}

void ChartMarkers::update() {
    // The layer is stretched over the whole chart and raised above it on every call.
    m_flags->setGeometry(m_context.chart->rect());
    m_flags->raise();
    if (m_pending) {
        const std::optional<double> x = xOf(m_pending->series, m_pending->marker.reading);
        const QRect plot = m_context.plotRect();
        // The field sits 6 pixels right of the flag's line, or at the plot's centre if the reading
        // has no x. It is clamped so its right edge stays in the plot, unless the plot is narrower
        // than the field, where its left edge wins. With a plot from 100 to 600, width 220 and px
        // 500: 506 clamps to 380.
        int px = x ? int(std::lround(m_context.chart->xAxis->coordToPixel(*x))) : plot.center().x();
        px = std::clamp(px + 6, plot.left(),
                        std::max(plot.left(), plot.right() - m_noteField->width()));
        // It sits 24 pixels below the plot's top, under the row of labels.
        m_noteField->move(px, plot.top() + 24);
        m_noteField->raise();
    }
    m_flags->update();
}

void ChartMarkers::paint(QPainter& painter) const {
    // Without a cache, every label is laid out and drawn directly.
    paint(painter, nullptr);
}

void ChartMarkers::paint(QPainter& painter, FlagLabels* labels) const {
    const QRect plot = m_context.plotRect();
    // The painter's state is restored at the end, so the caller's pen and font come back. The
    // 11-pixel font keeps the labels' sizes the same whatever the painter had.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    auto drawFlag = [&](double x, const QString& text, bool pending) {
        const int px = int(std::lround(m_context.chart->xAxis->coordToPixel(x)));
        // A flag whose reading lies outside the plot's width is not drawn at all.
        if (px < plot.left() || px > plot.right())
            return;
        // A pending flag's line is dotted and a kept one's dashed.
        QPen pen(flagColor, 1, pending ? Qt::DotLine : Qt::DashLine);
        painter.setPen(pen);
        painter.drawLine(px, plot.top(), px, plot.bottom());
        // `drawn` holds a freshly laid-out label only when there is no cache; `label` refers to it
        // or to the cached one.
        const FlagLabel drawn = labels == nullptr ? flagLabel(text, metrics) : FlagLabel{};
        const FlagLabel& label =
            labels == nullptr
                ? drawn
                : labels->of(text, pending, font, metrics, painter.device()->devicePixelRatioF());
        QRect box(QPoint(px, plot.top() + 2), label.size);
        if (box.right() > plot.right())
            box.moveRight(px); // the flag flies to the left at the right edge
        if (labels != nullptr)
            painter.drawPixmap(box.topLeft(), label.picture);
        else
            drawFlagLabel(painter, box, label.text, pending);
    };
    for (std::size_t s = 0; s < m_lists.size(); ++s) {
        // Markers of a series that no longer exists or is hidden are skipped.
        if (s >= m_context.series.size() || !m_context.series[s].plottable->visible())
            continue;
        for (const Marker& marker : m_lists[s].markers()) {
            // The marker being edited is skipped here, so it is drawn once, as the pending flag.
            if (m_pending && m_pending->series == s && m_pending->editing &&
                m_pending->marker.reading == marker.reading)
                continue;
            if (const auto x = xOf(s, marker.reading))
                drawFlag(*x, flagText(marker), false);
        }
    }
    // The pending flag is drawn last, over the others.
    if (m_pending)
        if (const auto x = xOf(m_pending->series, m_pending->marker.reading))
            drawFlag(*x, flagText(m_pending->marker), true);
    painter.restore();
}

} // namespace kiru
