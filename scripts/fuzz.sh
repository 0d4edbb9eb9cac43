#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build (CORVANTEL_FUZZ=ON) for a bounded time, starting
# from the seeds in fuzz/corpus/<target>/.
#   scripts/fuzz.sh BUILD [TOTAL_SECONDS] [JOBS]
# BUILD is a tree configured with CORVANTEL_FUZZ=ON (`make check` makes one).
# The time is shared evenly among the targets, JOBS of them at once, so the whole run takes about
# TOTAL_SECONDS. A crash, a sanitizer report or a failed property ends the run with an error; the
# input that did it is kept as BUILD/fuzz-findings/<target>-crash-… to turn into a test case.
set -euo pipefail
build=${1:?usage: scripts/fuzz.sh BUILD [TOTAL_SECONDS] [JOBS]}
total=${2:-60}
jobs=${3:-$(nproc)}
here=$(cd "$(dirname "$0")/.." && pwd)

shopt -s nullglob
targets=("$build"/fuzz/*_fuzz)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build/fuzz" >&2
  exit 1
fi
seconds=$(( total * jobs / ${#targets[@]} ))
[ "$seconds" -ge 1 ] || seconds=1

# Reports name files and lines when a symbolizer is there (llvm-19 brings one).
for symbolizer in /usr/lib/llvm-19/bin/llvm-symbolizer /usr/bin/llvm-symbolizer; do
  if [ -x "$symbolizer" ]; then
    export ASAN_SYMBOLIZER_PATH="$symbolizer"
    break
  fi
done

findings="$build/fuzz-findings"
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_target() {
  local target=$1 name
  name=$(basename "$target")
  mkdir -p "$work/$name"
  # New inputs go to the scratch folder; the seeds are only read.
  if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$findings/$name-" "$work/$name" "$here/fuzz/corpus/$name" >"$work/$name.log" 2>&1; then
    echo "$name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" | grep -o '[0-9]*$') runs in ${seconds} s, no finding"
    touch "$work/$name.passed"
  else
    echo "$name: FINDING" >&2
    tail -n 40 "$work/$name.log" >&2
    return 1
  fi
}
export -f run_target
export work seconds findings here

echo "fuzzing ${#targets[@]} targets for ${seconds} s each, $jobs at a time"
status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target "$1"' _ {} || status=1
passed=$(find "$work" -maxdepth 1 -name '*.passed' | wc -l)
echo "fuzz: $passed passed, $(( ${#targets[@]} - passed )) failed"
exit $status
