#!/usr/bin/env bash
# Sets up a Debian 12 machine (as root) and builds everything: the libraries, the tests,
# the benchmarks, and the CLAP and VST3 modules for Linux and for Windows x86-64.
set -euo pipefail
cd "$(dirname "$0")"

JOBS=${JOBS:-$(nproc)}

packages=(
  build-essential cmake ninja-build pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libspdlog-dev libfmt-dev
  juce-modules-source juce-modules-source-data dpf-source
  libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libxext-dev libxcomposite-dev
  mingw-w64 g++-mingw-w64-x86-64-posix wine64 xvfb xauth
  clang libclang-rt-14-dev
  binutils
)
# npm may already come from elsewhere on the machine; Debian's packages only when absent.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Typefaces are embedded at build time from npm packages pinned by the lockfile.
if [ ! -d fonts/node_modules/geist ] || [ ! -d fonts/node_modules/@phosphor-icons/web ]; then
  (cd fonts && npm ci --ignore-scripts --no-audit --no-fund)
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$JOBS"

cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DTARNEL_TESTS=OFF -DTARNEL_BENCH=OFF
cmake --build build-win -j "$JOBS"
