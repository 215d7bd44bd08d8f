// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The note in the plot's top right corner while the view is not the automatic one
// ("zoomed — click to show all"); a click on it shows all. It is no part of a picture.

#include "ui/graph/chart_tools.h"

#include <QRect>
#include <functional>

class QPushButton;

namespace kiru {

struct ChartContext;

class ChartNote {
public:
    ChartNote(const ChartContext& context, QObject* owner, std::function<void()> showAll);

    // Shown, with the text of `mode`, or hidden (automatic).
    void update(ChartTools::ViewMode mode);
    bool isShown() const;
    // Where the note is; empty while it is hidden.
    QRect rect() const;

private:
    const ChartContext& m_context;
    QPushButton* m_button;
};

} // namespace kiru
