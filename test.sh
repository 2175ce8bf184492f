#!/usr/bin/env bash
# Runs every test of the Linux build made by setup.sh.
set -euo pipefail
cd "$(dirname "$0")"
JOBS=${JOBS:-$(nproc)}
ctest --test-dir build --output-on-failure -j "$JOBS"
