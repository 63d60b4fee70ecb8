#!/usr/bin/env bash
# Measures the dashboard in Debian's chromium: first contentful paint, first
# render of the demo dashboard, and the script work of one update after an
# event-stream notice. Builds `corvane` and the page in the given build folder
# (default build-web) and installs the browser tests' npm packages when needed.
# Usage: bench/web_perf.sh [build-dir]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-build-web}
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$BUILD" -j"$(nproc)" corvane corvane_web
if [ ! -d "$ROOT/tests/web/node_modules/playwright-core" ]; then
  (cd "$ROOT/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
fi
export CORVANE_BUILD_DIR="$BUILD"
exec node --test --test-concurrency=1 "$ROOT/bench/web_perf.mjs"
