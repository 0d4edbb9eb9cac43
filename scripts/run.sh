#!/usr/bin/env bash
# Runs the shell; without a display it starts a private Xvfb one and says so.
set -euo pipefail
binary=$1
shift
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$binary" "$@"
fi
echo "No display found: running the shell under Xvfb (nothing will appear on screen)." >&2
exec "$(dirname "$0")/../tests/run-with-display.sh" "$binary" "$@"
