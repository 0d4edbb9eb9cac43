#!/usr/bin/env bash
# Builds the .deb from a finished build tree with CPack and checks what a user installs: the
# layout, the dependencies, a desktop entry that validates and names what the package holds, and
# a stripped program that still runs.
set -euo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # description, then the command that must succeed
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  exit 1
fi
debs=("$work"/out/corvantel-desktop_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "FAILED: no corvantel-desktop .deb in $work/out"; ls "$work/out"; exit 1; }
echo "built $(basename "$deb")"

dpkg-deb -c "$deb" | awk '{print $1, $6}' >"$work/contents"
has_entry() { grep -qxF -- "$1 $2" "$work/contents"; }
check "the program in /usr/bin, executable" has_entry -rwxr-xr-x ./usr/bin/corvantel-desktop
check "the desktop entry" has_entry -rw-r--r-- ./usr/share/applications/corvantel-desktop.desktop
check "the icon in the hicolor theme" has_entry -rw-r--r-- ./usr/share/icons/hicolor/32x32/apps/corvantel-desktop.png
check "the folder for the agent service" has_entry drwxr-xr-x ./usr/libexec/corvantel/
only_under_usr() { ! awk '{print $2}' "$work/contents" | grep -q -v -e '^\./usr/' -e '^\./$'; }
check "nothing outside /usr" only_under_usr

depends=$(dpkg-deb -f "$deb" Depends)
for package in glib-networking libgtk-3-0 libwebkit2gtk-4.1-0 libsoup-3.0-0 libsodium23; do
  check "depends on $package" grep -qE "(^|, )$package( |,|$)" <<<"$depends"
done
check "package name" test "$(dpkg-deb -f "$deb" Package)" = corvantel-desktop

dpkg-deb -x "$deb" "$work/root"
entry="$work/root/usr/share/applications/corvantel-desktop.desktop"
check "desktop-file-validate accepts the entry" desktop-file-validate "$entry"
check "the entry starts the packaged program" grep -qx 'Exec=corvantel-desktop %U' "$entry"
check "the entry's icon is the packaged one" grep -qx 'Icon=corvantel-desktop' "$entry"
stripped() { ! readelf -S "$work/root/usr/bin/corvantel-desktop" | grep -q '\.symtab'; }
check "the program is stripped" stripped
# --notice is answered before any display is needed.
notice_status=0
"$work/root/usr/bin/corvantel-desktop" --notice 2>"$work/notice.err" || notice_status=$?
check "the packaged program runs" test "$notice_status" = 2 -a "$(cat "$work/notice.err")" = "--notice takes a notice as JSON"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
