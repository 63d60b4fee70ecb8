#!/usr/bin/env bash
# Installs the Debian packages (and, with --web, the npm packages) that building
# and testing need; --windows adds the Windows cross-compiler, Wine, and what
# scripts/windows-deps.sh needs to build from source packages. Idempotent:
# does nothing when everything is present.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  nlohmann-json3-dev libboost-dev libsqlite3-dev libssl-dev
  libpcre2-dev libutf8proc-dev libplist-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev xxd ccache
  edid-decode hwdata
  # The native window (WebKitGTK, opened at run time) and the virtual
  # display its tests draw on.
  libwebkit2gtk-4.1-dev libx11-dev xvfb xauth
)
WEB=0
WINDOWS=0
for arg in "$@"; do
  case "$arg" in
    --web) WEB=1 ;;
    --windows) WINDOWS=1 ;;
    *) echo "usage: $0 [--web] [--windows]" >&2; exit 2 ;;
  esac
done
if [ "$WINDOWS" = 1 ]; then
  # dpkg-dev unpacks source packages; tcl generates SQLite's single-file source.
  PACKAGES+=(g++-mingw-w64-x86-64-posix wine64 dpkg-dev tcl)
fi
if [ "$WEB" = 1 ]; then
  # CJK fonts, so that the ja and zh-Hans screenshots show text.
  PACKAGES+=(chromium fonts-noto-cjk)
  # Node.js may come from another source than Debian (whose npm package then
  # conflicts with it): ask for Debian's only when the commands are missing.
  command -v node >/dev/null 2>&1 || PACKAGES+=(nodejs)
  command -v npm >/dev/null 2>&1 || PACKAGES+=(npm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO="sudo -n"; fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ "$WEB" = 1 ] && [ -f tests/web/package.json ]; then
  if [ ! -d tests/web/node_modules ] || [ tests/web/package.json -nt tests/web/node_modules ] ||
     { [ -f tests/web/package-lock.json ] && [ tests/web/package-lock.json -nt tests/web/node_modules ]; }; then
    # With a lock file, install exactly the versions it pins.
    if [ -f tests/web/package-lock.json ]; then
      (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
    else
      (cd tests/web && npm install --no-audit --no-fund --loglevel=error)
    fi
    touch tests/web/node_modules
  fi
fi
