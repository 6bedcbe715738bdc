#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite.
# TAVRIN_BUILD_DIR and extra CMake arguments (after --) change where and how.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
build="${TAVRIN_BUILD_DIR:-build}"
shift_args=()
if [ "${1:-}" = "--" ]; then shift; shift_args=("$@"); fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${shift_args[@]}" >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j2
