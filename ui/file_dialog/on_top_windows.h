// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Keeping the station's always-on-top control panel from covering a dialog.

#include <QList>
#include <QPointer>
#include <QWidget>

namespace kiru {

// While it lives, the visible windows that stay on top of all others (the control panel) are
// ordinary windows, so that a dialog opened meanwhile, the desktop's own file dialog included,
// is not hidden behind them whatever its owner. On destruction they stay on top again, and the
// window that had the keyboard before (the one that opened the dialog) is active again with
// the same widget focused: a closing dialog leaves the keyboard nowhere otherwise.
class OnTopWindowsLowered {
public:
    // opener: the widget that opens the dialog (the focus goes back to its window); without
    // one, to the window active now.
    explicit OnTopWindowsLowered(QWidget* opener = nullptr);
    ~OnTopWindowsLowered();
    OnTopWindowsLowered(const OnTopWindowsLowered&) = delete;
    OnTopWindowsLowered& operator=(const OnTopWindowsLowered&) = delete;

private:
    QList<QPointer<QWidget>> m_lowered;
    QPointer<QWidget> m_activeWindow;
    QPointer<QWidget> m_focus;
};

} // namespace kiru
