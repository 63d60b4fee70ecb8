#!/usr/bin/env bash
# Whole-process figures of the dashboard in demo mode: start-up time to the
# third line on an existing store, idle memory, and GET /api/state with the
# session cookie under wrk (2 threads, 16 connections, CORVANE_WRK_SECONDS
# seconds, 20 by default), measured beside nginx serving the same bytes as a
# static file in the same run; prints Corvane's share of nginx's throughput
# and its 99th-percentile latency as a multiple of nginx's. Installs wrk,
# nginx and curl (Debian packages) when they are missing.
# Usage: bench/process_bench.sh [build-dir]   (default: build-bench)
# CORVANE_BENCH_BUILD=0 measures the program already in build-dir as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-bench}"
SECONDS_RUN="${CORVANE_WRK_SECONDS:-20}"

missing=()
for p in wrk nginx curl; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then missing+=("$p"); fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO="sudo -n"; fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q >/dev/null
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi
NGINX=$(command -v nginx || echo /usr/sbin/nginx)

if [ "${CORVANE_BENCH_BUILD:-1}" != 0 ]; then
  CACHE=()
  if command -v ccache >/dev/null 2>&1 && [ "${CORVANE_CCACHE:-1}" != 0 ]; then
    CACHE=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON -DCORVANE_TESTS=OFF \
    "${CACHE[@]}" >/dev/null
  ninja -C "$BUILD" corvane corvane_web >/dev/null
fi
DATA=$(mktemp -d)
OUT="$DATA/out"
PID=""
NGINX_PID=""
trap 'kill "$PID" "$NGINX_PID" 2>/dev/null || true; rm -rf "$DATA"' EXIT

start() {
  local begin end
  begin=$(date +%s%N)
  "$BUILD/corvane" --no-browser --data-dir "$DATA/store" >"$OUT" 2>&1 &
  PID=$!
  until grep -q "Press Ctrl+C" "$OUT" 2>/dev/null; do sleep 0.001; done
  end=$(date +%s%N)
  echo "start-up to the third line: $(( (end - begin) / 1000000 )) ms"
}

# The wrk run's requests per second and 99th percentile in milliseconds.
measure() {
  local name=$1 url=$2
  shift 2
  local report
  report=$(wrk -t2 -c16 -d"${SECONDS_RUN}s" --latency "$@" "$url")
  echo "== $name" >&2
  echo "$report" >&2
  echo "$report" | awk '
    /Requests\/sec:/ { rps = $2 }
    $1 == "99%" {
      v = $2
      if (v ~ /us$/) { sub(/us$/, "", v); p99 = v / 1000 }
      else if (v ~ /ms$/) { sub(/ms$/, "", v); p99 = v }
      else if (v ~ /s$/) { sub(/s$/, "", v); p99 = v * 1000 }
    }
    / Non-2xx or 3xx responses:/ { bad = $NF }
    END { printf "%s %s %s\n", rps, p99, bad + 0 }'
}

start                      # creates the store
kill "$PID"; wait "$PID" || true
start                      # on the existing store
sleep 1
grep -E 'VmRSS|VmHWM|Threads' "/proc/$PID/status" | tr -s ' \t' ' ' | paste -sd ';'
ORIGIN=$(sed -n 's/^Corvane [^:]*: //p' "$OUT")
COOKIE=$(curl -s -D - -o /dev/null "$ORIGIN/" | sed -n 's/^Set-Cookie: \(corvane_session=[^;]*\).*/\1/p')

# The anchor: nginx, as Debian ships it but with its files in the scratch
# folder and no access log, serving the state text as it is now.
mkdir -p "$DATA/www" "$DATA/nginx"
curl -s -H "Cookie: $COOKIE" -o "$DATA/www/state.json" "$ORIGIN/api/state"
echo "state text: $(stat -c %s "$DATA/www/state.json") bytes"
# nginx's workers run as another user when it is started as root.
chmod a+x "$DATA"
chmod -R a+rX "$DATA/www"
NGINX_PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$DATA/nginx/nginx.conf" <<EOF
daemon off;
worker_processes auto;
pid $DATA/nginx/nginx.pid;
error_log $DATA/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $DATA/nginx/body;
  proxy_temp_path $DATA/nginx/proxy;
  fastcgi_temp_path $DATA/nginx/fastcgi;
  uwsgi_temp_path $DATA/nginx/uwsgi;
  scgi_temp_path $DATA/nginx/scgi;
  default_type application/json;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $DATA/www;
  }
}
EOF
"$NGINX" -p "$DATA/nginx" -c "$DATA/nginx/nginx.conf" &
NGINX_PID=$!
until curl -s -o /dev/null "http://127.0.0.1:$NGINX_PORT/state.json"; do sleep 0.01; done
if ! cmp -s "$DATA/www/state.json" <(curl -s "http://127.0.0.1:$NGINX_PORT/state.json"); then
  echo "nginx does not serve the state text unchanged" >&2
  exit 1
fi

read -r NGINX_RPS NGINX_P99 NGINX_BAD < <(measure "nginx, the same bytes as a file" \
  "http://127.0.0.1:$NGINX_PORT/state.json")
read -r CORVANE_RPS CORVANE_P99 CORVANE_BAD < <(measure "Corvane, GET /api/state" "$ORIGIN/api/state" \
  -H "Cookie: $COOKIE")
grep -E 'VmRSS|VmHWM|Threads' "/proc/$PID/status" | tr -s ' \t' ' ' | paste -sd ';'
if [ "$NGINX_BAD" != 0 ] || [ "$CORVANE_BAD" != 0 ]; then
  echo "answers other than 2xx/3xx: nginx $NGINX_BAD, Corvane $CORVANE_BAD" >&2
  exit 1
fi
awk -v nr="$NGINX_RPS" -v np="$NGINX_P99" -v cr="$CORVANE_RPS" -v cp="$CORVANE_P99" 'BEGIN {
  printf "nginx:   %10.0f req/s, p99 %7.2f ms\n", nr, np
  printf "Corvane: %10.0f req/s, p99 %7.2f ms\n", cr, cp
  printf "Corvane / nginx: %.2f of the throughput, %.1fx the p99\n", cr / nr, cp / np
}'
