#!/usr/bin/env bash
# Instructions per sample through a CLAP host at host block sizes 32, 64 and 256: the packaged
# module (build/out/tarnel.clap) loaded by tarnel_clap_host_cost, 8 held notes at 48 kHz, the
# cost of rendering 2 seconds after 1 second of play-in (everything the host's process calls
# run: the wrapper, block start and end, the engine), with each figure's ratio to block 256.
# Patches: init, LFO 1 -> Pitch ("route"), heavy with eight routes, factory preset 91 (the
# costliest); PATCHES="..." names others from bench/engine_patches.h, BLOCKS="..." other sizes.
# Usage: [PATCHES="..."] [BLOCKS="..."] bench/cost/callgrind_clap_blocks.sh [build dir]   (default: build)
set -euo pipefail
build=${1:-build}
tool=$build/bench/tarnel_clap_host_cost
module=$build/out/tarnel.clap
seconds=2
rate=48000
[ -x "$tool" ] || { echo "no $tool: build the target tarnel_clap_host_cost" >&2; exit 1; }
[ -f "$module" ] || { echo "no $module: build the target tarnel_module" >&2; exit 1; }
sizes=${BLOCKS:-32 64 256}
base=${sizes##* }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%-14s' patch
for b in $sizes; do printf '%16s' "block $b"; done
printf '\n'
for patch in ${PATCHES:-init8 lfo_pitch heavy_routes preset91}; do
  declare -A cost=()
  for b in $sizes; do
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect='*render_measured*' \
      "$tool" "$module" "$patch" "$b" "$seconds" "$rate" >/dev/null 2>"$out/log"
    ir=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out/log")
    cost[$b]=$(awk -v ir="$ir" -v n=$((seconds * rate)) 'BEGIN { printf "%.1f", ir / n }')
  done
  printf '%-14s' "$patch"
  for b in $sizes; do
    awk -v c="${cost[$b]}" -v r="${cost[$base]}" 'BEGIN { printf "%9.1f %5.2fx", c, c / r }'
  done
  printf '\n'
  unset cost
done
