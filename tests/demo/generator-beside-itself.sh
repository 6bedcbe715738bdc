#!/usr/bin/env bash
# The demo's generator started without arguments, as a double-click starts it
# in the Windows zip: it draws the 40 frames into its own folder (not the
# current one) with the demo's splash.ini, which converts as it is; a
# splash.ini already there is kept as it was.
#   generator-beside-itself.sh DEMO_FRAMES_TOOL TAVRIN_CLI DEMO_SETTINGS WORK_DIR
set -euo pipefail
frames_tool=$1 cli=$2 settings=$3 work=$4
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
folder="$work/デモ folder"
mkdir -p "$folder" "$work/elsewhere"
cp "$frames_tool" "$folder/tavrin-demo-frames"
(cd "$work/elsewhere" && "$folder/tavrin-demo-frames" </dev/null >"$work/said.txt")

frames=("$folder"/frame*.bmp)
[ "${#frames[@]}" -eq 40 ] || fail "${#frames[@]} frames beside the program, not 40"
[ -e "$folder/frame000.bmp" ] && [ -e "$folder/frame039.bmp" ] || fail "the frames are not frame000.bmp ... frame039.bmp"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "the current folder got files: $(ls "$work/elsewhere")"
cmp -s "$settings" "$folder/splash.ini" || fail "the splash.ini written is not the demo's"
grep -q "^40 frames beside this program: frame000.bmp ... frame039.bmp$" "$work/said.txt" ||
  fail "it said: $(cat "$work/said.txt")"
"$cli" -q "$folder/splash.ini" || fail "the folder does not convert"
[ -s "$folder/splash.ani" ] || fail "no splash.ani"

printf '[ConvertSetting]\nSourceFileMask=frame00*.bmp\nSourceFPS=10\n' >"$folder/splash.ini"
cp "$folder/splash.ini" "$work/own.ini"
"$folder/tavrin-demo-frames" </dev/null >"$work/said.txt"
cmp -s "$work/own.ini" "$folder/splash.ini" || fail "a splash.ini already there was replaced"
grep -q "kept as it was" "$work/said.txt" || fail "it said: $(cat "$work/said.txt")"
echo "ok: 40 frames and the demo's splash.ini beside the generator, converted; an own splash.ini kept"
