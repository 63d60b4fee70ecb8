#!/usr/bin/env bash
# Runs the dashboard's browser tests: builds `corvane` and the page files in
# the given build folder (default build-web; configured as a Release build
# when it has none), installs the pinned npm packages when they are missing,
# then runs the tests with Debian's chromium. Screenshots go to
# <build folder>/screenshots.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=${1:-build-web}
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$BUILD" -j"$(nproc)" corvane corvane_web

if [ ! -x "${CORVANE_CHROMIUM:-/usr/bin/chromium}" ]; then
  echo "chromium is missing: run scripts/setup.sh --web" >&2
  exit 1
fi
if [ ! -d "$HERE/node_modules/playwright-core" ] || [ ! -d "$HERE/node_modules/axe-core" ]; then
  (cd "$HERE" && npm ci --no-audit --no-fund --loglevel=error)
fi

export CORVANE_BUILD_DIR="$BUILD"
export CORVANE_SCREENSHOTS="$BUILD/screenshots"
cd "$HERE"
exec node --test --test-concurrency=1 ${CORVANE_WEB_TESTS:-i18n.test.mjs languages.test.mjs dashboard.test.mjs evidence.test.mjs report.test.mjs views.test.mjs compare.test.mjs print.test.mjs trends.test.mjs guidance.test.mjs size.test.mjs}
