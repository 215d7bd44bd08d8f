# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The KIRU station developers
# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix thread model, so that
# std::thread and std::mutex work). Libraries and headers are looked up only below the
# target prefixes: the MinGW sysroot and, when set, the Qt built for Windows
# (KIRU_WINDOWS_QT_PREFIX, the environment variable of the same name, or the qt folder of
# the cache scripts/windows-qt fills: KIRU_WINDOWS_CACHE, by default ~/.cache/kiru/windows).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KIRU_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KIRU_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KIRU_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KIRU_MINGW_TRIPLE}-windres)

if(NOT KIRU_WINDOWS_QT_PREFIX)
    if(DEFINED ENV{KIRU_WINDOWS_QT_PREFIX})
        set(KIRU_WINDOWS_QT_PREFIX "$ENV{KIRU_WINDOWS_QT_PREFIX}")
    elseif(DEFINED ENV{KIRU_WINDOWS_CACHE})
        set(KIRU_WINDOWS_QT_PREFIX "$ENV{KIRU_WINDOWS_CACHE}/qt")
    elseif(DEFINED ENV{XDG_CACHE_HOME})
        set(KIRU_WINDOWS_QT_PREFIX "$ENV{XDG_CACHE_HOME}/kiru/windows/qt")
    else()
        set(KIRU_WINDOWS_QT_PREFIX "$ENV{HOME}/.cache/kiru/windows/qt")
    endif()
endif()
# Try-compile projects run with their own cache: hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KIRU_WINDOWS_QT_PREFIX)

# Qt's build tools (moc, uic, rcc) are the build machine's, from Debian's Qt packages.
if(NOT DEFINED QT_HOST_PATH)
    set(QT_HOST_PATH /usr)
endif()
if(NOT DEFINED QT_HOST_PATH_CMAKE_DIR)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${KIRU_MINGW_TRIPLE})
if(KIRU_WINDOWS_QT_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH "${KIRU_WINDOWS_QT_PREFIX}")
    list(APPEND CMAKE_PREFIX_PATH "${KIRU_WINDOWS_QT_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
