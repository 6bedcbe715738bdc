#!/usr/bin/env bash
# Cross-builds tavrin-cli.exe, the window tavrin.exe and tavrin-demo-frames.exe
# for 64-bit Windows with mingw-w64 into build-windows, with libspng, libwebp and
# FFmpeg from scripts/windows-deps.sh (built once per version); FFmpeg's DLLs
# are copied beside every program of the build, as the zip has them. When wine is installed
# (--wine installs it) it then runs the demo there: the Windows generator draws
# the frames, the Windows tavrin-cli.exe converts them, the Linux tavrin-cli
# converts the same frames, and splash.ani and splash.log have to be equal byte
# for byte. With Xvfb (--wine installs it too) the window is then
# driven on a virtual display (scripts/wine-window-test.sh).
# Then scripts/wine-names.sh converts frames named in several scripts,
# scripts/wine-images.sh checks PNG frames (the decoder's tests, the demo as
# PNG) and extract against the Linux build, scripts/wine-video.sh checks
# videos and animated images, and scripts/wine-watch.sh runs the watch's tests
# on the Windows folder watcher.
# TAVRIN_BUILD_DIR names the Linux build folder, as for scripts/demo.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/presets.sh

want_wine=0
want_run=1
for arg in "$@"; do
  case "$arg" in
    --wine) want_wine=1 ;;
    --no-run) want_run=0 ;;
    -h | --help)
      echo "Usage: scripts/cross-windows.sh [--wine | --no-run]"
      echo "  --wine    install wine and xvfb too, so the demo and the window are always run and compared"
      echo "  --no-run  only build, even where wine is installed"
      exit 0
      ;;
    *)
      echo "cross-windows.sh: unknown argument: $arg" >&2
      exit 64
      ;;
  esac
done

# Packages, installed only when one is missing.
packages=(cmake ninja-build g++-mingw-w64-x86-64 libz-mingw-w64-dev)
[ "$want_wine" -eq 1 ] && packages+=(wine wine64 xvfb)
bash scripts/install-packages.sh "${packages[@]}"

# The Windows libraries, one install folder a line. Libraries found by an
# earlier configuration are looked up again when a folder changed (a new
# version).
win="$(preset_folder windows)"
deps="$(bash scripts/windows-deps.sh)"
mkdir -p "$win"
if [ "$deps" != "$(cat "$win/windows-deps.txt" 2>/dev/null)" ]; then
  rm -f "$win/CMakeCache.txt"
  echo "$deps" >"$win/windows-deps.txt"
fi

# The Windows build: the core, the command-line tool and the window, warnings
# as errors.
cmake --preset windows -B "$win" -DCMAKE_PREFIX_PATH="${deps//$'\n'/;}" >/dev/null
cmake --build "$win" --target tavrin-cli tavrin tavrin-demo-frames
[ "$want_run" -eq 1 ] && cmake --build "$win" --target win32_tests window_driver png_tests timed_source_tests watch_tests

# FFmpeg's DLLs (the one library not linked in) beside every program built,
# so each starts from its folder as it does from the zip's.
shopt -s nullglob
dlls=()
while read -r folder; do dlls+=("$folder"/bin/*.dll); done <<<"$deps"
for folder in src/cli src/win32 examples tests/win32; do
  if [ -d "$win/$folder" ]; then cp -p "${dlls[@]}" "$win/$folder/"; fi
done
shopt -u nullglob
echo "Windows programs: $win/src/cli/tavrin-cli.exe $win/src/win32/tavrin.exe $win/examples/tavrin-demo-frames.exe"

[ "$want_run" -eq 1 ] || exit 0
if ! command -v wine >/dev/null; then
  echo "wine is not installed: the Windows programs were built but not run (--wine installs it)."
  exit 0
fi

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
# so the logs name the frames alike. Wine takes Windows paths.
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

# The frames themselves come from floating-point drawing code and two C
# libraries, so a difference there is reported but is no failure.
"$linux/examples/tavrin-demo-frames" "$run/linux-frames" >/dev/null
if diff -rq "$run/linux-frames" "$run/windows/demo" -x splash.ini -x splash.ani -x splash.log >/dev/null; then
  echo "Frames drawn on Windows and on Linux: identical."
else
  echo "Frames drawn on Windows and on Linux: different (both conversions used the Windows frames)."
fi

status=0
for file in splash.ani splash.log; do
  if cmp "$run/windows/demo/$file" "$run/linux/demo/$file"; then
    echo "$file: Windows and Linux identical ($(wc -c <"$run/linux/demo/$file") bytes)."
  else
    echo "$file: Windows and Linux DIFFER." >&2
    status=1
  fi
done
# Names in any script, with settings files saved as users save them.
bash scripts/wine-names.sh "$win" "$linux" || status=1
# PNG frames and extract.
bash scripts/wine-images.sh "$win" "$linux" || status=1
# Videos and animated images.
bash scripts/wine-video.sh "$win" "$linux" || status=1
# The watch on the Windows folder watcher.
bash scripts/wine-watch.sh "$win" || status=1

if [ "$status" -eq 0 ]; then
  echo "Windows build under Wine: PASS (splash.ani, splash.log and extract's files byte for byte as on Linux, from frames, videos and animated images)."
else
  echo "Windows build under Wine: FAIL." >&2
fi

# The window, driven on a virtual display.
if command -v Xvfb >/dev/null; then
  # The Wine server of the runs above has no display; the window needs one of
  # its own, started on the virtual display.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  bash scripts/wine-window-test.sh "$win" "$run" || status=1
  bash scripts/wine-player-test.sh "$win" "$run" || status=1
else
  echo "Xvfb is not installed: the window was built but not run (--wine installs it)."
fi
exit "$status"
