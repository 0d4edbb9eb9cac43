#!/usr/bin/env bash
# Builds the .deb as a packager does, with `make package` and a throwaway updater key, and checks
# what a user installs: the layout, the version, the icons, the copyright file (machine-readable,
# with the notices of the libraries compiled in), the dependencies, a desktop entry that validates
# and names what the package holds, and a stripped program that runs. Then runs the packaged
# program under the test display (packaged_program_test): one application to the desktop, and a
# menu that looks for updates.
#
#   deb_package_test.sh SOURCE_DIR BUILD_DIR PACKAGED_PROGRAM_TEST
#
# The package tree (BUILD_DIR-package-test, beside the build tree so that ccache sees the same
# relative paths in both and gives the package the build tree's objects) and its key stay between
# runs, so a second run builds only what changed. The release server compiled into the package is
# a fixed loopback port; the program runs in a network namespace of its own (when one can be
# made), where that port is free and nothing outside can be reached.
set -euo pipefail

source_dir=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
program_test=$3
tree=$build-package-test
feed=http://127.0.0.1:47613
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # description, then the command that must succeed
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

# A throwaway key pair, never committed: made once for this build tree.
keys=$build/package-test-keys
if [ ! -s "$keys/minisign.pub" ]; then
  mkdir -p "$keys"
  minisign -G -W -f -p "$keys/minisign.pub" -s "$keys/minisign.key" >/dev/null
fi
pubkey=$(base64 -w0 "$keys/minisign.pub")

mkdir -p "$tree"
rm -f "$tree"/corvantel-desktop_*.deb
# Not the jobserver of a make that runs this test.
unset MAKEFLAGS MFLAGS MAKELEVEL
if ! make -C "$source_dir" --no-print-directory package PACKAGE_BUILD="$tree" \
  CORVANTEL_UPDATER_PUBKEY="$pubkey" CORVANTEL_UPDATE_FEED_BASE="$feed" >"$work/make.log" 2>&1; then
  tail -n 50 "$work/make.log"
  exit 1
fi
debs=("$tree"/corvantel-desktop_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "FAILED: no corvantel-desktop .deb in $tree"; exit 1; }
echo "built $(basename "$deb")"
# Warning-free at the package's own level too (for what this run compiled; the tree is kept).
no_warnings() {
  if grep -q 'warning:' "$work/make.log"; then
    grep -m 5 'warning:' "$work/make.log"
    return 1
  fi
}
check "the release build prints no warning" no_warnings

version=$(dpkg-deb -f "$deb" Version)
architecture=$(dpkg-deb -f "$deb" Architecture)
check "package name" test "$(dpkg-deb -f "$deb" Package)" = corvantel-desktop
check "the file is named by the package's version" test "$(basename "$deb")" = "corvantel-desktop_${version}_${architecture}.deb"

dpkg-deb -c "$deb" | awk '{print $1, $6}' >"$work/contents"
has_entry() { grep -qxF -- "$1 $2" "$work/contents"; }
check "the program in /usr/bin, executable" has_entry -rwxr-xr-x ./usr/bin/corvantel-desktop
check "the desktop entry, named by the application id" has_entry -rw-r--r-- ./usr/share/applications/ai.tessmor.corvantel.desktop
for size in 32 48 128 256; do
  check "the ${size} px icon" has_entry -rw-r--r-- "./usr/share/icons/hicolor/${size}x${size}/apps/corvantel-desktop.png"
done
check "the scalable icon" has_entry -rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/corvantel-desktop.svg
check "the copyright file" has_entry -rw-r--r-- ./usr/share/doc/corvantel-desktop/copyright
check "the folder for the agent service" has_entry drwxr-xr-x ./usr/libexec/corvantel/
only_under_usr() { ! awk '{print $2}' "$work/contents" | grep -q -v -e '^\./usr/' -e '^\./$'; }
check "nothing outside /usr" only_under_usr
one_entry() { [ "$(grep -c '^-.* \./usr/share/applications/' "$work/contents")" = 1 ]; }
check "one desktop entry" one_entry

depends=$(dpkg-deb -f "$deb" Depends)
for package in glib-networking libgtk-3-0 libwebkit2gtk-4.1-0 libsoup-3.0-0 libsodium23; do
  check "depends on $package" grep -qE "(^|, )$package( |,|$)" <<<"$depends"
done

dpkg-deb -x "$deb" "$work/root"
entry="$work/root/usr/share/applications/ai.tessmor.corvantel.desktop"
check "desktop-file-validate accepts the entry" desktop-file-validate "$entry"
check "the entry starts the packaged program" grep -qx 'Exec=corvantel-desktop %U' "$entry"
check "the entry's icon is the packaged one" grep -qx 'Icon=corvantel-desktop' "$entry"
check "the entry names the windows' class" grep -qx 'StartupWMClass=ai.tessmor.corvantel' "$entry"
check "the entry handles the link scheme" grep -qx 'MimeType=x-scheme-handler/corvantel;' "$entry"
icon_sizes() {
  local size
  for size in 32 48 128 256; do
    [ "$(identify -format '%wx%h' "$work/root/usr/share/icons/hicolor/${size}x${size}/apps/corvantel-desktop.png")" = "${size}x${size}" ] || return 1
  done
}
check "each icon has its size" icon_sizes
# Debian's own parser of the format (python3-debian), and the notices and licence that the header
# libraries' packages state for each header the program compiles in.
check "the copyright file holds the compiled-in libraries' notices" \
  /usr/bin/python3 "$source_dir/tests/package/check_copyright.py" "$work/root/usr/share/doc/corvantel-desktop/copyright"
stripped() { ! readelf -S "$work/root/usr/bin/corvantel-desktop" | grep -q '\.symtab'; }
check "the program is stripped" stripped
# --notice is answered before any display is needed.
notice_status=0
"$work/root/usr/bin/corvantel-desktop" --notice 2>"$work/notice.err" || notice_status=$?
check "the packaged program runs" test "$notice_status" = 2 -a "$(cat "$work/notice.err")" = "--notice takes a notice as JSON"

# The packaged program on a display, in a network of its own when one can be made: as root, or
# mapped to root in a user namespace.
export CORVANTEL_PACKAGE_ROOT="$work/root" CORVANTEL_PACKAGE_VERSION="$version" CORVANTEL_PACKAGE_FEED="$feed"
display=$source_dir/tests/run-with-display.sh
isolate=()
if unshare --net true 2>/dev/null; then
  isolate=(unshare --net)
elif unshare --net --map-root-user true 2>/dev/null; then
  isolate=(unshare --net --map-root-user)
else
  echo "note: no network namespace here; the program uses port ${feed##*:} of this machine's loopback"
fi
if [ ${#isolate[@]} -gt 0 ]; then
  run_program_test() { "${isolate[@]}" bash -c 'ip link set lo up && exec "$@"' _ "$display" "$program_test"; }
else
  run_program_test() { "$display" "$program_test"; }
fi
check "the packaged program on the display" run_program_test

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
