#!/usr/bin/env bash
# Runs the Windows window's tests (the window behaviour tests through the
# Win32 window, and its layout), then drives tavrin.exe under Wine on a
# virtual display (Xvfb) the way a user would, and checks what it does:
#   1. it converts the demo, its completion box is found by its caption and
#      answered, the program ends, and splash.ani and the log are byte for byte
#      the Linux build's;
#   2. a start-up problem shows its box with the exact text, and the program
#      ends when it is answered, having written nothing;
#   3. closing the window mid-run ends the program and leaves the previous
#      splash.ani and log as they were, with no temporary file beside them.
# A box's text is read from Wine's trace of the message box.
#
# Usage: scripts/wine-window-test.sh WINDOWS_BUILD RUN_FOLDER
# (called by scripts/cross-windows.sh --wine, which prepares WINEPREFIX and
# RUN_FOLDER/windows/demo with the Windows-drawn frames and RUN_FOLDER/linux/demo
# with the Linux conversion of the same frames). Every wait has a time limit.
set -euo pipefail

win="$1"
run="$(cd "$2" && pwd)"
exe="$(cd "$win/src/win32" && pwd)/tavrin.exe"
tests_exe="$(cd "$win/tests/win32" && pwd)/win32_tests.exe"
box_caption='^Tavrin FixVersion$'
failures=0

fail() {
  echo "window under Wine: FAIL: $*" >&2
  failures=$((failures + 1))
}

# A virtual display of our own; it and every Wine process go on exit.
display_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb_pid" >/dev/null 2>&1 || true
  rm -f "$display_file"
}
trap cleanup EXIT
for _ in $(seq 1 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
[ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"

# Starts tavrin.exe in FOLDER with ARGUMENT; Wine's message box trace goes to
# FOLDER/../NAME.trace. Sets window_pid.
start_window() {
  local folder="$1" argument="$2" trace="$1.trace"
  (cd "$folder" && WINEDEBUG=-all,trace+msgbox exec timeout 180 wine "$exe" "$argument" >/dev/null 2>"$trace") &
  window_pid=$!
}

# Prints the id of the first window whose name matches PATTERN, waiting up to
# SECONDS; prints nothing when none came.
wait_for_window() {
  local pattern="$1" seconds="$2" id=""
  for _ in $(seq 1 $((seconds * 10))); do
    id="$(xdotool search --name "$pattern" 2>/dev/null | head -n1 || true)"
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}

answer_box() {
  xdotool windowfocus --sync "$1" >/dev/null 2>&1 || true
  xdotool key --clearmodifiers Return
}

# Waits for the program to end, up to SECONDS; false when it did not.
wait_for_exit() {
  local pid="$1" seconds="$2"
  for _ in $(seq 1 $((seconds * 10))); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; return 0; }
    sleep 0.1
  done
  return 1
}

# The texts of the boxes shown, as Wine traces them (L"..." with \r\n, \\).
box_texts() { sed -n 's/^.*trace:msgbox:MSGBOX_OnInit //p' "$1"; }

# FOLDER's file names, and the checksums of all but the frames (links to the
# demo's, which nothing writes).
snapshot() {
  (cd "$1" && find . -maxdepth 1 -type f -printf '%f\n' | sort && md5sum splash.*)
}

# 0. The window's tests.
if (cd "$run" && timeout 300 wine "$tests_exe" >"$run/win32_tests.log" 2>&1); then
  echo "window under Wine: $(grep -a 'PASSED' "$run/win32_tests.log" | tr -d '\r')"
else
  cat "$run/win32_tests.log" >&2
  fail "the window's tests"
fi

# 1. The demo, converted in the window.
demo="$run/window/demo"
rm -rf "$run/window"
mkdir -p "$run/window"
cp -R "$run/windows/demo" "$demo"
rm -f "$demo/splash.ani" "$demo/splash.log"
start_window "$run/window" 'demo\splash.ini'
box="$(wait_for_window "$box_caption" 120)"
if [ -z "$box" ]; then
  fail "the demo: no completion box within 120 s"
else
  texts="$(box_texts "$run/window.trace")"
  [ "$texts" = 'L"demo\\splash.ani\r\nCreated."' ] || fail "the demo: completion box says $texts"
  answer_box "$box"
fi
wait_for_exit "$window_pid" 30 || fail "the demo: the program did not end after its completion box"
for file in splash.ani splash.log; do
  if cmp -s "$demo/$file" "$run/linux/demo/$file"; then
    echo "window under Wine: $file byte for byte as on Linux ($(wc -c <"$demo/$file") bytes)."
  else
    fail "the demo: $file differs from the Linux build's"
  fi
done

# 2. A start-up problem: no frame matches and no frame rate is given.
problem="$run/window-problem"
rm -rf "$problem"
mkdir -p "$problem"
printf '[ConvertSetting]\r\nSourceFileMask=none*.bmp\r\n' >"$problem/splash.ini"
start_window "$problem" 'splash.ini'
box="$(wait_for_window "$box_caption" 60)"
if [ -z "$box" ]; then
  fail "start-up problem: no box within 60 s"
else
  texts="$(box_texts "$problem.trace")"
  [ "$texts" = 'L"Image file not found.\r\nSourceFPS is zero.\r\n"' ] || fail "start-up problem: box says $texts"
  answer_box "$box"
fi
wait_for_exit "$window_pid" 30 || fail "start-up problem: the program did not end after its box"
[ "$(ls "$problem")" = "splash.ini" ] || fail "start-up problem: files were written: $(ls "$problem")"

# 3. Closing the window mid-run: enough frames (the demo's, linked over and
# over) that the run, on every core, is still going when the window closes.
# The run starts before the window is on screen, so the margin is wide.
closing="$run/window-closing"
rm -rf "$closing"
mkdir -p "$closing"
/usr/bin/python3 - "$run/windows/demo" "$closing" <<'LINK'
import os, sys
from pathlib import Path
frames = sorted(Path(sys.argv[1]).glob("frame*.bmp"))
for i in range(16000):
    os.link(frames[i % len(frames)], Path(sys.argv[2]) / f"frame{i:05d}.bmp")
LINK
cp "$run/windows/demo/splash.ini" "$closing/splash.ini"
printf 'previous animation' >"$closing/splash.ani"
printf 'previous log\r\n' >"$closing/splash.log"
before="$(snapshot "$closing")"
start_window "$closing" 'splash.ini'
main="$(wait_for_window '^Fixed Tavrin - Frame [1-9][0-9]* of 16000$' 120)"
if [ -z "$main" ]; then
  fail "closing mid-run: the run never showed progress within 120 s"
else
  xdotool windowfocus --sync "$main" >/dev/null 2>&1 || true
  xdotool key --clearmodifiers alt+F4
  echo "window under Wine: closed at \"$(xdotool getwindowname "$main" 2>/dev/null || echo gone)\"."
fi
wait_for_exit "$window_pid" 30 || fail "closing mid-run: the program did not end"
[ -z "$(box_texts "$closing.trace")" ] || fail "closing mid-run: a box was shown: $(box_texts "$closing.trace")"
after="$(snapshot "$closing")"
[ "$after" = "$before" ] ||
  fail "closing mid-run: the folder changed: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]' | tr '\n' ' ')"

if [ "$failures" -eq 0 ]; then
  echo "Windows window under Wine: PASS (demo converted as on Linux, start-up box exact, closing mid-run keeps the files)."
else
  echo "Windows window under Wine: FAIL ($failures problems)." >&2
  exit 1
fi
