// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/file_dialog/on_top_windows.h"

#include <QApplication>
#include <QWindow>

namespace kiru {

OnTopWindowsLowered::OnTopWindowsLowered(QWidget* opener)
    : m_activeWindow(opener != nullptr ? opener->window() : QApplication::activeWindow()),
      m_focus(QApplication::focusWidget()) {
    if (m_focus && m_activeWindow && m_focus->window() != m_activeWindow)
        m_focus = m_activeWindow->focusWidget();
    // The platform window's flag alone: changing the widget's flags would hide and show the
    // window again.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QWindow* handle = window->windowHandle();
        if (!window->isVisible() || handle == nullptr ||
            !handle->flags().testFlag(Qt::WindowStaysOnTopHint))
            continue;
        handle->setFlag(Qt::WindowStaysOnTopHint, false);
        m_lowered << window;
    }
}

OnTopWindowsLowered::~OnTopWindowsLowered() {
    for (const QPointer<QWidget>& window : m_lowered) {
        if (window && window->windowHandle() != nullptr)
            window->windowHandle()->setFlag(Qt::WindowStaysOnTopHint, true);
    }
    if (m_activeWindow && m_activeWindow->isVisible()) {
        m_activeWindow->activateWindow();
        if (m_focus && m_focus->window() == m_activeWindow)
            m_focus->setFocus(Qt::ActiveWindowFocusReason);
    }
}

} // namespace kiru
