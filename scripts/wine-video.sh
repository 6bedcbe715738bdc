#!/usr/bin/env bash
# Videos and animated images, checked with the Windows build under Wine. Called
# by scripts/cross-windows.sh --wine, which has built both programs and set up
# the Wine prefix (WINEPREFIX):
#   scripts/wine-video.sh WINDOWS_BUILD LINUX_BUILD
# The demo's frames, drawn by the Linux generator, are packed by the ffmpeg
# program into one clip per case below. tavrin-cli.exe under Wine and the Linux
# tavrin-cli convert each from a folder of their own with the same names;
# splash.ani and splash.log must come out byte for byte alike. Besides:
#   frames  the clip is lossless: splash.ani is also the one the BMP frames give
#   gif     the same for the frames ffmpeg decodes from the GIF (its palette
#           is not the frames' colours)
#   linux   lossy or timed by the file: as on Linux is all there is to check
#   error   a codec the Windows build lacks: the conversion fails naming the
#           codec, and writes nothing
# The settings are the demo's (SourceFPS=30), or without SourceFPS (none:
# every frame at its time in the file), or with Resize=1 (resize).
set -euo pipefail
cd "$(dirname "$0")/.."
win=$1 linux=$2
bash scripts/install-packages.sh ffmpeg
cli_exe="$PWD/$win/src/cli/tavrin-cli.exe"
cli_linux="$PWD/$linux/src/cli/tavrin-cli"
frames_linux="$PWD/$linux/examples/tavrin-demo-frames"
demo_settings="$PWD/examples/demo/splash.ini"
work="$PWD/$win/video-run"
rm -rf "$work"
mkdir -p "$work/clips" "$work/windows" "$work/linux"

status=0
pass() { echo "$1 under Wine: PASS ($2)"; }
fail() {
  echo "$1 under Wine: FAIL ($2)" >&2
  status=1
}

encode() { ffmpeg -nostdin -loglevel error -y "$@"; }

# settings KIND MASK: the demo's splash.ini for the files MASK.
settings() {
  local kind="$1" mask="$2"
  printf '\xEF\xBB\xBF'
  sed "s/^SourceFileMask=.*/SourceFileMask=$mask/" "$demo_settings" |
    case "$kind" in
      none) sed '/^SourceFPS=/d' ;;
      resize) sed '$aResize=1' ;;
      *) cat ;;
    esac
}

# The demo's frames, and the splash.ani they give on Linux.
frames="$work/frames"
"$frames_linux" "$frames" >/dev/null
settings 30 'frame*.bmp' >"$frames/splash.ini"
"$cli_linux" -q "$frames/splash.ini"

# A clip from the demo's frames: NAME FILE EXPECT SETTINGS RATE then ffmpeg's
# output options. Each case is a folder holding the clip and its splash.ini.
cases=()
add_case() {
  local name="$1" file="$2" expect="$3" kind="$4" rate="$5" mask
  shift 5
  mkdir -p "$work/clips/$name"
  encode -framerate "$rate" -i "$frames/frame%03d.bmp" "$@" "$work/clips/$name/$file"
  mask="${file%%.*}*.${file#*.}"
  settings "$kind" "$mask" >"$work/clips/$name/splash.ini"
  cases+=("$name $expect")
}
palette=(-filter_complex '[0]split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1')
x265_quiet=(-x265-params log-level=error)
add_case ffv1 demo.mkv frames 30 30 -c:v ffv1 -pix_fmt bgr0
add_case rawvideo demo.mkv frames 30 30 -c:v rawvideo -pix_fmt bgr24 -allow_raw_vfw 1
add_case apng demo.png frames 30 30 -c:v apng -plays 0 -f apng
add_case webp demo.webp frames 30 30 -c:v libwebp_anim -lossless 1 -pix_fmt bgra -loop 0
add_case utvideo demo.avi frames 30 30 -c:v utvideo -pix_fmt gbrp
add_case qtrle demo.mov frames 30 30 -c:v qtrle -pix_fmt rgb24
add_case png-in-mov demo.mov frames 30 30 -c:v png -pix_fmt rgb24
add_case japanese-name デモ動画.mkv frames 30 30 -c:v ffv1 -pix_fmt bgr0
add_case gif demo.gif gif 30 30 "${palette[@]}"
add_case gif-timed demo.gif linux none 30 "${palette[@]}"
add_case ntsc-timed demo.mkv linux none 30000/1001 -c:v ffv1 -pix_fmt bgr0
add_case h264 demo.mp4 linux 30 30 -c:v libx264 -pix_fmt yuv420p
add_case hevc demo.mp4 linux 30 30 -c:v libx265 -pix_fmt yuv420p -tag:v hvc1 "${x265_quiet[@]}"
add_case vp8 demo.webm linux 30 30 -c:v libvpx -b:v 1M
add_case vp9 demo.webm linux 30 30 -c:v libvpx-vp9 -b:v 1M
add_case prores demo.mov linux 30 30 -c:v prores_ks -profile:v 3
add_case mjpeg demo.avi linux 30 30 -c:v mjpeg -q:v 3
add_case h264-resize demo.mp4 linux resize 30 -vf scale=512:384 -c:v libx264 -pix_fmt yuv420p
add_case mpeg4 demo.mkv 'error:mpeg-?4' 30 30 -c:v mpeg4 -q:v 3

# The GIF's own frames as ffmpeg decodes them, and their splash.ani.
gif_frames="$work/gif-frames"
mkdir -p "$gif_frames"
encode -i "$work/clips/gif/demo.gif" -fps_mode passthrough -pix_fmt rgb24 "$gif_frames/frame%03d.png"
settings 30 'frame*.png' >"$gif_frames/splash.ini"
"$cli_linux" -q "$gif_frames/splash.ini"

# convert SIDE NAME PROGRAM...: converts case NAME in a copy of its folder,
# $work/SIDE/NAME, with PROGRAM (wine and the .exe, or the Linux program); its
# output goes to $work/SIDE/NAME.out, and its exit status is printed.
convert() {
  local side="$1" name="$2" code=0
  shift 2
  cp -R "$work/clips/$name" "$work/$side/$name"
  (cd "$work/$side/$name" && timeout 300 "$@" splash.ini) >"$work/$side/$name.out" 2>&1 || code=$?
  echo "$code"
}

for entry in "${cases[@]}"; do
  read -r name expect <<<"$entry"
  windows_code="$(convert windows "$name" wine "$cli_exe")"
  if [ "${expect%%:*}" = error ]; then
    pattern="${expect#error:}"
    if [ "$windows_code" -ne 0 ] && grep -qiE "$pattern" "$work/windows/$name.out" &&
      [ ! -e "$work/windows/$name/splash.ani" ] && [ ! -e "$work/windows/$name/splash.log" ]; then
      pass "$name" "refused, exit $windows_code: $(grep -iE "$pattern" "$work/windows/$name.out" | head -n 1 | tr -d '\r')"
    else
      cat "$work/windows/$name.out" >&2
      fail "$name" "exit $windows_code; expected a refusal naming the codec and no output"
    fi
    continue
  fi
  linux_code="$(convert linux "$name" "$cli_linux")"
  if [ "$windows_code" -ne 0 ] || [ "$linux_code" -ne 0 ]; then
    cat "$work/windows/$name.out" "$work/linux/$name.out" >&2
    fail "$name" "exit $windows_code on Windows, $linux_code on Linux"
    continue
  fi
  ani="$work/windows/$name/splash.ani"
  if ! cmp -s "$ani" "$work/linux/$name/splash.ani" || ! cmp -s "$work/windows/$name/splash.log" "$work/linux/$name/splash.log"; then
    fail "$name" "splash.ani or splash.log differs from the Linux build's"
  elif [ "$expect" = frames ] && ! cmp -s "$ani" "$frames/splash.ani"; then
    fail "$name" "splash.ani differs from the one the demo's frames give"
  elif [ "$expect" = gif ] && ! cmp -s "$ani" "$gif_frames/splash.ani"; then
    fail "$name" "splash.ani differs from the one the GIF's frames give"
  else
    case "$expect" in
      frames) what="as the demo's frames give" ;;
      gif) what="as the GIF's frames give" ;;
      *) what="" ;;
    esac
    pass "$name" "splash.ani and splash.log as on Linux${what:+, and $what}; $(wc -c <"$ani") bytes"
  fi
done
exit "$status"
