#!/usr/bin/env bash
# Runs every benchmark program of the build, each on its own test display.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
echo "== startup_bench"
"$here/tests/run-with-display.sh" "$build/bench/startup_bench" "$build/corvantel-desktop" "$build/bench/bare_webview" 7
if [ -x "$build/bench/browser_panel_bench" ]; then
  echo "== browser_panel_bench"
  "$here/tests/run-with-display.sh" "$build/bench/browser_panel_bench" "$build/corvantel-desktop" "$build/bench/bare_tabs"
fi
for program in "$build"/bench/*_bench; do
  [ -x "$program" ] || continue
  case "$(basename "$program")" in startup_bench | browser_panel_bench) continue ;; esac
  echo "== $(basename "$program")"
  "$here/tests/run-with-display.sh" "$program"
done
