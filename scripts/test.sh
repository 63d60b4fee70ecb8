#!/usr/bin/env bash
# Builds everything and runs every test: the unit and integration tests, the
# same tests under AddressSanitizer + UndefinedBehaviorSanitizer, the
# concurrency tests under ThreadSanitizer, bounded fuzz runs, the Windows
# build under Wine, and the browser tests. Installs missing packages first.
# Exit status 0 only when all pass.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=$(nproc)
FUZZ_SECONDS="${CORVANE_FUZZ_SECONDS:-30}"

stage() { printf '\n==== %s (%s)\n' "$1" "$(date +%H:%M:%S)"; }

stage "set-up"
bash scripts/setup.sh --web --windows

# A compiler cache outside the clone, keyed on paths relative to it: a run
# right after another on the same machine (another clone included) compiles
# only what changed. Precompiled headers need the sloppiness below to be
# cacheable; debug information then names the first clone's folders.
CACHE=()
if command -v ccache >/dev/null 2>&1 && [ "${CORVANE_CCACHE:-1}" != 0 ]; then
  export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=true
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  CACHE=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  ccache --zero-stats >/dev/null
fi

stage "release build and tests"
cmake -S . -B build-ci -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON "${CACHE[@]}" >/dev/null
ninja -C build-ci -j"$JOBS"
ctest --test-dir build-ci -j"$JOBS" --output-on-failure

# Sanitizer reports need function names and lines, not variables: -g1 keeps
# those and compiles about a third faster than -g.
SANITIZER_FLAGS="-O1 -g1"

stage "address and undefined-behaviour sanitizers"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="$SANITIZER_FLAGS" \
  -DCORVANE_SANITIZE=address,undefined "${CACHE[@]}" >/dev/null
ninja -C build-asan -j"$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j"$JOBS" --output-on-failure

stage "thread sanitizer (core and server)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="$SANITIZER_FLAGS" \
  -DCORVANE_SANITIZE=thread "${CACHE[@]}" >/dev/null
TSAN_TESTS=$(cd tests && ls app*_test.cpp server*_test.cpp 2>/dev/null | sed 's/\.cpp$//' | tr '\n' ' ')
ninja -C build-tsan -j"$JOBS" $TSAN_TESTS
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan -j"$JOBS" --output-on-failure -R "^($(echo $TSAN_TESTS | tr ' ' '|'))\$"

stage "fuzzing (${FUZZ_SECONDS}s per target)"
CORVANE_CMAKE_EXTRA="${CACHE[*]}" bash scripts/fuzz.sh "$FUZZ_SECONDS"

stage "Windows build under Wine"
# The Windows libraries are built once per machine, beside the compiler cache.
WIN_DEPS="${CORVANE_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane/windows-deps}"
bash scripts/windows-deps.sh "$WIN_DEPS"
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DCORVANE_WINDOWS_DEPS="$WIN_DEPS" "${CACHE[@]}" >/dev/null
bash scripts/wine-check.sh build-win build-ci

stage "browser tests"
bash tests/web/run.sh build-ci

stage "done"
if [ "${#CACHE[@]}" -gt 0 ]; then ccache --show-stats | sed -n '1,4p'; fi
echo "All tests passed."
