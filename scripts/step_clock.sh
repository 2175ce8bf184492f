# Sourced by setup.sh and test.sh: times each step and the whole script, so every CI log shows
# what the run costs. CPU time is user+sys of everything the step ran (compilers, tests, their
# children): on a shared or small machine it is the figure that tells, wall time follows it.
#   step NAME COMMAND...   runs COMMAND and prints NAME's wall and CPU time
#   clock_summary TITLE    prints the script's own totals (call last)

# CPU ticks (user, sys) of this shell and all it has waited for, from /proc.
_clock_ticks() {
  local stat
  stat=$(</proc/$$/stat)
  stat=${stat##*) }
  # shellcheck disable=SC2086
  set -- $stat
  echo "$((${12} + ${14})) $((${13} + ${15}))"
}
_clock_hz=$(getconf CLK_TCK)
_clock_start=$(date +%s.%N)
_clock_cpu_start=$(_clock_ticks)

_clock_minutes() { awk -v t="$1" -v hz="$_clock_hz" 'BEGIN { printf "%.1f", t / hz / 60 }'; }

step() {
  local name=$1
  shift
  local t0 c0 c1 user sys
  t0=$(date +%s.%N)
  read -r user sys <<<"$(_clock_ticks)"
  c0=$((user + sys))
  "$@"
  read -r user sys <<<"$(_clock_ticks)"
  c1=$((user + sys))
  printf '== %s: %s s wall, %s s CPU (%s CPU-minutes)\n' "$name" \
    "$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.0f", b - a }')" \
    "$(((c1 - c0) / _clock_hz))" "$(_clock_minutes $((c1 - c0)))"
}

clock_summary() {
  local user0 sys0 user sys
  read -r user0 sys0 <<<"$_clock_cpu_start"
  read -r user sys <<<"$(_clock_ticks)"
  printf '== %s took %s s wall, %s CPU-minutes (user %s + sys %s)\n' "$1" \
    "$(awk -v a="$_clock_start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.0f", b - a }')" \
    "$(_clock_minutes $((user - user0 + sys - sys0)))" \
    "$(_clock_minutes $((user - user0)))" "$(_clock_minutes $((sys - sys0)))"
}
