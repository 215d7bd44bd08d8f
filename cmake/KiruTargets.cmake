# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The KIRU station developers
# Common compile settings for the project's own targets.
option(KIRU_WERROR "Treat compiler warnings as errors in the project's own targets" OFF)

function(kiru_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(KIRU_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
