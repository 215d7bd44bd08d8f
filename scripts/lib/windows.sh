# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The KIRU station developers
# Shared by the Windows scripts: the cross toolchain, Wine, and where Qt for Windows lives.
# shellcheck shell=bash

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Qt for Windows is built once into this folder and reused; override with KIRU_WINDOWS_CACHE.
KIRU_WINDOWS_CACHE=${KIRU_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kiru/windows}
KIRU_WINDOWS_QT_PREFIX=$KIRU_WINDOWS_CACHE/qt
export KIRU_WINDOWS_CACHE KIRU_WINDOWS_QT_PREFIX

KIRU_MINGW_TRIPLE=x86_64-w64-mingw32

# What the cross build, the Qt build and the Wine tests need on top of the Linux build.
KIRU_WINDOWS_PACKAGES=(
    cmake ninja-build dpkg-dev
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest
    qt6-base-dev qt6-base-dev-tools
    wine wine64 xvfb xauth openbox xdotool imagemagick x11-utils fonts-dejavu-core
    zip unzip file nsis python3
)

kiru_windows_install_missing() {
    KIRU_PACKAGES=("${KIRU_PACKAGES[@]}" "${KIRU_WINDOWS_PACKAGES[@]}")
    kiru_install_missing
}

# kiru_step NAME COMMAND...: runs one step and prints how long it took.
kiru_step() {
    local name=$1
    shift
    local start=$SECONDS
    echo "== $name ($(date +%H:%M:%S))"
    "$@" || { echo "== $name FAILED after $((SECONDS - start)) s"; return 1; }
    echo "== $name took $((SECONDS - start)) s"
}

# The toolchain's runtime DLLs every program built with it needs beside it.
kiru_mingw_runtime_dir() {
    dirname "$("$KIRU_MINGW_TRIPLE-g++-posix" -print-file-name=libstdc++-6.dll)"
}

kiru_winpthread_dll() {
    local dll
    for dll in "/usr/$KIRU_MINGW_TRIPLE/lib/libwinpthread-1.dll" \
        "$("$KIRU_MINGW_TRIPLE-g++-posix" -print-file-name=libwinpthread-1.dll)"; do
        if [ -f "$dll" ]; then echo "$dll"; return 0; fi
    done
    return 1
}
