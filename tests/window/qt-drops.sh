#!/usr/bin/env bash
# The Qt window given what a user drops on it, as its one argument, with its
# boxes answered (TAVRIN_ANSWER_BOXES=1: each box's text goes to standard
# error, the open dialog counts as cancelled):
#   qt-drops.sh TAVRIN TAVRIN_DEMO_FRAMES WORK_FOLDER
# a folder converts its splash.ini, a frame the splash.ini beside it; a folder
# without one says why before the dialog; a frame without one says what to
# drop and ends with 64, writing nothing.
set -euo pipefail
tavrin="$1"
frames="$2"
work="$3"
rm -rf "$work"
mkdir -p "$work/with" "$work/without"
"$frames" "$work/with" 3 >/dev/null
cp "$work/with"/frame*.bmp "$work/without/"
printf '[ConvertSetting]\r\nSourceFileMask=frame*.bmp\r\nSourceFPS=30\r\n' >"$work/with/splash.ini"
mkdir -m 700 "$work/runtime"  # Qt's, so it says nothing of a missing one
export QT_QPA_PLATFORM=offscreen TAVRIN_ANSWER_BOXES=1 LANGUAGE=en XDG_RUNTIME_DIR="$work/runtime"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs the window in the work folder with ARGUMENT; sets boxes and status.
run() {
  status=0
  boxes="$(cd "$work" && timeout 60 "$tavrin" "$1" 2>&1 >/dev/null)" || status=$?
}

for given in with with/frame001.bmp; do
  rm -f "$work/with/splash.ani" "$work/with/splash.log"
  run "$given"
  [ "$boxes" = $'with/splash.ani\nCreated.' ] || fail "$given: the boxes said \"$boxes\""
  [ "$status" -eq 0 ] || fail "$given: status $status"
  [ -s "$work/with/splash.ani" ] || fail "$given: no splash.ani"
done

run without
[ "$boxes" = "There is no splash.ini in without. Choose the settings file of its frames; the open dialog starts in that folder." ] ||
  fail "a folder without splash.ini: the boxes said \"$boxes\""
[ "$status" -eq 0 ] || fail "a folder without splash.ini: status $status"

run without/frame000.bmp
[ "$boxes" = "without/frame000.bmp is a frame or clip (BMP), not a settings file, and there is no splash.ini beside it. Drop on the program the splash.ini that names the frames, or the folder that holds it." ] ||
  fail "a frame alone: the boxes said \"$boxes\""
[ "$status" -eq 64 ] || fail "a frame alone: status $status"
[ "$(ls "$work/without" | tr '\n' ' ')" = 'frame000.bmp frame001.bmp frame002.bmp ' ] ||
  fail "written beside the frames: $(ls "$work/without")"

[ "$failures" -eq 0 ] || exit 1
echo "Qt window: a dropped folder and frame convert their splash.ini; without one the boxes say why."
