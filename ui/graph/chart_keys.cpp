// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/chart_keys.h"

#include <QApplication>
#include <QWidget>

#include <QKeyEvent>
#include <algorithm>

namespace kiru {

ChartKeys::ChartKeys(std::function<bool()> pointerOverChart)
    : m_pointerOverChart(std::move(pointerOverChart)) {
    qApp->installEventFilter(this);
}

ChartKeys::~ChartKeys() = default;

void ChartKeys::add(Qt::Key key, Qt::KeyboardModifiers modifiers, std::function<void()> act) {
    m_bindings.push_back({key, modifiers, std::move(act), {}, {}});
}

void ChartKeys::keepKeysIn(QWidget* field) {
    m_ownFields.push_back(field);
}

void ChartKeys::add(Qt::Key key, Qt::KeyboardModifiers modifiers, std::function<void()> act,
                    std::function<bool()> away) {
    m_bindings.push_back({key, modifiers, std::move(act), std::move(away), {}});
}

void ChartKeys::addWhile(Qt::Key key, Qt::KeyboardModifiers modifiers, std::function<void()> act,
                         std::function<bool()> when) {
    m_bindings.push_back({key, modifiers, std::move(act), {}, std::move(when)});
}

const ChartKeys::Binding* ChartKeys::bindingOf(const QKeyEvent& event) const {
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    for (const Binding& binding : m_bindings) {
        if (binding.key == event.key() && binding.modifiers == modifiers &&
            (!binding.when || binding.when()))
            return &binding;
    }
    return nullptr;
}

bool ChartKeys::keyPress(const QKeyEvent& event) {
    const Binding* binding = bindingOf(event);
    if (!binding)
        return false;
    binding->act();
    return true;
}

// While the pointer is over the chart, its keys are the chart's, whichever window has the
// keyboard focus (the always-on-top control panel, typically): the shortcut that another
// window would take for them is overridden, and the key goes to the chart.
bool ChartKeys::eventFilter(QObject*, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const Binding* binding = bindingOf(*keyEvent);
    // A field of the chart's own with the focus (a marker's note) keeps its keys.
    QWidget* const focus = QApplication::focusWidget();
    if (!binding || !(m_pointerOverChart() || (binding->away && binding->away())) ||
        QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
        (focus && std::find(m_ownFields.begin(), m_ownFields.end(), focus) != m_ownFields.end()))
        return false;
    keyEvent->accept();
    if (type == QEvent::KeyPress)
        binding->act();
    return true;
}

} // namespace kiru
