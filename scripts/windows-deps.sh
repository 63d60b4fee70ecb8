#!/usr/bin/env bash
# Builds the static Windows libraries that Debian ships no mingw-w64 package
# for, from Debian's own source packages, into a prefix that
# cmake/windows.cmake reads:
#   scripts/windows-deps.sh [PREFIX]        (default: build-win/deps)
# SQLite, PCRE2, utf8proc and libplist come from `apt-get source`; GoogleTest
# from the sources libgtest-dev installs. Boost and nlohmann-json are
# header-only and are reached through links to Debian's headers. SHA-256 and
# secure random numbers come from Windows itself (bcrypt), so no OpenSSL.
#
# Source entries are derived from the machine's own apt sources into a private
# apt state inside the prefix: nothing outside the prefix is changed and no
# root is needed. Each library is built once; a finished prefix is left alone
# until this script or the toolchain file changes. The compilers come from
# `scripts/setup.sh --windows`.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
PREFIX=$(realpath -m "${1:-build-win/deps}")
TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
JOBS="${JOBS:-$(nproc)}"
TRIPLE=x86_64-w64-mingw32
CC="$TRIPLE-gcc-posix"
AR="$TRIPLE-gcc-ar-posix"
WORK="$PREFIX/.work"

# A change of this script or the toolchain rebuilds everything.
KEY=$(cat "$0" "$TOOLCHAIN" | sha256sum | cut -c1-16)
if [ "$(cat "$PREFIX/.complete" 2>/dev/null)" = "$KEY" ]; then
  echo "Windows dependencies are up to date in $PREFIX"
  exit 0
fi

for tool in "$CC" "$TRIPLE-g++-posix" cmake ninja dpkg-source tclsh gcc make; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "error: $tool is missing; run scripts/setup.sh --windows" >&2
    exit 1
  fi
done

mkdir -p "$PREFIX/include" "$PREFIX/lib" "$PREFIX/.stamps" "$WORK"
log() { printf '[windows-deps %s] %s\n' "$(date +%H:%M:%S)" "$*" >&2; }

# Runs a step with its output in a log file, shown only when the step fails.
quiet() {
  local logfile="$WORK/$1.log"
  shift
  if ! "$@" >"$logfile" 2>&1; then
    echo "error: '$*' failed; last lines of $logfile:" >&2
    tail -n 40 "$logfile" >&2
    exit 1
  fi
}

built() { [ "$(cat "$PREFIX/.stamps/$1" 2>/dev/null)" = "$KEY" ]; }
mark_built() { echo "$KEY" >"$PREFIX/.stamps/$1"; }

# --- Source packages -------------------------------------------------------

APT_DIR="$WORK/apt"
APT_OPTS=(
  -o "Dir::Etc::SourceList=/dev/null"
  -o "Dir::Etc::SourceParts=$APT_DIR/sources.list.d"
  -o "Dir::State::Lists=$APT_DIR/lists"
  -o "Dir::Cache=$APT_DIR/cache"
  -o "Debug::NoLocking=1"
)
# As root apt would try to hand downloads to its _apt user, which cannot
# write into the prefix.
if [ "$(id -u)" = 0 ]; then APT_OPTS+=(-o "APT::Sandbox::User=root"); fi

# Writes deb-src entries for the same archives, suites and keys as the
# machine's binary entries.
write_source_entries() {
  local out="$APT_DIR/sources.list.d/derived.sources"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    awk '
      /^[[:space:]]*#/ { next }
      /^[[:space:]]*$/ { if (open) print ""; open = 0; next }
      /^Types:/        { print "Types: deb-src"; open = 1; next }
      /^[[:space:]]/   { if (open) print; next }
      { print; open = 1 }
    ' /etc/apt/sources.list.d/debian.sources >"$out"
  elif [ -f /etc/apt/sources.list ]; then
    out="$APT_DIR/sources.list.d/derived.list"
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$out"
  fi
  if [ ! -s "$out" ]; then
    echo "error: no apt sources found to derive source entries from" >&2
    exit 1
  fi
}

prepare_apt() {
  rm -rf "$APT_DIR"
  mkdir -p "$APT_DIR/sources.list.d" "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial"
  write_source_entries
  log "reading the source package indices"
  quiet apt-update apt-get "${APT_OPTS[@]}" -q update
}

# Unpacks a source package into $WORK/src/NAME and prints that directory.
# Prefers the version of the library the Linux build uses, so both builds run
# the same code; falls back to the newest version that can be downloaded.
fetch_source() {
  local name=$1 dev=$2 installed versions version
  installed=$(dpkg-query -W -f='${source:Version}' "$dev" 2>/dev/null || true)
  versions=$(apt-cache "${APT_OPTS[@]}" showsrc "$name" |
    sed -n 's/^Version: //p' | sort -u | sort -r -V)
  if [ -n "$installed" ]; then
    versions=$(printf '%s\n%s\n' "$installed" "$versions" | awk '!seen[$0]++')
  fi
  rm -rf "$WORK/src/$name"
  mkdir -p "$WORK/src/$name"
  for version in $versions; do
    if (cd "$WORK/src/$name" && apt-get "${APT_OPTS[@]}" -q source "$name=$version") \
        >"$WORK/source-$name.log" 2>&1; then
      if [ -n "$installed" ] && [ "$version" != "$installed" ]; then
        log "warning: $name $installed (the Linux build's) cannot be fetched; using $version"
      fi
      find "$WORK/src/$name" -mindepth 1 -maxdepth 1 -type d -name "$name-*" | head -n 1
      return
    fi
    rm -rf "${WORK:?}/src/$name"/*
  done
  echo "error: no version of the source package $name could be fetched; see $WORK/source-$name.log" >&2
  tail -n 20 "$WORK/source-$name.log" >&2
  exit 1
}

cmake_build() {
  local name=$1 src=$2
  shift 2
  quiet "$name-configure" cmake -S "$src" -B "$WORK/build/$name" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF "$@"
  quiet "$name-build" cmake --build "$WORK/build/$name" -j "$JOBS"
  quiet "$name-install" cmake --install "$WORK/build/$name"
}

# --- The libraries -------------------------------------------------------

build_sqlite() {
  local src gen flags features
  src=${SOURCE[sqlite]}
  # The compile-time options of Debian's libsqlite3, so that the database
  # behaves the same (secure delete, limits, LIKE on blobs...) on both systems.
  flags=$(sed -n '/^export CFLAGS/,/^$/p' "$src/debian/rules" |
    grep -o -- '-DSQLITE_[A-Za-z0-9_]*\(=[0-9]*\)\?' | tr '\n' ' ')
  if [ -z "$flags" ]; then
    echo "error: no SQLite options found in $src/debian/rules" >&2
    exit 1
  fi
  # The single-file amalgamation is generated on the build machine (it runs
  # lemon and Tcl scripts); configured with the features Debian enables.
  gen="$WORK/build/sqlite-gen"
  rm -rf "$gen" && mkdir -p "$gen"
  quiet sqlite-configure sh -c "cd '$gen' && '$src/configure' --disable-tcl \
    --disable-readline --disable-editline --disable-shared --enable-threadsafe \
    --enable-load-extension --enable-json --enable-fts4 --enable-fts5 CFLAGS='-O2 $flags'"
  quiet sqlite-amalgamation make -C "$gen" sqlite3.c
  features=$(sed -n 's/^OPT_FEATURE_FLAGS = //p' "$gen/Makefile")
  # shellcheck disable=SC2086 # word splitting of the flag lists is intended
  quiet sqlite-compile "$CC" -O2 -fno-strict-aliasing -DNDEBUG $flags $features \
    -c "$gen/sqlite3.c" -o "$gen/sqlite3.o"
  rm -f "$PREFIX/lib/libsqlite3.a"
  quiet sqlite-archive "$AR" rcs "$PREFIX/lib/libsqlite3.a" "$gen/sqlite3.o"
  cp "$gen/sqlite3.h" "$gen/sqlite3ext.h" "$PREFIX/include/"
}

build_pcre2() {
  local src
  src=${SOURCE[pcre2]}
  # Only the 8-bit library, with the JIT Debian enables on x86-64.
  cmake_build pcre2 "$src" -DBUILD_STATIC_LIBS=ON -DPCRE2_BUILD_PCRE2_8=ON \
    -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF -DPCRE2_SUPPORT_JIT=ON \
    -DPCRE2_SUPPORT_UNICODE=ON -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF \
    -DPCRE2_SUPPORT_LIBZ=OFF -DPCRE2_SUPPORT_LIBBZ2=OFF -DPCRE2_SUPPORT_LIBEDIT=OFF \
    -DPCRE2_SUPPORT_LIBREADLINE=OFF -DPCRE2_SHOW_REPORT=OFF
}

build_utf8proc() {
  local src
  src=${SOURCE[utf8proc]}
  cmake_build utf8proc "$src" -DUTF8PROC_ENABLE_TESTING=OFF
}

# Links a probe that uses SYMBOL (and INCLUDES) to see whether mingw has it.
has_function() {
  printf '%s\nint main(void) { return (int)(long long)(void *)&%s; }\n' "$2" "$1" \
    >"$WORK/probe.c"
  "$CC" "$WORK/probe.c" -o "$WORK/probe.exe" >/dev/null 2>&1
}
has_member() {
  printf '#include <time.h>\nint main(void) { struct tm t; return (int)sizeof(t.%s); }\n' "$1" \
    >"$WORK/probe.c"
  "$CC" "$WORK/probe.c" -o "$WORK/probe.exe" >/dev/null 2>&1
}

build_plist() {
  local src out config fn
  src=${SOURCE[plist]}
  out="$WORK/build/plist"
  rm -rf "$out" && mkdir -p "$out"
  # Upstream's build needs autotools; the C library is a dozen files, so it is
  # compiled directly, with the few configure results it reads probed here.
  # Without WIN32 it takes its static form: no DLL entry point and no export
  # markings (which would give every .exe an export table); it initialises
  # through a constructor and pthread_once from winpthreads instead.
  config="$out/config.h"
  echo '#define __LITTLE_ENDIAN__ 1' >"$config"
  for fn in memmem:string.h strptime:time.h timegm:time.h gmtime_r:time.h localtime_r:time.h; do
    if has_function "${fn%%:*}" "#include <${fn#*:}>"; then
      echo "#define HAVE_$(echo "${fn%%:*}" | tr '[:lower:]' '[:upper:]') 1" >>"$config"
    fi
  done
  for fn in tm_gmtoff tm_zone; do
    if has_member "$fn"; then
      echo "#define HAVE_TM_$(echo "$fn" | tr '[:lower:]' '[:upper:]') 1" >>"$config"
    fi
  done
  cp "$config" "$WORK/plist-config.h"  # kept beside the logs
  local objs=() file
  for file in src/base64.c src/bytearray.c src/hashtable.c src/ptrarray.c src/time64.c \
      src/xplist.c src/bplist.c src/plist.c libcnary/node.c libcnary/node_list.c; do
    quiet "plist-$(basename "$file" .c)" "$CC" -O2 -UWIN32 -DHAVE_CONFIG_H -I"$out" \
      -I"$src/include" -I"$src/src" -I"$src/libcnary/include" \
      -c "$src/$file" -o "$out/$(basename "$file" .c).o"
    objs+=("$out/$(basename "$file" .c).o")
  done
  rm -f "$PREFIX/lib/libplist-2.0.a"
  quiet plist-archive "$AR" rcs "$PREFIX/lib/libplist-2.0.a" "${objs[@]}"
  mkdir -p "$PREFIX/include/plist"
  cp "$src/include/plist/plist.h" "$PREFIX/include/plist/"
}

build_gtest() {
  if [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
    echo "error: /usr/src/googletest is missing; run scripts/setup.sh" >&2
    exit 1
  fi
  cmake_build googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON \
    -Dgtest_build_tests=OFF -Dgmock_build_tests=OFF
}

# Boost (Asio, Beast and what they use) and nlohmann-json are header-only: the
# prefix links to exactly those directories, so the cross compiler never
# searches the rest of /usr/include.
link_headers() {
  local dir
  for dir in boost nlohmann; do
    if [ ! -d "/usr/include/$dir" ]; then
      echo "error: /usr/include/$dir is missing; run scripts/setup.sh" >&2
      exit 1
    fi
    ln -sfn "/usr/include/$dir" "$PREFIX/include/$dir"
  done
}

total_start=$SECONDS
# Library, source package, and the Linux build's package of the same library.
declare -A SOURCE_PACKAGE=([sqlite]="sqlite3 libsqlite3-dev" [pcre2]="pcre2 libpcre2-dev"
  [utf8proc]="utf8proc libutf8proc-dev" [plist]="libplist libplist-dev")
declare -A SOURCE=()
needed=()
for lib in sqlite pcre2 utf8proc plist gtest; do
  if built "$lib"; then
    log "$lib: already built"
  else
    needed+=("$lib")
  fi
done
# Sources are fetched one after another (they share the apt state)...
for lib in "${needed[@]}"; do
  [ -n "${SOURCE_PACKAGE[$lib]:-}" ] || continue
  [ "${#SOURCE[@]}" -gt 0 ] || prepare_apt
  # shellcheck disable=SC2086 # the package pair is two words
  SOURCE[$lib]=$(fetch_source ${SOURCE_PACKAGE[$lib]})
done

build() {
  local start=$SECONDS
  log "$1: building"
  "build_$1"
  mark_built "$1"
  log "$1: done in $((SECONDS - start)) s"
}
# ...and SQLite, one large file that one core compiles, is built beside the others.
sqlite_job=""
# A failure elsewhere still lets SQLite's build finish rather than orphan it.
trap '[ -z "$sqlite_job" ] || wait "$sqlite_job" 2>/dev/null || true' EXIT
for lib in "${needed[@]}"; do
  if [ "$lib" = sqlite ]; then
    build sqlite &
    sqlite_job=$!
  else
    build "$lib"
  fi
done
if [ -n "$sqlite_job" ]; then
  status=0
  wait "$sqlite_job" || status=$?
  sqlite_job=""
  if [ "$status" != 0 ]; then
    echo "error: building SQLite failed" >&2
    exit 1
  fi
fi
link_headers
rm -rf "$WORK/src" "$WORK/build" "$APT_DIR" "$WORK"/probe.*
echo "$KEY" >"$PREFIX/.complete"
log "Windows dependencies ready in $PREFIX ($((SECONDS - total_start)) s)"
