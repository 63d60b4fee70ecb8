#!/usr/bin/env bash
# Builds the server benchmark in Release and runs it: the handler alone, one
# persistent loopback connection, and wrk (2 threads, 16 connections,
# CORVANE_WRK_SECONDS seconds, 10 by default) on GET /api/state with the
# session cookie against a core that returns a demo-sized state view.
# Needs wrk (Debian package "wrk"); without it the wrk case is skipped.
# Usage: bench/server_bench.sh [build-dir]   (default: build-server-release)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-server-release}"
if ! command -v wrk >/dev/null 2>&1; then
  echo "wrk not found; install it with: apt-get install wrk" >&2
fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON -DCORVANE_TESTS=OFF >/dev/null
ninja -C "$BUILD" -j2 server_bench
"$BUILD/bench/server_bench" --benchmark_counters_tabular=true
