#!/usr/bin/env bash
# Runs every benchmark under a private display and prints their figures.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tests/run-with-display.sh" "$build/bench/startup_bench" "$build/corvantel-desktop" "$build/bench/bare_webview" 7
for extra in "$build"/bench/*_bench; do
  case "$(basename "$extra")" in startup_bench) continue ;; esac
  "$here/tests/run-with-display.sh" "$extra"
done
