// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/file_dialog/on_top_windows.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace kiru {

namespace {

// The windows made ordinary while any OnTopWindowsLowered lives, and how many live.
struct LoweredWindows {
    QList<QPointer<QWidget>> windows;
    int holders = 0;
};

LoweredWindows& lowered() {
    static LoweredWindows state;
    return state;
}

// A window that stays on top of all others for the program's life (the panel); a dialog
// asking to be on top (the error report's box) is one of the dialogs, not in their way.
bool isOnTopPanel(const QWidget* window) {
    return window->isVisible() && qobject_cast<const QDialog*>(window) == nullptr &&
           window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
           !window->windowFlags().testFlag(Qt::ToolTip) &&
           (window->windowType() == Qt::Window || window->windowType() == Qt::Tool);
}

// Where the keyboard goes back to: the opener's window and the widget focused there.
struct KeyboardOwner {
    QPointer<QWidget> window;
    QPointer<QWidget> focus;

    explicit KeyboardOwner(QWidget* opener)
        : window(opener != nullptr ? opener->window() : QApplication::activeWindow()),
          focus(QApplication::focusWidget()) {
        if (focus && window && focus->window() != window)
            focus = window->focusWidget();
    }
    KeyboardOwner(QWidget* window, QWidget* focus) : window(window), focus(focus) {}

    // Not while another modal dialog is up: that one has the keyboard.
    void giveBack() const {
        if (!window || !window->isVisible())
            return;
        const QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal != window)
            return;
        window->activateWindow();
        if (focus && focus->window() == window)
            focus->setFocus(Qt::ActiveWindowFocusReason);
    }
};

} // namespace

OnTopWindowsLowered::OnTopWindowsLowered(QWidget* opener) {
    const KeyboardOwner owner(opener);
    m_activeWindow = owner.window;
    m_focus = owner.focus;
    LoweredWindows& state = lowered();
    ++state.holders;
    // The platform window's flag alone: changing the widget's flags would hide and show the
    // window again.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QWindow* handle = window->windowHandle();
        if (handle == nullptr || !isOnTopPanel(window) ||
            !handle->flags().testFlag(Qt::WindowStaysOnTopHint))
            continue;
        handle->setFlag(Qt::WindowStaysOnTopHint, false);
        state.windows << window;
    }
    // A dialog of a window that has not the keyboard (Ctrl+S reaching the chart from the
    // panel) may be kept behind the active one by a window manager that guards the focus.
    if (m_activeWindow && m_activeWindow->isVisible() && !m_activeWindow->isActiveWindow())
        m_activeWindow->activateWindow();
}

OnTopWindowsLowered::~OnTopWindowsLowered() {
    LoweredWindows& state = lowered();
    if (--state.holders == 0) {
        for (const QPointer<QWidget>& window : std::as_const(state.windows)) {
            if (window && window->windowHandle() != nullptr)
                window->windowHandle()->setFlag(Qt::WindowStaysOnTopHint, true);
        }
        state.windows.clear();
    }
    KeyboardOwner(m_activeWindow, m_focus).giveBack();
}

bool placeClearOfOnTopWindows(QWidget* window) {
    std::vector<QRect> panels;
    QMargins panelFrame;
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || !isOnTopPanel(other))
            continue;
        panels.push_back(other->frameGeometry());
        const QRect inner = other->geometry();
        const QRect outer = other->frameGeometry();
        panelFrame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                              outer.right() - inner.right(), outer.bottom() - inner.bottom());
    }
    const QScreen* screen = window->screen();
    if (panels.empty())
        return true;
    if (screen == nullptr)
        return false;
    // Before the window is on the screen the system has not framed it yet: as the panel.
    const bool framed = window->isVisible() && window->frameGeometry() != window->geometry();
    const QRect frame = framed ? window->frameGeometry() : window->geometry() + panelFrame;
    const auto covered = [&](const QRect& place) {
        return std::any_of(panels.begin(), panels.end(),
                           [&](const QRect& panel) { return panel.intersects(place); });
    };
    if (!covered(frame))
        return true;

    const QRect area = screen->availableGeometry();
    const auto clampedX = [&](int x) {
        return std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - frame.width()));
    };
    const auto clampedY = [&](int y) {
        return std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
    };
    constexpr int gap = 8;
    std::vector<QPoint> places;
    for (const QRect& panel : panels) {
        places.emplace_back(panel.right() + 1 + gap, clampedY(frame.top()));
        places.emplace_back(panel.left() - gap - frame.width(), clampedY(frame.top()));
        places.emplace_back(clampedX(frame.left()), panel.bottom() + 1 + gap);
        places.emplace_back(clampedX(frame.left()), panel.top() - gap - frame.height());
    }
    std::optional<QPoint> best;
    int bestDistance = std::numeric_limits<int>::max();
    for (const QPoint& place : places) {
        const QRect moved(place, frame.size());
        if (!area.contains(moved) || covered(moved))
            continue;
        const int distance = (place - frame.topLeft()).manhattanLength();
        if (distance < bestDistance) {
            bestDistance = distance;
            best = place;
        }
    }
    // A window's position is that of its frame.
    if (best) {
        window->move(*best);
        return true;
    }
    // Too large for any side (the spectrum window on a small screen at 150 %): made smaller,
    // to no less than its minimum, into the largest free side that takes it.
    // Its layout, done now, gives the window its true minimum (before the first show it is
    // not done yet, and the minimum is that of an empty window).
    window->ensurePolished();
    if (QLayout* layout = window->layout())
        layout->activate();
    const QSize margins = frame.size() - window->size();
    const QSize smallest = window->minimumSizeHint().expandedTo(window->minimumSize());
    std::optional<QRect> side;
    for (const QRect& panel : panels) {
        const QRect sides[] = {
            QRect(QPoint(panel.right() + 1 + gap, area.top()), area.bottomRight()),
            QRect(area.topLeft(), QPoint(panel.left() - 1 - gap, area.bottom())),
            QRect(QPoint(area.left(), panel.bottom() + 1 + gap), area.bottomRight()),
            QRect(area.topLeft(), QPoint(area.right(), panel.top() - 1 - gap)),
        };
        for (const QRect& free : sides) {
            const QSize inner = free.size() - margins;
            if (!free.isValid() || covered(free) || inner.width() < smallest.width() ||
                inner.height() < smallest.height())
                continue;
            const QSize taken = frame.size().boundedTo(free.size());
            if (!side || taken.width() * taken.height() > side->width() * side->height())
                side = QRect(free.topLeft(), taken);
        }
    }
    if (!side)
        return false;
    window->resize(side->size() - margins);
    window->move(side->topLeft());
    // Made smaller, it is clear only as long as its contents do not ask for more room than
    // their minimum now (a longer text later): not clear for sure.
    return false;
}

struct DialogsAboveOnTopWindows::Shown {
    std::unique_ptr<OnTopWindowsLowered> lowered; // a modal dialog
    std::optional<KeyboardOwner> keyboard;        // a modeless one
    QMetaObject::Connection gone;
};

DialogsAboveOnTopWindows::DialogsAboveOnTopWindows(QObject* parent) : QObject(parent) {}

DialogsAboveOnTopWindows::~DialogsAboveOnTopWindows() {
    for (auto& [dialog, shown] : m_shown)
        disconnect(shown->gone);
}

bool DialogsAboveOnTopWindows::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
        if (watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && qobject_cast<QDialog*>(widget) != nullptr)
                opened(widget);
        }
        break;
    case QEvent::Hide:
        closed(watched);
        break;
    default:
        break;
    }
    return false;
}

void DialogsAboveOnTopWindows::opened(QWidget* dialog) {
    if (m_shown.contains(dialog))
        return;
    auto shown = std::make_unique<Shown>();
    if (dialog->isModal()) {
        shown->lowered = std::make_unique<OnTopWindowsLowered>(dialog->parentWidget());
    } else {
        placeClearOfOnTopWindows(dialog);
        shown->keyboard.emplace(dialog->parentWidget());
    }
    // Destroyed while shown, it gets no Hide.
    shown->gone = connect(dialog, &QObject::destroyed, this, [this, dialog] { closed(dialog); });
    m_shown.emplace(dialog, std::move(shown));
}

void DialogsAboveOnTopWindows::closed(QObject* dialog) {
    const auto it = m_shown.find(dialog);
    if (it == m_shown.end())
        return;
    const std::unique_ptr<Shown> shown = std::move(it->second);
    m_shown.erase(it);
    disconnect(shown->gone);
    // A modeless dialog gives the keyboard back only when it had it.
    if (shown->keyboard) {
        const QWidget* active = QApplication::activeWindow();
        if (active == nullptr || active == dialog)
            shown->keyboard->giveBack();
    }
}

} // namespace kiru
