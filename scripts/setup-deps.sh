#!/usr/bin/env bash
# Installs everything the build, the tests, the benchmarks and the fuzzers
# need on Debian 12. Safe to run again: when every package is already there it
# does nothing (and needs no network).
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build ccache pkg-config git
    # JUCE 7.0.5 and the system libraries Debian's JUCE links against
    juce-modules-source
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
    libxext-dev libxrender-dev libfreetype-dev libfontconfig-dev libasound2-dev
    libcurl4-openssl-dev libpng-dev libjpeg-dev libflac-dev libvorbis-dev
    libogg-dev zlib1g-dev
    # update signatures and hashes
    libsodium-dev
    # tests and benchmarks
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    # headless GUI tests and file checks; the Standalone screenshot test finds
    # its window with xwininfo and captures it with ImageMagick's import, and
    # its size test resizes it with xdotool; the JSON tests build a
    # comma-decimal locale from the locale sources; the editor's
    # open-and-close test and the Standalone's idle benchmark run under a
    # window manager, the benchmark closing the first-start notices by key
    xvfb xauth fonts-dejavu-core sox python3 python3-mido x11-utils imagemagick locales openbox xdotool
    # libFuzzer targets
    clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup-deps: all ${#packages[@]} packages present"
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo > /dev/null || { echo "setup-deps: run as root (missing: ${missing[*]})" >&2; exit 1; }
    sudo="sudo"
fi

echo "setup-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
