#!/usr/bin/env bash
# Runs every test of the Linux build made by setup.sh, then again under the sanitizers, then
# the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/step_clock.sh
trap 'clock_summary test.sh' EXIT
JOBS=${JOBS:-$(nproc)}
# The editor's window tests need an X display: without one, run the suites under Xvfb.
with_display() {
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a "$@"
  else
    "$@"
  fi
}
# The sources in the house style (.clang-format); a second's work, so it comes first.
step "format check" scripts/format.sh --check
step "release suite" with_display ctest --test-dir build --output-on-failure -j "$JOBS"

# The same suite under AddressSanitizer + UndefinedBehaviorSanitizer; any report fails. The
# module symbol checks are for the release module (sanitizers add their own initialisers).
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  step "ASan+UBSan suite" with_display ctest --test-dir build-asan --output-on-failure -j "$JOBS" -E '^wrapper_module_symbols(_vst3)?$'

# The threaded suites under ThreadSanitizer (build-tsan builds only them; the others show up
# as *_NOT_BUILT and are skipped, as are the script tests of the module and the bank).
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
  step "TSan suite" ctest --test-dir build-tsan --output-on-failure -j "$JOBS" \
  -E '_NOT_BUILT$|^wrapper_(module_symbols(_vst3)?|juce_vst3_conformance|smoke_linux)$|^factory_bank_matches_generator$'

# Fuzzing: the seed corpora and past findings replayed, then a short run of every target.
step "fuzz replays" ctest --test-dir build-fuzz --output-on-failure -j "$JOBS"
BUILD_DIR=$PWD/build-fuzz PARALLEL=$JOBS step "fuzz smoke" fuzz/run.sh all "${FUZZ_SECONDS:-30}"
