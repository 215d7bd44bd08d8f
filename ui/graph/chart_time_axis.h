// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The switch of the X axis between the reading's number and the sensor time, where the
// chart's owner offers it: key T and the context menu's "Sensor time on the X axis". The
// owner makes the switch itself (it refills its series); without an owner's switch the key
// is left to whoever else takes it and the menu has no such entry.

#include <functional>

class QMenu;

namespace kiru {

class ChartKeys;

class ChartTimeAxis {
public:
    // `isTime` says what X shows now; `setTime(on)` switches it.
    void setSwitch(std::function<bool()> isTime, std::function<void(bool)> setTime);
    bool isOffered() const { return static_cast<bool>(m_setTime); }
    void toggle();

    void addKeys(ChartKeys& keys);
    void addMenuActions(QMenu* menu);

private:
    std::function<bool()> m_isTime;
    std::function<void(bool)> m_setTime;
};

} // namespace kiru
