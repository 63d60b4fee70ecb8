#!/usr/bin/env bash
# EDIDs per second, whole process, of corvane-edid beside Debian's edid-decode
# on the same files: corvane-edid once over all files (how collections are
# decoded) and once per file, edid-decode once per file (it takes one file per
# process). Each figure is the median of CORVANE_BENCH_RUNS runs (5 by
# default) after one warm-up; output goes to /dev/null.
# Usage: bench/edid_tool_bench.sh [folder of .hex files] [build-dir]
#   (defaults: the test corpus, build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
CORPUS="${1:-tests/fixtures/edid-corpus}"
BUILD="${2:-build-bench}"
RUNS="${CORVANE_BENCH_RUNS:-5}"
command -v edid-decode >/dev/null || { echo "edid-decode is missing (scripts/setup.sh installs it)" >&2; exit 1; }
# An existing build directory keeps its own configuration.
[ -f "$BUILD/build.ninja" ] || cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF >/dev/null
ninja -C "$BUILD" corvane-edid >/dev/null
TOOL="$BUILD/corvane-edid"
mapfile -t FILES < <(find "$CORPUS" -maxdepth 1 -name '*.hex' | sort)
COUNT=${#FILES[@]}
[ "$COUNT" -gt 0 ] || { echo "no .hex files in $CORPUS" >&2; exit 1; }

all_at_once() { "$TOOL" "${FILES[@]}" >/dev/null; }
all_at_once_text() { "$TOOL" --text "${FILES[@]}" >/dev/null; }
tool_per_file() { for f in "${FILES[@]}"; do "$TOOL" "$f" >/dev/null; done; }
decode_per_file() { for f in "${FILES[@]}"; do edid-decode "$f" >/dev/null; done; }

# Median wall time of a function in nanoseconds.
median_ns() {
  local times=() begin end
  "$1"
  for _ in $(seq "$RUNS"); do
    begin=$(date +%s%N)
    "$1"
    end=$(date +%s%N)
    times+=($((end - begin)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((RUNS + 1) / 2))p"
}

report() {
  local ns
  ns=$(median_ns "$2")
  awk -v n="$COUNT" -v ns="$ns" -v what="$1" \
    'BEGIN { printf "%-44s %5d EDIDs %9.3f ms %10.0f EDIDs/s %8.3f ms/EDID\n", what, n, ns / 1e6, n / (ns / 1e9), ns / 1e6 / n }'
}

echo "$COUNT EDIDs from $CORPUS, median of $RUNS runs"
report "corvane-edid, one process, JSON lines" all_at_once
report "corvane-edid, one process, --text" all_at_once_text
report "corvane-edid, one process per EDID" tool_per_file
report "edid-decode, one process per EDID" decode_per_file
