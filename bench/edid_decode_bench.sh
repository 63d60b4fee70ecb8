#!/usr/bin/env bash
# decode_edid and parse_edid beside bench/edid_anchor.py, an interpreted
# decoder of the same rules, per EDID of a corpus, in one sitting. First the
# anchor's trees are checked against the "edid" member of corvane-edid's JSON
# lines (same members, order, values and types); a difference stops the
# bench. Then the anchor's median time per EDID over CORVANE_BENCH_PASSES
# passes (20 by default), edid_bench's BM_DecodeEdidCorpus (the decoded
# result reused, no tree) and BM_ParseEdidCorpus (parse and free), per EDID,
# and the ratios anchor / decode_edid and anchor / parse_edid.
# Usage: bench/edid_decode_bench.sh [build-dir]   (default: build-ci, built
# with -DCORVANE_BENCH=ON; the corpus is the tests' fixtures)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-ci}"
PASSES="${CORVANE_BENCH_PASSES:-20}"
CORPUS=tests/fixtures/edid-corpus
ninja -C "$BUILD" corvane-edid edid_bench >/dev/null
mapfile -t FILES < <(find "$CORPUS" -maxdepth 1 -name '*.hex' | LC_ALL=C sort)
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

"$BUILD/corvane-edid" "${FILES[@]}" >"$TMP/tool.jsonl" || true
python3 bench/edid_anchor.py "${FILES[@]}" >"$TMP/anchor.jsonl"
python3 - "$TMP/tool.jsonl" "$TMP/anchor.jsonl" <<'PY'
import json, sys
def typed(v):
    # Booleans, integers and reals stay apart; key order counts.
    if isinstance(v, dict): return ("object", [(k, typed(x)) for k, x in v.items()])
    if isinstance(v, list): return ("array", [typed(x) for x in v])
    return (type(v).__name__, v)
tool = [json.loads(line) for line in open(sys.argv[1])]
anchor = [json.loads(line) for line in open(sys.argv[2])]
assert len(tool) == len(anchor), (len(tool), len(anchor))
bad = [t["name"] for t, a in zip(tool, anchor) if "edid" not in t or typed(t["edid"]) != typed(a)]
if bad:
    sys.exit(f"the anchor's tree differs from parse_edid's on {len(bad)} EDIDs, first {bad[0]}")
print(f"{len(tool)} EDIDs: the anchor's trees equal parse_edid's")
PY

anchor_us=$(python3 bench/edid_anchor.py --time "$PASSES" "${FILES[@]}")
# Per EDID in microseconds, from edid_bench's JSON output.
per_edid_us() {
  "$BUILD/bench/edid_bench" --benchmark_filter="^$1\$" --benchmark_format=json |
    python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print("%.3f" % (b["per_edid"] * 1e6))'
}
decode_us=$(per_edid_us BM_DecodeEdidCorpus)
parse_us=$(per_edid_us BM_ParseEdidCorpus)
awk -v a="$anchor_us" -v d="$decode_us" -v p="$parse_us" 'BEGIN {
  printf "anchor (Python %s), per EDID         %10.3f us\n", "3", a
  printf "decode_edid, result reused, per EDID %10.3f us\n", d
  printf "parse_edid, parse and free, per EDID %10.3f us\n", p
  printf "ratio anchor / decode_edid           %10.1f x\n", a / d
  printf "ratio anchor / parse_edid            %10.1f x\n", a / p }'
