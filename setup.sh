#!/usr/bin/env bash
# Sets up a Debian 12 machine (as root) and builds everything: the libraries, the tests,
# the benchmarks, and the CLAP and VST3 modules for Linux and for Windows x86-64.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/step_clock.sh
trap 'clock_summary setup.sh' EXIT
# What a run costs: every step prints its wall and CPU time (user+sys), and both scripts their
# totals. The whole .ci/run must stay well under 90 CPU-minutes; a clean clone now costs about
# 75 (setup.sh 50.9, test.sh 24.4; docs/DEVELOPING.md, "The CI budget", keeps the history).

JOBS=${JOBS:-$(nproc)}

packages=(
  build-essential cmake ninja-build pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libspdlog-dev libfmt-dev
  juce-modules-source juce-modules-source-data dpf-source
  libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libxext-dev libxcomposite-dev libpng-dev libjpeg-dev zlib1g-dev
  mingw-w64 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev wine64 xvfb xauth
  clang libclang-rt-14-dev clang-format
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
  step "packages" apt-get update
  step "package install" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Typefaces are embedded at build time from npm packages pinned by the lockfile.
if [ ! -d fonts/node_modules/geist ] || [ ! -d fonts/node_modules/@phosphor-icons/web ]; then
  step "fonts" bash -c 'cd fonts && npm ci --ignore-scripts --no-audit --no-fund'
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_WERROR=ON
step "release tree" cmake --build build -j "$JOBS"

# Checked builds for test.sh (line tables only: full debug info doubles their compile time): the whole suite under AddressSanitizer and UndefinedBehavior-
# Sanitizer (no recovery), the tests that run threads under ThreadSanitizer, and the
# libFuzzer targets (clang; a build tree of its own, see fuzz/CMakeLists.txt). The ASan tree
# includes the editor; JUCE is not instrumented there, so it links the release tree's JUCE. It
# also checks that each host entry point runs on its thread (TARNEL_THREAD_CHECKS).
# The TSan tree leaves the editor out: an uninstrumented JUCE would give TSan false reports.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g1 \
  -DTARNEL_SANITIZE=address,undefined -DTARNEL_BENCH=OFF -DTARNEL_TOOLS=OFF -DTARNEL_EDITOR=ON \
  -DTARNEL_THREAD_CHECKS=ON -DTARNEL_JUCE_PREBUILT="$PWD/build/editor_runtime/libtarnel_juce.a"
step "ASan+UBSan tree" cmake --build build-asan -j "$JOBS"

# Only the threaded suites: note queue, GUI note drain, feeds, factory bank first use,
# engine editor hooks, the background task thread, both stub hosts.
tsan_tests=(test_tarnel_notes test_tarnel_notes_input test_karvel_feeds test_tarnel_presets_first_use
            test_tarnel_engine test_wrapper_core test_wrapper_hosts)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g1 \
  -DTARNEL_SANITIZE=thread -DTARNEL_BENCH=OFF -DTARNEL_TOOLS=OFF -DTARNEL_EDITOR=OFF
step "TSan tree" cmake --build build-tsan -j "$JOBS" --target "${tsan_tests[@]}"

cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
step "fuzz tree" cmake --build build-fuzz -j "$JOBS"

# The Windows module with its editor: JUCE's image codecs need mingw builds of libpng and
# libjpeg, made once from Debian's source packages into build-deps/mingw (skipped when there).
JOBS=$JOBS step "mingw libpng and libjpeg" scripts/build_mingw_deps.sh
cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DTARNEL_TESTS=OFF -DTARNEL_BENCH=OFF -DTARNEL_TOOLS=OFF -DTARNEL_EDITOR_WINDOWS=ON
step "Windows tree" cmake --build build-win -j "$JOBS"
