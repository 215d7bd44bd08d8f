# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The KIRU station developers
# The chart benchmark: repaint time of the graph window at 10^3 to 10^7 points against
# drawing every point with one drawPolyline, and the amortized cost of adding a point.
if(NOT KIRU_CORE_ONLY)
    add_executable(chart_bench ${CMAKE_CURRENT_LIST_DIR}/chart_bench.cpp)
    target_link_libraries(chart_bench PRIVATE kiru_graph)
    kiru_set_warnings(chart_bench)
endif()
