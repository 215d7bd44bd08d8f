// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The one way tests wait: for a condition, with a deadline, never for a fixed time.

#include <chrono>
#include <functional>

namespace kiru::test {

// Generous, because the machine running the tests may be busy; a passing test never waits
// this long, only a failing one does.
inline constexpr std::chrono::milliseconds defaultDeadline = std::chrono::seconds(20);

// Whether the Qt event loop runs between polls. Hold keeps it still, for conditions that the
// event loop would disturb (a serial port reading away the bytes a probe counts).
enum class Events { Process, Hold };

// Polls `condition` until it holds or `deadline` passes; returns the last answer.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds deadline = defaultDeadline, Events events = Events::Process);

} // namespace kiru::test
