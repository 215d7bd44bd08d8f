// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// What the measurement does to the chart besides plotting the tick's points: the series
// resets of Start and Clear GRAPH.

#include "core/acquisition.h"

namespace kiru {

class MeasurementChart : public ChartSink {
public:
    virtual void restartMeasurement() = 0;
    virtual void clearGraph(int yScale) = 0;
};

} // namespace kiru
