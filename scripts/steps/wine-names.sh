#!/usr/bin/env bash
# Names in any script, checked with the Windows build under Wine. Called by
# scripts/wine-checks.sh, which has built both programs and set up the
# Wine prefix (WINEPREFIX):
#   scripts/steps/wine-names.sh WINDOWS_BUILD LINUX_BUILD
# Frames named in Japanese, in accented Latin, with a character outside the
# Basic Multilingual Plane, and in a Japanese sub-folder of the mask are
# converted by tavrin-cli.exe from a settings file saved in UTF-8, in code page
# 932 and in UTF-16, once as Western Windows (Wine's default code page, 1252)
# and once as Japanese Windows (LC_ALL=ja_JP.UTF-8, code page 932). Every case
# must convert; splash.ani must be byte for byte the Linux build's; the log
# must be the Linux build's (UTF-8) in the code page when every name can be
# written in it, else UTF-8 behind a byte order mark. A code page 932 file on
# Western Windows is read with --encoding CP932, as its user would.
# Then the window, tavrin.exe, converts every case the same way on a virtual
# display, its boxes answered by window_driver.exe (scripts/lib/wine-drive.sh):
# its completion box must say so, and its splash.ani and splash.log must be
# byte for byte tavrin-cli.exe's.
set -euo pipefail
cd "$(dirname "$0")/../.."
win="$1"
linux="$2"
cli_exe="$PWD/$win/src/cli/tavrin-cli.exe"
cli_linux="$PWD/$linux/src/cli/tavrin-cli"

# Japanese Windows under Wine needs the ja_JP.UTF-8 locale; generated once.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  bash scripts/install-packages.sh locales
  if grep -q '^# *ja_JP.UTF-8 UTF-8' /etc/locale.gen; then
    $SUDO sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  elif ! grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen; then
    echo 'ja_JP.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen >/dev/null
fi

work="$PWD/$win/names-run"
rm -rf "$work"
mkdir -p "$work/frames"
"$PWD/$linux/examples/tavrin-demo-frames" "$work/frames" 3 >/dev/null

# The table of names and its helpers, shared with the WebAssembly build's check.
# shellcheck source=scripts/lib/name-cases.sh
source scripts/lib/name-cases.sh

# The Linux build converts each case once (settings in UTF-8): the reference.
for entry in "${name_cases[@]}"; do
  IFS='|' read -r id mask names <<<"$entry"
  make_case_folder "$names" "$work/linux/$id"
  save_case_settings "$mask" utf8 "$work/linux/$id/splash.ini"
  (cd "$work/linux" && "$cli_linux" -q "$id/splash.ini")
done

drive_label=names
source scripts/lib/wine-drive.sh "$win" "$work"

status=0
runs=0
window_runs=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

# One conversion by the Windows build: locale $1 (default or ja), its code page
# $2 (as iconv names it), settings encoding $3, case entry $4.
check_case() {
  local locale="$1" codepage="$2" encoding="$3" id mask names
  IFS='|' read -r id mask names <<<"$4"
  local label="$id, settings in $encoding, $locale code page"
  local folder="$work/windows-$locale/$encoding-$id"
  make_case_folder "$names" "$folder"
  save_case_settings "$mask" "$encoding" "$folder/splash.ini" || return 0 # not every name exists in 932
  local args=(-v)
  [ "$encoding" = cp932 ] && [ "$codepage" != CP932 ] && args+=(--encoding CP932)
  # Wine names Unix files in the locale's character set: both locales are UTF-8.
  local env=(env LC_ALL=C.UTF-8)
  [ "$locale" = ja ] && env=(env LC_ALL=ja_JP.UTF-8)
  runs=$((runs + 1))
  # A conversion of three frames takes a second; the limit only stops a hang.
  if ! (cd "$(dirname "$folder")" && timeout 120 "${env[@]}" wine "$cli_exe" "${args[@]}" "$(basename "$folder")\\splash.ini" \
    >"$folder.out" 2>"$folder.err"); then
    fail "$label: tavrin-cli.exe failed: $(cat "$folder.err")"
    return 0
  fi
  local reference="$work/linux/$id"
  cmp -s "$folder/splash.ani" "$reference/splash.ani" || fail "$label: splash.ani differs from the Linux build's"
  # The log as Windows must write it, from the Linux build's UTF-8 log.
  local expected="$folder.expected-log"
  if ! iconv -f UTF-8 -t "$codepage" "$reference/splash.log" >"$expected" 2>/dev/null; then
    { printf '\xEF\xBB\xBF' && cat "$reference/splash.log"; } >"$expected"
  fi
  cmp -s "$folder/splash.log" "$expected" || fail "$label: splash.log is not as expected ($(head -c 60 "$folder/splash.log" | od -An -tx1 | head -2 | tr -s ' '))"
  # Redirected output carries the names in UTF-8.
  grep -qF "$(head -n 1 "$reference/splash.log" | tr -d '\r')" "$folder.out" || fail "$label: -v did not print the first log line in UTF-8"
}

# The same case converted by tavrin.exe (arguments as check_case gave
# tavrin-cli.exe) in a folder of its own: the completion box, and the files
# byte for byte tavrin-cli.exe's.
check_window_case() {
  local locale="$1" codepage="$2" encoding="$3" id mask names
  IFS='|' read -r id mask names <<<"$4"
  local label="$id, settings in $encoding, $locale code page, tavrin.exe"
  local cli_folder="$work/windows-$locale/$encoding-$id"
  [ -f "$cli_folder.out" ] || return 0 # not every name exists in 932: tavrin-cli.exe had no run
  local parent="$work/window-$locale"
  local folder="$parent/$encoding-$id"
  make_case_folder "$names" "$folder"
  cp "$cli_folder/splash.ini" "$folder/splash.ini"
  local args=()
  [ "$encoding" = cp932 ] && [ "$codepage" != CP932 ] && args+=(--encoding CP932)
  local lc=C.UTF-8
  [ "$locale" = ja ] && lc=ja_JP.UTF-8
  window_runs=$((window_runs + 1))
  LC_ALL="$lc" drive "$parent" 120 -- "$exe_windows" "${args[@]}" "$encoding-$id\\splash.ini"
  local boxes
  boxes="$(sed -n 's/^box: //p' "$parent.events")"
  [ "$boxes" = "$encoding-$id\\splash.ani\\r\\nCreated." ] || fail "$label: the boxes said \"$boxes\""
  grep -q '^exit: 0$' "$parent.events" || fail "$label: the program did not end with status 0: $(tr '\n' ' ' <"$parent.events")"
  local file
  for file in splash.ani splash.log; do
    cmp -s "$folder/$file" "$cli_folder/$file" || fail "$label: $file differs from tavrin-cli.exe's"
  done
}

# One Wine server for every run (the caller stops it), instead of one per run.
# (The demo's server may still be up: then that one serves.)
wineserver -p </dev/null >/dev/null 2>&1 || true
for locale in default ja; do
  codepage=CP1252
  [ "$locale" = ja ] && codepage=CP932
  for encoding in "${name_encodings[@]}"; do
    for entry in "${name_cases[@]}"; do check_case "$locale" "$codepage" "$encoding" "$entry"; done
  done
done

# The window needs a display: the server of the runs above stops first, so
# the next starts on the virtual display (stopped with it when this ends).
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
start_wine_display
for locale in default ja; do
  codepage=CP1252
  [ "$locale" = ja ] && codepage=CP932
  for encoding in "${name_encodings[@]}"; do
    for entry in "${name_cases[@]}"; do check_window_case "$locale" "$codepage" "$encoding" "$entry"; done
  done
done

if [ "$status" -eq 0 ]; then
  echo "Names under Wine: PASS ($runs conversions by tavrin-cli.exe and $window_runs by tavrin.exe: Japanese," \
    "accented, outside the BMP, a Japanese sub-folder; settings in UTF-8, code page 932 and UTF-16; code pages" \
    "1252 and 932)."
else
  echo "Names under Wine: FAIL." >&2
fi
exit "$status"
