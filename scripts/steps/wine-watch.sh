#!/usr/bin/env bash
# The watch on the Windows folder watcher (ReadDirectoryChangesW), checked with
# the Windows build under Wine. Called by scripts/wine-checks.sh, which
# has built the watch's tests, put FFmpeg's DLLs beside them and set up the Wine
# prefix (WINEPREFIX):
#   scripts/steps/wine-watch.sh WINDOWS_BUILD
# The watch's tests run as on Linux: the quiet periods on a scripted clock, the
# folder watcher following a folder replaced, the watch following the frames'
# folder replaced, and the soak (TAVRIN_SOAK_STEPS, 150 steps here by default),
# each step settled on a marker file the watch must see, since Wine tells of
# changes later than the system does. Windows refuses links without a
# privilege and the renaming of a folder with a watched folder inside: those
# cases are left out of the Windows build.
set -euo pipefail
cd "$(dirname "$0")/../.."
win=$1
cli_exe="$PWD/$win/src/cli/tavrin-cli.exe"
work="$PWD/$win/watch-run"
rm -rf "$work"
mkdir -p "$work"

source scripts/lib/wine-lib.sh

TAVRIN_SOAK_STEPS="${TAVRIN_SOAK_STEPS:-150}" run_windows_tests "watch tests" "$win/tests/win32/watch_tests.exe"
exit "$status"
