#!/usr/bin/env bash
# Runs a command inside its own Xvfb display and its own private D-Bus session bus, so tests can
# run in parallel and nothing reaches the user's desktop. Xvfb picks a free display itself
# (-displayfd), which avoids the race of xvfb-run -a between parallel tests.
set -euo pipefail

fifo_dir=$(mktemp -d)
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$fifo_dir/display" 2>"$fifo_dir/xvfb.log" &
xvfb_pid=$!
read -r display_number <"$fifo_dir/display"
export DISPLAY=":$display_number"
unset WAYLAND_DISPLAY
export GDK_BACKEND=x11
# WebKit's accessibility bridge wants an AT-SPI bus that a bare test session does not have.
export NO_AT_BRIDGE=1
dbus-run-session -- "$@"
