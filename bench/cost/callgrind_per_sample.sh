#!/usr/bin/env bash
# Instructions per sample of the engine under callgrind: eight sustained voices of "init", no
# voice sounding, and the heavy patch (both lines, noise, all eight effects at Mix 0.5), at 48
# and 96 kHz; with PATCHES="fx0 ... fx7 fxall", each effect alone in the chain at Mix 0.5 and
# all eight (per stereo sample); with PATCHES="lfo_pitch lfo_cutoff heavy_routes everything vibrato10",
# the patches that use the matrix (see engine_patches.h); a name ending in _staggered
# (lfo_pitch_staggered) plays that patch's chord with its notes 29 samples apart instead of on one
# sample. Instruction counts do not depend on the machine's load, unlike timings.
# LANES=sse2 or LANES=avx counts the voices' loops in that encoding instead of the widest.
# Usage: [LANES=...] [PATCHES="..."] bench/cost/callgrind_per_sample.sh [build dir]   (default: build)
set -euo pipefail
build=${1:-build}
tool=$build/bench/tarnel_engine_cost
blocks=${BLOCKS:-200}
[ -x "$tool" ] || { echo "no $tool: build the target tarnel_engine_cost" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for patch in ${PATCHES:-init8 novoice heavy}; do
  for rate in 48000 96000; do
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect='*render_measured*' \
      "$tool" "$patch" "$rate" "$blocks" >/dev/null 2>"$out/log"
    ir=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out/log")
    awk -v p="$patch" -v r="$rate" -v ir="$ir" -v n=$((blocks * 256)) \
      'BEGIN { printf "%-8s %6d Hz  %8.1f instructions per sample\n", p, r, ir / n }'
  done
done
