#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers) and runs each for a bounded time: scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-30}"
BUILD=build-fuzz

# CORVANE_CMAKE_EXTRA: further cache entries, such as a compiler launcher.
# No precompiled headers: clang names its header image by absolute path behind
# -Xclang, which no compiler cache can map between checkouts, so with them
# every run from a new clone would compile everything again.
# shellcheck disable=SC2086
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
  -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON \
  ${CORVANE_CMAKE_EXTRA:-} >/dev/null
ninja -C "$BUILD" fuzz_parse_edid fuzz_edid_report fuzz_normalize_snapshot fuzz_json_roundtrip fuzz_read_plist

# Seeds: the committed ones, plus the real-monitor EDID corpus of the tests as
# raw bytes (for the decoder target prefixed with the byte that selects its
# byte-sequence path).
SEEDS="$BUILD/seeds"
rm -rf "$SEEDS"
mkdir -p "$SEEDS"/{fuzz_parse_edid,fuzz_edid_report,fuzz_normalize_snapshot,fuzz_json_roundtrip,fuzz_read_plist}
cp fuzz/seeds/snapshot/* "$SEEDS/fuzz_normalize_snapshot/"
cp fuzz/seeds/snapshot/* "$SEEDS/fuzz_json_roundtrip/"
cp fuzz/seeds/plist/* "$SEEDS/fuzz_read_plist/"
for f in tests/fixtures/collectors/macos/*/*.plist; do
  cp "$f" "$SEEDS/fuzz_read_plist/$(basename "$(dirname "$f")")-$(basename "$f")"
done
for f in tests/fixtures/edid-corpus/*.hex; do
  { printf '\x00'; xxd -r -p "$f"; } > "$SEEDS/fuzz_parse_edid/$(basename "$f" .hex)"
  xxd -r -p "$f" > "$SEEDS/fuzz_edid_report/$(basename "$f" .hex)"
done

# Each target runs on one core: run as many at once as there are cores.
run_target() {
  local target=$1 corpus="$BUILD/corpus-$1"
  mkdir -p "$corpus"
  "$BUILD/fuzz/$target" -max_total_time="$SECONDS_EACH" -max_len=65536 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$BUILD/$target-" "$corpus" "$SEEDS/$target" \
    > "$BUILD/$target.log" 2>&1
}
TARGETS=(fuzz_parse_edid fuzz_edid_report fuzz_normalize_snapshot fuzz_json_roundtrip fuzz_read_plist)
PARALLEL=$(nproc)
status=0
for ((i = 0; i < ${#TARGETS[@]}; i += PARALLEL)); do
  batch=("${TARGETS[@]:i:PARALLEL}")
  pids=()
  for target in "${batch[@]}"; do
    echo "== $target (${SECONDS_EACH}s)"
    run_target "$target" &
    pids+=($!)
  done
  for j in "${!batch[@]}"; do
    target=${batch[$j]}
    if wait "${pids[$j]}"; then
      echo "$target: $(grep -E 'Done' "$BUILD/$target.log" | tail -n 1)"
    else
      echo "$target failed:"
      tail -n 60 "$BUILD/$target.log"
      status=1
    fi
  done
done
exit "$status"
