#!/usr/bin/env bash
# Runs the Windows build under Wine, headless, and checks it as a user would:
#   - the Windows test programs: the platform layer and the collector's and
#     probes' system calls against Wine's Win32, the portable modules on the
#     Windows build (each program's skipped tests say why);
#   - corvane.exe --version;
#   - a demo dashboard on a data folder with a non-ASCII name, read from the
#     Linux side with curl (page, cookie, state; the cookie, Host and Origin
#     guards refuse what they should), then stopped with Ctrl+C (Wine turns
#     SIGINT into the console control event) and exiting 0; Ctrl+Break and
#     the console's close event (sent by a stand-in console) end a run the
#     same way;
#   - --import-session of a corpus EDID, seen in the state as import mode,
#     with the default data folder under LOCALAPPDATA;
#   - --collect-once: one snapshot naming Wine's display, with the capture
#     probes' rows (tool-help names, the Screenshots folder);
#   - corvane-edid.exe on the EDID corpus, line for line the Linux build's output;
#   - the native window: without Edge, --desktop (and corvane-app.exe, the
#     windowed entry) stop with the usage error naming what to install, which
#     corvane-app.exe shows in an error box when it has no standard error; with a
#     stand-in msedge.exe found through App Paths, then in Program Files, the
#     window's Edge is started in app mode on a throw-away profile, loads the
#     page as a Windows client of the same user (Wine names no owner of a
#     connection, and an unknown owner is let in), is ended by Ctrl+C or ends
#     the run by exiting, and its profile is removed.
#
# usage: scripts/wine-check.sh MINGW_BUILD_DIR [LINUX_BUILD_DIR]
# The mingw build directory must be configured (cmake/mingw-w64-x86_64.cmake);
# the targets it needs are brought up to date with ninja, as is corvane-edid
# in the Linux build directory (default: build in the checkout). Exit status 0 only when every
# check passes.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 MINGW_BUILD_DIR [LINUX_BUILD_DIR]" >&2; exit 2; }
# Build folders given relative to where the script was started.
WIN_BUILD=$(cd "$1" && pwd)
LINUX_BUILD=${2:-}
[ -z "$LINUX_BUILD" ] || { mkdir -p "$LINUX_BUILD" && LINUX_BUILD=$(cd "$LINUX_BUILD" && pwd); }
cd "$(dirname "$0")/.."
ROOT=$(pwd)
LINUX_BUILD=${LINUX_BUILD:-$ROOT/build}
WINE=$(command -v /usr/lib/wine/wine64 wine64 wine 2>/dev/null | head -1 || true)
[ -n "$WINE" ] || { echo "wine-check: no wine64 (bash scripts/setup.sh --windows installs it)" >&2; exit 1; }
WINESERVER=$(command -v /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver wineserver 2>/dev/null | head -1 || true)

FAILED=0
pass() { printf 'ok    %s\n' "$1"; }
fail() { printf 'FAIL  %s\n' "$1"; FAILED=1; }
check() { # check NAME COMMAND...: passes when the command succeeds
  local name=$1; shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}

# The test programs that build for Windows (a build without tests skips them).
WIN_TESTS=""
if grep -q '^CORVANE_TESTS:BOOL=ON' "$WIN_BUILD/CMakeCache.txt"; then
  WIN_TESTS="platform_contract_test platform_console_events_test util_encoding_test util_digest_test
             collectors_windows_test collectors_windows_probes_test models_test edid_test analysis_test
             storage_test config_test cli_test"
  WIN_FAKES="fake_msedge console_event error_box"
fi
ninja -C "$WIN_BUILD" corvane corvane-app corvane-edid corvane_web $WIN_TESTS ${WIN_FAKES:-} >/dev/null
if [ ! -f "$LINUX_BUILD/build.ninja" ]; then
  cmake -S . -B "$LINUX_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$LINUX_BUILD" corvane-edid >/dev/null

# A throw-away Wine prefix and work folder; its wineserver goes with it. The
# prefix's Pictures folder links to HOME, so HOME is a folder of its own too.
WORK=$(mktemp -d)
mkdir -p "$WORK/home"
export HOME="$WORK/home" WINEPREFIX="$WORK/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
SERVER_PID=""
XVFB_PID=""
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  [ -n "$WINESERVER" ] && "$WINESERVER" -k 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
wine() { "$WINE" "$@"; }
started=$(date +%s)
wine cmd /c exit >/dev/null 2>&1 || true  # creates the prefix once, before anything is timed
printf 'wine-check: %s, prefix ready in %ss\n' "$("$WINE" --version)" "$(( $(date +%s) - started ))"

# ---- the Windows test programs
mkdir -p "$HOME/Screenshots"  # Pictures\Screenshots in the prefix
tests_started=$(date +%s)
for exe in $WIN_TESTS; do
  if (cd "$WIN_BUILD/tests" && wine "./$exe.exe" --gtest_brief=1) >"$WORK/$exe.log" 2>&1; then
    ran=$(grep -o '[0-9]* tests\? from [0-9]* test suites\? ran' "$WORK/$exe.log" | head -1)
    skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\?\.\r\{0,1\}$/\1/p' "$WORK/$exe.log" | head -1)
    pass "$exe ($ran${skipped:+, $skipped skipped})"
  else
    fail "$exe"; sed 's/^/      /' "$WORK/$exe.log" | tail -40
  fi
done

[ -z "$WIN_TESTS" ] || printf 'wine-check: test programs ran in %ss\n' "$(( $(date +%s) - tests_started ))"

# ---- --version
version=$(wine "$WIN_BUILD/corvane.exe" --version | tr -d '\r')
check "corvane.exe --version prints 0.1.0b3" [ "$version" = "0.1.0b3" ]

# ---- a dashboard run; sets PORT, or fails
start_dashboard() { # start_dashboard LOG ARGS...: corvane.exe --no-browser, or $EXE ARGS when set
  local log=$1; shift
  # Started straight from this shell (no function or subshell in between), so
  # that $! is Wine's process and the Ctrl+C reaches it.
  if [ -n "${EXE:-}" ]; then
    "$WINE" "$WIN_BUILD/$EXE" --port 0 "$@" >"$log.out" 2>"$log.err" &
  else
    "$WINE" "$WIN_BUILD/corvane.exe" --no-browser --port 0 "$@" >"$log.out" 2>"$log.err" &
  fi
  SERVER_PID=$!
  for _ in $(seq 1 300); do
    grep -q '^Press Ctrl+C to stop\.' "$log.out" 2>/dev/null && break
    kill -0 "$SERVER_PID" 2>/dev/null || break
    sleep 0.2
  done
  PORT=$(sed -n 's/^Corvane 0\.1\.0b3: http:\/\/127\.0\.0\.1:\([0-9][0-9]*\)\r\{0,1\}$/\1/p' "$log.out")
  [ -n "$PORT" ]
}

# Ctrl+C: Wine delivers SIGINT to the process as a console control event.
stop_dashboard() { # stop_dashboard LOG: passes when the run ends with 0 within 30 s
  local status=0
  kill -INT "$SERVER_PID"
  for _ in $(seq 1 150); do kill -0 "$SERVER_PID" 2>/dev/null || break; sleep 0.2; done
  if kill -0 "$SERVER_PID" 2>/dev/null; then
    kill -KILL "$SERVER_PID"; wait "$SERVER_PID" 2>/dev/null || true; SERVER_PID=""
    echo "      still running 30 s after Ctrl+C"; return 1
  fi
  wait "$SERVER_PID" || status=$?
  SERVER_PID=""
  [ "$status" -eq 0 ] || { echo "      exit status $status"; cat "$1.err"; return 1; }
  [ ! -s "$1.err" ] || { echo "      standard error:"; cat "$1.err"; return 1; }
}

# Ctrl+Break and the console's close event, sent by the stand-in console.
stop_with_event() { # stop_with_event EVENT LOG: passes when the run ends with 0, and well within
  # the system's 5 seconds for a close event: nothing waits for the held handler
  local event=$1 log=$2 status=0 sent
  sent=$(date +%s%N)
  wine "$WIN_BUILD/fakes/console_event.exe" "$event" corvane.exe || { echo "      the event was not sent"; return 1; }
  for _ in $(seq 1 150); do kill -0 "$SERVER_PID" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$SERVER_PID" 2>/dev/null; then
    kill -KILL "$SERVER_PID"; wait "$SERVER_PID" 2>/dev/null || true; SERVER_PID=""
    echo "      still running 15 s after the event"; return 1
  fi
  wait "$SERVER_PID" || status=$?
  SERVER_PID=""
  local took=$(( ($(date +%s%N) - sent) / 1000000 ))
  [ "$status" -eq 0 ] || { echo "      exit status $status"; cat "$log.err"; return 1; }
  [ ! -s "$log.err" ] || { echo "      standard error:"; cat "$log.err"; return 1; }
  [ "$took" -lt 4000 ] || { echo "      ended ${took} ms after the event"; return 1; }
}

status_of() { # status_of URL [CURL ARGS...]: the HTTP status
  local url=$1; shift
  curl -s -o /dev/null -w '%{http_code}' --max-time 20 "$@" "$url"
}

DATA="$WORK/données 日本 ü"
if start_dashboard "$WORK/demo" --data-dir "$DATA" --demo; then
  pass "demo dashboard started on port $PORT with data folder '$(basename "$DATA")'"
  BASE="http://127.0.0.1:$PORT"
  check "start-up line names the data folder in UTF-8" \
    grep -qF "Mode: demo · local metadata only · history: $DATA" "$WORK/demo.out"
  check "history.sqlite3 created in the non-ASCII folder" test -s "$DATA/history.sqlite3"
  check "GET / answers 200 with the page and sets the session cookie" \
    bash -c '[ "$(curl -s -c "$1" -o "$2" -w "%{http_code}" --max-time 20 "$3/")" = 200 ] &&
             grep -q "corvane_session" "$1" && grep -qi "<html" "$2"' _ "$WORK/jar" "$WORK/page.html" "$BASE"
  check "GET /api/state with the cookie answers the demo state" \
    bash -c 'curl -s -b "$1" --max-time 20 "$2/api/state" | grep -q "\"mode\": \"demo\""' _ "$WORK/jar" "$BASE"
  check "GET /api/state without the cookie is refused (403)" [ "$(status_of "$BASE/api/state")" = 403 ]
  check "a foreign Host is refused (403)" \
    [ "$(status_of "$BASE/api/state" -b "$WORK/jar" -H 'Host: example.com')" = 403 ]
  check "a foreign Origin is refused (403)" \
    [ "$(status_of "$BASE/api/state" -b "$WORK/jar" -H 'Origin: http://example.com')" = 403 ]
  check "Ctrl+C ends the run in order with exit status 0" stop_dashboard "$WORK/demo"
else
  fail "demo dashboard did not start"; cat "$WORK/demo.out" "$WORK/demo.err"
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null; SERVER_PID=""
fi

# ---- Ctrl+Break and closing the console end the run in order, like Ctrl+C
if [ -n "${WIN_FAKES:-}" ]; then
  for event in break close; do
    if start_dashboard "$WORK/$event" --demo --data-dir "$WORK/$event-data"; then
      check "$([ $event = break ] && echo 'Ctrl+Break' || echo "the console's close event") ends the run in order with exit status 0" \
        stop_with_event "$event" "$WORK/$event"
    else
      fail "dashboard for the $event event did not start"; cat "$WORK/$event.out" "$WORK/$event.err"
      [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null; SERVER_PID=""
    fi
  done
fi

# ---- --import-session of a corpus EDID
CORPUS=("$ROOT"/tests/fixtures/edid-corpus/*.hex)
EDID_FILE=${CORPUS[0]}
DEFAULT_DATA="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Corvane"
if start_dashboard "$WORK/import" --import-session "$EDID_FILE"; then
  check "--import-session $(basename "$EDID_FILE") switches to import mode, history under LOCALAPPDATA" \
    grep -q '^Mode: import · local metadata only · history: C:\\users\\[^\\]*\\AppData\\Local\\Corvane' \
    "$WORK/import.out"
  check "the default data folder holds history.sqlite3" test -s "$DEFAULT_DATA/history.sqlite3"
  curl -s -c "$WORK/jar2" -o /dev/null --max-time 20 "http://127.0.0.1:$PORT/"
  check "the imported display is in the state" \
    bash -c 'curl -s -b "$1" --max-time 20 "$2/api/state" >"$3" &&
             grep -q "\"mode\": \"import\"" "$3" && grep -q "\"edid_hex\": \"00ffffffffffff00" "$3"' \
    _ "$WORK/jar2" "http://127.0.0.1:$PORT" "$WORK/import-state.json"
  check "Ctrl+C ends the import run with exit status 0" stop_dashboard "$WORK/import"
else
  fail "--import-session run did not start"; cat "$WORK/import.out" "$WORK/import.err"
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null; SERVER_PID=""
fi

# ---- the native window: Edge in app mode
NO_EDGE="The native window needs the optional desktop component, Microsoft Edge, which was not found on this computer: install it from https://www.microsoft.com/edge. Browser mode needs no packages: run corvane without --desktop (add --live for this computer's displays)."
no_edge() { # no_edge EXE ARGS...: exit status 2 and the usage error naming Edge
  local exe=$1 status=0; shift
  wine "$WIN_BUILD/$exe" "$@" >"$WORK/no-edge.out" 2>"$WORK/no-edge.err" || status=$?
  tr -d '\r' <"$WORK/no-edge.err" >"$WORK/no-edge.txt"
  [ "$status" = 2 ] || { echo "      exit status $status"; cat "$WORK/no-edge.err"; return 1; }
  grep -q '^usage: ' "$WORK/no-edge.txt" && [ "$(tail -1 "$WORK/no-edge.txt")" = "$exe: error: $NO_EDGE" ] ||
    { echo "      standard error:"; cat "$WORK/no-edge.txt"; return 1; }
}
if [ -n "${WIN_FAKES:-}" ]; then
  check "without Edge, --desktop is a usage error naming what to install (exit status 2)" \
    no_edge corvane.exe --desktop --demo --port 0 --data-dir "$WORK/window-data"
  check "without Edge, corvane-app.exe stops with the same usage error (exit status 2)" \
    no_edge corvane-app.exe --demo --port 0 --data-dir "$WORK/window-data"

  # Window profiles in the user's temporary folder (Wine 8: C:\users\NAME\Temp).
  profiles() { # profiles [PATTERN]: lists what matches in any user's temporary folder
    compgen -G "$WINEPREFIX/drive_c/users/*/Temp/corvane-window-*${1:-}" ||
      compgen -G "$WINEPREFIX/drive_c/users/*/AppData/Local/Temp/corvane-window-*${1:-}"
  }
  FAKE_DIR="$WIN_BUILD/fakes"
  APP_PATHS='HKCU\Software\Microsoft\Windows\CurrentVersion\App Paths\msedge.exe'
  wine reg add "$APP_PATHS" /ve /d "Z:$(printf '%s' "$FAKE_DIR/msedge.exe" | tr / '\\')" /f >/dev/null 2>&1 ||
    fail "the stand-in msedge.exe cannot be registered in App Paths"
  window_started() { # window_started ARGS_FILE: the stand-in noted its start and loaded the page
    for _ in $(seq 1 150); do [ -s "$1" ] && grep -q '^status: ' "$1" && break; sleep 0.2; done
    local problems=""
    tr -d '\r' <"$1" >"$1.txt"
    grep -qxF -- "--app=http://127.0.0.1:$PORT" "$1.txt" || problems+=" --app"
    grep -qx -- '--user-data-dir=C:\\users\\[^\\]*\\\(AppData\\Local\\\)\{0,1\}Temp\\corvane-window-[0-9-]*' "$1.txt" ||
      problems+=" --user-data-dir"
    grep -qxF -- "--window-size=1440,960" "$1.txt" || problems+=" --window-size"
    grep -qxF -- "--no-first-run" "$1.txt" || problems+=" --no-first-run"
    grep -qx 'status: HTTP/1.1 200 OK' "$1.txt" || problems+=" page-load"
    profiles "/Local State" >/dev/null || problems+=" profile"
    [ -z "$problems" ] || { echo "      wrong:$problems"; cat "$1.txt"; return 1; }
  }
  no_profile_left() { ! profiles >/dev/null; }

  rm -f "$FAKE_DIR/msedge-args.txt"
  if EXE=corvane.exe start_dashboard "$WORK/window" --desktop --demo --data-dir "$WORK/window-data"; then
    check "--desktop starts the msedge.exe of App Paths in app mode on a throw-away profile; the page loads for it (a Windows client)" \
      window_started "$FAKE_DIR/msedge-args.txt"
    check "Ctrl+C ends the window's Edge and the run with exit status 0" stop_dashboard "$WORK/window"
    check "the window's profile is removed" no_profile_left
  else
    fail "--desktop with a stand-in Edge did not start"; cat "$WORK/window.out" "$WORK/window.err"
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null; SERVER_PID=""
  fi

  # Found in Program Files (x86) when App Paths names none; the window closing ends the run.
  wine reg delete "$APP_PATHS" /f >/dev/null 2>&1 || fail "the stand-in msedge.exe cannot be taken out of App Paths"
  EDGE_DIR="$WINEPREFIX/drive_c/Program Files (x86)/Microsoft/Edge/Application"
  mkdir -p "$EDGE_DIR" && cp "$FAKE_DIR/msedge.exe" "$EDGE_DIR/"
  app_status=0
  FAKE_MSEDGE_EXIT=1 timeout 120 "$WINE" "$WIN_BUILD/corvane-app.exe" --demo --port 0 --data-dir "$WORK/window-data" \
    >"$WORK/app.out" 2>"$WORK/app.err" || app_status=$?
  PORT=$(sed -n 's/^Corvane 0\.1\.0b3: http:\/\/127\.0\.0\.1:\([0-9][0-9]*\)\r\{0,1\}$/\1/p' "$WORK/app.out")
  check "corvane-app.exe opens the window with the msedge.exe of Program Files (x86); the page loads for it" \
    bash -c '[ -n "$1" ] && grep -qxF -- "--app=http://127.0.0.1:$1" <(tr -d "\r" <"$2") &&
             grep -qx "status: HTTP/1.1 200 OK" <(tr -d "\r" <"$2")' _ "$PORT" "$EDGE_DIR/msedge-args.txt"
  closed_cleanly() { [ "$app_status" = 0 ] && [ ! -s "$WORK/app.err" ] && no_profile_left; }
  check "closing the window ends corvane-app.exe with exit status 0 and removes the profile" closed_cleanly
  [ "$app_status" = 0 ] || { echo "      exit status $app_status"; cat "$WORK/app.out" "$WORK/app.err"; }
  rm -rf "$WINEPREFIX/drive_c/Program Files (x86)/Microsoft/Edge"
fi

# ---- --collect-once
if wine "$WIN_BUILD/corvane.exe" --collect-once >"$WORK/once.json" 2>"$WORK/once.err"; then
  check "--collect-once prints one snapshot naming Wine's display, with the capture probes' rows" \
    python3 - "$WORK/once.json" <<'PY'
import json, sys
snapshot = json.load(open(sys.argv[1], encoding="utf-8"))
problems = []
def expect(condition, text):
    if not condition:
        problems.append(text)
expect(snapshot["platform"] == "windows", "platform")
expect(snapshot["display_sampled_at"] == snapshot["captured_at"], "display_sampled_at")
names = [(d["name"], d["settings"]["width"], d["settings"]["height"]) for d in snapshot["displays"]]
expect(("Generic Non-PnP Monitor", 1024, 768) in names, "display: %r" % names)
rows = {o["id"]: o["status"] for o in snapshot["observations"]}
for kind in ("screenshot_process", "recording_process", "sharing_process", "remote_process"):
    expect(rows.get("activity:" + kind) == "not_observed", "activity:%s %r" % (kind, rows.get("activity:" + kind)))
expect(rows.get("activity:screenshot_artifact") == "not_observed", "screenshot folder row")
expect(rows.get("activity:clipboard_image") == "unavailable", "clipboard row (off by default)")
coverage = {c["feature"]: c for c in snapshot["coverage"]}
detail = coverage["Capture metadata"]["detail"]
expect("1 screenshot folder(s) readable" in detail, "capture coverage: " + detail)
for problem in problems:
    print("      " + problem)
sys.exit(1 if problems else 0)
PY
else
  fail "--collect-once failed"; cat "$WORK/once.err"
fi

# ---- corvane-edid on the corpus, against the Linux build
cd "$ROOT/tests/fixtures/edid-corpus"
linux_status=0; windows_status=0
"$LINUX_BUILD/corvane-edid" * >"$WORK/edid-linux.jsonl" || linux_status=$?
wine "$WIN_BUILD/corvane-edid.exe" * >"$WORK/edid-windows.raw" || windows_status=$?
tr -d '\r' <"$WORK/edid-windows.raw" >"$WORK/edid-windows.jsonl"
cd "$ROOT"
lines=$(wc -l <"$WORK/edid-linux.jsonl")
if [ "$lines" -gt 0 ] && cmp -s "$WORK/edid-linux.jsonl" "$WORK/edid-windows.jsonl" &&
   [ "$linux_status" = "$windows_status" ]; then
  pass "corvane-edid.exe gives the Linux build's $lines JSON lines (exit status $windows_status on both)"
else
  fail "corvane-edid.exe differs from the Linux build (exit status $windows_status, Linux $linux_status)"
  diff "$WORK/edid-linux.jsonl" "$WORK/edid-windows.jsonl" | head -c 2000 || true
fi

# ---- corvane-app.exe with no standard error to print to: its error box
# Wine shows windows only on a display: an Xvfb of its own, and a fresh
# wineserver whose programs are started with it. Standard error is /dev/null,
# a character device that is no console, as for a program started from the
# desktop; error_box.exe reads the box's text and presses OK.
if [ -n "${WIN_FAKES:-}" ] && command -v Xvfb >/dev/null; then
  [ -z "$WINESERVER" ] || "$WINESERVER" -k 2>/dev/null || true
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/xvfb.display" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 1 100); do [ -s "$WORK/xvfb.display" ] && break; sleep 0.1; done
  error_box_shown() { # the usage error naming Edge, word for word in the box, and exit status 2
    local status=0 reader=0
    export DISPLAY=":$(tr -d '\n' <"$WORK/xvfb.display")"
    wine "$WIN_BUILD/fakes/error_box.exe" Corvane "Z:$(printf '%s' "$WORK/box.txt" | tr / '\\')" 60 &
    reader=$!
    timeout 120 "$WINE" "$WIN_BUILD/corvane-app.exe" --demo --port 0 --data-dir "$WORK/box-data" \
      >"$WORK/box.out" 2>/dev/null || status=$?
    wait "$reader" || { echo "      no error box appeared"; return 1; }
    [ "$status" = 2 ] || { echo "      exit status $status"; return 1; }
    # The text standard error would have had, without its final line break.
    printf '%s' "$(cat "$WORK/no-edge.txt")" >"$WORK/box-expected.txt"
    tr -d '\r' <"$WORK/box.txt" | cmp -s - "$WORK/box-expected.txt" ||
      { echo "      the box says:"; cat "$WORK/box.txt"; return 1; }
  }
  check "corvane-app.exe without a standard error shows the usage error in an error box (exit status 2)" \
    error_box_shown
  unset DISPLAY
elif [ -n "${WIN_FAKES:-}" ]; then
  printf 'skip  the error box of corvane-app.exe: no Xvfb to show it on\n'
fi

printf 'wine-check: %s in %ss\n' "$([ $FAILED = 0 ] && echo 'all passed' || echo 'FAILED')" "$(( $(date +%s) - started ))"
exit $FAILED
