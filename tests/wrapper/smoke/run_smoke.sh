#!/usr/bin/env bash
# Runs the smoke host against a packaged module folder. A Windows folder (holding
# smoke_host.exe) runs under wine64 in a throwaway prefix; without wine, or without the
# Windows build, the test is skipped (exit code 77). When that build has the editor
# (marker file smoke_host.editor), the host also opens it in both formats, which needs an X
# display: without one the script runs itself under xvfb-run.
# Usage: run_smoke.sh <out dir> [smoke host for a Linux folder] [--allow-silence]
set -uo pipefail
out=$1
host=${2:-}
extra=${3:-}

if [ -f "$out/smoke_host.exe" ]; then
  editor=""
  if [ -f "$out/smoke_host.editor" ]; then
    if [ -z "${DISPLAY:-}" ]; then
      if command -v xvfb-run >/dev/null 2>&1; then
        exec xvfb-run -a "$0" "$@"
      fi
      echo "note: no X display and no xvfb-run: the editor is not checked"
    else
      editor=--editor
    fi
  fi
  wine=""
  for candidate in wine64 /usr/lib/wine/wine64 wine; do
    if command -v "$candidate" >/dev/null 2>&1; then wine=$candidate; break; fi
  done
  if [ -z "$wine" ]; then
    echo "SKIP: wine64 is not installed"
    exit 77
  fi
  prefix=$(mktemp -d)
  trap 'WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1; rm -rf "$prefix"' EXIT
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # A prefix that cannot be set up means wine cannot run here: skip rather than fail.
  if ! timeout 300 "$wine" wineboot --init >/dev/null 2>&1; then
    echo "SKIP: wine could not start"
    exit 77
  fi
  cd "$out"
  timeout 300 "$wine" smoke_host.exe tarnel.clap 'tarnel.vst3\Contents\x86_64-win\tarnel.vst3' $extra $editor
  exit $?
fi

if [ -n "$host" ] && [ -f "$out/tarnel.clap" ]; then
  exec "$host" "$out/tarnel.clap" "$out/tarnel.vst3/Contents/x86_64-linux/tarnel.so" $extra
fi
echo "SKIP: no module build in $out"
exit 77
