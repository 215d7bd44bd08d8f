# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The KIRU station developers
# Shared by the scripts: installs what is missing and configures/builds a preset.
# shellcheck shell=bash

KIRU_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Debian packages the project needs to build, test and run.
KIRU_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-serialport-dev qt6-svg-dev libqcustomplot-dev libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-dev
    xvfb xauth socat imagemagick fonts-dejavu-core fonts-urw-base35
    dpkg-dev file
)

kiru_sudo() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

kiru_install_missing() {
    local missing=()
    local pkg
    for pkg in "${KIRU_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing missing packages: ${missing[*]}"
        kiru_sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
        kiru_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

kiru_jobs() {
    nproc 2>/dev/null || echo 2
}

# kiru_build PRESET: configure (first time only) and build one preset.
kiru_build() {
    local preset=$1
    cd "$KIRU_ROOT" || return 1
    if [ ! -f "build/$preset/CMakeCache.txt" ]; then
        cmake --preset "$preset" -G Ninja || return 1
    fi
    cmake --build --preset "$preset" -j "$(kiru_jobs)"
}
