#!/usr/bin/env bash
# Peak memory of the dashboard while it answers many EDID reports of the
# largest EDID at once: imports a 32 KiB EDID (256 blocks: a real base block
# from the corpus, then CTA-861 blocks: dense video data blocks and copies of
# the same monitor's CTA block), then sends
# CORVANE_REPORTS (40) parallel GET /api/edid?format=report and prints the
# process's peak resident memory (VmHWM, reset just before the burst), its
# memory afterwards, the statuses and the wall time. Needs curl and python3.
# Usage: bench/report_memory.sh [build-dir]   (default: build-bench; an
# existing build with a `corvane` executable is used as it is)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-bench}"
REPORTS="${CORVANE_REPORTS:-40}"
if [[ ! -x "$BUILD/corvane" ]]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON -DCORVANE_TESTS=OFF >/dev/null
  ninja -C "$BUILD" corvane corvane_web >/dev/null
fi
DATA=$(mktemp -d)
OUT="$DATA/out"
PID=
trap '[[ -n "$PID" ]] && kill "$PID" 2>/dev/null; rm -rf "$DATA"' EXIT

python3 - "$DATA/import.json" <<'EOF'
import json, sys
base = bytearray.fromhex(open("tests/fixtures/edid-corpus/D_GSM5BB1_A16005DE1868.hex").read())
edid = bytearray(base[:128])
edid[126] = 255
# CTA-861 blocks full of short video descriptors (the densest report: a
# field per byte), alternating with the real monitor's CTA block.
dense = bytearray([0x02, 0x03, 127, 0x70])
for count in (31, 31, 31, 26):
    dense += bytes([0x40 | count]) + bytes(range(1, count + 1))
dense += b"\0"
assert len(dense) == 128
for b in range(255):
    edid += dense if b % 2 == 0 else base[128:256]
for b in range(256):
    block = edid[b * 128:(b + 1) * 128]
    edid[b * 128 + 127] = (-sum(block[:127])) % 256
assert len(edid) == 32768
json.dump({"encoding": "hex", "content": edid.hex(), "filename": "largest.hex"}, open(sys.argv[1], "w"))
EOF

"$BUILD/corvane" --no-browser --data-dir "$DATA/store" >"$OUT" 2>&1 &
PID=$!
until grep -q "Press Ctrl+C" "$OUT" 2>/dev/null; do sleep 0.01; done
ORIGIN=$(sed -n 's/^Corvane [^:]*: //p' "$OUT")
COOKIE=$(curl -s -D - -o /dev/null "$ORIGIN/" | sed -n 's/^Set-Cookie: \(corvane_session=[^;]*\).*/\1/p' | tr -d '\r')
curl -s -o /dev/null -w 'import: %{http_code}\n' -H "Cookie: $COOKIE" -H 'Content-Type: application/json' \
  --data-binary "@$DATA/import.json" "$ORIGIN/api/import"
SIZE=$(curl -s -o /dev/null -w '%{size_download}' -H "Cookie: $COOKIE" \
  "$ORIGIN/api/edid?id=imported-profile&format=report")
echo "one report: $SIZE bytes"
sleep 1
status() { grep -E 'VmRSS|VmHWM' "/proc/$PID/status" | tr -s ' \t' ' ' | paste -sd ';'; }
echo "before the burst: $(status)"
echo 5 >"/proc/$PID/clear_refs"  # VmHWM starts again from the current RSS
begin=$(date +%s%N)
for _ in $(seq "$REPORTS"); do
  curl -s -o /dev/null -w '%{http_code}\n' --max-time 120 -H "Cookie: $COOKIE" \
    "$ORIGIN/api/edid?id=imported-profile&format=report" &
done >"$DATA/codes"
wait $(jobs -p | grep -v "^$PID\$") 2>/dev/null || true
end=$(date +%s%N)
echo "$REPORTS parallel reports: $(( (end - begin) / 1000000 )) ms; statuses: $(sort "$DATA/codes" | uniq -c | tr -s ' ' | paste -sd ',')"
echo "peak during the burst: $(status)"
sleep 2
echo "2 s later: $(status)"
