// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The drive's view of a top-level window it did not make itself, such as the system's own
// file dialog: found by its title, pictured from the screen, closed as its close box does.
// One file per system: top_window_win.cpp, top_window_unix.cpp.

#include <QRect>
#include <QString>
#include <optional>

namespace kiru::test {

// The frame of the visible top-level window with exactly this title, in the screen's
// device-independent pixels (those QScreen::grabWindow takes); nullopt when none shows.
std::optional<QRect> visibleTopWindow(const QString& title);

// Asks the window with this title to close, as a click on its close box does.
void closeTopWindow(const QString& title);

} // namespace kiru::test
