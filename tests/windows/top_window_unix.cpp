// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "top_window.h"

#include <QApplication>
#include <QWidget>

namespace kiru::test {

namespace {

// Only the program's own windows can be found here; on Linux every dialog is one of them.
QWidget* findVisible(const QString& title) {
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isVisible() && window->windowTitle() == title) {
            return window;
        }
    }
    return nullptr;
}

} // namespace

std::optional<QRect> visibleTopWindow(const QString& title) {
    if (const QWidget* window = findVisible(title)) {
        return window->frameGeometry();
    }
    return std::nullopt;
}

void closeTopWindow(const QString& title) {
    if (QWidget* window = findVisible(title)) {
        window->close();
    }
}

} // namespace kiru::test
