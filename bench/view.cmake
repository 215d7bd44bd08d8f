# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The KIRU station developers
# The viewer benchmark: opening a 9,999,000-row data file (read and series with its pyramid)
# against a plain read of the same bytes.
if(NOT KIRU_CORE_ONLY AND TARGET kiru_view_lib)
    add_executable(view_bench ${CMAKE_CURRENT_LIST_DIR}/view_bench.cpp)
    target_link_libraries(view_bench PRIVATE kiru_view_lib)
    kiru_set_warnings(view_bench)
endif()
