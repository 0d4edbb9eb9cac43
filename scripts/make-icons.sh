#!/usr/bin/env bash
# Draws the packaged PNG icons (icons/NxN.png, 32x32 being also the window icon compiled into the
# program) from icons/corvantel-desktop.svg. Run it after changing the SVG and commit the PNGs.
# Needs rsvg-convert (Debian's librsvg2-bin), the renderer the desktop's SVG loader also uses.
set -euo pipefail

icons=$(cd "$(dirname "$0")/../icons" && pwd)
if ! command -v rsvg-convert >/dev/null; then
  echo "make-icons.sh: rsvg-convert is missing; install librsvg2-bin" >&2
  exit 1
fi
for size in 32 48 128 256; do
  rsvg-convert --width "$size" --height "$size" --format png --output "$icons/${size}x${size}.png" \
    "$icons/corvantel-desktop.svg"
done
