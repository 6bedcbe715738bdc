#!/usr/bin/env bash
# PNG frames and extract, checked with the Windows build under Wine. Called by
# scripts/wine-checks.sh, which has built both programs and the PNG
# decoder's tests and set up the Wine prefix (WINEPREFIX):
#   scripts/steps/wine-images.sh WINDOWS_BUILD LINUX_BUILD
# 1. The PNG decoder's fixture tables (every variant, every must-fail file)
#    pass against the Windows build.
# 2. The demo's frames saved as PNG in the four variants of
#    tests/demo/png-frames-match-bmp.sh convert with tavrin-cli.exe to the
#    splash.ani of their BMP originals, and to the Linux build's byte for byte.
# 3. tavrin-cli.exe extract writes the frame PNGs and preview.webp byte for
#    byte as the Linux build does.
set -euo pipefail
cd "$(dirname "$0")/../.."
win=$1 linux=$2
cli_exe="$PWD/$win/src/cli/tavrin-cli.exe"
cli_linux="$PWD/$linux/src/cli/tavrin-cli"
frames_linux="$PWD/$linux/examples/tavrin-demo-frames"
work="$PWD/$win/images-run"
rm -rf "$work"
mkdir -p "$work"

source scripts/lib/wine-lib.sh

# 1. The fixture tables.
run_windows_tests "PNG decoder tests" "$win/tests/win32/png_tests.exe"

# 2. The demo as PNG. The same check as the Linux suite's, with tavrin-cli.exe
# as the converter; the frames are drawn by the Linux generator for both.
demo_check=tests/demo/png-frames-match-bmp.sh
settings=examples/demo/splash.ini
if bash "$demo_check" "$frames_linux" "$work/tavrin-cli-wine" "$settings" "$work/png-windows" >"$work/png-demo.log" 2>&1 &&
  bash "$demo_check" "$frames_linux" "$cli_linux" "$settings" "$work/png-linux" >>"$work/png-demo.log" 2>&1; then
  if cmp "$work/png-windows/png/splash.ani" "$work/png-linux/png/splash.ani"; then
    pass "demo as PNG frames" "$(tail -n 1 "$work/png-demo.log"); splash.ani as on Linux, $(wc -c <"$work/png-linux/png/splash.ani") bytes"
  else
    fail "demo as PNG frames" "splash.ani differs from the Linux build's"
  fi
else
  cat "$work/png-demo.log" >&2
  fail "demo as PNG frames" "see above"
fi

# 3. extract of the demo's splash.ani (converted from its BMP frames above),
# from its folder with relative names.
demo="$work/png-linux/bmp"
if (cd "$demo" && wine "$cli_exe" extract splash.ani extract-windows && "$cli_linux" extract splash.ani extract-linux) \
  >"$work/extract.log" 2>&1; then
  if diff -r "$demo/extract-windows" "$demo/extract-linux" >&2; then
    pass "extract" "$(find "$demo/extract-linux" -name '*.png' | wc -l) frame PNGs and preview.webp as on Linux"
  else
    fail "extract" "the files differ from the Linux build's"
  fi
else
  cat "$work/extract.log" >&2
  fail "extract" "see above"
fi
exit "$status"
