// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Keeping the station's always-on-top control panel from covering a dialog or a small window,
// and giving the keyboard back to the window that opened a dialog when it closes.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>

namespace kiru {

// While it lives, the visible windows that stay on top of all others (the control panel; not
// a dialog that does, as the error report's box) are ordinary windows, so that a dialog opened
// meanwhile, the desktop's own file dialog included, is not hidden behind them whatever its
// owner; the opener's window is made the active one if it is not, so that a window manager
// that guards the focus does not keep the dialog behind another window. Several may live at
// once, in any order: the panel is on top again when the last one goes. On destruction the
// window that had the keyboard before (the one that opened the dialog) is active again with
// the same widget focused, unless another modal dialog is still up: a closing dialog leaves
// the keyboard nowhere otherwise.
class OnTopWindowsLowered {
public:
    // opener: the widget that opens the dialog (the focus goes back to its window); without
    // one, to the window active now.
    explicit OnTopWindowsLowered(QWidget* opener = nullptr);
    ~OnTopWindowsLowered();
    OnTopWindowsLowered(const OnTopWindowsLowered&) = delete;
    OnTopWindowsLowered& operator=(const OnTopWindowsLowered&) = delete;

private:
    QPointer<QWidget> m_activeWindow;
    QPointer<QWidget> m_focus;
};

// Moves a window that is about to show, or shows, off the visible always-on-top windows: to
// the nearest place on its screen beside, below or above them where its frame covers none;
// too large for any, it is made smaller (not below its minimum) into the largest free side.
// Where even that does not fit the window stays where it is. True when it is clear at its
// own size; false when it had to be made smaller or stays covered (the caller may then keep
// it above them, as its contents may yet grow it back under them).
bool placeClearOfOnTopWindows(QWidget* window);

// Installed on the application, it looks after every dialog however it is opened (a message
// box, a question, the setup dialog, a progress window, Qt's file dialog): while a modal one
// is up the always-on-top windows step back (OnTopWindowsLowered), a modeless one is placed
// clear of them when it first shows, and when either closes the keyboard goes back to the
// window that opened it.
class DialogsAboveOnTopWindows : public QObject {
public:
    explicit DialogsAboveOnTopWindows(QObject* parent = nullptr);
    ~DialogsAboveOnTopWindows() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void opened(QWidget* dialog);
    void closed(QObject* dialog);

    struct Shown;
    std::map<QObject*, std::unique_ptr<Shown>> m_shown;
};

} // namespace kiru
