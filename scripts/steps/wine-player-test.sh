#!/usr/bin/env bash
# Drives the Windows player (tavrin.exe FILE.ani) under Wine on a virtual
# display (Xvfb) the way a user would, and checks what it does:
#   1. it opens on the demo's splash.ani, captioned with the file's name, and
#      plays: the status line moves on from frame 0;
#   2. Space pauses it, Right shows the next frame and Left the one before,
#      L turns looping off and 3 zooms to 3x, each seen in the status line;
#   3. closing the window ends the program with status 0;
#   4. a splash.ani cut short shows the reader's error box, and the program
#      ends with status 1 when it is answered;
#   5. it follows the file: while it plays, another splash.ani (the demo's
#      first 12 frames, converted by the Windows tavrin-cli.exe) is renamed
#      over the one it shows, as the converter replaces it, and the status
#      line comes to show the new file's 12 frames; no box is shown.
# The user is window_driver.exe, the stand-in user of the window's checks: it
# starts tavrin.exe, watches only that process's windows, reads the status line
# from the player's STATIC control and posts the keys to the player window
# itself, so nothing depends on the keyboard focus.
#
# Usage: scripts/steps/wine-player-test.sh WINDOWS_BUILD RUN_FOLDER
# (called by scripts/wine-checks.sh, which prepares WINEPREFIX and
# RUN_FOLDER/windows/demo with the demo converted by the Windows build). Every
# wait has a time limit.
set -euo pipefail

drive_label=player
source "$(dirname "$0")/../lib/wine-drive.sh"
# The status line in English whatever the machine's language: the steps
# match its words (win32_tests checks it in Japanese).
export LANGUAGE=en
cli_exe="$(cd "$win/src/cli" && pwd)/tavrin-cli.exe"
start_wine_display

# The frame number in the Nth status line (1-based) a step read.
status_frame() { sed -n 's/^status: Frame \([0-9]*\) .*/\1/p' "$1.events" | sed -n "$2p"; }

# 1-3. The demo, played, paused, stepped and closed.
play="$run/player"
rm -rf "$play" "$play.events"
mkdir -p "$play"
cp "$run/windows/demo/splash.ani" "$play/splash.ani"
drive "$play" 120 \
  --step 'title .* - Tavrin FixVersion' \
  --step 'status Frame [1-9][0-9]* \(0-[0-9]*\) .* playing .*' \
  --step 'key Space' --step 'status .* paused .*' \
  --step 'key Right' --step 'changed' \
  --step 'key Left' --step 'changed' \
  --step 'key L' --step 'status .* loop off .*' \
  --step 'key 3' --step 'status .* 3x' \
  --step close -- "$exe_windows" splash.ani
if grep -q '^timeout' "$play.events"; then
  fail "playing: $(grep '^timeout at' "$play.events" || echo 'the program did not end')"
fi
title="$(sed -n 's/^window: //p' "$play.events")"
[ "$title" = "splash.ani - Tavrin FixVersion" ] || fail "playing: the caption was \"$title\""
last="$(sed -n 's/^status: Frame [0-9]* (0-\([0-9]*\)).*/\1/p' "$play.events" | head -n1)"
paused="$(status_frame "$play" 2)"
if [ -n "$last" ] && [ -n "$paused" ]; then
  next=$(((paused + 1) % (last + 1)))
  [ "$(status_frame "$play" 3)" = "$next" ] || fail "Right after frame $paused showed frame $(status_frame "$play" 3)"
  [ "$(status_frame "$play" 4)" = "$paused" ] || fail "Left went back to frame $(status_frame "$play" 4), not $paused"
else
  fail "playing: no status line was read"
fi
grep -q '^exit: 0$' "$play.events" || fail "playing: closing did not end the program with status 0"
grep -q '^box: ' "$play.events" && fail "playing: a box was shown: $(sed -n 's/^box: //p' "$play.events")"
if [ "$failures" -eq 0 ]; then
  echo "player under Wine: $(grep -c '^status: ' "$play.events") status lines read, from \"$(sed -n 's/^status: //p' "$play.events" | head -n1)\" to \"$(sed -n 's/^status: //p' "$play.events" | tail -n1)\"."
fi

# 4. A file cut short: still recognised as an animation, and its fault shown.
broken="$run/player-broken"
rm -rf "$broken" "$broken.events"
mkdir -p "$broken"
head -c "$(($(wc -c <"$play/splash.ani") - 1))" "$play/splash.ani" >"$broken/broken.ani"
drive "$broken" 60 -- "$exe_windows" broken.ani
box="$(sed -n 's/^box: //p' "$broken.events")"
case "$box" in
  *broken.ani:*) ;;
  *) fail "a file cut short: the box said \"$box\"" ;;
esac
grep -q '^exit: 1$' "$broken.events" || fail "a file cut short: the program did not end with status 1"

# 5. Another file renamed over the one playing.
follow="$run/player-follow"
rm -rf "$follow" "$follow.events"
mkdir -p "$follow/next"
cp "$play/splash.ani" "$follow/splash.ani"
cp "$run/windows/demo/splash.ini" "$follow/next/splash.ini"
for frame in $(cd "$run/windows/demo" && ls frame*.bmp | sort | head -n 12); do
  cp "$run/windows/demo/$frame" "$follow/next/"
done
(cd "$follow" && WINEDEBUG=-all timeout 300 wine "$cli_exe" 'next\splash.ini' >"$follow.convert-log" 2>&1) ||
  fail "following: the 12 frames did not convert: $(cat "$follow.convert-log")"
drive "$follow" 120 \
  --step 'title .* - Tavrin FixVersion' \
  --step 'status Frame [1-9][0-9]* \(0-39\) .* playing .*' \
  --step 'replace next\splash.ani splash.ani' \
  --step 'status Frame [0-9]* \(0-11\) .* playing .*' \
  --step close -- "$exe_windows" splash.ani
if grep -q '^timeout' "$follow.events"; then
  fail "following: $(grep '^timeout at' "$follow.events" || echo 'the program did not end')"
fi
grep -q '^replaced: ' "$follow.events" || fail "following: $(grep '^not replaced' "$follow.events" || echo 'no replace')"
grep -q '^exit: 0$' "$follow.events" || fail "following: closing did not end the program with status 0"
grep -q '^box: ' "$follow.events" && fail "following: a box was shown: $(sed -n 's/^box: //p' "$follow.events")"
if [ "$failures" -eq 0 ]; then
  echo "player under Wine: followed the file from \"$(sed -n 's/^status: //p' "$follow.events" | head -n1)\" to \"$(sed -n 's/^status: //p' "$follow.events" | tail -n1)\"."
fi

if [ "$failures" -eq 0 ]; then
  echo "Windows player under Wine: PASS (plays, pauses, steps, loops, zooms and closes; a damaged file shows its box; follows the file)."
else
  cat "$play.events" "$follow.events" >&2
  echo "Windows player under Wine: FAIL ($failures problems)." >&2
  exit 1
fi
