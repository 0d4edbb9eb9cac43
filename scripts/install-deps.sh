#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test the shell.
# Idempotent: packages already present are skipped, and apt-get runs only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
  nlohmann-json3-dev libtomlplusplus-dev libsodium-dev libbrotli-dev libidn2-dev
  libx11-dev libxcb1-dev libxcb-xinput-dev libxtst-dev libayatana-appindicator3-dev
  libgtest-dev libgmock-dev
  xvfb xauth dbus dbus-x11 xdotool x11-utils imagemagick desktop-file-utils libglib2.0-bin
  glib-networking minisign openssl
  # The package test runs the packaged program in a network namespace of its own, and reads its
  # copyright file with Debian's parser of the format.
  iproute2 python3-debian
  # The fuzz targets: libFuzzer and a symbolizer. clang 19, since Debian 12's clang 14 and 16 cannot
  # compile std::expected from libstdc++ 12.
  clang-19 libclang-rt-19-dev llvm-19
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
