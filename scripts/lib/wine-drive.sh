# Sourced by the scripts that drive the Windows programs under Wine on a
# virtual display, with their two arguments: WINDOWS_BUILD RUN_FOLDER.
#
# Sets win and run (those folders), exe and exe_windows (tavrin.exe as Linux
# and as Windows name it), driver_exe (window_driver.exe, the stand-in user:
# it watches only the windows of the one program it starts, answers each box
# by pressing its OK button, and ends the program if it outlives its limit, so
# nothing of one step spills into the next) and failures (0).
# fail TEXT: one failure line, labelled with drive_label; counts it.
# start_wine_display: a virtual display of the script's own (kept up between
# clients: a program that connects while an X server resets is lost); it and
# every Wine process go when the script exits.
# drive FOLDER SECONDS [DRIVER OPTION...] -- PROGRAM ARGUMENT...: runs PROGRAM
# in FOLDER under the stand-in user within SECONDS; its event lines (box:
# TEXT, closed at: TITLE, status: TEXT, exit: STATUS, timeout ...) go to
# FOLDER.events.

source "$(dirname "${BASH_SOURCE[0]}")/virtual-display.sh"

win="$1"
run="$(cd "$2" && pwd)"
exe="$(cd "$win/src/win32" && pwd)/tavrin.exe"
# The program as Windows names it (Wine's drive Z: is the Unix root).
exe_windows="Z:${exe//\//\\}"
driver_exe="$(cd "$win/tests/win32" && pwd)/window_driver.exe"
failures=0

fail() {
  echo "$drive_label under Wine: FAIL: $*" >&2
  failures=$((failures + 1))
}

start_wine_display() {
  start_virtual_display
  trap 'wineserver -k >/dev/null 2>&1 || true; kill "$virtual_display_pid" >/dev/null 2>&1 || true' EXIT
}

drive() {
  local folder="$1" seconds="$2"
  shift 2
  (cd "$folder" && WINEDEBUG=-all timeout $((seconds + 60)) \
    wine "$driver_exe" --timeout "$seconds" "$@" 2>"$folder.wine-log" | tr -d '\r' >"$folder.events") || true
}
