#!/usr/bin/env bash
# Checks that every C++ source is laid out as the project's .clang-format says
# (clang-format 14, Debian's): the committed ones and new files not yet added
# (those .gitignore leaves out excepted). Prints the files that are off and
# fails then; `clang-format -i FILE` brings one in line.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh clang-format

sources=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] && sources+=("$file") # a committed file deleted in the work tree is not checked
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"
echo "Format: every C++ source as .clang-format says."
