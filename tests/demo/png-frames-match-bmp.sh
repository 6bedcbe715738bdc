#!/usr/bin/env bash
# The demo's frames saved as PNG convert to the same splash.ani as the BMP
# frames they were saved from. The PNGs cycle through the variants a paint
# program writes: 8-bit RGB, RGB with an opaque alpha channel, 16 bits per
# channel, and interlaced. Exit 77 (skipped) without ImageMagick.
#   png-frames-match-bmp.sh DEMO_FRAMES_TOOL TAVRIN_CLI DEMO_SETTINGS WORK_DIR
set -euo pipefail
frames_tool=$1 cli=$2 settings=$3 work=$4
mogrify=/usr/bin/mogrify
[ -x "$mogrify" ] || { echo "ImageMagick is not installed" >&2; exit 77; }

rm -rf "$work"
mkdir -p "$work/bmp" "$work/png"
"$frames_tool" "$work/bmp"
cp "$settings" "$work/bmp/splash.ini"
sed 's/^SourceFileMask=.*/SourceFileMask=frame*.png/' "$settings" >"$work/png/splash.ini"

# One ImageMagick run per variant, over every fourth frame.
variants=("-define png:format=png24" "-define png:format=png32" "-depth 16 -define png:format=png48"
  "-interlace PNG -define png:format=png24")
frames=("$work"/bmp/frame*.bmp)
for v in "${!variants[@]}"; do
  group=()
  for ((i = v; i < ${#frames[@]}; i += ${#variants[@]})); do group+=("${frames[i]}"); done
  read -r -a options <<<"${variants[v]}"
  "$mogrify" -path "$work/png" -format png "${options[@]}" "${group[@]}"
done

"$cli" -q "$work/bmp/splash.ini"
"$cli" -q "$work/png/splash.ini"
if ! cmp "$work/bmp/splash.ani" "$work/png/splash.ani"; then
  echo "splash.ani from the PNG frames differs from the one made from the BMP frames" >&2
  exit 1
fi
echo "${#frames[@]} PNG frames give the same splash.ani as their BMP originals"
