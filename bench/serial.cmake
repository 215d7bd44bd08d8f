# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The KIRU station developers
# The serial benchmark: poll and read of the serial link against the bare system calls, and
# the simulated sensor's sustained rate over a pseudo-terminal.
# POSIX only, as the simulator's pseudo-terminal.
if(NOT KIRU_CORE_ONLY AND UNIX)
    add_executable(serial_bench ${CMAKE_CURRENT_LIST_DIR}/serial_bench.cpp)
    target_link_libraries(serial_bench PRIVATE kiru_serial kiru_sensor_sim_lib util
                          benchmark::benchmark)
    kiru_set_warnings(serial_bench)
endif()
