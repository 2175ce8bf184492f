#!/usr/bin/env bash
# Instructions per sample of every factory preset under callgrind (eight held notes at 48 kHz,
# blocks of 256, the engine alone), then the median and the costliest five. Instruction counts
# do not depend on the machine's load, unlike timings.
# LANES=sse2 or LANES=avx counts the voices' loops in that encoding instead of the widest.
# Usage: [LANES=...] [BLOCKS=n] [JOBS=n] bench/cost/callgrind_factory_bank.sh [build dir]   (default: build)
set -euo pipefail
build=${1:-build}
tool=$build/bench/tarnel_engine_cost
blocks=${BLOCKS:-100}
jobs=${JOBS:-4}
[ -x "$tool" ] || { echo "no $tool: build the target tarnel_engine_cost" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
count=$("$tool" presets 48000 0 | sed -n 's/^\([0-9]*\) presets$/\1/p')
measure() {
  local n=$1
  valgrind --tool=callgrind --callgrind-out-file="$out/cg$n" --toggle-collect='*render_measured*' \
    "$tool" "preset$n" 48000 "$blocks" >/dev/null 2>"$out/log$n"
  local ir
  ir=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out/log$n")
  awk -v p="$n" -v ir="$ir" -v n=$((blocks * 256)) 'BEGIN { printf "%d %.1f\n", p, ir / n }' >"$out/ir$n"
}
for ((n = 0; n < count; ++n)); do
  measure "$n" &
  while [ "$(jobs -r | wc -l)" -ge "$jobs" ]; do wait -n; done
done
wait
for ((n = 0; n < count; ++n)); do cat "$out/ir$n"; done >"$out/all"
awk '{ printf "preset %3d  %8.1f instructions per sample\n", $1, $2 }' "$out/all"
sort -k2 -g "$out/all" | awk -v c="$count" '
  { v[NR] = $2; p[NR] = $1 }
  END {
    m = (c % 2) ? v[(c + 1) / 2] : (v[c / 2] + v[c / 2 + 1]) / 2
    printf "median %.1f; costliest:", m
    for (i = c; i > c - 5 && i > 0; --i) printf " %d (%.1f)", p[i], v[i]
    over = 0
    for (i = 1; i <= c; ++i) if (v[i] > 1500) ++over
    printf "; %d of %d above 1500\n", over, c
  }'
