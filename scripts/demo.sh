#!/usr/bin/env bash
# Builds the tools, draws the demo's 40 frames into build/demo and converts
# them: in the window when a display is there, with tavrin-cli otherwise.
# TAVRIN_BUILD_DIR changes the build folder, as for scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/presets.sh
bash scripts/setup-debian.sh
build="${TAVRIN_BUILD_DIR:-$(preset_folder default)}"
cmake --preset default -B "$build" >/dev/null
cmake --build "$build" --target tavrin-demo-frames tavrin-cli
gui="$build/src/gui/tavrin"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  cmake --build "$build" --target tavrin 2>/dev/null || true
fi

demo="$build/demo"
"$build/examples/tavrin-demo-frames" "$demo"
cp examples/demo/splash.ini "$demo/splash.ini"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$gui" ]; then
  "$gui" "$demo/splash.ini"
else
  "$build/src/cli/tavrin-cli" "$demo/splash.ini"
fi
if [ -f "$demo/splash.ani" ]; then
  echo "splash.ani: $(cd "$demo" && pwd)/splash.ani"
else
  echo "splash.ani was not written" >&2
  exit 1
fi
