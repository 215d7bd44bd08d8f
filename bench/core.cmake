# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The KIRU station developers
# Benchmarks of the measurement core.
#   export_bench: the data file of a full store against writing its bytes from memory.
#   parser_bench: the frame parser, ns per typical chunk and per 4 KiB chunk.
add_executable(export_bench ${CMAKE_CURRENT_LIST_DIR}/export_bench.cpp)
target_link_libraries(export_bench PRIVATE kiru_core)
kiru_set_warnings(export_bench)

add_executable(parser_bench ${CMAKE_CURRENT_LIST_DIR}/parser_bench.cpp)
target_link_libraries(parser_bench PRIVATE kiru_core benchmark::benchmark)
kiru_set_warnings(parser_bench)
