#!/usr/bin/env bash
# Builds the fuzz targets with clang, the whole core instrumented for libFuzzer
# and ASan+UBSan, and runs every target on its committed seed corpora, with
# fuzz/TARGET.dict as its dictionary where there is one. Two ways:
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]   explores: SECONDS each (default
#       600), from the committed corpora and the scratch corpus of earlier runs
#       (build-fuzz/corpus/, never tests/data), a new random seed each time.
#   bash scripts/fuzz.sh --ci [TARGET...]        CI's pass: a fixed seed and a
#       fixed number of inputs (each target's RUNS in fuzz/CMakeLists.txt) on
#       the committed corpora alone, so the same commit always gives the same
#       verdict (only our code is instrumented, the targets run it on one
#       thread, and no feature depends on where the stack lies, see
#       CMakeLists.txt; the options below).
#
# A crash, leak, timeout or allocation over the target's bound fails the
# script; the input that caused it is printed (base64) and kept under
# build-fuzz/findings/. Commit it into the target's corpus with the fix, and
# it replays in every test run.
# TAVRIN_FUZZ_BUILD_DIR changes the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/presets.sh

mode=explore
seconds=600
if [ "${1:-}" = "--ci" ]; then
  mode=ci
  shift
elif [ $# -gt 0 ]; then
  seconds="$1"
  shift
fi
build="${TAVRIN_FUZZ_BUILD_DIR:-$(preset_folder fuzz)}"

# The libraries the core reads frames with (as for the tests), then clang and
# its libFuzzer runtime, from Debian; llvm-symbolizer for readable reports.
bash scripts/setup-debian.sh
bash scripts/install-packages.sh clang-14 libclang-rt-14-dev llvm-14

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake --preset fuzz -B "$build" "${launcher[@]}" >/dev/null

manifest="$build/fuzz/fuzz-targets.txt"
targets=()
while IFS=$'\t' read -r name _ _ _; do targets+=("$name"); done <"$manifest"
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
  IFS=$'\t' read -r _ corpus_line runs malloc_mb < <(awk -F'\t' -v n="$name" '$1 == n' "$manifest")
  IFS=';' read -r -a seeds <<<"$corpus_line"
  findings="$build/findings/$name"
  scratch="$build/corpus/$name"
  options=(-rss_limit_mb=768 -malloc_limit_mb="$malloc_mb" -print_final_stats=1 -artifact_prefix="$findings/")
  [ -f "fuzz/$name.dict" ] && options+=(-dict="fuzz/$name.dict")
  if [ "$mode" = ci ]; then
    # New inputs go to a folder emptied first, so nothing from an earlier run
    # changes what this one tries; no corpus is reloaded on a timer; the
    # operands of comparisons are not mined for mutations, as some are
    # addresses, which differ from run to run; the time limit per input is
    # generous, so a busy machine cannot turn a slow input into a finding.
    scratch="$build/ci-corpus/$name"
    rm -rf "$scratch"
    options+=(-seed=1 -runs="$runs" -reload=0 -use_cmp=0 -timeout=60)
    what="$runs inputs, seed 1"
  else
    options+=(-max_total_time="$seconds" -timeout=5)
    what="${seconds} s"
  fi
  mkdir -p "$scratch" "$findings"
  echo "== $name: $what on ${seeds[*]}" >&2
  start=$(date +%s)
  if "$build/fuzz/$name" "${options[@]}" "$scratch" "${seeds[@]}" >"$findings/run.log" 2>&1; then
    grep -E '^(#[0-9]+.*(INITED|DONE)|stat::(number_of_executed_units|new_units_added|peak_rss_mb))' \
      "$findings/run.log" >&2 || true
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
echo "Fuzzing clean: ${targets[*]} ($mode)" >&2
