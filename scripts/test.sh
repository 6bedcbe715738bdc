#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite.
#   bash scripts/test.sh [--preset NAME] [-- CMAKE_ARGUMENTS...]
# NAME is a configure preset of CMakePresets.json (default: default, which
# builds into build/); TAVRIN_BUILD_DIR builds into another folder, and
# arguments after -- add cache variables (-DTAVRIN_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/presets.sh
preset=default
if [ "${1:-}" = "--preset" ]; then
  preset="$2"
  shift 2
fi
shift_args=()
if [ "${1:-}" = "--" ]; then shift; shift_args=("$@"); fi
bash scripts/setup-debian.sh
build="${TAVRIN_BUILD_DIR:-$(preset_folder "$preset")}"
cmake --preset "$preset" -B "$build" "${shift_args[@]}" >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j2
