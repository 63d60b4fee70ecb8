#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers) and runs each for a bounded time: scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-30}"
BUILD=build-fuzz

# CORVANE_CMAKE_EXTRA: further cache entries, such as a compiler launcher.
# shellcheck disable=SC2086
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF ${CORVANE_CMAKE_EXTRA:-} >/dev/null
ninja -C "$BUILD" fuzz_parse_edid fuzz_edid_report fuzz_normalize_snapshot fuzz_json_roundtrip

# Seeds: the committed ones, plus the real-monitor EDID corpus of the tests as
# raw bytes (for the decoder target prefixed with the byte that selects its
# byte-sequence path).
SEEDS="$BUILD/seeds"
rm -rf "$SEEDS"
mkdir -p "$SEEDS"/{fuzz_parse_edid,fuzz_edid_report,fuzz_normalize_snapshot,fuzz_json_roundtrip}
cp fuzz/seeds/snapshot/* "$SEEDS/fuzz_normalize_snapshot/"
cp fuzz/seeds/snapshot/* "$SEEDS/fuzz_json_roundtrip/"
for f in tests/fixtures/edid-corpus/*.hex; do
  { printf '\x00'; xxd -r -p "$f"; } > "$SEEDS/fuzz_parse_edid/$(basename "$f" .hex)"
  xxd -r -p "$f" > "$SEEDS/fuzz_edid_report/$(basename "$f" .hex)"
done

status=0
for target in fuzz_parse_edid fuzz_edid_report fuzz_normalize_snapshot fuzz_json_roundtrip; do
  corpus="$BUILD/corpus-$target"
  mkdir -p "$corpus"
  echo "== $target (${SECONDS_EACH}s)"
  if ! "$BUILD/fuzz/$target" -max_total_time="$SECONDS_EACH" -max_len=65536 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$BUILD/$target-" "$corpus" "$SEEDS/$target" > "$BUILD/$target.log" 2>&1; then
    tail -n 60 "$BUILD/$target.log"
    status=1
  else
    grep -E 'stat::number_of_executed_units|Done' "$BUILD/$target.log" | tail -n 2
  fi
done
exit "$status"
