#!/usr/bin/env bash
# Runs libFuzzer targets for a given time: fuzz/run.sh TARGET|all SECONDS [libFuzzer options...]
#   TARGET   bank_reader, clap_state, vst3_state, param_text or note_events
#   SECONDS  wall time per target
# The targets come from the fuzz build tree (BUILD_DIR, default build-fuzz; made by setup.sh).
# New inputs go to a scratch corpus (WORK_DIR, default $BUILD_DIR/runs/<target>), never into
# the seed corpus fuzz/corpus/<target>/ kept in the repository; a finding lands in
# $WORK_DIR/artifacts/ and fails the run. WORKERS (default 1) parallel processes per target;
# PARALLEL (default 1) targets at once.
# Limits: 1 s per input (-timeout), 2 GiB resident (-rss_limit_mb), 64 MiB in one allocation
# (-malloc_limit_mb). After the run the scratch and seed corpora are replayed (inputs up to
# the length limit; the whole shipped bank is replayed by CTest) and the slowest input
# reported; one slower than SLOW_MS (default 100) fails the run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$root/build-fuzz}
WORKERS=${WORKERS:-1}
SLOW_MS=${SLOW_MS:-100}
all_targets=(bank_reader clap_state vst3_state param_text note_events)
# A smaller quarantine: recycling the default 256 MiB one stalled single inputs past the
# timeout on a loaded machine (the stacks were inside the allocator, not our code). Freed
# memory stays mapped: handing it back to the system every few seconds and faulting it in
# again cost the state loaders about a tenth of their time.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64:allocator_release_to_os_interval_ms=-1}

if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET|all SECONDS [libFuzzer options...]" >&2
  exit 2
fi
which=$1
seconds=$2
shift 2
if [ "$which" = all ]; then targets=("${all_targets[@]}"); else targets=("$which"); fi

# Bank inputs are cut short: the whole shipped bank is a seed, but mutating 600 kB inputs
# wastes the time budget; the replay test still reads it whole.
max_len_of() { case "$1" in bank_reader) echo 16384 ;; *) echo 131072 ;; esac; }

for t in "${targets[@]}"; do
  [ -x "$BUILD_DIR/fuzz_$t" ] || { echo "missing $BUILD_DIR/fuzz_$t (build the fuzz tree first)" >&2; exit 2; }
done

# One target's run and replay; returns non-zero on a finding or a slow input.
fuzz_target() {
  local t=$1 status=0
  shift
  local exe=$BUILD_DIR/fuzz_$t
  local work=${WORK_DIR:-$BUILD_DIR/runs}/$t
  mkdir -p "$work/corpus" "$work/artifacts"
  local log=$work/fuzz.log
  echo "== $t: ${seconds}s, $WORKERS worker(s), log $log"
  local args=(-max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 -malloc_limit_mb=64
        -max_len="$(max_len_of "$t")" -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$@")
  if [ "$WORKERS" -gt 1 ]; then
    args+=(-fork="$WORKERS" -ignore_crashes=0)
  fi
  set +e
  (cd "$work" && "$exe" "${args[@]}" "$work/corpus" "$here/corpus/$t") >"$log" 2>&1
  local rc=$?
  set -e
  grep -E "^(stat::|#[0-9]+ +DONE|INFO: fuzzed|==[0-9]+==ERROR|SUMMARY)" "$log" | tail -n 12 || true
  if [ $rc -ne 0 ] || [ -n "$(ls -A "$work/artifacts")" ]; then
    echo "!! $t: finding (exit $rc), inputs in $work/artifacts/" >&2
    return 1
  fi
  # The slowest input of everything found so far, timed one by one. Each process first runs
  # a warm-up input whose time (first-use set-up, page faults) is not counted.
  local replay=$work/replay.log warm times slowest ms input best
  warm=$(find "$here/corpus/$t" -type f | sort | head -n 1)
  find "$work/corpus" "$here/corpus/$t" -type f -size -"$(max_len_of "$t")"c -print0 |
    xargs -0 -r -n 500 "$exe" -runs=0 "$warm" >"$replay" 2>&1 || {
    echo "!! $t: replay failed, see $replay" >&2
    return 1
  }
  times=$(grep -oE "^Executed .* in [0-9]+ ms" "$replay" | grep -vF "Executed $warm in" |
          awk '{print $(NF-1), $2}' | sort -n || true)
  # An input over the limit is timed three times more and keeps its best time, so a moment
  # of machine load is not reported as a slow input.
  while read -r ms input; do
    [ -n "$input" ] && [ "$ms" -gt "$SLOW_MS" ] || continue
    best=$("$exe" -runs=0 "$warm" "$input" "$input" "$input" 2>&1 | grep -F "Executed $input in" |
           awk '{print $(NF-1)}' | sort -n | head -n 1 || true)
    times=$(printf '%s\n%s %s\n' "$(printf '%s\n' "$times" | grep -vF " $input")" "${best:-$ms}" "$input" | sort -n)
  done <<<"$(printf '%s\n' "$times" | tail -n 5)"
  slowest=$(printf '%s\n' "$times" | grep . | sort -n | tail -n 1 || true)
  echo "   corpus $(find "$work/corpus" -type f | wc -l) inputs; slowest: ${slowest:-none} (ms, input)"
  if [ -n "$slowest" ] && [ "${slowest%% *}" -gt "$SLOW_MS" ]; then
    echo "!! $t: input slower than $SLOW_MS ms" >&2
    status=1
  fi
  return $status
}

# PARALLEL targets at a time (default 1), each on a core of its own: the same fuzzing per
# target in less wall time. Their reports are printed in order once all have finished.
PARALLEL=${PARALLEL:-1}
status=0
if [ "$PARALLEL" -le 1 ]; then
  for t in "${targets[@]}"; do
    fuzz_target "$t" "$@" || status=1
  done
else
  reports=$(mktemp -d)
  trap 'rm -rf "$reports"' EXIT
  for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$PARALLEL" ]; do wait -n || true; done
    { rc=0; fuzz_target "$t" "$@" || rc=$?; echo $rc >"$reports/$t.status"; } >"$reports/$t" 2>&1 &
  done
  wait
  for t in "${targets[@]}"; do
    cat "$reports/$t"
    [ "$(cat "$reports/$t.status" 2>/dev/null)" = 0 ] || status=1
  done
fi
exit $status
