#!/usr/bin/env bash
# Builds the core and tavrin-cli as single-threaded WebAssembly with Debian's
# emscripten into build-web (the preset web): build-web/src/cli/tavrin-cli.js,
# a Node program with every command and option of the Linux tavrin-cli, run as
#   node build-web/src/cli/tavrin-cli.js demo/splash.ini
# and build-web/src/web/tavrin-core.js, the core for a page's Web Worker
# (src/web/WebCore.h).
# zlib, libspng, libwebp and FFmpeg come from scripts/steps/web-deps.sh (built
# once per version). --node-checks then converts with it what the Wine checks
# convert with the Windows build and compares every file with the Linux
# build's, byte for byte (scripts/steps/web-node-checks.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/presets.sh
source scripts/lib/emscripten.sh

want_checks=0
for arg in "$@"; do
  case "$arg" in
    --node-checks) want_checks=1 ;;
    -h | --help)
      echo "Usage: scripts/web.sh [--node-checks]"
      echo "  --node-checks  run tavrin-cli.js under Node against the Linux tavrin-cli, byte for byte"
      exit 0
      ;;
    *)
      echo "web.sh: unknown argument: $arg" >&2
      exit 64
      ;;
  esac
done

bash scripts/install-packages.sh python3 cmake ninja-build emscripten gettext
emscripten_environment

# The WebAssembly libraries, one install folder a line; a changed folder (a
# new version or recipe) is looked up anew.
web="$(preset_folder web)"
deps="$(bash scripts/steps/web-deps.sh)"
mkdir -p "$web"
if [ "$deps" != "$(cat "$web/web-deps.txt" 2>/dev/null)" ]; then
  rm -f "$web/CMakeCache.txt"
  echo "$deps" >"$web/web-deps.txt"
fi
cmake --preset web -B "$web" -DCMAKE_PREFIX_PATH="${deps//$'\n'/;}" >/dev/null
cmake --build "$web" --target tavrin-cli tavrin-core
echo "Node program: $web/src/cli/tavrin-cli.js"
echo "The page's core: $web/src/web/tavrin-core.js (src/web/WebCore.h)"

[ "$want_checks" -eq 1 ] || exit 0

# The Linux programs to compare with.
bash scripts/setup-debian.sh
linux="${TAVRIN_BUILD_DIR:-$(preset_folder default)}"
cmake --preset default -B "$linux" >/dev/null
cmake --build "$linux" --target tavrin-cli tavrin-demo-frames
bash scripts/steps/web-node-checks.sh "$web" "$linux"
