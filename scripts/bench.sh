#!/usr/bin/env bash
# Runs every benchmark program of the build, each on its own test display.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
for program in "$build"/bench/*_bench; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$here/tests/run-with-display.sh" "$program"
done
