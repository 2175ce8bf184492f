#!/usr/bin/env bash
# Sets up a Debian 12 machine (as root) and builds everything: the libraries, the tests,
# the benchmarks, and the CLAP and VST3 modules for Linux and for Windows x86-64.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/step_clock.sh
trap 'clock_summary setup.sh' EXIT
# What a run costs: every step prints its wall and CPU time (user+sys), and both scripts their
# totals. CI compiles without a cache on a machine that may have 2 cores and must finish in 90
# minutes, so the whole .ci/run has to stay well under 90 CPU-minutes. Measured on a clean
# clone without a compiler cache (8 shared cores, heavily loaded, so CPU figures run about a
# third above an idle machine's), CPU-minutes before the build cuts -> after:
#   release tree 24.6 -> 19.2, ASan+UBSan tree 47.1 -> about 26, TSan tree 8.7, fuzz tree 8.9,
#   mingw libpng+libjpeg 1.8 (once), Windows tree about 12; test.sh about 12.
# Since then the suites compile in unity groups, and at -O1 in the sanitizer trees, and the
# Windows tree has unity groups and the precompiled JUCE header. With every page of the editor
# built, a clean clone without a cache (8 cores, otherwise idle) measured: release tree 23.2,
# ASan+UBSan tree 28.5, TSan tree 2.6, fuzz tree 2.9, mingw libpng+libjpeg 1.0, Windows tree
# 9.9, fonts 0.5; setup.sh 68.9 in all and test.sh 6.0: about 75 CPU-minutes, 18 minutes of
# wall time on 8 cores and roughly 38 on 2.
# Then the suites' own code went to -O0 (the libraries they test keep their optimisation), the
# editor's libraries to -O1 in the sanitizer trees, the conformance host's JUCE modules to -O0,
# and files that log stopped compiling fmt's formatting engine each. Two clean clones built
# side by side without a cache (3 jobs each; 8 shared cores at a load of 8 to 13, so CPU runs
# well above an idle machine's), CPU-minutes before -> after: release tree 22.3 -> 17.6,
# ASan+UBSan tree 35.8 -> 21.7, TSan tree 3.8 -> 2.9, fuzz tree 3.6 -> 3.3, Windows tree
# 13.4 -> 13.1; setup.sh 79.2 -> about 59, test.sh 8.8 -> 9.4: 88 -> about 68 in all.
# The release tree's biggest items: JUCE (3 to 5), the JUCE-hosting conformance test (5.7 before
# it shared the editor's JUCE, 2.1 after), the suites (8.4). A new file costs three compiles
# (release, ASan+UBSan, Windows): keep JUCE and other heavy headers out of files that do not
# need them (cmake/TarnelTargets.cmake says what else a new file must avoid).
# A clean clone with every package already installed (8 shared cores) later measured:
# release tree 8.7 CPU-minutes (now built with -Werror), ASan+UBSan 9.5, TSan 1.1, fuzz 1.7,
# Windows 6.2; setup.sh 29.5 and test.sh 8.5 (format check 0.03): 38 CPU-minutes, 9.5 minutes
# of wall time. The package install itself is not in these figures. Two such clones after the
# block paths of the effects and voices (the machine's load differed between them): release
# 8.3-8.5, ASan+UBSan 9.8-11.7, TSan 1.3-1.8, fuzz 1.7-2.2, Windows 5.4-6.9; setup.sh 27.4-32.1
# and test.sh 9.8: 37 to 42 CPU-minutes, 10 minutes of wall time.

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
