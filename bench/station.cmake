# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The KIRU station developers
# The station benchmark: acquisition at full speed behind the real windows, fed by the
# command-line sensor simulator over a pseudo-terminal (started by sensor_process.cpp, which
# both station benchmarks share).
if(NOT KIRU_CORE_ONLY AND UNIX)
    add_executable(acquisition_bench ${CMAKE_CURRENT_LIST_DIR}/acquisition_bench.cpp
                   ${CMAKE_CURRENT_LIST_DIR}/sensor_process.cpp)
    target_link_libraries(acquisition_bench PRIVATE kiru_main_window kiru_test_support)
    target_compile_definitions(acquisition_bench PRIVATE
        KIRU_SENSOR_SIM="$<TARGET_FILE:kiru-sensor-sim>")
    add_dependencies(acquisition_bench kiru-sensor-sim)
    kiru_set_warnings(acquisition_bench)
endif()

# The live station's CPU per 1,000 readings at the 1 ms period with the chart open, against a
# bare 1 ms timer in the same run.
if(NOT KIRU_CORE_ONLY AND UNIX)
    add_executable(live_bench ${CMAKE_CURRENT_LIST_DIR}/live_bench.cpp
                   ${CMAKE_CURRENT_LIST_DIR}/sensor_process.cpp)
    target_link_libraries(live_bench PRIVATE kiru_main_window kiru_test_support)
    target_compile_definitions(live_bench PRIVATE
        KIRU_SENSOR_SIM="$<TARGET_FILE:kiru-sensor-sim>")
    add_dependencies(live_bench kiru-sensor-sim)
    kiru_set_warnings(live_bench)
endif()
