// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/chart_context.h"

#include "ui/graph/chart_speed.h"

#include <QLabel>
#include <QMenu>
#include <qcustomplot.h>

#include <cmath>

namespace kiru {

QRect ChartContext::plotRect() const {
    return chart->axisRect()->rect();
}

QRect ChartContext::plotsRect() const {
    return speedShown() ? plotRect().united(speed->plotRect()) : plotRect();
}

bool ChartContext::speedShown() const {
    return speed != nullptr && speed->isShown();
}

bool ChartContext::inSpeedPlot(QPointF at) const {
    return speedShown() && QRectF(speed->plotRect()).contains(at);
}

ChartPosition ChartContext::positionAt(QPointF at) const {
    const QCPAxis* xAxis = chart->xAxis;
    const QCPAxis* yAxis = chart->yAxis;
    ChartPosition position;
    position.x = xAxis->pixelToCoord(at.x());
    position.y = yAxis->pixelToCoord(at.y());
    position.xUnit = std::abs(xAxis->pixelToCoord(at.x() + 1.0) - position.x);
    position.yUnit = std::abs(yAxis->pixelToCoord(at.y() + 1.0) - position.y);
    return position;
}

bool ChartContext::isSeen() const {
    return chart->isVisible() && !chart->window()->isMinimized();
}

void ChartContext::requestReplot() const {
    if (!isSeen()) {
        replotOwed = true;
        return;
    }
    replotOwed = false;
    if (replot)
        replot();
    else
        chart->replot(QCustomPlot::rpQueuedReplot);
}

QString chartNumberText(double value, int decimals) {
    if (std::isnan(value))
        return QStringLiteral("-");
    if (value == std::round(value) && std::abs(value) < 1e15)
        return QString::number(static_cast<long long>(value));
    return QString::number(value, 'f', decimals);
}

QString chartClockText(double milliseconds) {
    return QString::fromStdString(clockText(milliseconds));
}

QAction* addChartAction(QMenu* into, const QString& text, const QKeySequence& keys,
                        std::function<void()> act) {
    QAction* action = into->addAction(text);
    if (!keys.isEmpty()) {
        action->setShortcut(keys);
        action->setShortcutVisibleInContextMenu(true);
    }
    QObject::connect(action, &QAction::triggered, action, [act = std::move(act)] { act(); });
    return action;
}

QLabel* chartOverlayLabel(QWidget* parent, const QString& name, const QString& style) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(style);
    label->hide();
    return label;
}

} // namespace kiru
