# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The KIRU station developers
# Shared by the scripts: installs what is missing and configures/builds a preset.
# shellcheck shell=bash

KIRU_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Debian packages, in three sets. scripts/run installs only the first.
# Building and running the station:
KIRU_RUN_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-serialport-dev qt6-svg-dev libqcustomplot-dev libgl-dev libkissfft-dev
    qt6-qpa-plugins fonts-urw-base35
    xvfb xauth
)
# The tests, the benchmarks, the sanitizer and fuzzing builds and the screenshots (kst: the
# program view_bench --export compares kiru-view's pictures with):
KIRU_TEST_PACKAGES=(
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-dev
    imagemagick fonts-dejavu-core poppler-utils
    kst
)
# Building and checking the Debian packages (scripts/package):
KIRU_PACKAGING_PACKAGES=(
    dpkg-dev debhelper lintian
)
KIRU_PACKAGES=("${KIRU_RUN_PACKAGES[@]}" "${KIRU_TEST_PACKAGES[@]}" "${KIRU_PACKAGING_PACKAGES[@]}")

kiru_sudo() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# kiru_install_missing [PACKAGE...]: installs those of the packages (all of KIRU_PACKAGES
# without arguments) that are not installed yet.
kiru_install_missing() {
    local wanted=("$@")
    [ ${#wanted[@]} -gt 0 ] || wanted=("${KIRU_PACKAGES[@]}")
    local missing=()
    local pkg
    for pkg in "${wanted[@]}"; do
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
