// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/chart_note.h"

#include "ui/graph/chart_context.h"

#include <QPushButton>
#include <qcustomplot.h>

namespace kiru {

ChartNote::ChartNote(const ChartContext& context, QObject* owner, std::function<void()> showAll)
    : m_context(context), m_button(new QPushButton(context.chart)) {
    m_button->setObjectName(QStringLiteral("zoomNote"));
    m_button->setFlat(true);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setStyleSheet(QStringLiteral(
        "QPushButton { color: #555; background: rgba(255,255,255,200); border: 1px solid #ccc;"
        " border-radius: 3px; padding: 1px 6px; font-size: 11px; }"));
    m_button->hide();
    QObject::connect(m_button, &QPushButton::clicked, owner,
                     [showAll = std::move(showAll)] { showAll(); });
}

void ChartNote::update(ChartTools::ViewMode mode) {
    const bool shown = mode != ChartTools::ViewMode::Automatic;
    if (shown) {
        const QRect plot = m_context.plotRect();
        m_button->setText(mode == ChartTools::ViewMode::Following
                              ? QStringLiteral("following the newest — click to show all")
                              : QStringLiteral("zoomed — click to show all"));
        m_button->adjustSize();
        m_button->move(plot.right() - m_button->width() - 4, plot.top() + 4);
    }
    m_button->setVisible(shown);
}

bool ChartNote::isShown() const {
    return !m_button->isHidden();
}

QRect ChartNote::rect() const {
    return m_button->isHidden() ? QRect() : m_button->geometry();
}

} // namespace kiru
