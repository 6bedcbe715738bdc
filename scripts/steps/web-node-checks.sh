#!/usr/bin/env bash
# The WebAssembly build's tavrin-cli.js under Node, checked byte for byte
# against the Linux build's tavrin-cli on the same files, as the Wine checks
# check the Windows build (scripts/steps/wine-*.sh). Called by
# scripts/web.sh --node-checks, which has built both:
#   scripts/steps/web-node-checks.sh WEB_BUILD LINUX_BUILD
# 1. demo: the demo (its frames drawn by the Linux generator) converted by
#    both from folders of the same name: splash.ani and splash.log, and what
#    info, info --cost, info --json, list, extract and report make of it,
#    standard output included.
# 2. png: the demo as PNG in the four variants of
#    tests/demo/png-frames-match-bmp.sh, with tavrin-cli.js as the converter.
# 3. lossless: the demo packed losslessly into every timed source of
#    tests/demo/timed-sources-match-frames.sh, with tavrin-cli.js as the
#    converter, every splash.ani as Linux's; and each clip of
#    tests/data/video/lossless converted at its own times.
# 4. names: the table of frames named in several scripts
#    (scripts/lib/name-cases.sh), settings in each of its encodings (code
#    page 932 read with --encoding CP932, as on Linux).
# 5. core: the page's core (tavrin-core.js, src/web/WebCore.h) converts the
#    demo in its own file system to the same splash.ani and splash.log, gives
#    report and extract's files as 1. did, its start-up, completion and
#    problem boxes, in Japanese too, and the player's timetable
#    (scripts/steps/web-core-check.js).
set -euo pipefail
cd "$(dirname "$0")/../.."
web=$1 linux=$2
bash scripts/install-packages.sh ffmpeg nodejs
cli_js="$PWD/$web/src/cli/tavrin-cli.js"
cli_linux="$PWD/$linux/src/cli/tavrin-cli"
frames_linux="$PWD/$linux/examples/tavrin-demo-frames"
demo_settings="$PWD/examples/demo/splash.ini"
work="$PWD/$web/node-checks"
rm -rf "$work"
mkdir -p "$work"

# The converter as one program, for the Linux suite's checks that take it.
cli_node="$work/tavrin-cli-node"
printf '#!/bin/sh\nexec node "%s" "$@"\n' "$cli_js" >"$cli_node"
chmod +x "$cli_node"

status=0
pass() { echo "$1 under Node: PASS ($2)"; }
fail() {
  echo "$1 under Node: FAIL ($2)" >&2
  status=1
}

# same_run LABEL FOLDER ARGUMENT...: runs tavrin-cli with the arguments in
# copies of FOLDER, $work/node/LABEL and $work/linux/LABEL, with both
# programs; their exit status, standard output and error and every file they
# leave must be the same. Prints nothing; returns 1 on a difference (named on
# standard error).
same_run() {
  local label="$1" folder="$2" side
  shift 2
  for side in node linux; do
    rm -rf "${work:?}/$side/$label"
    mkdir -p "$work/$side"
    cp -R "$folder" "$work/$side/$label"
  done
  local node_code=0 linux_code=0
  (cd "$work/node/$label" && timeout 600 "$cli_node" "$@") >"$work/node/$label.out" 2>"$work/node/$label.err" ||
    node_code=$?
  (cd "$work/linux/$label" && timeout 600 "$cli_linux" "$@") >"$work/linux/$label.out" 2>"$work/linux/$label.err" ||
    linux_code=$?
  if [ "$node_code" -ne "$linux_code" ]; then
    echo "$label: exit $node_code under Node, $linux_code on Linux: $(head -c 300 "$work/node/$label.err")" >&2
    return 1
  fi
  local stream
  for stream in out err; do
    cmp -s "$work/node/$label.$stream" "$work/linux/$label.$stream" || {
      echo "$label: standard $stream differs:" >&2
      diff "$work/node/$label.$stream" "$work/linux/$label.$stream" | head -n 10 >&2
      return 1
    }
  done
  diff -r "$work/node/$label" "$work/linux/$label" >&2 || return 1
}

# 1. The demo, and every command on its splash.ani.
demo="$work/demo-frames/demo"
"$frames_linux" "$demo" >/dev/null
cp "$demo_settings" "$demo/splash.ini"
if same_run demo "$work/demo-frames" -v demo/splash.ini; then
  pass "demo" "splash.ani and splash.log as on Linux, $(wc -c <"$work/linux/demo/demo/splash.ani") bytes"
  converted="$work/linux/demo/demo"
  failed=()
  same_run info "$converted" info splash.ani || failed+=(info)
  same_run info-cost "$converted" info --cost splash.ani || failed+=("info --cost")
  same_run info-json "$converted" info --json splash.ani || failed+=("info --json")
  same_run list "$converted" list splash.ini || failed+=(list)
  same_run extract "$converted" extract splash.ani frames || failed+=(extract)
  same_run report "$converted" report splash.ani report.html || failed+=(report)
  same_run resize "$converted" -q --resize splash.ini || failed+=("--resize")
  same_run help "$converted" --help || failed+=(--help)
  LANGUAGE=ja LANG=ja_JP.UTF-8 same_run help-ja "$converted" --help || failed+=("--help in Japanese")
  LANGUAGE=ja LANG=ja_JP.UTF-8 same_run missing-ja "$converted" missing/splash.ini || failed+=("a missing file in Japanese")
  same_run version "$converted" --version || failed+=(--version)
  if [ ${#failed[@]} -eq 0 ]; then
    pass "commands on the demo" "info, info --cost, info --json, list, extract, report, --resize, --help and --version, in Japanese too, as on Linux"
  else
    fail "commands on the demo" "differ: ${failed[*]}"
  fi
else
  fail "demo" "see above"
fi

# 2. The demo as PNG.
png_check=tests/demo/png-frames-match-bmp.sh
if bash "$png_check" "$frames_linux" "$cli_node" "$demo_settings" "$work/png-node" >"$work/png.log" 2>&1 &&
  bash "$png_check" "$frames_linux" "$cli_linux" "$demo_settings" "$work/png-linux" >>"$work/png.log" 2>&1; then
  if cmp "$work/png-node/png/splash.ani" "$work/png-linux/png/splash.ani"; then
    pass "demo as PNG frames" "$(tail -n 1 "$work/png.log"); splash.ani as on Linux"
  else
    fail "demo as PNG frames" "splash.ani differs from the Linux build's"
  fi
else
  cat "$work/png.log" >&2
  fail "demo as PNG frames" "see above"
fi

# 3. The lossless clips: the demo packed into each, then the fixtures.
# shellcheck source=scripts/lib/lossless-clips.sh
source scripts/lib/lossless-clips.sh
check_lossless_clips "$cli_node" "$work"
failed=()
fixtures=0
for clip in tests/data/video/lossless/*; do
  name="$(basename "$clip")"
  folder="$work/fixtures/$name"
  mkdir -p "$folder"
  cp "$clip" "$folder/"
  printf '[ConvertSetting]\r\nSourceFileMask=%s\r\n' "$name" >"$folder/splash.ini"
  fixtures=$((fixtures + 1))
  same_run "fixture-$name" "$folder" -q splash.ini || failed+=("$name")
done
if [ ${#failed[@]} -eq 0 ]; then
  pass "lossless fixtures" "$fixtures clips of tests/data/video/lossless: splash.ani and splash.log as on Linux"
else
  fail "lossless fixtures" "differ: ${failed[*]}"
fi

# 4. The names table, settings in every encoding of the table.
# shellcheck source=scripts/lib/name-cases.sh
source scripts/lib/name-cases.sh
mkdir -p "$work/frames"
"$frames_linux" "$work/frames" 3 >/dev/null

failed=()
runs=0
for encoding in "${name_encodings[@]}"; do
  for entry in "${name_cases[@]}"; do
    IFS='|' read -r id mask names <<<"$entry"
    folder="$work/names/$encoding-$id"
    make_case_folder "$names" "$folder/$id"
    save_case_settings "$mask" "$encoding" "$folder/$id/splash.ini" || {
      rm -rf "$folder"
      continue # not every name exists in 932
    }
    args=(-v)
    [ "$encoding" = cp932 ] && args+=(--encoding CP932)
    runs=$((runs + 1))
    same_run "names-$encoding-$id" "$folder" "${args[@]}" "$id/splash.ini" || failed+=("$encoding-$id")
  done
done
if [ ${#failed[@]} -eq 0 ]; then
  pass "names" "$runs conversions: Japanese, accented, outside the BMP, a Japanese sub-folder; settings in UTF-8, code page 932 and UTF-16"
else
  fail "names" "differ: ${failed[*]}"
fi

# 5. The page's core, on the demo of 1.
if node scripts/steps/web-core-check.js "$PWD/$web/src/web/tavrin-core.js" "$demo" "$work/linux" >"$work/core.log" 2>&1; then
  pass "the page's core" "$(grep -c ': PASS' "$work/core.log") checks: the demo converted with progress, its boxes, report, extract, inspect, the timetable"
else
  cat "$work/core.log" >&2
  fail "the page's core" "see above"
fi

if [ "$status" -eq 0 ]; then
  echo "WebAssembly build under Node: PASS."
else
  echo "WebAssembly build under Node: FAIL." >&2
fi
exit "$status"
