#!/usr/bin/env bash
# Cross-builds tavrin-cli.exe, the window tavrin.exe and tavrin-demo-frames.exe
# for 64-bit Windows with mingw-w64 into build-windows (the preset windows),
# with libspng, libwebp and FFmpeg from scripts/steps/windows-deps.sh (built once
# per version); FFmpeg's DLLs are copied beside every program of the build,
# as the zip has them. --tests also builds the Windows test programs that
# scripts/wine-checks.sh runs under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/presets.sh

want_tests=0
for arg in "$@"; do
  case "$arg" in
    --tests) want_tests=1 ;;
    -h | --help)
      echo "Usage: scripts/cross-windows.sh [--tests]"
      echo "  --tests  also build the test programs that scripts/wine-checks.sh runs under Wine"
      exit 0
      ;;
    *)
      echo "cross-windows.sh: unknown argument: $arg" >&2
      exit 64
      ;;
  esac
done

bash scripts/install-packages.sh cmake ninja-build g++-mingw-w64-x86-64 libz-mingw-w64-dev

# The Windows libraries, one install folder a line. Libraries found by an
# earlier configuration are looked up again when a folder changed (a new
# version).
win="$(preset_folder windows)"
deps="$(bash scripts/steps/windows-deps.sh)"
mkdir -p "$win"
if [ "$deps" != "$(cat "$win/windows-deps.txt" 2>/dev/null)" ]; then
  rm -f "$win/CMakeCache.txt"
  echo "$deps" >"$win/windows-deps.txt"
fi

# The Windows build: the core, the command-line tool and the window, warnings
# as errors.
cmake --preset windows -B "$win" -DCMAKE_PREFIX_PATH="${deps//$'\n'/;}" >/dev/null
cmake --build "$win" --target tavrin-cli tavrin tavrin-demo-frames
[ "$want_tests" -eq 1 ] && cmake --build "$win" --target win32_tests window_driver png_tests timed_source_tests watch_tests translate_probe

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

