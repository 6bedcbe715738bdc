#!/usr/bin/env bash
# Runs the Windows build under Wine and checks it against the Linux build:
#   bash scripts/wine-checks.sh [CHECK...]     (default: every check, in order)
# It installs Wine and Xvfb, cross-builds the Windows programs with their
# tests (scripts/cross-windows.sh --tests), builds the Linux tavrin-cli to
# compare with, and converts the demo with both (the frames drawn by the
# Windows generator), in a Wine prefix of its own under build-windows. Checks:
#   demo     splash.ani and splash.log of tavrin-cli.exe equal Linux's byte for byte
#   names    frames named in several scripts, settings in UTF-8, CP932, UTF-16
#   images   the PNG decoder's tests, the demo as PNG, extract's files
#   video    the timed sources' tests, videos and animated images
#   watch    the watch's tests on the Windows folder watcher
#   window   the Win32 window's tests and tavrin.exe driven on a virtual display
#   player   the Win32 player driven on a virtual display
#   translations  texts in the user's language: LANGUAGE over the interface language
# TAVRIN_BUILD_DIR names the Linux build folder, as for scripts/demo.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/presets.sh

all_checks=(demo names images video watch window player translations)
checks=("$@")
[ ${#checks[@]} -gt 0 ] || checks=("${all_checks[@]}")
for check in "${checks[@]}"; do
  if [[ ! " ${all_checks[*]} " =~ " $check " ]]; then
    echo "wine-checks.sh: unknown check: $check (the checks: ${all_checks[*]})" >&2
    exit 64
  fi
done

bash scripts/install-packages.sh wine wine64 xvfb
bash scripts/cross-windows.sh --tests
win="$(preset_folder windows)"

# The Linux programs to compare with.
bash scripts/setup-debian.sh
linux="${TAVRIN_BUILD_DIR:-$(preset_folder default)}"
cmake --preset default -B "$linux" >/dev/null
cmake --build "$linux" --target tavrin-cli tavrin-demo-frames

# A Wine of our own under the build folder; its server is stopped on exit.
export WINEPREFIX="$PWD/$win/wine-prefix" WINEDEBUG=-all
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
run="$win/demo-run"
rm -rf "$run"
mkdir -p "$run/windows" "$run/linux"
if ! timeout 300 wine wineboot --init >"$win/wine-prefix.log" 2>&1; then
  cat "$win/wine-prefix.log" >&2
  echo "Wine could not set up its prefix $WINEPREFIX" >&2
  exit 1
fi

# Both conversions run from their own folder with the same relative paths,
# so the logs name the frames alike. Wine takes Windows paths. The window's
# and the player's checks start from these files too.
(
  cd "$run/windows"
  timeout 300 wine ../../examples/tavrin-demo-frames.exe demo
  cp ../../../examples/demo/splash.ini demo/splash.ini
  timeout 300 wine ../../src/cli/tavrin-cli.exe 'demo\splash.ini'
)
cp -R "$run/windows/demo" "$run/linux/demo"
rm -f "$run/linux/demo/splash.ani" "$run/linux/demo/splash.log"
(
  cd "$run/linux"
  "../../../$linux/src/cli/tavrin-cli" demo/splash.ini
)

check_demo() {
  # The frames themselves come from floating-point drawing code and two C
  # libraries, so a difference there is reported but is no failure.
  "$linux/examples/tavrin-demo-frames" "$run/linux-frames" >/dev/null
  if diff -rq "$run/linux-frames" "$run/windows/demo" -x splash.ini -x splash.ani -x splash.log >/dev/null; then
    echo "Frames drawn on Windows and on Linux: identical."
  else
    echo "Frames drawn on Windows and on Linux: different (both conversions used the Windows frames)."
  fi
  local file result=0
  for file in splash.ani splash.log; do
    if cmp "$run/windows/demo/$file" "$run/linux/demo/$file"; then
      echo "$file: Windows and Linux identical ($(wc -c <"$run/linux/demo/$file") bytes)."
    else
      echo "$file: Windows and Linux DIFFER." >&2
      result=1
    fi
  done
  return "$result"
}

# The window needs a display: the Wine server of the runs without one is
# stopped once, so the next starts on the virtual display.
display_ready=0
on_display() {
  [ "$display_ready" -eq 1 ] && return 0
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  display_ready=1
}

run_check() {
  case "$1" in
    demo) check_demo ;;
    names) bash scripts/steps/wine-names.sh "$win" "$linux" ;;
    images) bash scripts/steps/wine-images.sh "$win" "$linux" ;;
    video) bash scripts/steps/wine-video.sh "$win" "$linux" ;;
    watch) bash scripts/steps/wine-watch.sh "$win" ;;
    window) on_display && bash scripts/steps/wine-window-test.sh "$win" "$run" ;;
    player) on_display && bash scripts/steps/wine-player-test.sh "$win" "$run" ;;
    translations) bash scripts/steps/wine-translations.sh "$win" ;;
  esac
}

failed=()
for check in "${checks[@]}"; do
  run_check "$check" || failed+=("$check")
done
if [ ${#failed[@]} -eq 0 ]; then
  echo "Windows build under Wine: PASS (${checks[*]})."
else
  echo "Windows build under Wine: FAIL (${failed[*]})." >&2
  exit 1
fi
