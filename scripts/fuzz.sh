#!/usr/bin/env bash
# Builds the fuzz targets with clang, the whole core instrumented for libFuzzer
# and ASan+UBSan, and runs every target for SECONDS each (default 600) on its
# committed seed corpora. New inputs found along the way go to a scratch
# corpus in the build folder, never into tests/data. A crash, leak, timeout or
# memory blow-up fails the script; the input that caused it is printed
# (base64) and kept under build-fuzz/findings/.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
# TAVRIN_FUZZ_BUILD_DIR changes the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-600}"
shift || true
build="${TAVRIN_FUZZ_BUILD_DIR:-build-fuzz}"

# The libraries the core reads frames with (as for the tests), then clang and
# its libFuzzer runtime, from Debian; llvm-symbolizer for readable reports.
bash scripts/setup-debian.sh
bash scripts/install-packages.sh clang-14 libclang-rt-14-dev llvm-14

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_LIBFUZZER=ON \
  -DTAVRIN_BUILD_TESTS=OFF -DTAVRIN_BUILD_GUI=OFF -DTAVRIN_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null

manifest="$build/fuzz/fuzz-targets.txt"
targets=()
while IFS=$'\t' read -r name _; do targets+=("$name"); done <"$manifest"
[ $# -gt 0 ] && targets=("$@")
cmake --build "$build" --target "${targets[@]}"

# A smaller quarantine than the default 256 MB keeps the sanitizer's own memory well
# under -rss_limit_mb, so the limit catches the code's growth, not ASan's.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=32}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
symbolizer="$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)"
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer"

failed=()
for name in "${targets[@]}"; do
  corpus_line="$(awk -F'\t' -v n="$name" '$1 == n { print $2 }' "$manifest")"
  IFS=';' read -r -a seeds <<<"$corpus_line"
  scratch="$build/corpus/$name"
  findings="$build/findings/$name"
  mkdir -p "$scratch" "$findings"
  echo "== $name: ${seconds} s on ${seeds[*]}" >&2
  start=$(date +%s)
  if "$build/fuzz/$name" -max_total_time="$seconds" -rss_limit_mb=512 -malloc_limit_mb=64 -timeout=5 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$scratch" "${seeds[@]}" >"$findings/run.log" 2>&1; then
    tail -n 12 "$findings/run.log" | grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' >&2 || true
    echo "== $name: clean after $(($(date +%s) - start)) s" >&2
  else
    failed+=("$name")
    tail -n 60 "$findings/run.log" >&2
    for input in "$findings"/crash-* "$findings"/leak-* "$findings"/timeout-* "$findings"/oom-* \
      "$findings"/slow-unit-*; do
      [ -f "$input" ] || continue
      echo "== $name: reproducer $input (replay: $build/fuzz/$name $input), base64:" >&2
      base64 "$input" >&2
    done
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found problems in: ${failed[*]}" >&2
  exit 1
fi
echo "Fuzzing clean: ${targets[*]}, ${seconds} s each" >&2
