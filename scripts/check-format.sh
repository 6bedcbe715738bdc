#!/usr/bin/env bash
# Checks that every C++ source is laid out as the project's .clang-format says
# (clang-format 14, Debian's). Prints the files that are off and fails then;
# `clang-format -i FILE` brings one in line.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh clang-format

git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "Format: every C++ source as .clang-format says."
