# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The KIRU station developers
# The viewer benchmark: opening a 9,999,000-row data file (read and series with its pyramid)
# against a plain read of the same bytes; with --export, kiru-view --export at three sizes.
if(NOT KIRU_CORE_ONLY)
    add_executable(view_bench ${CMAKE_CURRENT_LIST_DIR}/view_bench.cpp)
    target_link_libraries(view_bench PRIVATE kiru_view_lib)
    target_compile_definitions(view_bench PRIVATE KIRU_VIEW_PATH="$<TARGET_FILE:kiru-view>")
    add_dependencies(view_bench kiru-view)
    kiru_set_warnings(view_bench)
endif()

# Bytes per reading of the charts, the viewer's and the station's.
if(NOT KIRU_CORE_ONLY AND TARGET kiru_view_lib)
    add_executable(memory_bench ${CMAKE_CURRENT_LIST_DIR}/memory_bench.cpp)
    target_link_libraries(memory_bench PRIVATE kiru_view_lib)
    kiru_set_warnings(memory_bench)
endif()
