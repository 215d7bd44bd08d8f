// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "top_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <windows.h>

namespace kiru::test {

namespace {

HWND findVisible(const QString& title) {
    const HWND window = FindWindowW(nullptr, reinterpret_cast<const wchar_t*>(title.utf16()));
    return window != nullptr && IsWindowVisible(window) ? window : nullptr;
}

} // namespace

std::optional<QRect> visibleTopWindow(const QString& title) {
    const HWND window = findVisible(title);
    RECT frame{};
    if (window == nullptr || !GetWindowRect(window, &frame)) {
        return std::nullopt;
    }
    // The program is aware of the display's scaling, so the system answers in its pixels.
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    return QRect(QPoint(qRound(frame.left / ratio), qRound(frame.top / ratio)),
                 QPoint(qRound(frame.right / ratio) - 1, qRound(frame.bottom / ratio) - 1));
}

void closeTopWindow(const QString& title) {
    if (const HWND window = findVisible(title)) {
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
}

} // namespace kiru::test
