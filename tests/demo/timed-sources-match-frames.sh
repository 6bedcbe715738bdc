#!/usr/bin/env bash
# The demo's frames packed, losslessly, into each timed source the converter
# reads (FFV1, rawvideo RGB and PNG in Matroska, APNG, animated lossless WebP)
# convert to the same splash.ani as the frames themselves. GIF keeps at most
# 256 colours a frame, so its clip is compared with its own frames exported
# back to PNG. Every clip is made here with ffmpeg; exit 77 (skipped) without it.
#   timed-sources-match-frames.sh DEMO_FRAMES_TOOL TAVRIN_CLI DEMO_SETTINGS WORK_DIR
set -euo pipefail
frames_tool=$1 cli=$2 settings=$3 work=$4
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed" >&2; exit 77; }
ff=(ffmpeg -v error -nostdin -y)

rm -rf "$work"
mkdir -p "$work/bmp"
"$frames_tool" "$work/bmp"
cp "$settings" "$work/bmp/splash.ini"
"$cli" -q "$work/bmp/splash.ini"
frames=(-framerate 30 -i "$work/bmp/frame%03d.bmp")

# convert_folder NAME MASK: converts the folder work/NAME at the demo's rate.
convert_folder() {
  sed "s/^SourceFileMask=.*/SourceFileMask=$2/" "$settings" >"$work/$1/splash.ini"
  "$cli" -q "$work/$1/splash.ini"
}

# same NAME REFERENCE: work/NAME/splash.ani equals the one in work/REFERENCE.
same() {
  if ! cmp "$work/$2/splash.ani" "$work/$1/splash.ani"; then
    echo "$1: splash.ani differs from the one made from $2" >&2
    exit 1
  fi
  echo "$1 gives the same splash.ani as $2"
}

lossless=(
  "ffv1 mkv -c:v ffv1 -level 3 -pix_fmt bgr0"
  "rawvideo mkv -c:v rawvideo -pix_fmt bgr24 -allow_raw_vfw 1"
  "png mkv -c:v png"
  "apng apng -f apng -plays 0"
  "webp webp -c:v libwebp_anim -lossless 1 -loop 0"
)
for entry in "${lossless[@]}"; do
  read -r name extension options <<<"$entry"
  read -r -a options <<<"$options"
  mkdir -p "$work/$name"
  "${ff[@]}" "${frames[@]}" "${options[@]}" "$work/$name/clip.$extension"
  convert_folder "$name" "clip.$extension"
  same "$name" bmp
done

mkdir -p "$work/gif" "$work/gif-frames"
"${ff[@]}" "${frames[@]}" -vf "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=none" \
  "$work/gif/clip.gif"
"${ff[@]}" -i "$work/gif/clip.gif" -fps_mode passthrough "$work/gif-frames/frame%03d.png"
convert_folder gif clip.gif
convert_folder gif-frames "frame*.png"
same gif gif-frames
