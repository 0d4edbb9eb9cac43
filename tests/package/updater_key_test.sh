#!/usr/bin/env bash
# The updater key is checked when the build is configured: a key of another form than the base64
# of the whole minisign public-key file stops cmake at once, with a message that says which form is
# wanted and never repeats the value; the wanted form, an empty key and the forms the program itself
# reads (Windows line ends, blanks around it) configure. `make package`, where a packager gives the
# key, stops the same way, also for a key over several lines, and hands the key to cmake as it
# was given, as a make argument or in the environment: make expands nothing in it.
#
#   updater_key_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# A throwaway key pair, never committed.
minisign -G -W -f -p "$work/key.pub" -s "$work/key.sec" >/dev/null
public_key=$(base64 -w0 "$work/key.pub")
key_line=$(sed -n 2p "$work/key.pub")
sed 's/$/\r/' "$work/key.pub" >"$work/crlf.pub"
# 55 characters: one short of a key line.
printf 'untrusted comment: not a key\n%s\n' "${key_line:0:55}" >"$work/short.pub"

wanted='It must be the base64 of the whole minisign public-key file, as `base64 -w0 corvantel-release.pub` prints it'
says_refused() {  # description, key, status of the run whose output is in $work/out
  local what=$1 key=$2 status=$3
  if [ "$status" -eq 0 ]; then
    fail "$what: went on"
  elif ! tr -s ' \n' ' ' <"$work/out" | grep -qF "$wanted"; then
    cat "$work/out"
    fail "$what: the refusal does not say which form is wanted"
  elif grep -qF -- "$(head -n 1 <<<"$key")" "$work/out"; then
    fail "$what: the refusal repeats the key"
  else
    echo "ok: refused: $what"
  fi
}

refused() {  # description, then the key
  local status=0
  cmake -S "$source_dir" -B "$tree" -G Ninja -DCORVANTEL_BUILD_TESTS=OFF "-DCORVANTEL_UPDATER_PUBKEY=$2" \
    >"$work/out" 2>&1 || status=$?
  says_refused "$1" "$2" "$status"
}

accepted() {  # description, then the key
  local what=$1 key=$2
  if ! cmake -S "$source_dir" -B "$tree" -G Ninja -DCORVANTEL_BUILD_TESTS=OFF "-DCORVANTEL_UPDATER_PUBKEY=$key" \
    >"$work/out" 2>&1; then
    cat "$work/out"
    fail "$what: not accepted"
  elif ! grep -qxF -- '-- Generating done' "$work/out"; then
    fail "$what: configuring did not finish"
  else
    echo "ok: accepted: $what"
  fi
}

# One job, should it go on: a key taken by mistake must not start a build on every processor.
refused_by_make_package() {  # description, then the key
  local status=0
  (unset MAKEFLAGS MFLAGS MAKELEVEL
    make -C "$source_dir" --no-print-directory package JOBS=1 PACKAGE_BUILD="$work/package" \
      CORVANTEL_UPDATER_PUBKEY="$2") >"$work/out" 2>&1 || status=$?
  says_refused "make package: $1" "$2" "$status"
}

refused "the key line alone" "$key_line"
refused "the public-key file's text itself" "$(cat "$work/key.pub")"
refused "the file in base64 over several lines" "$(base64 -w 76 "$work/key.pub")"
refused "the file in base64 without its padding" "${public_key%%=*}"
refused "a secret-key file" "$(base64 -w0 "$work/key.sec")"
refused "a file whose key line is one character short" "$(base64 -w0 "$work/short.pub")"
refused "another file" "$(base64 -w0 "$source_dir/packaging/ai.tessmor.corvantel.desktop")"
refused "text that is not base64" "release-key: none"

accepted "the public-key file in base64" "$public_key"
accepted "no key, a build without self-update" ""
accepted "the file with Windows line ends, blanks around it" "  $(base64 -w0 "$work/crlf.pub") "

# What make would run or change if it expanded the key: a $(shell …), "$$" (one "$" once expanded),
# quotes and a backslash.
unexpanded="\$(shell touch $work/ran)RWQ \$\$HOME 'q\" \\x"
reaches_cmake_unexpanded() {  # how the key is given: argument or environment
  rm -rf "$work/package" "$work/ran"
  local status=0
  (unset MAKEFLAGS MFLAGS MAKELEVEL
    if [ "$1" = argument ]; then
      make -C "$source_dir" --no-print-directory package JOBS=1 PACKAGE_BUILD="$work/package" \
        CORVANTEL_UPDATER_PUBKEY="$unexpanded"
    else
      CORVANTEL_UPDATER_PUBKEY="$unexpanded" make -C "$source_dir" --no-print-directory package JOBS=1 \
        PACKAGE_BUILD="$work/package"
    fi) >"$work/out" 2>&1 || status=$?
  if [ -e "$work/ran" ]; then
    fail "make package, key as $1: make ran the \$(shell …) in the key"
  elif ! grep -qxF -- "CORVANTEL_UPDATER_PUBKEY:STRING=$unexpanded" "$work/package/CMakeCache.txt" 2>/dev/null; then
    grep -F 'CORVANTEL_UPDATER_PUBKEY:' "$work/package/CMakeCache.txt" 2>/dev/null || cat "$work/out"
    fail "make package, key as $1: cmake was given another value than the key"
  elif [ "$status" -eq 0 ]; then
    fail "make package, key as $1: went on"
  else
    echo "ok: reaches cmake unexpanded: key as $1"
  fi
}

refused_by_make_package "the key line alone" "$key_line"
refused_by_make_package "the file in base64 over several lines" "$(base64 -w 76 "$work/key.pub")"
reaches_cmake_unexpanded argument
reaches_cmake_unexpanded environment

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
