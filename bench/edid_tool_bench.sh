#!/usr/bin/env bash
# EDIDs per second, whole process, of corvane-edid beside Debian's edid-decode
# on the same files: corvane-edid once over all files (how collections are
# decoded) and once per file, edid-decode once per file (it takes one file per
# process). Then the start of a process: corvane-edid --version and
# corvane-edid on one file beside edid-decode on the same file, each started
# CORVANE_BENCH_STARTS times (20 by default) in a row. Each figure is the
# median of CORVANE_BENCH_RUNS runs (5 by default) after one warm-up; output
# goes to /dev/null. The ratios are edid-decode's time over corvane-edid's
# (above 1: corvane-edid is faster).
# Usage: bench/edid_tool_bench.sh [folder of .hex files] [build-dir]
#   (defaults: the test corpus, build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
CORPUS="${1:-tests/fixtures/edid-corpus}"
BUILD="${2:-build-bench}"
RUNS="${CORVANE_BENCH_RUNS:-5}"
STARTS="${CORVANE_BENCH_STARTS:-20}"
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
tool_version() { for _ in $(seq "$STARTS"); do "$TOOL" --version >/dev/null; done; }
tool_one_file() { for _ in $(seq "$STARTS"); do "$TOOL" "${FILES[0]}" >/dev/null; done; }
decode_one_file() { for _ in $(seq "$STARTS"); do edid-decode "${FILES[0]}" >/dev/null; done; }

# Median wall time of a function in nanoseconds, read from bash's own clock
# (microseconds): starting `date` inside the timed span would add a process
# start, several ms, to every figure.
median_ns() {
  local times=() begin end
  "$1"
  for _ in $(seq "$RUNS"); do
    begin=${EPOCHREALTIME/[^0-9]/}
    "$1"
    end=${EPOCHREALTIME/[^0-9]/}
    times+=($(((10#$end - 10#$begin) * 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((RUNS + 1) / 2))p"
}

# Prints the line and leaves the milliseconds per EDID (or per start) in LAST_MS.
LAST_MS=0
report() {
  local ns n="${3:-$COUNT}" unit="${4:-EDID}" line
  ns=$(median_ns "$2")
  line=$(awk -v n="$n" -v ns="$ns" -v what="$1" -v unit="$unit" \
    'BEGIN { printf "%-44s %5d %ss %9.3f ms %10.0f %ss/s %8.3f ms/%s\n", what, n, unit, ns / 1e6, n / (ns / 1e9), unit, ns / 1e6 / n, unit }')
  echo "$line"
  LAST_MS=$(awk -v n="$n" -v ns="$ns" 'BEGIN { printf "%.6f", ns / 1e6 / n }')
}

ratio() { awk -v what="$1" -v anchor="$2" -v ours="$3" 'BEGIN { printf "  ratio %-38s %8.1f x\n", what, anchor / ours }'; }

echo "$COUNT EDIDs from $CORPUS, median of $RUNS runs"
report "corvane-edid, one process, JSON lines" all_at_once
batch_ms=$LAST_MS
report "corvane-edid, one process, --text" all_at_once_text
report "corvane-edid, one process per EDID" tool_per_file
report "edid-decode, one process per EDID" decode_per_file
decode_ms=$LAST_MS
ratio "batch JSON lines vs edid-decode per EDID" "$decode_ms" "$batch_ms"

echo "process start, $STARTS starts in a row, on $(basename "${FILES[0]}")"
report "corvane-edid --version" tool_version "$STARTS" start
version_ms=$LAST_MS
report "corvane-edid, one file" tool_one_file "$STARTS" start
one_ms=$LAST_MS
report "edid-decode, one file" decode_one_file "$STARTS" start
decode_one_ms=$LAST_MS
ratio "--version vs edid-decode on one file" "$decode_one_ms" "$version_ms"
ratio "one file vs edid-decode on one file" "$decode_one_ms" "$one_ms"
