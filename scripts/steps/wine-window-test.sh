#!/usr/bin/env bash
# Runs the Windows window's tests (the window behaviour tests through the
# Win32 window, and its layout), then drives tavrin.exe under Wine on a
# virtual display (Xvfb) the way a user would, and checks what it does:
#   1. it converts the demo, its completion box says so and is answered, the
#      program ends, and splash.ani and the log are byte for byte
#      the Linux build's;
#   2. a start-up problem shows its box with the exact text and its hints
#      (in Japanese under LANGUAGE=ja), and the program ends when it is
#      answered, having written nothing;
#   3. closing the window mid-run ends the program and leaves the previous
#      splash.ani and log as they were, with no temporary file beside them;
#   4. --version and --help print where the output is redirected, as
#      tavrin-cli.exe prints (its libraries, the same lines), --help in
#      Japanese under LANGUAGE=ja, and started with nowhere to print (as from
#      the desktop) they show the same text in a box, the help's paragraphs
#      one line each (the box wraps them), in English and in Japanese;
#   5. what a user drops on it: a folder converts the splash.ini inside it; a
#      folder without one shows why, and the open dialog starts there (the
#      driver types a relative name into it); a frame converts the splash.ini
#      beside it; a frame without one shows what to drop and ends with 64.
# The window's tests run once more with a stand-in for the designed face
# (IPA P Gothic, made for its metrics, under its name), for the rows' height.
# The user is window_driver.exe, a small Windows program of the window's tests:
# it starts tavrin.exe, watches only that process's windows, reads a box's
# text from the box and presses its OK button by control id until the box is
# gone, so no answer depends on the keyboard focus or on another step's
# windows.
#
# Usage: scripts/steps/wine-window-test.sh WINDOWS_BUILD RUN_FOLDER
# (called by scripts/wine-checks.sh, which prepares WINEPREFIX and
# RUN_FOLDER/windows/demo with the Windows-drawn frames and RUN_FOLDER/linux/demo
# with the Linux conversion of the same frames). Every wait has a time limit.
set -euo pipefail

drive_label=window
source "$(dirname "$0")/../lib/wine-drive.sh"
# Our texts in English whatever the machine's language: the checks compare
# them (the tests of Japanese texts set LANGUAGE for themselves).
export LANGUAGE=en
cli_exe="$(cd "$win/src/cli" && pwd)/tavrin-cli.exe"
tests_exe="$(cd "$win/tests/win32" && pwd)/win32_tests.exe"
start_wine_display

# The boxes' texts of a step, one per line, with CR and LF written as \r, \n.
box_texts() { sed -n 's/^box: //p' "$1.events"; }
# The step's program ended by itself (not on the time limit).
ended() { grep -q '^exit: ' "$1.events"; }

# FOLDER's file names, and the checksums of all but the frames (links to the
# demo's, which nothing writes).
snapshot() {
  (cd "$1" && find . -maxdepth 1 -type f -printf '%f\n' | sort && md5sum splash.*)
}

# 0. The window's tests; the rows' height once more with the designed face.
if (cd "$run" && timeout 300 wine "$tests_exe" >"$run/win32_tests.log" 2>&1); then
  echo "window under Wine: $(grep -a 'PASSED' "$run/win32_tests.log" | tr -d '\r')"
else
  cat "$run/win32_tests.log" >&2
  fail "the window's tests"
fi
bash scripts/install-packages.sh fonts-ipafont-gothic >/dev/null
design_face='HKCU\Software\Wine\Fonts\Replacements'
wine reg add "$design_face" /v 'ＭＳ Ｐゴシック' /d 'IPAPGothic' /f >/dev/null 2>&1
if (cd "$run" && TAVRIN_DESIGN_FACE=1 timeout 120 wine "$tests_exe" --gtest_filter='Win32Window.LogRows*' \
  >"$run/win32_rows.log" 2>&1); then
  echo "window under Wine: the log's rows fit the font with and without the designed face."
else
  cat "$run/win32_rows.log" >&2
  fail "the log's rows with the designed face"
fi
wine reg delete "$design_face" /v 'ＭＳ Ｐゴシック' /f >/dev/null 2>&1

# 1. The demo, converted in the window.
demo="$run/window/demo"
rm -rf "$run/window"
mkdir -p "$run/window"
cp -R "$run/windows/demo" "$demo"
rm -f "$demo/splash.ani" "$demo/splash.log"
drive "$run/window" 120 -- "$exe_windows" 'demo\splash.ini'
texts="$(box_texts "$run/window")"
[ "$texts" = 'demo\splash.ani\r\nCreated.' ] || fail "the demo: the completion box said \"$texts\""
ended "$run/window" || fail "the demo: the program did not end after its completion box"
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
drive "$problem" 60 -- "$exe_windows" 'splash.ini'
texts="$(box_texts "$problem")"
expected='Image file not found.\r\nSourceFPS is zero.\r\n\r\n'
expected+='hint: no file in the current folder matches "none*.bmp" (the folder holds no other file)\r\n'
expected+='hint: SourceFPS is missing from [ConvertSetting] in splash.ini\r\n'
[ "$texts" = "$expected" ] || fail "start-up problem: the box said \"$texts\""
ended "$problem" || fail "start-up problem: the program did not end after its box"
[ "$(ls "$problem")" = "splash.ini" ] || fail "start-up problem: files were written: $(ls "$problem")"
# Under Japanese the exact lines stay and the hints are Japanese: a frame
# 320 pixels wide (a 24-bit bitmap of one row).
/usr/bin/python3 - "$problem/frame0.bmp" <<'BITMAP'
import struct, sys
pixels = bytes(320 * 3)
header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, 320, 1, 1, 24, 0, len(pixels), 0, 0, 0, 0)
open(sys.argv[1], "wb").write(header + info + pixels)
BITMAP
printf '[ConvertSetting]\r\nSourceFileMask=frame*.bmp\r\nSourceFPS=30\r\n' >"$problem/splash.ini"
LANGUAGE=ja drive "$problem" 60 -- "$exe_windows" 'splash.ini'
texts="$(box_texts "$problem")"
expected='frame0.bmp Width is not 256pixels.\r\n\r\nヒント: frame0.bmp は 320 x 1 ピクセルですが、画面に表示できるフレー'
expected+='ムは幅 256 ピクセル、高さ 1 ～ 192 ピクセルです。splash.ini の [ConvertSetting] に Resize=1 と書くと、フレーム'
expected+='を幅 256 ピクセルに拡大縮小します\r\n'
[ "$texts" = "$expected" ] || fail "start-up problem in Japanese: the box said \"$texts\""
echo "window under Wine: the start-up box gives its exact lines and their hints, in Japanese too."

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
drive "$closing" 120 --close-at 'Fixed Tavrin - Frame [1-9][0-9]* of 16000' -- "$exe_windows" 'splash.ini'
closed_at="$(sed -n 's/^closed at: //p' "$closing.events")"
if [ -z "$closed_at" ]; then
  fail "closing mid-run: the run never showed progress within 120 s"
else
  echo "window under Wine: closed at \"$closed_at\"."
fi
ended "$closing" || fail "closing mid-run: the program did not end"
[ -z "$(box_texts "$closing")" ] || fail "closing mid-run: a box was shown: $(box_texts "$closing")"
after="$(snapshot "$closing")"
[ "$after" = "$before" ] ||
  fail "closing mid-run: the folder changed: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]' | tr '\n' ' ')"

# 4. --version and --help, redirected and in a box.
info="$run/window-info"
rm -rf "$info"
mkdir -p "$info"
for option in --version --help; do
  (cd "$info" && timeout 60 wine "$exe" "$option" >"$info/${option#--}.txt") || fail "$option: the program ended with status $?"
done
timeout 60 wine "$cli_exe" --version >"$info/cli-version.txt"
[ "$(head -n 1 "$info/version.txt")" = "$(head -n 1 "$info/cli-version.txt" | sed 's/^tavrin-cli /tavrin /')" ] ||
  fail "--version: the first line is \"$(head -n 1 "$info/version.txt")\""
[ "$(tail -n +2 "$info/version.txt")" = "$(tail -n +2 "$info/cli-version.txt")" ] ||
  fail "--version: the libraries differ from tavrin-cli.exe's: $(tail -n +2 "$info/version.txt" | tr -d '\r' | tr '\n' ' ')"
[ "$(head -n 1 "$info/help.txt")" = $'Usage: tavrin [--encoding NAME] [SETTINGS]\r' ] ||
  fail "--help: the first line is \"$(head -n 1 "$info/help.txt")\""
# In Japanese from the catalogue inside the program, the same text as the
# Linux window's.
(cd "$info" && LANGUAGE=ja timeout 60 wine "$exe" --help >"$info/help-ja.txt") || fail "--help in Japanese: status $?"
[ "$(head -n 1 "$info/help-ja.txt")" = $'使い方: tavrin [--encoding NAME] [SETTINGS]\r' ] ||
  fail "--help in Japanese: the first line is \"$(head -n 1 "$info/help-ja.txt")\""
drive "$info" 60 --no-output -- "$exe_windows" --version
printed="$(tr -d '\r' <"$info/version.txt" | awk '{ printf "%s\\n", $0 }')"
[ "$(box_texts "$info")" = "$printed" ] || fail "--version with nowhere to print: the box said \"$(box_texts "$info")\""
ended "$info" || fail "--version with nowhere to print: the program did not end after its box"
# The help in a box: the printed words, fewer lines; blanks aside (one where a
# line was joined in English, none in Japanese) nothing differs.
words() { sed 's/\\n/ /g' | tr -s ' \n' '  '; }
letters() { sed 's/\\n//g' | tr -d ' \n'; }
for language in en ja; do
  printed_file="$info/help.txt"
  [ "$language" = ja ] && printed_file="$info/help-ja.txt"
  LANGUAGE="$language" drive "$info" 60 --no-output -- "$exe_windows" --help
  boxed="$(box_texts "$info")"
  ended "$info" || fail "--help ($language) with nowhere to print: the program did not end after its box"
  [ "$(printf '%s' "$boxed" | letters)" = "$(tr -d '\r' <"$printed_file" | letters)" ] ||
    fail "--help ($language) in a box: not the printed text: \"$boxed\""
  [ "$(printf '%s' "$boxed" | grep -o '\\n' | wc -l)" -lt "$(wc -l <"$printed_file")" ] ||
    fail "--help ($language) in a box: its lines are the terminal's"
  [ "$language" = en ] || continue
  [ "$(printf '%s' "$boxed" | words)" = "$(tr -d '\r' <"$printed_file" | words)" ] ||
    fail "--help in a box: the words differ from the printed help"
  [[ "$boxed" == *'\nConverts the frames named by the settings file SETTINGS (splash.ini): numbered still images,'* ]] ||
    fail "--help in a box: a paragraph is not one line: \"$boxed\""
done
echo "window under Wine: --version and --help printed as tavrin-cli.exe prints, and boxed with nowhere to print" \
  "(the help as paragraphs, in English and in Japanese)."

# 5. Dropped on the program: a folder, a folder without splash.ini, a frame
# beside splash.ini and one without. The splash.ani and the log must be
# tavrin-cli.exe's for the same frames.
drop="$run/window-drop"
rm -rf "$drop"
mkdir -p "$drop/with" "$drop/without" "$drop/cli"
for frame in frame000.bmp frame001.bmp frame002.bmp; do
  for folder in with without cli; do cp "$run/windows/demo/$frame" "$drop/$folder/"; done
done
drop_settings=$'[ConvertSetting]\r\nSourceFileMask=frame*.bmp\r\nSourceFPS=30\r\n'
printf '%s' "$drop_settings" >"$drop/with/splash.ini"
printf '%s' "$drop_settings" >"$drop/cli/splash.ini"
printf '%s' "$drop_settings" >"$drop/without/frames.ini"
(cd "$drop" && timeout 60 wine "$cli_exe" -q 'cli\splash.ini') || fail "drops: tavrin-cli.exe failed"
# The outputs of a drop in FOLDER are the command line's.
same_as_cli() {
  local file
  for file in splash.ani splash.log; do
    cmp -s "$drop/$1/$file" "$drop/cli/$file" || fail "$2: $file differs from tavrin-cli.exe's"
  done
}
for given in 'with' 'with\frame001.bmp'; do
  rm -f "$drop/with/splash.ani" "$drop/with/splash.log"
  drive "$drop" 60 -- "$exe_windows" "$given"
  [ "$(box_texts "$drop")" = 'with\splash.ani\r\nCreated.' ] || fail "dropped $given: the box said \"$(box_texts "$drop")\""
  grep -q '^exit: 0$' "$drop.events" || fail "dropped $given: the program did not end with 0"
  same_as_cli with "dropped $given"
done
drive "$drop" 60 --open frames.ini -- "$exe_windows" 'without'
notice='There is no splash.ini in without. Choose the settings file of its frames; the open dialog starts in that folder.'
[ "$(box_texts "$drop" | head -n 1)" = "$notice" ] || fail "dropped a folder without splash.ini: the box said \"$(box_texts "$drop")\""
grep -q '^dialog: Select Orvane splash setting file (splash.ini)$' "$drop.events" ||
  fail "dropped a folder without splash.ini: no open dialog: $(tr '\n' ' ' <"$drop.events")"
# The relative name the driver typed was found in the dropped folder.
[[ "$(box_texts "$drop" | tail -n 1)" == *'\without\splash.ani\r\nCreated.' ]] ||
  fail "dropped a folder without splash.ini: the dialog did not start in it: $(tr '\n' ' ' <"$drop.events")"
cmp -s "$drop/without/splash.ani" "$drop/cli/splash.ani" || fail "dropped a folder without splash.ini: splash.ani differs"
rm -f "$drop/without/splash.ani" "$drop/without/frames.log"
drive "$drop" 60 -- "$exe_windows" 'without\frame000.bmp'
lone='without\frame000.bmp is a frame or clip (BMP), not a settings file, and there is no splash.ini beside it. Drop on the program the splash.ini that names the frames, or the folder that holds it.'
[ "$(box_texts "$drop")" = "$lone" ] || fail "dropped a frame alone: the box said \"$(box_texts "$drop")\""
grep -q '^exit: 64$' "$drop.events" || fail "dropped a frame alone: the program did not end with 64"
[ "$(ls "$drop/without" | tr '\n' ' ')" = 'frame000.bmp frame001.bmp frame002.bmp frames.ini ' ] ||
  fail "dropped a frame alone: files were written: $(ls "$drop/without")"
echo "window under Wine: a dropped folder and frame convert their splash.ini; without one the boxes say why."

if [ "$failures" -eq 0 ]; then
  echo "Windows window under Wine: PASS (demo converted as on Linux, start-up box exact with its hints, closing mid-run keeps the files, --help and --version answered, drops, rows' height)."
else
  echo "Windows window under Wine: FAIL ($failures problems)." >&2
  exit 1
fi
