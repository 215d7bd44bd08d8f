// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The note in the plot's top right corner while the view is not the automatic one
// ("zoomed — click to show all"); a click on it shows all. Under it, while X is the sensor
// time, a second note where a series' sensor clock went back (restarted, or jumped back):
// its line breaks there instead of going back. Neither is part of a picture.

#include "ui/graph/chart_tools.h"

#include <QRect>
#include <functional>

class QLabel;
class QPushButton;

namespace kiru {

struct ChartContext;

class ChartNote {
public:
    ChartNote(const ChartContext& context, QObject* owner, std::function<void()> showAll);

    // Shown, with the text of `mode`, or hidden (automatic).
    void update(ChartTools::ViewMode mode);
    bool isShown() const;
    // Where the notes are; empty while both are hidden.
    QRect rect() const;
    // The note on the sensor clock; empty while there is none.
    QString clockNoteText() const;

private:
    const ChartContext& m_context;
    QPushButton* m_button;
    QLabel* m_clockNote;
};

// Where the sensor clock of the shown series went back among their readings, as the chart
// says it while X is the sensor time; empty where it never did.
QString sensorClockNote(const ChartContext& context);

} // namespace kiru
