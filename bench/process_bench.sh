#!/usr/bin/env bash
# Whole-process figures of the dashboard in demo mode: start-up time to the
# third line on an existing store, idle memory, and GET /api/state with the
# session cookie under wrk (2 threads, 16 connections, CORVANE_WRK_SECONDS
# seconds, 20 by default). Needs wrk and curl (Debian packages of those names).
# Usage: bench/process_bench.sh [build-dir]   (default: build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-bench}"
SECONDS_RUN="${CORVANE_WRK_SECONDS:-20}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON -DCORVANE_TESTS=OFF >/dev/null
ninja -C "$BUILD" corvane corvane_web >/dev/null
DATA=$(mktemp -d)
OUT="$DATA/out"
trap 'kill "$PID" 2>/dev/null || true; rm -rf "$DATA"' EXIT

start() {
  local begin end
  begin=$(date +%s%N)
  "$BUILD/corvane" --no-browser --data-dir "$DATA/store" >"$OUT" 2>&1 &
  PID=$!
  until grep -q "Press Ctrl+C" "$OUT" 2>/dev/null; do sleep 0.001; done
  end=$(date +%s%N)
  echo "start-up to the third line: $(( (end - begin) / 1000000 )) ms"
}

start                      # creates the store
kill "$PID"; wait "$PID" || true
start                      # on the existing store
sleep 1
grep -E 'VmRSS|VmHWM|Threads' "/proc/$PID/status" | tr -s ' \t' ' ' | paste -sd ';'
ORIGIN=$(sed -n 's/^Corvane [^:]*: //p' "$OUT")
COOKIE=$(curl -s -D - -o /dev/null "$ORIGIN/" | sed -n 's/^Set-Cookie: \(corvane_session=[^;]*\).*/\1/p')
wrk -t2 -c16 -d"${SECONDS_RUN}s" --latency -H "Cookie: $COOKIE" "$ORIGIN/api/state"
grep -E 'VmRSS|VmHWM|Threads' "/proc/$PID/status" | tr -s ' \t' ' ' | paste -sd ';'
