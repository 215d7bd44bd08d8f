// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/chart_time_axis.h"

#include "ui/graph/chart_context.h"
#include "ui/graph/chart_keys.h"

#include <QAction>

namespace kiru {

void ChartTimeAxis::setSwitch(std::function<bool()> isTime, std::function<void(bool)> setTime) {
    m_isTime = std::move(isTime);
    m_setTime = std::move(setTime);
}

void ChartTimeAxis::toggle() {
    // Does nothing until both functions are set.
    if (m_setTime && m_isTime)
        m_setTime(!m_isTime());
}

void ChartTimeAxis::addKeys(ChartKeys& keys) {
    // isOffered is asked through a lambda, so a switch set after addKeys still counts.
    keys.addWhile(
        Qt::Key_T, Qt::NoModifier, [this] { toggle(); }, [this] { return isOffered(); });
}

void ChartTimeAxis::addMenuActions(QMenu* menu) {
    // contextMenu rebuilds the menu on each opening, so the entry appears once a switch is set.
    if (!isOffered())
        return;
    QAction* time = addChartAction(menu, QStringLiteral("Sensor time on the X axis"),
                                   QKeySequence(Qt::Key_T), [this] { toggle(); });
    time->setCheckable(true);
    // Unchecked when no isTime function is set.
    time->setChecked(m_isTime && m_isTime());
}

} // namespace kiru
