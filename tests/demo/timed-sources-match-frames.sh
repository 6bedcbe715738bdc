#!/usr/bin/env bash
# The demo's frames packed, losslessly, into each timed source the converter
# reads (FFV1, rawvideo RGB and PNG in Matroska, APNG, animated lossless WebP)
# and converted with no SourceFPS, each frame at its own time, give the same
# splash.ani as the frames themselves at SourceFPS=30. An APNG at 24000/1001
# frames/s gives every frame i the tick floor(60 * i * 1001 / 24000). An MP4
# cut at 0.5 s without re-encoding (an edit list: its first 15 pictures are
# decoded but not shown) gives the same splash.ani as frames 15 to 39. GIF
# keeps at most 256 colours a frame, so its clip is compared with its own
# frames exported back to PNG. Every clip is made here with ffmpeg; exit 77
# (skipped) without it.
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

# write_settings NAME MASK [FPS]: the demo's settings for the folder work/NAME,
# its frames named by MASK, at FPS frames/s or, with none, at their own times.
write_settings() {
  local fps=${3:-}
  sed -e "s/^SourceFileMask=.*/SourceFileMask=$2/" -e "s/^SourceFPS=.*/${fps:+SourceFPS=$fps}/" "$settings" \
    >"$work/$1/splash.ini"
}

# convert_folder NAME MASK [FPS]: converts the folder work/NAME.
convert_folder() {
  write_settings "$@"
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

# ticks NAME: the VSync of every frame `tavrin-cli list` gives for work/NAME.
ticks() {
  "$cli" list "$work/$1/splash.ini" | awk 'listing { print $2 } $1 == "frame" { listing = 1 }'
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

# 240 frames (the demo's six times over): from frame 200 on, 24000/1001
# frames/s and 24 frames/s give different ticks.
mkdir -p "$work/apng-ntsc"
"${ff[@]}" -stream_loop 5 -framerate 24000/1001 -i "$work/bmp/frame%03d.bmp" -f apng -plays 0 \
  "$work/apng-ntsc/clip.apng"
convert_folder apng-ntsc clip.apng
if ! diff <(ticks apng-ntsc) <(for ((i = 0; i < 240; i++)); do echo $((60 * i * 1001 / 24000)); done) >/dev/null; then
  echo "apng-ntsc: the ticks are not floor(60 * i * 1001 / 24000)" >&2
  ticks apng-ntsc | tr '\n' ' ' >&2
  exit 1
fi
echo "apng-ntsc gives the ticks of 24000/1001 frames/s"

# Lossless RGB H.264, whose pictures after the cut need the ones before it.
mkdir -p "$work/mp4-cut" "$work/bmp-cut"
"${ff[@]}" "${frames[@]}" -c:v libx264rgb -qp 0 "$work/mp4-cut/whole.mp4"
"${ff[@]}" -ss 0.5 -i "$work/mp4-cut/whole.mp4" -c copy "$work/mp4-cut/clip.mp4"
rm "$work/mp4-cut/whole.mp4"
cp "$work"/bmp/frame0{15..39}.bmp "$work/bmp-cut/"
convert_folder bmp-cut "frame*.bmp" 30
convert_folder mp4-cut clip.mp4
same mp4-cut bmp-cut

mkdir -p "$work/gif" "$work/gif-frames"
"${ff[@]}" "${frames[@]}" -vf "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=none" \
  "$work/gif/clip.gif"
"${ff[@]}" -i "$work/gif/clip.gif" -fps_mode passthrough "$work/gif-frames/frame%03d.png"
convert_folder gif clip.gif 30
convert_folder gif-frames "frame*.png" 30
same gif gif-frames
