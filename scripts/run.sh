#!/usr/bin/env bash
# Builds Corvane (Release) and starts the dashboard: demo mode in the browser by
# default. Arguments are passed on, e.g. scripts/run.sh --live --no-browser
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF >/dev/null
ninja -C build-release corvane corvane-app corvane_web
exec build-release/corvane "$@"
